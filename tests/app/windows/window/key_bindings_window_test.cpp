// The shortcuts editor under a virtual display, driven by mouse clicks and
// key presses: chords recorded from key events, refused with the model's
// sentences, applied into the key router and written to the shortcuts file;
// and where it opens: centred over the game window it belongs to.
#include "Ostvar/windows/key_bindings_window.hpp"

#include <unistd.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Ostvar/input/key_bindings_file.hpp"
#include "Ostvar/input/key_names.hpp"
#include "tests/app/windows/window/window_shots.hpp"

namespace key_bindings_window_test {
namespace {

namespace fs = std::filesystem;
using namespace ostvar::input;
using ostvar::windows::KeyBindingsWindow;

// Rows of the editor's table, with Enter at row 0. They depend on the order in which the table
// lists the actions, so moving an action there means changing these.
constexpr int kRowEscape = 1, kRowX = 8, kRowLastAlert = 20;
// Key codes in the form a Chord stores them, used to spell out the chords expected in the draft.
constexpr u16 kQ = 12, kX = 7;

// The layout is loaded at the first call and kept for the later ones. If it cannot be loaded,
// every code goes without a label.
std::optional<std::string> us_label(u16 code) {
  static const auto names = KeyNames::from_layout("us");
  return names ? names->label(code) : std::nullopt;
}

// An editor over a live key router, writing into a folder of its own.
class KeyBindingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folders of different tests and runs apart. The
    // folder is removed but not created, so a test can show that nothing was written by checking
    // that it does not exist.
    folder_ = fs::temp_directory_path() / ("key_bindings_window_test." + std::to_string(::getpid()) + "." +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    window_ = std::make_unique<KeyBindingsWindow>(
        KeyBindings(), bindings_file_path(folder_.string()), us_label,
        [this](const KeyBindings& table) -> Result<HotkeyRouter::Installer, BindingError> {
          // The flag is read at each call and not when the editor is built, so a test can make the
          // installation fail later on. The router is then not asked at all.
          if (game_window_gone_) return fail(BindingError::of(BindingError::Kind::write_failed));
          return router_.prepare_installation(table);
        });
    window_->present();
    // Recording needs the keyboard focus, so the window must be active first. A fatal failure in
    // SetUp skips the test's body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override {
    // The editor goes first: its callback uses the fixture's router and its file lies in the
    // folder removed next.
    window_.reset();
    fs::remove_all(folder_);
  }

  void click(QPushButton* button) {
    // A disabled button ignores clicks without a sign, so this reports the cause here instead of
    // at some later check.
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The row is scrolled into view first, because visualItemRect gives a place in the visible area
  // and a row far down may lie outside it. The click goes to the viewport, the widget of a table
  // that receives the mouse.
  void click_row(int row) {
    QTableWidget* table = window_->table();
    table->scrollToItem(table->item(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 0)).center());
  }
  std::string feedback() const { return window_->feedback_text().toStdString(); }
  std::string cell(int row) const { return window_->table()->item(row, 1)->text().toStdString(); }

  fs::path folder_;
  // The router is here for its table of bindings alone, so its clock stands at 0.0 and its event
  // handler does nothing.
  HotkeyRouter router_{KeyBindings(), [] { return 0.0; }, [](const KeyEvent&) {}};
  bool game_window_gone_ = false;
  // Declared after the router and the flag its callback reads, so it is destroyed before them even
  // without TearDown.
  std::unique_ptr<KeyBindingsWindow> window_;
};

TEST_F(KeyBindingsWindowTest, OpensOnEnterWithItsTwoChords) {
  QTableWidget* table = window_->table();
  EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Atalhos de teclado"));
  EXPECT_EQ(table->rowCount(), 24);
  EXPECT_EQ(window_->selected_action(), Action::enter);
  EXPECT_EQ(table->item(0, 0)->text(), "Enter");
  EXPECT_EQ(cell(0), "Enter (modificadores opcionais) ou Enter numérico (modificadores opcionais)");
  EXPECT_EQ(table->item(0, 1)->toolTip(), table->item(0, 1)->text());
  // The two entries match the two chords that the cell joins with "ou".
  EXPECT_EQ(window_->alternatives()->count(), 2);
  // The draft still equals the applied table, so there is nothing to apply, and without a capture
  // there is none to cancel.
  EXPECT_FALSE(window_->apply_button()->isEnabled());
  EXPECT_FALSE(window_->cancel_capture_button()->isEnabled());
  EXPECT_EQ(feedback(), "Escolha uma ação para editar seus atalhos.");
  window_shots::take(*window_, "key-bindings-opened");
}

TEST_F(KeyBindingsWindowTest, RecordsAChordFromAKeyPressAppliesItAndWritesTheFile) {
  click_row(kRowX);
  EXPECT_EQ(window_->selected_action(), Action::x);
  EXPECT_EQ(feedback(), "Escolha Alterar ou Adicionar alternativa e pressione a combinação desejada.");
  click(window_->add_button());
  EXPECT_EQ(feedback(), "Pressione a nova combinação para X. Use Cancelar captura para sair.");
  // The keys that follow are read by the recorder, so starting a capture must move the focus to
  // it.
  EXPECT_TRUE(window_->recorder()->hasFocus());
  // While capturing only the capture can be cancelled (and the window).
  for (QWidget* control :
       std::initializer_list<QWidget*>{window_->alternatives(), window_->change_button(), window_->add_button(),
                                       window_->remove_button(), window_->reset_button(), window_->apply_button()}) {
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  }
  EXPECT_TRUE(window_->cancel_capture_button()->isEnabled());
  EXPECT_TRUE(window_->cancel_button()->isEnabled());
  window_shots::take(*window_, "key-bindings-capturing");

  QTest::keyClick(window_->recorder(), Qt::Key_Q, Qt::ShiftModifier);
  EXPECT_EQ(feedback(), "Atalho alterado no rascunho. Clique em Aplicar para confirmar.");
  EXPECT_FALSE(window_->capturing());
  EXPECT_TRUE(window_->table()->hasFocus());
  EXPECT_EQ(cell(kRowX), "X (modificadores opcionais) ou Shift + Q");
  // The first chord is X's default; its true shows in the cell as "(modificadores opcionais)". The
  // recorded one has false: it asks for exactly Shift with Q and reads "Shift + Q". Adding puts it
  // after the default and replaces nothing.
  EXPECT_EQ(window_->draft().draft().chords(Action::x), (std::vector<Chord>{{kX, 0, true}, {kQ, kShift, false}}));
  // A recorded chord changes the draft alone. The file appears with the click on Aplicar below.
  EXPECT_FALSE(fs::exists(bindings_file_path(folder_.string())));

  click(window_->apply_button());
  EXPECT_EQ(feedback(), "Atalhos aplicados e salvos.");
  EXPECT_FALSE(window_->apply_button()->isEnabled());
  // After applying, three tables must agree: the draft, the one the router uses and the one in the
  // file.
  EXPECT_EQ(router_.bindings(), window_->draft().draft());
  // Starts as the default table, which lacks Shift + Q, so the comparison below holds only if the
  // added chord was read from the file.
  KeyBindings written;
  ASSERT_TRUE(load_bindings(written, bindings_file_path(folder_.string())));
  EXPECT_EQ(written, window_->draft().draft());
  // Written whole under its own name: nothing else is left in the folder.
  for (const auto& e : fs::directory_iterator(folder_)) EXPECT_EQ(e.path().filename(), "atalhos.json");
  window_shots::take(*window_, "key-bindings-applied");
}

TEST_F(KeyBindingsWindowTest, RefusedChordsShowTheModelsSentenceInRedAndKeepTheCapture) {
  click_row(kRowEscape);
  click(window_->add_button());
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* sentence;
  } cases[] = {
      {Qt::Key_Return, {}, "Conflito de atalhos entre Enter e Esc. Escolha outra combinação."},
      // Escape and Tab are chords while capturing, not commands to the window.
      {Qt::Key_Escape, {}, "Esse atalho já está na lista desta ação."},
      {Qt::Key_Tab, {}, "Conflito de atalhos entre Esc e Tab (minimapa). Escolha outra combinação."},
      {Qt::Key_K, Qt::MetaModifier, "Combinações com Super são reservadas aos menus do app."},
      {Qt::Key_Print, {}, "Esta tecla ou combinação não pode ser usada. Tente outra."},
  };
  // One capture serves the five keys: each refusal has to leave it running with the focus in the
  // recorder, or the next key would not be recorded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    QTest::keyClick(window_->recorder(), c.key, c.modifiers);
    EXPECT_EQ(feedback(), c.sentence);
    EXPECT_TRUE(window_->feedback_is_error());
    EXPECT_TRUE(window_->capturing());
    EXPECT_TRUE(window_->recorder()->hasFocus());
  }
  window_shots::take(*window_, "key-bindings-refused");
  // None of the refused chords reached the draft, which still equals the defaults.
  EXPECT_EQ(window_->draft().draft(), KeyBindings());
  // Modifier keys alone record nothing.
  QTest::keyClick(window_->recorder(), Qt::Key_Shift, Qt::ShiftModifier);
  // Shift arrives by itself on the way to a chord such as Shift + Q, so ending the capture on it
  // would make such chords impossible to record.
  EXPECT_TRUE(window_->capturing());
}

TEST_F(KeyBindingsWindowTest, LeavingTheRecorderEndsTheCapture) {
  click_row(kRowX);
  click(window_->change_button());
  ASSERT_TRUE(window_->capturing());
  click_row(kRowX);  // the same row: only the recorder was left
  EXPECT_FALSE(window_->capturing());
  EXPECT_EQ(feedback(), "Captura cancelada ao sair do campo de captura.");

  click(window_->change_button());
  // Choosing another row ends the capture too, but the feedback is then the prompt for the newly
  // chosen action and not the message about leaving the field.
  click_row(kRowEscape);
  EXPECT_FALSE(window_->capturing());
  EXPECT_EQ(feedback(), "Escolha Alterar ou Adicionar alternativa e pressione a combinação desejada.");

  click(window_->add_button());
  // The cancel button has a message of its own, and its click must not be reported as leaving the
  // recorder.
  click(window_->cancel_capture_button());
  EXPECT_FALSE(window_->capturing());
  EXPECT_EQ(feedback(), "Captura cancelada.");
  EXPECT_EQ(window_->draft().draft(), KeyBindings());
}

TEST_F(KeyBindingsWindowTest, AnotherWindowTakingTheKeyboardEndsTheCapture) {
  click_row(kRowX);
  click(window_->add_button());
  ASSERT_TRUE(window_->capturing());
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(window_->capturing());
  // The sentence is the cancel button's, not the one for moving to another control inside the
  // editor.
  EXPECT_EQ(feedback(), "Captura cancelada.");
}

TEST_F(KeyBindingsWindowTest, RemovingTheOnlyChordLeavesTheActionWithoutShortcutsAndClosingForgetsTheDraft) {
  click_row(kRowLastAlert);
  // The case needs an action with exactly one chord, so that removing it leaves none.
  ASSERT_EQ(window_->alternatives()->count(), 1);
  click(window_->remove_button());
  EXPECT_EQ(feedback(), "Atalho removido do rascunho. Clique em Aplicar para confirmar.");
  EXPECT_EQ(cell(kRowLastAlert), "Sem atalho");
  // The count stays at 1 because the list shows "Sem atalho" in place of a chord. That entry
  // cannot be changed or removed, so those buttons and the list itself are disabled, while adding
  // stays possible.
  EXPECT_EQ(window_->alternatives()->count(), 1);
  EXPECT_EQ(window_->alternatives()->itemText(0), "Sem atalho");
  EXPECT_FALSE(window_->alternatives()->isEnabled());
  EXPECT_FALSE(window_->change_button()->isEnabled());
  EXPECT_FALSE(window_->remove_button()->isEnabled());
  EXPECT_TRUE(window_->add_button()->isEnabled());
  EXPECT_TRUE(window_->apply_button()->isEnabled());

  // The removal was not applied. Closing drops it, and present() shows the applied table again,
  // here the defaults.
  EXPECT_TRUE(window_->close());
  window_->present();
  EXPECT_NE(cell(kRowLastAlert), "Sem atalho");
  EXPECT_EQ(window_->draft().draft(), KeyBindings());
  EXPECT_FALSE(window_->apply_button()->isEnabled());
}

TEST_F(KeyBindingsWindowTest, AFailedApplyKeepsTheDraftTheRouterAndTheFile) {
  click_row(kRowX);
  click(window_->add_button());
  QTest::keyClick(window_->recorder(), Qt::Key_Q, Qt::ShiftModifier);
  // Set when the draft already holds a change, so the failure comes from the installation step and
  // not from recording.
  game_window_gone_ = true;
  click(window_->apply_button());
  EXPECT_EQ(feedback(), "Não foi possível salvar os atalhos. As alterações não foram aplicadas.");
  EXPECT_TRUE(window_->feedback_is_error());
  // The change stays in the draft, so the player can try again without recording it anew.
  EXPECT_TRUE(window_->draft().has_changes());
  EXPECT_EQ(router_.bindings(), KeyBindings());
  // A failed installation must not leave even an empty folder behind. The check works because
  // SetUp does not create the folder.
  EXPECT_FALSE(fs::exists(folder_));

  // Restoring the defaults brings the draft back to the applied table.
  click(window_->reset_button());
  EXPECT_EQ(feedback(), "Padrões restaurados no rascunho. Clique em Aplicar para confirmar.");
  // The failed apply left the defaults in use, so a draft reset to the defaults has nothing left
  // to apply.
  EXPECT_FALSE(window_->apply_button()->isEnabled());
}

// Escape closes the editor as "Cancelar" does, wherever the keyboard is in
// it, throwing the draft away; during a capture it is the chord recorded
// (RefusedChordsShowTheModelsSentenceInRedAndKeepTheCapture).
TEST_F(KeyBindingsWindowTest, EscapeClosesTheEditorAsCancelarDoes) {
  const struct {
    const char* where;
    // A plain function pointer is enough because the lambdas capture nothing. They spell out
    // QWidget* as their result because the accessors return different widget types.
    QWidget* (*focus)(KeyBindingsWindow&);
  } cases[] = {
      {"the table", [](KeyBindingsWindow& w) -> QWidget* { return w.table(); }},
      {"the recorder", [](KeyBindingsWindow& w) -> QWidget* { return w.recorder(); }},
      {"the window", [](KeyBindingsWindow& w) -> QWidget* { return &w; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Escape closed the window in the round before, so it is shown again and must be active before
    // it can take keys.
    window_->present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    click_row(kRowLastAlert);
    click(window_->remove_button());
    // Without a change in the draft, the later check that it was thrown away would pass for
    // nothing.
    ASSERT_TRUE(window_->draft().has_changes());
    QWidget* target = c.focus(*window_);
    // In the recorder's row the field has the focus but no capture is running, so Escape is still
    // a command to close and not a chord.
    target->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(window_->draft().has_changes());
    EXPECT_EQ(router_.bindings(), KeyBindings());
  }
  EXPECT_FALSE(fs::exists(folder_));
}

// Every action's name is read whole in its column, none cut short.
TEST_F(KeyBindingsWindowTest, ActionNamesAreReadWhole) {
  QTableWidget* table = window_->table();
  // Measured with the table's own font, so the widths follow the font the names are drawn in.
  const QFontMetrics metrics(table->font());
  for (int row = 0; row < table->rowCount(); ++row) {
    const QString name = table->item(row, 0)->text();
    // The item's text margins: three pixels on each side.
    EXPECT_LE(metrics.horizontalAdvance(name) + 6, table->columnWidth(0)) << name.toStdString();
  }
  // Room for the names must not be taken from the chords: their column keeps at least 300 pixels.
  EXPECT_GE(table->columnWidth(1), 300);
}

// A shortcuts file that cannot be read is named in red when the editor
// opens, on the default shortcuts; "Aplicar" writes them over a damaged
// file, and names the file and why when nothing may be written there.
TEST_F(KeyBindingsWindowTest, OpensOverAFileItCannotReadNamingItAndMendsIt) {
  const std::string path = bindings_file_path(folder_.string());
  const struct {
    const char* what;
    void (*make)(const std::string& path);
    const char* why;
    // Tells whether Aplicar is expected to replace the file: yes for the damaged text, no for the
    // link.
    bool mended;
  } cases[] = {
      {"a damaged text", [](const std::string& p) { std::ofstream(p) << "{\"version\": 1, \"bindings\": ["; },
       ": não é um texto JSON)", true},
      {"a link to itself", [](const std::string& p) { fs::create_symlink(kBindingsFileName, p); },
       ": o caminho passa por links simbólicos demais; talvez um link aponte para si mesmo)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    // The folder must exist here, unlike in the other tests, because neither writing the text nor
    // making the link creates it.
    fs::create_directories(folder_);
    // The link's target is the bare file name, which is looked up in the link's own folder, so the
    // link leads back to itself.
    c.make(path);
    const auto read = load_bindings_for_play(path);
    // A file that cannot be read gives no table but a notice, and that notice is what the editor
    // is handed before it opens.
    ASSERT_FALSE(read.read.has_value());
    ASSERT_TRUE(read.notice.has_value());
    window_->set_file_notice(*read.notice);
    window_->present();
    EXPECT_TRUE(window_->feedback_is_error());
    EXPECT_NE(feedback().find(path + c.why), std::string::npos) << feedback();
    EXPECT_EQ(window_->draft().draft(), KeyBindings());
    // The draft equals the defaults, and still there is something to apply: an unreadable file
    // lets the player write the table again. With a readable or absent file the button would be
    // disabled at this point.
    ASSERT_TRUE(window_->apply_button()->isEnabled());
    click(window_->apply_button());
    if (c.mended) {
      EXPECT_EQ(feedback(), "Atalhos aplicados e salvos.");
      EXPECT_FALSE(window_->apply_button()->isEnabled());
      KeyBindings written;
      // The file loads again and holds the defaults, so the damaged text was replaced as a whole.
      EXPECT_TRUE(load_bindings(written, path).has_value());
      EXPECT_EQ(written, KeyBindings());
    } else {
      EXPECT_EQ(feedback(), "Não foi possível salvar os atalhos. As alterações não foram aplicadas. " + path +
                                ": há um link simbólico com este nome.");
      EXPECT_TRUE(window_->feedback_is_error());
      // The link is still in place: the refused write neither replaced it nor removed it.
      EXPECT_TRUE(fs::is_symlink(path));
    }
    // Clears the notice, so the next round shows its own and not this one.
    window_->set_file_notice({});
  }
}

// Each time it opens, the editor stands centred over the window it belongs
// to, and within the screen when that window lies near the screen's edge.
TEST(KeyBindingsWindowPlace, OpensCentredOverItsWindowAndWithinTheScreen) {
  const fs::path folder = fs::temp_directory_path() / ("key_bindings_window_place." + std::to_string(::getpid()));
  HotkeyRouter router{KeyBindings(), [] { return 0.0; }, [](const KeyEvent&) {}};
  QWidget game;
  game.setWindowTitle(QStringLiteral("jogo"));
  game.setGeometry(420, 260, 960, 760);
  game.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&game));
  // Declared after the router and the game window it refers to, so it is destroyed before both.
  KeyBindingsWindow editor(
      KeyBindings(), bindings_file_path(folder.string()), us_label,
      [&router](const KeyBindings& table) { return router.prepare_installation(table); }, &game);
  editor.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  // Both frames include the title bar and borders. manhattanLength adds the two distances, so the
  // limit of 2 leaves room for rounding: one pixel off both ways gives 2 and passes, two and one
  // give 3 and fail.
  const QPoint off = editor.frameGeometry().center() - game.frameGeometry().center();
  EXPECT_LE(off.manhattanLength(), 2) << off.x() << ", " << off.y();

  // Closed, the game window moved to the screen's right edge, opened again.
  editor.close();
  const QRect screen = game.screen()->availableGeometry();
  // The game window now starts 500 pixels before the right edge. Being 960 wide, it has its centre
  // about 480 from its left side, some 20 pixels short of the edge, so an editor merely centred
  // there would reach past the screen.
  game.move(screen.right() - 500, screen.top() + 40);
  QTest::qWait(0);
  editor.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  EXPECT_TRUE(screen.contains(editor.frameGeometry()))
      << editor.frameGeometry().x() << ", " << editor.frameGeometry().y() << " in " << screen.width() << " x "
      << screen.height();
  // The editor moves in just as far as it must: its right edge meets the screen's. Both values
  // come from QRect::right(), which gives the last pixel inside, so they compare directly.
  EXPECT_EQ(editor.frameGeometry().right(), screen.right());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace key_bindings_window_test
