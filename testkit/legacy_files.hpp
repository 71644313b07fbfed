// Builders of the game's synthetic data files for tests and for the synthetic
// CD: OSTVAR.INI (and any other INI), the rule file OSTVAR.RUL with its
// byte-inverted symbol file OSTVAR.SBL, the message file TEXTES.TXT, and the
// section and key texts that the type tables read from the executable.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mission/mission_boot.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ov_test {

using ov_core::Bytes;
using ov_core::ByteView;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

Bytes bytes_of(std::string_view text);

// ---------------------------------------------------------------------------
// INI files
// ---------------------------------------------------------------------------

// An INI file built section by section. Sections and keys come out in the
// order they were first planted; planting a key again replaces its value in
// place. Raw lines go out after the sections, as written.
class IniFile {
 public:
  // Plants section/key = value (the section is created at the end if new).
  IniFile& set(const std::string& section, const std::string& key, const std::string& value);
  IniFile& set(const std::string& section, const std::string& key, long long value);
  // Plants a DEGAT list of the given items.
  IniFile& damage(const std::string& section, const std::vector<int>& items);
  // A line written as given after the sections (no line end added).
  IniFile& raw_line(const std::string& line);
  // Line ends: "\n" (default) or "\r\n".
  IniFile& line_end(std::string end);

  Bytes bytes() const;
  std::string text() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  std::vector<Section> sections_;
  std::vector<std::string> raw_;
  std::string eol_ = "\n";
};

// The 27 items of a synthetic damage list; `seed` varies them per list.
std::vector<int> damage_items(int seed);

// ---------------------------------------------------------------------------
// Texts of the executable that the type tables read
// ---------------------------------------------------------------------------

// The section and key texts at their legacy addresses, and the built-in type
// names. The synthetic executable must hold them; OSTVAR.INI must use them.
struct TypeTableTexts {
  std::array<std::string, 2> spell_profile_sections;
  std::array<std::string, 2> spell_profile_keys;
  std::array<std::string, 8> spell_keys;  // in the order of type_tables::kSpellFields
  std::array<std::string, 5> spell_names;
  std::string unit_profile_section;
  std::string unit_profile_key;
  std::array<std::string, 26> unit_names;
  std::array<std::string, 22> structure_names;
  std::array<std::string, 11> structure_profile_sections;  // order of type_tables::kStructureProfile
  std::array<std::string, 11> structure_profile_keys;
  std::array<std::string, 4> branch_prefixes;

  // Distinct, non-empty synthetic texts that fit their room in the executable.
  static TypeTableTexts standard();
};

// Every (legacy address, text) the texts occupy.
std::vector<std::pair<u32, std::string>> type_text_addresses(const TypeTableTexts& texts);

// Writes the texts with their NULs into the bytes of the legacy image
// (0x200000 bytes loaded at 0x400000). Aborts when a text does not fit the
// room before the next text.
void plant_type_texts(std::span<u8> legacy_image, const TypeTableTexts& texts);
void plant_type_texts(ov_core::memory::MemoriaJogo& image, const TypeTableTexts& texts);

// An image for the type tables: the 2 MiB legacy image with the texts planted
// and the 27 damage-list blocks of start-up at their fixed addresses with the
// pointer table at [0x4E199C].
ov_core::memory::MemoriaJogo type_table_image(const TypeTableTexts& texts);

// A complete OSTVAR.INI for the texts: every DEGAT list the start-up needs
// (MINE, the 26 unit types, structure types 10 and 11), a non-zero timed-damage
// period for spell 2, nothing else (every other value takes its default).
IniFile standard_ostvar_ini(const TypeTableTexts& texts);

// ---------------------------------------------------------------------------
// OSTVAR.RUL and OSTVAR.SBL
// ---------------------------------------------------------------------------

struct Rule {
  u32 operation = 0;  // bit 31: the low bits index the names block
  u32 flags = 0;
  u32 success = 0;
  u32 failure = 0;
  u32 immediate = 0;
};

// A rule file: starts with the four end-mark rules (all zero), no entry
// table and an empty names block.
class RuleFile {
 public:
  RuleFile();
  // Adds a rule; returns its index.
  u16 add(const Rule& rule);
  // Adds a rule whose operation names a routine (or "NULL").
  u16 add_named(const std::string& name, u32 flags = 0, u32 success = 0, u32 failure = 0, u32 immediate = 0);
  // The names-block offset of a name, added on first use.
  u32 name_offset(const std::string& name);
  RuleFile& entries(std::vector<u16> first_rules);

  Bytes bytes() const;

  std::vector<Rule> rules;
  std::vector<u16> entry_table;
  Bytes names;
  u32 unused_word = 0x31303030;  // the header word the loader does not read
};

// A symbol file. Names are stored as given: the game's names end with one
// blank, which `symbol` adds.
class SymbolFile {
 public:
  SymbolFile& add(const std::string& stored_name, u32 value);
  SymbolFile& symbol(const std::string& name, u32 value) { return add(name + " ", value); }
  // Leaves out the 0xFFFFFFFF end entry (a malformed file).
  SymbolFile& without_end() {
    end_marker_ = false;
    return *this;
  }
  // Entries, end entry, then the names, before inversion.
  Bytes plain() const;
  // As stored on the CD: every byte inverted.
  Bytes bytes() const;

 private:
  std::vector<std::pair<std::string, u32>> entries_;
  bool end_marker_ = true;
};

// Symbols linked 0x400000 below the executable, as the real link map would
// be: "_debugGetPC " at 0x8FF7F, so every value is its target - 0x400000.
constexpr u32 kSymbolLinkBase = 0x0008FF7F;
constexpr u32 kSymbolDelta = ov_core::mission_boot::kImageBase;
// Synthetic names of three inline rule operations.
inline constexpr const char* kRuleTrue = "B_RegraVerdadeira";  // 0x47F31C: value 1
inline constexpr const char* kRuleFalse = "B_RegraFalsa";      // 0x47F322: value -1
inline constexpr const char* kRuleSleep = "I_RegraDorme";      // 0x47DA7A: sleep
SymbolFile standard_symbols();
// The inert rule set: the four end marks, no entry table (the AI has no task kinds).
RuleFile inert_rules();
// A live rule set: rule 4 answers 1 (success 1, failure 2) and is the first
// rule of the problem kinds 1, 2, 11, 12 and 21.
RuleFile live_rules();

// ---------------------------------------------------------------------------
// TEXTES.TXT
// ---------------------------------------------------------------------------

class TextFile {
 public:
  TextFile& line(const std::string& text);  // the text and a line end
  TextFile& section(const std::string& header = "[FRANCAIS]") { return line(header); }
  TextFile& message(const std::string& text) { return line(text); }
  TextFile& comment(const std::string& text) { return line("/" + text); }
  TextFile& raw(const std::string& bytes);  // no line end
  TextFile& crlf(bool on = true) {
    crlf_ = on;
    return *this;
  }
  Bytes bytes() const;

 private:
  std::string text_;
  bool crlf_ = false;
};

// A message file whose section holds `count` messages "Mensagem 0" …, after
// a comment and another language's section.
Bytes standard_textes_txt(std::size_t count);

// An image with the legacy image region (0x400000, 2 MiB) and the text
// capacity planted at 0x4973EC.
ov_core::memory::MemoriaJogo text_image(u16 capacity);

// ---------------------------------------------------------------------------
// Fuzz seeds
// ---------------------------------------------------------------------------

// The rule-file fuzz target reads a u16 length, the rule file, then the symbol file.
Bytes rule_fuzz_input(ByteView rul, ByteView sbl);

// The seed files of a fuzz target ("mission_ini_fuzz", "rule_file_fuzz",
// "text_table_fuzz", "stage_file_fuzz", "flc_fuzz", the sprite bank and
// picture targets of render_assets_cd.hpp, and the AVI, Cinepak and MS-ADPCM
// targets of media_seeds.hpp): name → bytes.
std::map<std::string, Bytes> fuzz_seeds(const std::string& target);

// Compares the committed seeds under fuzz/corpus/<target>/ of the source tree
// with fuzz_seeds(target); with the environment variable OV_WRITE_FUZZ_SEEDS
// set, writes them instead. Returns the first difference, "" when they agree,
// or "no source tree" when the corpus folder cannot be found.
std::string sync_fuzz_seeds(const std::string& target);

}  // namespace ov_test
