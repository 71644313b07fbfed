/*
 * Checks key bindings as a versioned JSON file, in memory through the document functions and on
 * disk in a temporary folder. Helpers assemble the JSON by hand, so a case can hold values the
 * real writer would not produce, such as a negative key code. The tests follow a table out to text
 * and back, the filling in of actions that an older file lacks, the errors for refused input, and
 * the rule that a failed load leaves the caller's bindings as they were.
 */
#include "Ostvar/input/key_bindings_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "support/temp_dir.hpp"

namespace key_bindings_file_test {

namespace {

using namespace ostvar::input;
namespace fs = std::filesystem;
using Kind = BindingError::Kind;

// The limit is 1 << 20, or 1048576 bytes. A failed read is recorded without stopping, so the
// caller still gets a string built from whatever bytes came back.
std::string read_text(const std::string& path) {
  const auto read = ov_common::file_io::read_regular(path, 1u << 20);
  EXPECT_TRUE(read.ok()) << path;
  return std::string(read.bytes.begin(), read.bytes.end());
}

void put_text(const std::string& path, const std::string& text) {
  const auto* bytes = reinterpret_cast<const ov_common::file_io::u8*>(text.data());
  ASSERT_EQ(ov_common::file_io::write(path, ov_common::file_io::ByteView(bytes, text.size())), 0);
}

// A version-1 document with the given entries (already JSON text).
std::string document(const std::vector<std::string>& entries, const std::string& version = "1") {
  // The version goes in as raw JSON, which lets a case pass 1.5 or a quoted 1 and so produce a
  // value of the wrong type.
  std::string text = "{\"version\": " + version + ", \"bindings\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
  return text + "]}";
}

std::string entry(const std::string& action, const std::string& chords) {
  return "{\"action\": \"" + action + "\", \"chords\": [" + chords + "]}";
}

// Plain int parameters let a case write numbers that do not fit a 16-bit key code, such as -1 or
// 65536. The defaults give the form of the legacy chords: no modifiers, additional ones allowed.
std::string chord(int key, int modifiers = 0, bool allows = true) {
  return "{\"keyCode\": " + std::to_string(key) + ", \"modifiers\": " + std::to_string(modifiers) +
         ", \"allowsAdditionalGameplayModifiers\": " + (allows ? "true" : "false") + "}";
}

// The entries of the 19 legacy actions other than Tab, with their default
// keys, in order; `replace` swaps in other chords for one action.
std::vector<std::string> first_version_entries(const std::string& replaced = "", const std::string& chords = "") {
  std::vector<std::string> entries;
  for (const Action a : kAllActions) {
    if (a == Action::tab || is_modern(a)) continue;
    const std::string name(file_name(a));
    if (name == replaced) {
      entries.push_back(entry(name, chords));
      continue;
    }
    std::string list;
    for (const Chord& c : KeyBindings::default_table().at(a)) {
      // Just the key code comes from the table; modifiers and flag are the defaults of `chord`.
      // Enter, with keys 36 and 76, yields two chords joined by a comma.
      list += (list.empty() ? "" : ", ") + chord(c.key_code);
    }
    entries.push_back(entry(name, list));
  }
  return entries;
}

// The full default document's entries, one action replaced.
std::vector<std::string> full_entries(const std::string& replaced = "", const std::string& chords = "") {
  std::vector<std::string> entries = first_version_entries(replaced, chords);
  // Tab goes in at index 9, so at least nine entries must precede this step. Its chord is fixed
  // here, so naming tab as `replaced` has no effect.
  entries.insert(entries.begin() + 9, entry("tab", chord(48)));
  for (const Action a : kModernActions) {
    const std::string name(file_name(a));
    // `front` requires a default chord for each modern action. The flag is written as false below
    // because modern chords match exactly.
    const Chord c = KeyBindings::default_table().at(a).front();
    entries.push_back(entry(name, name == replaced ? chords : chord(c.key_code, 0, false)));
  }
  return entries;
}

TEST(KeyBindingsFile, DefaultsWrittenAndReadBack) {
  const ov_test::TempDir dir;
  const std::string path = bindings_file_path(dir.str());
  EXPECT_EQ(fs::path(path).filename(), "atalhos.json");
  ASSERT_TRUE(save_bindings(KeyBindings(), path).has_value());

  KeyBindings read;
  // X is emptied first so that `read` differs from the defaults; otherwise a load that did nothing
  // would pass the comparison below.
  ASSERT_TRUE(read.rebind(Action::x, {}).has_value());
  ASSERT_TRUE(load_bindings(read, path).has_value());
  EXPECT_EQ(read, KeyBindings());
  // The full default document written by hand reads the same.
  EXPECT_EQ(*parse_bindings_document(document(full_entries()), "hand"), KeyBindings::default_table());
}

TEST(KeyBindingsFile, TheWrittenLayout) {
  Table table = KeyBindings::default_table();
  table[Action::x] = {{12, 1, false}};
  table.erase(Action::escape);  // an absent action is written with no chords
  const std::string text = bindings_document(table);
  // Keys in ascending order, one member per line, nested levels indented.
  EXPECT_LT(text.find("\"bindings\""), text.find("\"version\": 1"));
  EXPECT_NE(text.find("      \"action\": \"escape\",\n      \"chords\": []"), std::string::npos) << text;
  EXPECT_NE(text.find("          \"allowsAdditionalGameplayModifiers\": false,\n"
                      "          \"keyCode\": 12,\n"
                      "          \"modifiers\": 1\n"),
            std::string::npos)
      << text;
  EXPECT_LT(text.find("\"enter\""), text.find("\"mainStructure\""));
  // Sorting by name would put tab before x, so this shows that entries follow the order of the
  // actions, unlike the member keys inside an object.
  EXPECT_LT(text.find("\"x\""), text.find("\"tab\""));
}

// Tab and the modern actions get their default chord when the file lacks them, unless that chord
// overlaps one the file uses; then they get an empty list and parsing still succeeds. With Esc on
// exact Shift+47, a plain press of 47 does not match Esc, so the worker command keeps its key.
// With Esc on permissive 47 without modifiers, the same press would match both, so the worker
// command gets none.
TEST(KeyBindingsFile, AddedActionsAreFilledIn) {
  const struct {
    const char* what;
    std::vector<std::string> entries;
    std::vector<Chord> tab;
    std::vector<Chord> next_idle_worker;
  } cases[] = {
      {"a first-version file", first_version_entries(), {{48, 0, true}}, {{47, 0, false}}},
      {"X on the Tab key: Tab gets no key", first_version_entries("x", chord(48, 0, false)), {}, {{47, 0, false}}},
      {"Esc on Shift+period: the worker command keeps period",
       first_version_entries("escape", chord(47, 1, false)),
       {{48, 0, true}},
       {{47, 0, false}}},
      {"Esc on Shift+period with more modifiers allowed: the worker command keeps period",
       first_version_entries("escape", chord(47, 1, true)),
       {{48, 0, true}},
       {{47, 0, false}}},
      {"Esc on period with any modifiers: no key for the worker command",
       first_version_entries("escape", chord(47, 0, true)),
       {{48, 0, true}},
       {}},
  };
  for (const auto& c : cases) {
    const auto table = parse_bindings_document(document(c.entries), "f");
    ASSERT_TRUE(table.has_value()) << c.what << ": " << table.error().full_text();
    EXPECT_EQ(table->at(Action::tab), c.tab) << c.what;
    EXPECT_EQ(table->at(Action::next_idle_worker), c.next_idle_worker) << c.what;
    EXPECT_EQ(table->at(Action::main_structure), (std::vector<Chord>{{4, 0, false}})) << c.what;
  }
}

TEST(KeyBindingsFile, AListedActionIsNeverFilledIn) {
  std::vector<std::string> entries = first_version_entries();
  // Filling in goes by whether the action is listed, not by whether it has chords; otherwise a key
  // the user removed would come back on the next load.
  entries.push_back(entry("lastAlert", ""));
  const auto table = parse_bindings_document(document(entries), "f");
  ASSERT_TRUE(table.has_value());
  EXPECT_TRUE(table->at(Action::last_alert).empty());
}

// An unsupported version is reported ahead of other faults: a document holding nothing but version
// 2 gives the version error, not the one for missing bindings. A number too wide for its field,
// such as key code 65536, counts as a damaged file, while one that fits but can't be bound, such
// as 56, gets its own error. Well-formed documents still go through the table rules, hence the
// conflict for X on 36.
TEST(KeyBindingsFile, DamagedAndRefusedDocuments) {
  // `front` is Enter here because the helper lists actions in their order and Enter comes first;
  // both edits of the Enter entry depend on that.
  std::vector<std::string> twice_enter = full_entries();
  twice_enter.push_back(twice_enter.front());
  std::vector<std::string> no_enter = full_entries();
  no_enter.erase(no_enter.begin());
  std::vector<std::string> with_jump = full_entries();
  with_jump.push_back(entry("jump", chord(9)));
  const struct {
    const char* what;
    std::string text;
    BindingError error;
    const char* description;
  } cases[] = {
      {"version 2", document(full_entries(), "2"), BindingError::unsupported_version(2),
       "Versão de atalhos não compatível: 2."},
      {"version 2 and nothing else", "{\"version\": 2}", BindingError::unsupported_version(2),
       "Versão de atalhos não compatível: 2."},
      {"version as text", document(full_entries(), "\"1\""), BindingError::of(Kind::invalid_file),
       "O arquivo de atalhos é inválido ou está incompleto."},
      {"version as a fraction", document(full_entries(), "1.5"), BindingError::of(Kind::invalid_file), nullptr},
      {"no version", "{\"bindings\": []}", BindingError::of(Kind::invalid_file), nullptr},
      {"not JSON", "{\"version\": 1, \"bindings\": [", BindingError::of(Kind::invalid_file), nullptr},
      {"an empty file", "", BindingError::of(Kind::invalid_file), nullptr},
      {"an array", "[1]", BindingError::of(Kind::invalid_file), nullptr},
      {"no bindings", "{\"version\": 1}", BindingError::of(Kind::invalid_file), nullptr},
      {"a chord without its modifier flag", document(full_entries("x", "{\"keyCode\": 7, \"modifiers\": 0}")),
       BindingError::of(Kind::invalid_file), nullptr},
      {"modifiers 256", document(full_entries("x", chord(7, 256))), BindingError::of(Kind::invalid_file), nullptr},
      {"key code 65536", document(full_entries("x", chord(65536))), BindingError::of(Kind::invalid_file), nullptr},
      {"a negative key code", document(full_entries("x", chord(-1))), BindingError::of(Kind::invalid_file), nullptr},
      {"an action called jump", document(with_jump), BindingError::of(Kind::invalid_file), nullptr},
      {"enter twice", document(twice_enter), BindingError::duplicate_action(Action::enter),
       "A ação Enter está repetida."},
      {"no enter", document(no_enter), BindingError::of(Kind::incomplete_actions),
       "O arquivo não contém todas as ações de teclado."},
      {"the menu modifier", document(full_entries("x", chord(7, 8))), BindingError::of(Kind::reserved_for_menu),
       "Combinações com Super são reservadas aos menus do app."},
      {"the Shift key itself", document(full_entries("x", chord(56))), BindingError::invalid_key_code(56),
       "Código de tecla inválido: 56."},
      {"X on Return", document(full_entries("x", chord(36, 0, false))),
       BindingError::conflict(Action::enter, Action::x), "Conflito de atalhos entre Enter e X."},
  };
  for (const auto& c : cases) {
    const auto table = parse_bindings_document(c.text, "/saves/atalhos.json");
    ASSERT_FALSE(table.has_value()) << c.what;
    EXPECT_EQ(table.error(), c.error) << c.what;
    // A null description marks a case that checks just the error value; the guard also keeps a
    // null pointer out of the string comparison.
    if (c.description) {
      EXPECT_EQ(table.error().description(), c.description) << c.what;
    }
    // The file is named in the full text.
    EXPECT_NE(table.error().full_text().find("/saves/atalhos.json"), std::string::npos) << c.what;
  }
}

TEST(KeyBindingsFile, AFailedReadKeepsTheTable) {
  const ov_test::TempDir dir;
  KeyBindings custom;
  // Starting from a table unlike the defaults exposes both a load that resets the bindings on
  // failure and one that copies part of the file into them.
  ASSERT_TRUE(custom.rebind(Action::x, {{12, 1, false}}).has_value());
  const KeyBindings before = custom;

  put_text(dir / "damaged.json", "{\"version\": 1, \"bindings\": [{\"action\": \"enter\"");
  put_text(dir / "later.json", document(full_entries(), "7"));
  // A folder at the path exists but is not a regular file, so it must give the same error as a
  // missing file.
  fs::create_directory(dir.path() / "folder.json");
  const struct {
    const char* what;
    std::string path;
    BindingError error;
  } cases[] = {
      {"damaged", dir / "damaged.json", BindingError::of(Kind::invalid_file)},
      {"a later version", dir / "later.json", BindingError::unsupported_version(7)},
      {"missing", dir / "missing.json", BindingError::of(Kind::read_failed)},
      {"a folder", dir / "folder.json", BindingError::of(Kind::read_failed)},
      {"no file name", dir.str() + "/", BindingError::of(Kind::non_file_path)},
      {"empty", "", BindingError::of(Kind::non_file_path)},
  };
  for (const auto& c : cases) {
    const auto loaded = load_bindings(custom, c.path);
    ASSERT_FALSE(loaded.has_value()) << c.what;
    EXPECT_EQ(loaded.error(), c.error) << c.what;
    EXPECT_EQ(custom, before) << c.what;
  }
  EXPECT_EQ(load_bindings(custom, "").error().description(), "Escolha um arquivo local para os atalhos.");
  EXPECT_EQ(load_bindings(custom, dir / "missing.json").error().description(),
            "Não foi possível ler o arquivo de atalhos.");
}

TEST(KeyBindingsFile, WritingNeverValidatesAndFailuresKeepTheOldFile) {
  const ov_test::TempDir dir;
  const std::string path = dir / "saves/atalhos.json";  // the folder is made on the first write
  Table invalid = KeyBindings::default_table();
  // Key 36 also belongs to Enter, which makes the table invalid. Saving accepts it as it is, and
  // the conflict is reported when the file is loaded.
  invalid[Action::x] = {{36, 0, false}};
  ASSERT_TRUE(save_bindings(invalid, path).has_value());
  KeyBindings read;
  EXPECT_EQ(load_bindings(read, path).error(), BindingError::conflict(Action::enter, Action::x));

  ASSERT_TRUE(save_bindings(KeyBindings(), path).has_value());
  const std::string before = read_text(path);
  // A write into a path whose folder is a file fails and leaves the old file.
  put_text(dir / "plain", "x");
  const auto failed = save_bindings(KeyBindings(), dir / "plain/atalhos.json");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), BindingError::of(Kind::write_failed));
  EXPECT_EQ(failed.error().description(), "Não foi possível salvar o arquivo de atalhos.");
  // A trailing slash leaves no file name, which is reported as a path error and not as a failed
  // write.
  EXPECT_EQ(save_bindings(KeyBindings(), dir.str() + "/").error(), BindingError::of(Kind::non_file_path));
  EXPECT_EQ(read_text(path), before);
}

}  // namespace

}  // namespace key_bindings_file_test
