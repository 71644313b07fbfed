/*
 * Shows the actions and their key chords in a table and lets the player change, add, remove or
 * reset them. Edits go to draft_, and refresh redraws the table, the alternatives, the buttons and
 * the message from it, so a handler first changes the draft and then refreshes. To capture a
 * chord, begin_capture puts the draft into capture and focuses the recorder, whose key presses
 * come back through record_key. Errors are written over the message without a refresh, because
 * refresh would restore the normal colour and text. The refreshing_ flag keeps the table's own
 * signals from starting a second refresh inside the first.
 */
#include "Ostvar/windows/key_bindings_window.hpp"

#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

#include "Ostvar/platform/key_translation.hpp"
#include "Ostvar/windows/window_layout.hpp"

namespace ostvar::windows {
namespace {

namespace text = input::editor_text;

// The colour of the sentence of a refused edit.
const QColor kErrorColour(0xd7, 0x26, 0x1e);
// A key code no chord can hold: a key without a place on the keyboard map
// reaches validation as this and is refused there with the usual sentence.
constexpr input::u16 kUnmappedKey = 0xFFFF;

// Tells a modifier pressed by itself from the key that completes a chord. Shift and then F arrive
// as two key presses: the first is skipped, and the second carries Shift among its modifiers.
bool modifier_key(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
      return true;
    default:
      return false;
  }
}

// The label is read as UTF-8, since the Portuguese titles hold accented letters. The parent owns
// the button.
QPushButton* button(const char* label, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(label), parent);
  // As on every desktop with menus at the top: a click does not take the
  // keyboard away from the table or the recorder.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

// Holds a reference to the editor and asks it about the capture at each event, so the editor must
// outlive the recorder. StrongFocus lets both a click and Tab reach it.
ShortcutRecorder::ShortcutRecorder(KeyBindingsWindow& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Captura de atalho"));
  setFixedHeight(30);
  setMinimumWidth(390);
}

// Runs before Qt's own key handling, which would give a key to a shortcut or use Tab to move the
// focus. Outside a capture the widget behaves as any other.
bool ShortcutRecorder::event(QEvent* event) {
  if (editor_.capturing()) {
    if (event->type() == QEvent::ShortcutOverride) {
      // While capturing, every key is the chord being recorded, except the
      // chords of the application's menus (Ctrl and the menu modifier): the
      // menus keep those, and one no menu takes arrives as a key press.
      const auto* key = static_cast<QKeyEvent*>(event);
      // F5 alone is accepted here, so Qt sends it as a key press instead of firing a shortcut.
      // Ctrl+S falls through to QWidget::event, so a menu that owns it gets it first.
      if (!key->modifiers().testAnyFlags(Qt::ControlModifier | Qt::MetaModifier)) {
        event->accept();
        return true;
      }
    } else if (event->type() == QEvent::KeyPress) {
      // Tab and Backtab are chords too, not a move to the next control.
      keyPressEvent(static_cast<QKeyEvent*>(event));
      // Returning here keeps QWidget::event from seeing the key and moving the focus on Tab.
      return true;
    }
  }
  return QWidget::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
  if (!editor_.capturing()) {
    // An ignored key goes on to the parent, so Escape pressed here outside a capture still closes
    // the window.
    event->ignore();
    return;
  }
  event->accept();
  // The capture goes on, waiting for the key that completes the chord.
  if (modifier_key(event->key())) return;
  editor_.record_key(*event);
}

// Ends a capture when the focus moves to another control. A change of active window is left to the
// editor's changeEvent, and an opening popup does not end the capture.
void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // The window losing the keyboard is the window's own case.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  editor_.recorder_left();
}

// The text follows the capture state but changes only on a repaint, which refresh requests. At the
// fixed height of 30 the baseline lies at 24.
void ShortcutRecorder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QPoint(8, height() - 6),
                   qt_text(editor_.capturing() ? text::kRecorderWaiting : text::kRecorderIdle));
}

// Builds the controls from top to bottom, connects them, then fills them with one refresh. The
// draft takes over the applied bindings, so edits touch that copy until they are applied.
KeyBindingsWindow::KeyBindingsWindow(input::KeyBindings applied, std::string file_path, input::KeyLabel key_label,
                                     input::BindingsDraft::Prepare prepare, QWidget* parent)
    : QWidget(parent, Qt::Window),
      draft_(std::move(applied), std::move(file_path), std::move(prepare)),
      key_label_(std::move(key_label)) {
  setWindowTitle(qt_text(text::kTitle));
  resize(780, 700);
  setMinimumSize(720, 650);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(12);

  auto* title = new QLabel(qt_text(text::kTitle), this);
  QFont bold = title->font();
  bold.setPixelSize(20);
  bold.setBold(true);
  title->setFont(bold);
  stack->addWidget(title);

  auto* intro = new QLabel(qt_text(text::kIntro), this);
  intro->setWordWrap(true);
  stack->addWidget(intro);

  table_ = new QTableWidget(static_cast<int>(input::kActionCount), 2, this);
  table_->setHorizontalHeaderLabels({QStringLiteral("Ação"), QStringLiteral("Atalhos atuais")});
  // The actions' names are read whole; the chords take the rest (a long
  // list of them ends in "…", whole in its tooltip).
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(28);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setTextElideMode(Qt::ElideRight);
  table_->setMinimumHeight(210);
  table_->setAccessibleName(QStringLiteral("Ações e atalhos de teclado"));
  // Each cell gets its item once, here; refresh writes into the items without testing for null.
  // The items lack the editable flag, so chords change only through the buttons.
  for (int row = 0; row < table_->rowCount(); ++row) {
    for (int column = 0; column < 2; ++column) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      table_->setItem(row, column, item);
    }
  }
  stack->addWidget(table_, 1);

  auto* editing = new QHBoxLayout;
  alternatives_ = new QComboBox(this);
  alternatives_->setAccessibleName(QStringLiteral("Atalho da ação selecionada"));
  alternatives_->setFocusPolicy(Qt::TabFocus);
  alternatives_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  change_ = button("Alterar", this);
  add_ = button("Adicionar alternativa", this);
  remove_ = button("Remover", this);
  editing->addWidget(alternatives_, 1);
  editing->addWidget(change_);
  editing->addWidget(add_);
  editing->addWidget(remove_);
  stack->addLayout(editing);

  auto* capture = new QHBoxLayout;
  recorder_ = new ShortcutRecorder(*this, this);
  cancel_capture_ = button("Cancelar captura", this);
  capture->addWidget(recorder_, 1);
  capture->addWidget(cancel_capture_);
  stack->addLayout(capture);

  feedback_ = new QLabel(this);
  feedback_->setWordWrap(true);
  feedback_->setMinimumHeight(40);
  feedback_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  feedback_->setAccessibleName(QStringLiteral("Resultado da edição de atalhos"));
  stack->addWidget(feedback_);

  auto* closing = new QHBoxLayout;
  reset_ = button("Restaurar padrões", this);
  cancel_ = button("Cancelar", this);
  apply_ = button("Aplicar", this);
  closing->addWidget(reset_);
  closing->addStretch(1);
  closing->addWidget(cancel_);
  closing->addWidget(apply_);
  stack->addLayout(closing);

  connect(table_, &QTableWidget::itemSelectionChanged, this, &KeyBindingsWindow::selection_changed);
  // The activated signal comes from the player's choice, not from code, so refilling the list in
  // refresh does not trigger it.
  connect(alternatives_, &QComboBox::activated, this, &KeyBindingsWindow::alternative_chosen);
  connect(change_, &QPushButton::clicked, this, [this] { begin_capture(true); });
  connect(add_, &QPushButton::clicked, this, [this] { begin_capture(false); });
  connect(remove_, &QPushButton::clicked, this, &KeyBindingsWindow::remove_shortcut);
  connect(cancel_capture_, &QPushButton::clicked, this, &KeyBindingsWindow::cancel_capture);
  connect(reset_, &QPushButton::clicked, this, &KeyBindingsWindow::reset_defaults);
  connect(apply_, &QPushButton::clicked, this, &KeyBindingsWindow::apply_changes);
  connect(cancel_, &QPushButton::clicked, this, &KeyBindingsWindow::cancel_changes);

  // Selecting the first row emits itemSelectionChanged. The flag makes selection_changed return,
  // so the first message shown is the opening one and not the one for a selection.
  refreshing_ = true;
  table_->selectRow(0);
  refreshing_ = false;
  refresh(text::kOpened);
}

// The recorder goes first, while the editor's members still exist.
KeyBindingsWindow::~KeyBindingsWindow() {
  // Qt deletes children after this object is gone, and the recorder's
  // events on the way out would reach a destroyed editor.
  delete recorder_;
  // refresh tests this pointer before it repaints the recorder.
  recorder_ = nullptr;
}

// Safe to call while the window is already open: it is then only raised, keeping the place the
// player gave it. A running capture keeps its prompt, because the message is reset only outside
// one.
void KeyBindingsWindow::present() {
  if (!isVisible()) place_over_owner();
  show();
  raise();
  activateWindow();
  if (!capturing()) refresh(text::kShown);
  // Must follow refresh, which would overwrite the red text.
  if (!capturing() && !file_notice_.empty()) show_in_red(QString::fromStdString(file_notice_));
}

// Keeps the notice so that present can show it again at each opening, until an apply succeeds or
// another notice replaces it. An empty notice clears it and marks the file usable again.
void KeyBindingsWindow::set_file_notice(std::string notice) {
  file_notice_ = std::move(notice);
  draft_.set_file_unusable(!file_notice_.empty());
  refresh(text::kShown);
  if (!file_notice_.empty()) show_in_red(QString::fromStdString(file_notice_));
}

// Centres the window on its visible owner, or else on the screen. With neither an owner nor a
// known screen it leaves the position alone. The size is that of the frame, so the title bar
// counts too.
void KeyBindingsWindow::place_over_owner() {
  const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  const bool over_owner = owner != nullptr && owner->isVisible();
  const QScreen* screen = over_owner ? owner->screen() : this->screen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  QRect frame(QPoint(0, 0), frameGeometry().size());
  if (over_owner) {
    frame.moveCenter(owner->frameGeometry().center());
  } else if (area.isValid()) {
    frame.moveCenter(area.center());
  } else {
    return;
  }
  // Within the screen, its top left corner first when it does not fit.
  if (area.isValid()) {
    // On a screen 700 wide starting at 0, a frame 780 wide is first moved to end at 699, which
    // puts its left edge at -80; the left test then brings it to 0. In the opposite order the
    // title's start would be off the screen.
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
  }
  move(frame.topLeft());
}

// Changes only how keys are named; the draft is not touched. The refresh rewrites the chords
// already on show with the new names.
void KeyBindingsWindow::set_key_label(input::KeyLabel key_label) {
  key_label_ = std::move(key_label);
  refresh(text::kKeyNamesChanged);
}

// The table's row is the index into kAllActions. The result is empty when no row is selected, and
// the handlers then do nothing.
std::optional<input::Action> KeyBindingsWindow::selected_action() const {
  const auto rows = table_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const int row = rows.first().row();
  if (row < 0 || row >= static_cast<int>(input::kActionCount)) return std::nullopt;
  return input::kAllActions[static_cast<std::size_t>(row)];
}

QString KeyBindingsWindow::feedback_text() const { return feedback_->text(); }

// Rebuilds what is shown from the draft, keeping the selected row and alternative where possible.
// It also replaces any error with the given message, so an error has to be shown after it.
void KeyBindingsWindow::refresh(std::string_view message) {
  if (refreshing_) return;
  refreshing_ = true;
  const auto remembered = selected_action();
  // Read before the list is cleared, which resets the index.
  const int remembered_alternative = alternatives_->currentIndex();

  for (std::size_t i = 0; i < input::kActionCount; ++i) {
    const auto action = input::kAllActions[i];
    const QString name = qt_text(input::label(action));
    const QString chords = QString::fromStdString(input::shortcut_summary(draft_.draft(), action, key_label_));
    auto* name_item = table_->item(static_cast<int>(i), 0);
    auto* chord_item = table_->item(static_cast<int>(i), 1);
    name_item->setText(name);
    name_item->setToolTip(name);
    chord_item->setText(chords);
    chord_item->setToolTip(chords);
  }
  // Uses the action's number as its row, while selected_action looks the row up in kAllActions;
  // the two agree only while that list follows the numbering. If no row was selected, the first
  // one is.
  table_->selectRow(remembered ? static_cast<int>(*remembered) : 0);
  const auto selected = selected_action();

  alternatives_->clear();
  if (selected) {
    for (const auto& item : input::alternative_items(draft_.draft(), *selected, key_label_)) {
      alternatives_->addItem(QString::fromStdString(item));
    }
  }
  // If the last of three alternatives (index 2) was removed, two remain and 2 fails the test, so
  // the box stays on its first entry, index 0.
  if (remembered_alternative >= 0 && remembered_alternative < alternatives_->count()) {
    alternatives_->setCurrentIndex(remembered_alternative);
  }

  // Which buttons are usable is decided from the draft and the selection, so this comes after both
  // are settled.
  const auto controls = input::editor_controls(draft_, selected);
  alternatives_->setEnabled(controls.alternatives);
  change_->setEnabled(controls.change);
  add_->setEnabled(controls.add);
  remove_->setEnabled(controls.remove);
  cancel_capture_->setEnabled(controls.cancel_capture);
  reset_->setEnabled(controls.reset);
  apply_->setEnabled(controls.apply);
  cancel_->setEnabled(controls.cancel);

  if (recorder_ != nullptr) recorder_->update();
  // Takes back the red that show_in_red may have left.
  feedback_->setPalette(palette());
  feedback_->setText(qt_text(message));
  feedback_is_error_ = false;
  refreshing_ = false;
}

// Leaves the table and buttons as they are; only the message changes. A detail is appended after a
// space and closed with a full stop.
void KeyBindingsWindow::show_error(const input::DraftError& error) {
  // A file's failure names the file and why.
  std::string message = input::message_for(error);
  if (const std::string detail = input::file_detail(error); !detail.empty()) message += " " + detail + ".";
  show_in_red(QString::fromStdString(message));
}

void KeyBindingsWindow::show_in_red(const QString& text) {
  QPalette red = palette();
  red.setColor(QPalette::WindowText, kErrorColour);
  feedback_->setPalette(red);
  feedback_->setText(text);
  feedback_is_error_ = true;
}

// Choosing another action drops a capture begun for the previous one. While an apply runs the
// draft is left alone.
void KeyBindingsWindow::selection_changed() {
  if (refreshing_) return;
  if (!draft_.applying()) draft_.cancel_capture();
  refresh(text::kSelected);
}

void KeyBindingsWindow::alternative_chosen() {
  if (refreshing_) return;
  if (!draft_.applying()) draft_.cancel_capture();
}

// Replacing passes the chosen alternative's index, such as 1 for the second entry; adding passes
// an empty position. If the draft refuses, the error is shown and the focus does not move.
void KeyBindingsWindow::begin_capture(bool replacing) {
  const auto action = selected_action();
  if (!action) return;
  std::optional<std::ptrdiff_t> position;
  if (replacing) position = alternatives_->currentIndex();
  if (auto begun = draft_.begin_capture(*action, position); !begun) {
    show_error(begun.error());
    return;
  }
  refresh(text::capture_started(*action));
  // Comes after the draft has entered capture, since the recorder takes keys as chords only then.
  recorder_->setFocus(Qt::OtherFocusReason);
}

// Three outcomes: a refusal shows its error, a false result changes nothing on screen, and a
// stored chord refreshes the table and returns the focus to it.
void KeyBindingsWindow::record_key(const QKeyEvent& event) {
  const auto code = platform::key_code(event).value_or(kUnmappedKey);
  const auto modifiers = platform::modifiers_of(event.modifiers());
  auto stored = draft_.record(code, modifiers, event.isAutoRepeat());
  if (!stored) {
    show_error(stored.error());
    return;
  }
  if (!*stored) return;
  refresh(text::kRecorded);
  table_->setFocus(Qt::OtherFocusReason);
}

// The test for a capture matters because the editor itself moves the focus to the table after
// ending one; the recorder then reports a loss of focus that must not replace the message.
void KeyBindingsWindow::recorder_left() {
  if (!capturing() || draft_.applying()) return;
  end_capture_and_refresh(text::kCaptureLeft);
}

void KeyBindingsWindow::remove_shortcut() {
  const auto action = selected_action();
  if (!action) return;
  if (auto removed = draft_.remove_alias(*action, alternatives_->currentIndex()); !removed) {
    show_error(removed.error());
    return;
  }
  refresh(text::kRemoved);
}

// Ends the capture before moving the focus, so that recorder_left finds nothing to end and the
// cancelled message stays.
void KeyBindingsWindow::cancel_capture() {
  if (!draft_.applying()) draft_.cancel_capture();
  refresh(text::kCaptureCancelled);
  table_->setFocus(Qt::OtherFocusReason);
}

// Resets the draft only; the defaults take effect once applied.
void KeyBindingsWindow::reset_defaults() {
  if (auto reset = draft_.reset_defaults(); !reset) {
    show_error(reset.error());
    return;
  }
  refresh(text::kDefaultsRestored);
}

// On failure the window stays open with the error and the file notice is kept. On success the
// signal goes out last, after the window shows the new state.
void KeyBindingsWindow::apply_changes() {
  if (auto applied = draft_.apply(); !applied) {
    show_error(applied.error());
    return;
  }
  // Otherwise present would show the old notice again at the next opening.
  file_notice_.clear();
  refresh(text::kApplied);
  Q_EMIT applied();
}

// close leads to closeEvent, which discards the draft as well, so the title bar's button and this
// one end alike.
void KeyBindingsWindow::cancel_changes() {
  if (!draft_.applying()) draft_.cancel();
  close();
}

// Shared by the two ways a capture ends without the player cancelling it: the recorder losing the
// focus and the window losing activation. Callers check first that no apply is running.
void KeyBindingsWindow::end_capture_and_refresh(std::string_view message) {
  draft_.cancel_capture();
  refresh(message);
  table_->setFocus(Qt::OtherFocusReason);
}

void KeyBindingsWindow::closeEvent(QCloseEvent* event) {
  // Closing always succeeds and throws the draft away (not during an apply).
  if (!draft_.applying()) {
    draft_.cancel();
    // Brings the table back to the discarded draft's starting state, so that reopening does not
    // show abandoned edits.
    refresh(text::kShown);
  }
  event->accept();
}

void KeyBindingsWindow::keyPressEvent(QKeyEvent* event) {
  // Escape closes the window as "Cancelar" does. While a capture runs the
  // recorder takes every key as the chord being recorded, Escape too.
  if (event->key() == Qt::Key_Escape && !capturing()) {
    event->accept();
    cancel_changes();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Covers the case focusOutEvent leaves out: switching to another window ends the capture, so keys
// typed after coming back are not recorded by surprise.
void KeyBindingsWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && capturing() && !draft_.applying()) {
    end_capture_and_refresh(text::kCaptureCancelled);
  }
}

}  // namespace ostvar::windows
