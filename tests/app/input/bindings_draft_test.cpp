/*
 * Exercises an editable copy of the key table that is kept apart from the applied one:
 * begin_capture opens a slot, record fills it from a key press, and apply takes the result to the
 * router and to disk. Most tests go through an Editor holding a real HotkeyRouter and a temporary
 * folder, so a single apply can be checked in the draft, in the router's table and in the file.
 * Refusals are compared by their Portuguese text, so a change of wording has to be made here as
 * well.
 */
#include "Ostvar/input/bindings_draft.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/input/key_bindings_file.hpp"
#include "support/temp_dir.hpp"

namespace bindings_draft_test {

namespace {

using namespace ostvar::input;
namespace fs = std::filesystem;
using Kind = BindingError::Kind;

// Codes as they reach key_down and record, not the legacy values the game receives: Return is 36
// here but leaves the router as 13.
constexpr u16 kReturn = 36, kQ = 12, kX = 7, kK = 40, kCapsLock = 57, kFunction = 63;

// A draft over a live router, writing into a temporary save folder.
struct Editor {
  // Member order matters: the initialiser of draft reads dir, and its callback uses router, so
  // both have to be built before it.
  ov_test::TempDir dir;
  std::vector<KeyEvent> sent;
  HotkeyRouter router{KeyBindings(), [] { return 0.0; }, [this](const KeyEvent& e) { sent.push_back(e); }};
  bool window_gone = false;
  // The callback prepares an installation without performing it. Setting window_gone makes that
  // preparation fail, as if the router's host had disappeared. The captured this also means an
  // Editor must stay where it was constructed.
  BindingsDraft draft{KeyBindings(), bindings_file_path(dir.str()),
                      [this](const KeyBindings& table) -> Result<HotkeyRouter::Installer, BindingError> {
                        if (window_gone) return fail(BindingError::of(Kind::write_failed));
                        return router.prepare_installation(table);
                      }};
  std::string file() const { return bindings_file_path(dir.str()); }
};

std::string message_of(const DraftError& e) { return message_for(e); }

TEST(BindingsDraft, RecordingChords) {
  const struct {
    const char* what;
    Action action;
    // Empty means append a chord, a number means replace the one at that index. The type is signed
    // so that the same call can be given -1, while an open capture stores the index as size_t.
    std::optional<std::ptrdiff_t> position;
    u16 key;
    Modifiers modifiers;
    const char* message;  // none: recorded
    // Checked for refused rows too, where it must still be the default {kX, 0, true}. A recorded
    // chord has false as its last field: Shift+Q becomes {kQ, kShift, false} and matches only with
    // exactly those modifiers.
    std::vector<Chord> x_after;
  } cases[] = {
      {"Shift+Q appended to X", Action::x, std::nullopt, kQ, kShift, nullptr, {{kX, 0, true}, {kQ, kShift, false}}},
      {"Q replacing X's key", Action::x, 0, kQ, 0, nullptr, {{kQ, 0, false}}},
      {"Return for Esc",
       Action::escape,
       std::nullopt,
       kReturn,
       0,
       "Conflito de atalhos entre Enter e Esc. Escolha outra combinação.",
       {{kX, 0, true}}},
      {"X's own key again",
       Action::x,
       std::nullopt,
       kX,
       0,
       "Esse atalho já está na lista desta ação.",
       {{kX, 0, true}}},
      {"the menu modifier with K",
       Action::x,
       std::nullopt,
       kK,
       kCommand,
       "Combinações com Super são reservadas aos menus do app.",
       {{kX, 0, true}}},
      {"Caps Lock",
       Action::x,
       std::nullopt,
       kCapsLock,
       0,
       "Esta tecla ou combinação não pode ser usada. Tente outra.",
       {{kX, 0, true}}},
      {"Function",
       Action::x,
       std::nullopt,
       kFunction,
       0,
       "Esta tecla ou combinação não pode ser usada. Tente outra.",
       {{kX, 0, true}}},
  };
  for (const auto& c : cases) {
    // A new Editor for each row, because a recorded chord or an open capture would change the
    // outcome of the next one.
    Editor e;
    ASSERT_TRUE(e.draft.begin_capture(c.action, c.position).has_value()) << c.what;
    const auto recorded = e.draft.record(c.key, c.modifiers, false);
    if (c.message) {
      ASSERT_FALSE(recorded.has_value()) << c.what;
      EXPECT_EQ(message_of(recorded.error()), c.message) << c.what;
      // The capture stays open for another try.
      EXPECT_EQ(e.draft.capture(),
                (Capture{c.action, c.position ? std::optional<std::size_t>(*c.position) : std::nullopt}))
          << c.what;
      EXPECT_FALSE(e.draft.has_changes()) << c.what;
    } else {
      ASSERT_TRUE(recorded.has_value()) << c.what;
      // The result has two layers: an error means the chord was refused, and a value of false
      // means the key press was ignored. Only true says that the draft took it.
      EXPECT_TRUE(*recorded) << c.what;
      EXPECT_EQ(e.draft.capture(), std::nullopt) << c.what;
      EXPECT_TRUE(e.draft.has_changes()) << c.what;
    }
    EXPECT_EQ(e.draft.draft().chords(Action::x), c.x_after) << c.what;
  }
}

TEST(BindingsDraft, NothingIsRecordedWithoutACaptureOrFromARepeat) {
  Editor e;
  // With no capture open the press is ignored rather than refused, so the result holds false and
  // can be dereferenced.
  EXPECT_FALSE(*e.draft.record(kQ, 0, false));
  ASSERT_TRUE(e.draft.begin_capture(Action::x, std::nullopt).has_value());
  // An auto-repeat comes from a key that was already down, so it is ignored and leaves the capture
  // waiting for a fresh press.
  EXPECT_FALSE(*e.draft.record(kQ, 0, true));
  EXPECT_TRUE(e.draft.capture().has_value());
  e.draft.cancel_capture();
  EXPECT_FALSE(*e.draft.record(kQ, 0, false));
  EXPECT_FALSE(e.draft.has_changes());
}

TEST(BindingsDraft, SelectionsOutsideTheList) {
  Editor e;
  const struct {
    const char* what;
    Action action;
    std::ptrdiff_t position;
  } cases[] = {{"-1", Action::x, -1}, {"past the end", Action::x, 1}, {"past Enter's two", Action::enter, 2}};
  for (const auto& c : cases) {
    ASSERT_FALSE(e.draft.begin_capture(c.action, c.position).has_value()) << c.what;
    EXPECT_EQ(message_of(e.draft.begin_capture(c.action, c.position).error()), "Selecione um atalho da lista.");
    EXPECT_FALSE(e.draft.remove_alias(c.action, c.position).has_value()) << c.what;
  }
  // Removing the only chord of an action leaves it unbound.
  ASSERT_TRUE(e.draft.remove_alias(Action::x, 0).has_value());
  EXPECT_TRUE(e.draft.draft().chords(Action::x).empty());
  // A removal ends the capture, so its position never outlives the chord.
  ASSERT_TRUE(e.draft.begin_capture(Action::enter, 1).has_value());
  // The capture was to replace Enter's chord 1, the very one removed here. Were it left open, a
  // later record would aim at an index that no longer exists.
  ASSERT_TRUE(e.draft.remove_alias(Action::enter, 1).has_value());
  EXPECT_EQ(e.draft.capture(), std::nullopt);
}

TEST(BindingsDraft, ApplyingInstallsAndWrites) {
  Editor e;
  // Nothing changed: nothing written.
  ASSERT_TRUE(e.draft.apply().has_value());
  EXPECT_FALSE(fs::exists(e.file()));

  ASSERT_TRUE(e.draft.begin_capture(Action::x, 0).has_value());
  // An open capture blocks apply even when the draft has no other change, and the refusal leaves
  // it open: the next line still records into it.
  EXPECT_EQ(message_of(e.draft.apply().error()), "Conclua ou cancele a captura antes de aplicar.");
  ASSERT_TRUE(*e.draft.record(kQ, 0, false));

  e.router.set_active(true);
  // Holds Return, sending 13 down, so that the installation has a key to release. The router has
  // to be active first, or the key would pass on unsent.
  e.router.key_down(kReturn, 0, false);
  ASSERT_TRUE(e.draft.apply().has_value());
  EXPECT_FALSE(e.draft.has_changes());
  EXPECT_EQ(e.router.bindings(), e.draft.draft());
  EXPECT_EQ(e.sent, (std::vector<KeyEvent>{{13, true}, {13, false}}));  // held keys released on install
  // Reading the file back through load_bindings checks the round trip, not just that a file
  // exists.
  KeyBindings read;
  ASSERT_TRUE(load_bindings(read, e.file()).has_value());
  EXPECT_EQ(read, e.draft.applied());
}

TEST(BindingsDraft, AFailedApplyKeepsEverythingButTheEdits) {
  Editor e;
  // Makes the failure happen at preparation, before anything is written, which is why no file may
  // exist afterwards.
  e.window_gone = true;
  ASSERT_TRUE(e.draft.remove_alias(Action::x, 0).has_value());
  const auto applied = e.draft.apply();
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(message_of(applied.error()), "Não foi possível salvar os atalhos. As alterações não foram aplicadas.");
  EXPECT_TRUE(e.draft.has_changes());
  // The edit lives only in the draft: applied() and the router both still hold the defaults, so
  // the user can try again or cancel.
  EXPECT_EQ(e.draft.applied(), KeyBindings());
  EXPECT_EQ(e.router.bindings(), KeyBindings());
  EXPECT_FALSE(fs::exists(e.file()));
  // The applying state has to end on failure as well, since edits are refused for as long as it
  // lasts.
  EXPECT_FALSE(e.draft.applying());

  // A write that fails: the router keeps its table too.
  e.window_gone = false;
  // The path ends in a slash and names the folder itself, so the file can't be written.
  // Preparation succeeds this time, which shows that the router must not switch tables until the
  // write has gone through.
  BindingsDraft unwritable(KeyBindings(), e.dir.str() + "/",
                           [&e](const KeyBindings& t) { return e.router.prepare_installation(t); });
  ASSERT_TRUE(unwritable.remove_alias(Action::x, 0).has_value());
  EXPECT_EQ(message_of(unwritable.apply().error()),
            "Não foi possível salvar os atalhos. As alterações não foram aplicadas.");
  EXPECT_EQ(e.router.bindings(), KeyBindings());
}

TEST(BindingsDraft, EditsAreRefusedWhileApplying) {
  ov_test::TempDir dir;
  // The callback needs the draft that is still being constructed, so it goes through this pointer.
  // It must be set before apply runs the callback, which dereferences it.
  BindingsDraft* self = nullptr;
  std::vector<std::string> seen;
  BindingsDraft draft(KeyBindings(), bindings_file_path(dir.str()),
                      [&](const KeyBindings&) -> Result<HotkeyRouter::Installer, BindingError> {
                        seen.push_back(message_for(self->begin_capture(Action::x, std::nullopt).error()));
                        seen.push_back(message_for(self->record(kQ, 0, false).error()));
                        seen.push_back(message_for(self->reset_defaults().error()));
                        seen.push_back(message_for(self->apply().error()));
                        // If this cancel took effect, the pending removal would be lost and X
                        // would still have its chord in applied() at the end.
                        self->cancel();  // does nothing
                        return HotkeyRouter::Installer([] {});
                      });
  self = &draft;
  ASSERT_TRUE(draft.remove_alias(Action::x, 0).has_value());
  ASSERT_TRUE(draft.apply().has_value());
  EXPECT_EQ(seen, std::vector<std::string>(4, "Aguarde a aplicação dos atalhos."));
  EXPECT_TRUE(draft.applied().chords(Action::x).empty());
}

TEST(BindingsDraft, ResetAndCancel) {
  Editor e;
  ASSERT_TRUE(e.draft.remove_alias(Action::x, 0).has_value());
  // Applies the removal first, so that the applied table differs from the defaults. Otherwise the
  // reset below would produce no change to detect.
  ASSERT_TRUE(e.draft.apply().has_value());
  ASSERT_TRUE(e.draft.reset_defaults().has_value());
  EXPECT_EQ(e.draft.draft(), KeyBindings());
  EXPECT_TRUE(e.draft.has_changes());
  ASSERT_TRUE(e.draft.begin_capture(Action::x, std::nullopt).has_value());
  // Goes back to the applied table, where X has no chord, not to the defaults that reset_defaults
  // had just put in the draft.
  e.draft.cancel();
  EXPECT_FALSE(e.draft.has_changes());
  EXPECT_EQ(e.draft.capture(), std::nullopt);
}

TEST(BindingsDraft, MessagesForTheFileErrors) {
  const struct {
    DraftError error;
    const char* message;
  } cases[] = {
      {BindingError::of(Kind::non_file_path), "Não foi possível salvar os atalhos. As alterações não foram aplicadas."},
      {BindingError::unsupported_version(3), "Não foi possível usar estes atalhos. As alterações não foram aplicadas."},
      {BindingError::duplicate_action(Action::x),
       "Não foi possível usar estes atalhos. As alterações não foram aplicadas."},
      {BindingError::of(Kind::read_failed), "Não foi possível usar estes atalhos. As alterações não foram aplicadas."},
      {BindingError::of(Kind::invalid_modifiers), "Esta tecla ou combinação não pode ser usada. Tente outra."},
  };
  // Several kinds share a sentence: a path that is no file counts as a failed save, a bad version,
  // duplicate or failed read as an unusable table, and bad modifiers as an unusable key.
  for (const auto& c : cases) EXPECT_EQ(message_for(c.error), c.message);
}

}  // namespace

}  // namespace bindings_draft_test
