// The player's shortcuts between runs: "atalhos.json" in the folder of saved
// games, a JSON document {"version": 1, "bindings": [{"action", "chords":
// [{"allowsAdditionalGameplayModifiers", "keyCode", "modifiers"}]}]} with
// all 24 actions in order. A read refuses an unknown version, a damaged
// document, an action listed twice and an invalid table, naming the file and
// what is wrong, and leaves the caller's table as it was; actions added after
// the first version that a file lacks get their default keys where no key of
// the file is in the way. A write is durable: the previous file stays whole
// until the new one has replaced it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/input/key_bindings.hpp"

namespace ostvar::input {

inline constexpr std::string_view kBindingsFileName = "atalhos.json";
// A shortcuts file is a few kilobytes; anything above this is not one.
inline constexpr std::uint64_t kBindingsFileLimit = 1u << 20;

// The file's path in the folder of saved games.
std::string bindings_file_path(const std::string& save_folder);

// The document's text for a table: pretty-printed, keys in ascending order,
// every action in order (an absent one with no chords). Not validated.
std::string bindings_document(const Table& table);
// The table a document holds, filled in and validated; `file` names it in
// errors.
Result<Table, BindingError> parse_bindings_document(std::string_view text, const std::string& file);

// Replaces the table with the file's; on any failure the table is unchanged.
Result<void, BindingError> load_bindings(KeyBindings& bindings, const std::string& path);
// The sentence after a file that cannot be used: the game starts with the
// default shortcuts.
inline constexpr std::string_view kDefaultsInUse =
    "O jogo usa os atalhos padrão até que você aplique outros em Atalhos de teclado.";
// The shortcuts file read for play and for its editor: the table when it
// was read whole; nothing when nothing stands at the path (no shortcut
// changed yet); otherwise the sentence for the player naming the file and
// what is wrong.
struct BindingsForPlay {
  std::optional<KeyBindings> read;
  std::optional<std::string> notice;
};
BindingsForPlay load_bindings_for_play(const std::string& path);
// Writes the table as it is (an invalid table is written; the next read
// refuses it), making the folder when it does not exist yet.
Result<void, BindingError> save_bindings(const Table& table, const std::string& path);
inline Result<void, BindingError> save_bindings(const KeyBindings& bindings, const std::string& path) {
  return save_bindings(bindings.table(), path);
}

}  // namespace ostvar::input
