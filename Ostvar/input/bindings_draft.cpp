/*
 * Edits a second copy of the shortcut table and carries it over to the applied one only once
 * installing and saving can both go ahead. An edit copies an action's chord list, changes the copy
 * and hands it to the draft's rebind, which may refuse it. begin_capture opens the capture that
 * record later fills, and apply refuses to start while one is open. While apply runs, a flag makes
 * the editing calls answer busy and the cancelling ones do nothing.
 */
#include "Ostvar/input/bindings_draft.hpp"

#include <utility>
#include <vector>

#include "Ostvar/input/key_bindings_file.hpp"

namespace ostvar::input {

std::string_view description(EditorError error) {
  switch (error) {
    case EditorError::invalid_selection:
      return "Selecione um atalho da lista.";
    case EditorError::finish_capture:
      return "Conclua ou cancele a captura antes de aplicar.";
    case EditorError::busy:
      return "Aguarde a aplicação dos atalhos.";
  }
  // Each enumerator returns above, so only a value outside the enum gets here.
  return "Selecione um atalho da lista.";
}

std::string message_for(const DraftError& error) {
  if (const auto* editor = std::get_if<EditorError>(&error)) return std::string(description(*editor));
  const BindingError& e = std::get<BindingError>(error);
  using Kind = BindingError::Kind;
  switch (e.kind) {
    case Kind::invalid_key_code:
    case Kind::invalid_modifiers:
      return "Esta tecla ou combinação não pode ser usada. Tente outra.";
    case Kind::conflict:
      // The same action on both sides means the chord would appear twice in one action's list, so
      // naming two actions would read oddly.
      if (e.first == e.second) return "Esse atalho já está na lista desta ação.";
      return "Conflito de atalhos entre " + std::string(label(e.first)) + " e " + std::string(label(e.second)) +
             ". Escolha outra combinação.";
    case Kind::reserved_for_menu:
      return kReservedForMenuText;
    case Kind::non_file_path:
    case Kind::write_failed:
      return "Não foi possível salvar os atalhos. As alterações não foram aplicadas.";
    case Kind::unsupported_version:
    case Kind::duplicate_action:
    case Kind::invalid_file:
    case Kind::incomplete_actions:
    case Kind::read_failed:
      return "Não foi possível usar estes atalhos. As alterações não foram aplicadas.";
  }
  return std::string(kOtherFailureMessage);
}

std::string file_detail(const DraftError& error) {
  const auto* e = std::get_if<BindingError>(&error);
  if (e == nullptr || e->file.empty()) return {};
  // With file "a.json" and reason "denied" this gives "a.json: denied"; without a reason, the path
  // alone.
  return e->what.empty() ? e->file : e->file + ": " + e->what;
}

// applied_ is declared before draft_, so the parameter is copied into the first before it is moved
// into the second.
BindingsDraft::BindingsDraft(KeyBindings applied, std::string file_path, Prepare prepare)
    : applied_(applied), draft_(std::move(applied)), file_path_(std::move(file_path)), prepare_(std::move(prepare)) {}

namespace {

// With two chords, positions 0 and 1 pass while -1 and 2 fail; an empty list accepts no position.
bool within(std::ptrdiff_t position, std::size_t size) {
  return position >= 0 && static_cast<std::size_t>(position) < size;
}

}  // namespace

Result<void, DraftError> BindingsDraft::begin_capture(Action action, std::optional<std::ptrdiff_t> position) {
  if (applying_) return fail(DraftError(EditorError::busy));
  // Checked against the draft, not the applied table, because the two lists can already differ in
  // length.
  if (position && !within(*position, draft_.chords(action).size())) {
    return fail(DraftError(EditorError::invalid_selection));
  }
  capture_ = Capture{action, position ? std::optional<std::size_t>(static_cast<std::size_t>(*position)) : std::nullopt};
  return {};
}

Result<bool, DraftError> BindingsDraft::record(u16 key_code, Modifiers modifiers, bool is_repeat) {
  if (applying_) return fail(DraftError(EditorError::busy));
  // Ignoring repeats keeps a key that was already held when the capture began from being recorded.
  if (!capture_ || is_repeat) return false;
  // Recorded chords are always exact.
  const Chord chord{key_code, modifiers, false};
  std::vector<Chord> chords = draft_.chords(capture_->action);
  if (capture_->position) {
    // The chord to replace is gone (the editor cannot do this): the capture
    // ends.
    if (*capture_->position >= chords.size()) {
      capture_.reset();
      return fail(DraftError(EditorError::invalid_selection));
    }
    chords[*capture_->position] = chord;
  } else {
    chords.push_back(chord);
  }
  // The capture is reset only after this succeeds, so after a conflict the player can simply press
  // another combination.
  if (auto rebound = draft_.rebind(capture_->action, std::move(chords)); !rebound) {
    return fail(DraftError(std::move(rebound).error()));
  }
  capture_.reset();
  return true;
}

void BindingsDraft::cancel_capture() {
  if (applying_) return;
  capture_.reset();
}

Result<void, DraftError> BindingsDraft::remove_alias(Action action, std::ptrdiff_t position) {
  if (applying_) return fail(DraftError(EditorError::busy));
  std::vector<Chord> chords = draft_.chords(action);
  if (!within(position, chords.size())) return fail(DraftError(EditorError::invalid_selection));
  chords.erase(chords.begin() + position);
  if (auto rebound = draft_.rebind(action, std::move(chords)); !rebound) {
    return fail(DraftError(std::move(rebound).error()));
  }
  // A removal shifts later chords down, so a capture's position could go stale: with three chords
  // and a capture on position 2, removing position 0 leaves that chord at 1.
  capture_.reset();
  return {};
}

Result<void, DraftError> BindingsDraft::reset_defaults() {
  if (applying_) return fail(DraftError(EditorError::busy));
  draft_.reset_to_defaults();
  capture_.reset();
  return {};
}

void BindingsDraft::cancel() {
  if (applying_) return;
  draft_ = applied_;
  capture_.reset();
}

Result<void, DraftError> BindingsDraft::apply() {
  if (applying_) return fail(DraftError(EditorError::busy));
  if (capture_) return fail(DraftError(EditorError::finish_capture));
  // Nothing to do counts as success, and neither the router nor the file is touched.
  if (!can_apply()) return {};

  // Clears the flag on every way out, early returns and exceptions included; otherwise one failed
  // apply would leave the draft busy for good.
  struct Applying {
    bool& flag;
    explicit Applying(bool& f) : flag(f) { flag = true; }
    ~Applying() { flag = false; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;
  } applying(applying_);

  // The draft may be edited by a callback while it applies (it is refused
  // as busy); work on a copy all the same.
  const KeyBindings table = draft_;
  if (!prepare_) return fail(DraftError(BindingError::of(BindingError::Kind::write_failed)));
  // This step only asks whether the table can be installed. The returned installer makes the
  // change, so a refusal here comes before the file is written.
  auto installer = prepare_(table);
  if (!installer) return fail(DraftError(std::move(installer).error()));
  // Written first: a failed write never leaves the router on the new table.
  if (auto saved = save_bindings(table, file_path_); !saved) return fail(DraftError(std::move(saved).error()));
  // An empty std::function throws when called, hence the test.
  if (*installer) (*installer)();
  // Reached only after the save, so applied_ matches what was written, and has_changes turns false
  // while the draft still equals the copy.
  applied_ = table;
  file_unusable_ = false;
  return {};
}

}  // namespace ostvar::input
