/*
 * Reads and writes the keyboard shortcuts as a JSON document. Loading goes from bytes to JSON,
 * then to a list of entries, then to a table whose gaps are filled and which is validated before
 * the bindings adopt it. Saving turns the table into text in a fixed action order and writes it,
 * creating the folder first. Each failure comes back as a BindingError carrying the path and,
 * where there is more to say, an explanation for the player. A failed load leaves the caller's
 * bindings unchanged.
 */
#include "Ostvar/input/key_bindings_file.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/player_words.hpp"

namespace ostvar::input {

namespace file_io = ov_common::file_io;
namespace player_words = ov_common::player_words;
using nlohmann::json;

namespace {

// For errors found at the file level. Errors from validate() already have their kind and payload
// and get only the file name added.
BindingError file_error(BindingError::Kind kind, const std::string& file, std::string what) {
  BindingError e = BindingError::of(kind);
  e.file = file;
  e.what = std::move(what);
  return e;
}

// An integer member within [low, high], or none.
std::optional<std::int64_t> integer_in(const json& object, const char* key, std::int64_t low, std::int64_t high) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  // An unsigned value is compared with high before it is converted, since one above the signed
  // maximum would turn negative. This needs a high that is not negative, which holds for each call
  // here.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(high)) return std::nullopt;
    const auto s = static_cast<std::int64_t>(v);
    if (s < low) return std::nullopt;
    return s;
  }
  const auto v = it->get<std::int64_t>();
  if (v < low || v > high) return std::nullopt;
  return v;
}

// Entries are first kept as a list and not as a map, so that an action listed twice is still
// visible when the table is built.
struct Entry {
  Action action;
  std::vector<Chord> chords;
};

// Decodes the entries in file order; the first fault is named in `what`.
std::optional<std::vector<Entry>> decode_entries(const json& document, std::string& what) {
  const auto bindings = document.find("bindings");
  if (bindings == document.end() || !bindings->is_array()) {
    what = "falta \"bindings\" ou não é uma lista";
    return std::nullopt;
  }
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < bindings->size(); ++i) {
    const json& entry = (*bindings)[i];
    const std::string where = "bindings[" + std::to_string(i) + "]";
    if (!entry.is_object()) {
      what = where + " não é um objeto";
      return std::nullopt;
    }
    const auto name = entry.find("action");
    if (name == entry.end() || !name->is_string()) {
      what = where + ": falta \"action\" ou não é um texto";
      return std::nullopt;
    }
    // An unknown name refuses the whole file instead of being skipped.
    const auto action = action_from_file_name(name->get<std::string>());
    if (!action) {
      what = where + ": nenhuma ação se chama \"" + name->get<std::string>() + "\"";
      return std::nullopt;
    }
    const auto chords = entry.find("chords");
    if (chords == entry.end() || !chords->is_array()) {
      what = where + ": falta \"chords\" ou não é uma lista";
      return std::nullopt;
    }
    Entry decoded{*action, {}};
    for (std::size_t j = 0; j < chords->size(); ++j) {
      const json& chord = (*chords)[j];
      const std::string at = where + ".chords[" + std::to_string(j) + "]";
      if (!chord.is_object()) {
        what = at + " não é um objeto";
        return std::nullopt;
      }
      // These limits are just those of the types, so the casts below lose nothing. The narrower
      // rules are left to validate(): key code 200 decodes here and is refused later as an invalid
      // key code, not as an invalid file.
      const auto key = integer_in(chord, "keyCode", 0, 65535);
      const auto modifiers = integer_in(chord, "modifiers", 0, 255);
      const auto allows = chord.find("allowsAdditionalGameplayModifiers");
      if (!key) {
        what = at + ": falta \"keyCode\" ou não é um inteiro de 0 a 65535";
        return std::nullopt;
      }
      if (!modifiers) {
        what = at + ": falta \"modifiers\" ou não é um inteiro de 0 a 255";
        return std::nullopt;
      }
      if (allows == chord.end() || !allows->is_boolean()) {
        what = at + ": falta \"allowsAdditionalGameplayModifiers\" ou não é true nem false";
        return std::nullopt;
      }
      // An empty "chords" list is accepted and means that the action has no key.
      decoded.chords.push_back({static_cast<u16>(*key), static_cast<Modifiers>(*modifiers), allows->get<bool>()});
    }
    entries.push_back(std::move(decoded));
  }
  return entries;
}

// Actions added after the first version that the file does not list get each
// of their default chords that no chord already in the table overlaps
// (chords given to an earlier added action included), possibly none.
void fill_added_actions(Table& table) {
  // Only these five may be missing from a file; any other missing action stays missing, and
  // validate() reports it as incomplete. The table grows during the loop, so each action is also
  // checked against those just filled in.
  for (const Action action : kAddedActions) {
    if (table.count(action) != 0) continue;
    std::vector<Chord> kept;
    for (const Chord& wanted : KeyBindings::default_table().at(action)) {
      // If the file gives key code 115 without modifiers to another action and does not list
      // lastAlert, the default chord 115 is not free, and lastAlert is added with no chords.
      bool free = true;
      for (const auto& [owner, chords] : table) {
        for (const Chord& taken : chords) free = free && !overlap(taken, wanted);
      }
      if (free) kept.push_back(wanted);
    }
    // Added even when nothing was kept, because validate() needs an entry for every action.
    table.emplace(action, std::move(kept));
  }
}

}  // namespace

// Avoids a doubled slash: "saves" and "saves/" give the same path. An empty folder gives the bare
// file name, not one under the root.
std::string bindings_file_path(const std::string& save_folder) {
  if (save_folder.empty()) return std::string(kBindingsFileName);
  if (save_folder.back() == '/') return save_folder + std::string(kBindingsFileName);
  return save_folder + "/" + std::string(kBindingsFileName);
}

std::string bindings_document(const Table& table) {
  json entries = json::array();
  // Walks every action and not the table, so an absent action is written with an empty list and
  // the text lists all 24.
  for (const Action action : kAllActions) {
    json chords = json::array();
    const auto it = table.find(action);
    if (it != table.end()) {
      for (const Chord& chord : it->second) {
        chords.push_back({{"allowsAdditionalGameplayModifiers", chord.allows_additional_gameplay_modifiers},
                          {"keyCode", chord.key_code},
                          {"modifiers", chord.modifiers}});
      }
    }
    entries.push_back({{"action", file_name(action)}, {"chords", std::move(chords)}});
  }
  // nlohmann's objects keep their keys in ascending order.
  const json document = {{"version", KeyBindings::kFileVersion}, {"bindings", std::move(entries)}};
  return document.dump(2) + "\n";
}

// The order of the steps decides which error the player sees: JSON syntax, version, entries,
// duplicates, and finally the rules of the table.
Result<Table, BindingError> parse_bindings_document(std::string_view text, const std::string& file) {
  using Kind = BindingError::Kind;
  const auto parsed = ov_common::json_reader::parse(text);
  if (!parsed.ok()) return fail(file_error(Kind::invalid_file, file, player_words::json_problem(parsed)));
  const json& document = parsed.value;
  if (!document.is_object()) return fail(file_error(Kind::invalid_file, file, "não é um objeto JSON"));

  // The version first: a later version is refused as such, whatever it holds.
  const auto version = integer_in(document, "version", std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max());
  if (!version) return fail(file_error(Kind::invalid_file, file, "falta \"version\" ou não é um inteiro"));
  if (*version != KeyBindings::kFileVersion) {
    BindingError e = BindingError::unsupported_version(*version);
    e.file = file;
    // The sentence names version 1 itself and has to change together with kFileVersion.
    e.what = "esta versão do jogo lê a versão 1";
    return fail(std::move(e));
  }

  std::string what;
  auto entries = decode_entries(document, what);
  if (!entries) return fail(file_error(Kind::invalid_file, file, what));

  Table table;
  for (Entry& entry : *entries) {
    // emplace() does not replace an existing key, so a second entry for the same action shows up
    // as false here.
    if (!table.emplace(entry.action, std::move(entry.chords)).second) {
      BindingError e = BindingError::duplicate_action(entry.action);
      e.file = file;
      e.what = "\"" + std::string(file_name(entry.action)) + "\" aparece duas vezes";
      return fail(std::move(e));
    }
  }
  // Must run before validate(), which would otherwise refuse a file without the added actions as
  // incomplete.
  fill_added_actions(table);
  if (auto valid = validate(table); !valid) {
    BindingError e = std::move(valid).error();
    e.file = file;
    return fail(std::move(e));
  }
  return table;
}

// `bindings` changes only in the last step, through replace(), so every earlier return leaves it
// untouched.
Result<void, BindingError> load_bindings(KeyBindings& bindings, const std::string& path) {
  using Kind = BindingError::Kind;
  std::string folder, name;
  if (!file_io::split(path, folder, name)) {
    return fail(file_error(Kind::non_file_path, path, "não é o caminho de um arquivo"));
  }
  const auto read = file_io::read_regular(path, kBindingsFileLimit);
  if (!read.ok())
    return fail(file_error(Kind::read_failed, path, player_words::read_cause(path, read, kBindingsFileLimit)));
  // A view into read.bytes, which stays alive until the end of the function, past the parsing.
  const std::string_view text(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size());
  auto table = parse_bindings_document(text, path);
  if (!table) return fail(std::move(table).error());
  if (auto adopted = bindings.replace(std::move(*table)); !adopted) return fail(std::move(adopted).error());
  return {};
}

// There are three outcomes: the loaded bindings, an empty result when no file exists, or no
// bindings with a text for the player that ends by saying the defaults are in use.
BindingsForPlay load_bindings_for_play(const std::string& path) {
  KeyBindings bindings;
  auto loaded = load_bindings(bindings, path);
  if (loaded) return {std::move(bindings), std::nullopt};
  // Nothing at the name: the player has changed no shortcut yet. A link
  // whose target is missing is there, and named.
  std::error_code looked;
  // Looked at only after loading failed, so an existing file with a fault is still reported.
  // symlink_status() does not follow the link itself, which is why a dangling link counts as
  // present. The error code is tested too, because the not_found type can also stand for a path
  // that runs through something that is not a folder.
  if (std::filesystem::symlink_status(path, looked).type() == std::filesystem::file_type::not_found &&
      looked == std::errc::no_such_file_or_directory)
    return {};
  return {std::nullopt, loaded.error().full_text() + " " + std::string(kDefaultsInUse)};
}

Result<void, BindingError> save_bindings(const Table& table, const std::string& path) {
  using Kind = BindingError::Kind;
  std::string folder, name;
  if (!file_io::split(path, folder, name)) {
    return fail(file_error(Kind::non_file_path, path, "não é o caminho de um arquivo"));
  }
  // The folder of saved games is made by whoever first writes into it.
  std::error_code made;
  // A folder that already exists is not an error here, so this can run before every save.
  std::filesystem::create_directories(folder, made);
  if (made) {
    return fail(file_error(Kind::write_failed, path,
                           "não foi possível criar a pasta: " + player_words::system_error(made.value())));
  }
  // The whole text is built before the file is touched, and it must outlive the byte view passed
  // to the write.
  const std::string text = bindings_document(table);
  const auto* bytes = reinterpret_cast<const file_io::u8*>(text.data());
  if (const int error = file_io::write(path, file_io::ByteView(bytes, text.size())); error != 0) {
    return fail(file_error(Kind::write_failed, path, player_words::write_cause(error)));
  }
  return {};
}

}  // namespace ostvar::input
