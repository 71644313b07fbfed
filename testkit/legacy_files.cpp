/*
 * Builds the game's data files from small in-memory models that collect content through chained
 * calls and turn it into file bytes in bytes(). One TypeTableTexts ties the type tables together:
 * its texts are planted in the executable image and also name the INI sections, so both must be
 * made from the same object. The fuzz seeds are put together from these same builders and compared
 * with, or written to, the source tree. A fixture that cannot be built stops the process, while
 * sync_fuzz_seeds reports its failures as text.
 */
#include "testkit/legacy_files.hpp"
#include "mission/mission_boot.hpp"
#include "state/memory_map.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "data/text.hpp"
#include "mission/type_tables.hpp"
#include "testkit/flc_file.hpp"
#include "testkit/media_seeds.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/stage_file.hpp"

namespace ov_test {

namespace tt = ov_core::type_tables;

namespace {

// Aborts instead of returning an error, so the builders can return plain values and a caller does
// not go on with a half-made image.
[[noreturn]] void fixture_fault(const std::string& what) {
  std::fprintf(stderr, "legacy_files fixture: %s\n", what.c_str());
  std::abort();
}

// An image with the given (base, size) regions, zero-filled.
ov_core::memory::MemoriaJogo image_with(std::initializer_list<std::pair<u32, std::size_t>> regions) {
  ov_core::memory::MemoriaJogo image;
  for (const auto& [base, size] : regions) {
    if (!image.declare(base, Bytes(size, 0))) fixture_fault("region declaration");
  }
  return image;
}

constexpr u32 kLegacyBase = ov_core::mission_boot::kImageBase;
constexpr u32 kLegacySize = 0x200000;

}  // namespace

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// --- INI ---------------------------------------------------------------------

IniFile& IniFile::set(const std::string& section, const std::string& key, const std::string& value) {
  // Names are compared exactly, blanks and case included, so "Unit " and "Unit" would be two
  // sections.
  Section* target = nullptr;
  for (Section& s : sections_) {
    if (s.name == section) target = &s;
  }
  if (target == nullptr) {
    sections_.push_back(Section{section, {}});
    // Taken after the push_back, which may move the sections and would leave an earlier pointer
    // dangling.
    target = &sections_.back();
  }
  for (auto& [k, v] : target->keys) {
    if (k == key) {
      v = value;
      return *this;
    }
  }
  target->keys.emplace_back(key, value);
  return *this;
}

IniFile& IniFile::set(const std::string& section, const std::string& key, long long value) {
  return set(section, key, std::to_string(value));
}

IniFile& IniFile::damage(const std::string& section, const std::vector<int>& items) {
  std::string list;
  // The comma goes before each item but the first, so one item has no comma and an empty list
  // gives an empty value.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) list += ",";
    list += std::to_string(items[i]);
  }
  return set(section, "DEGAT", list);
}

IniFile& IniFile::raw_line(const std::string& line) {
  raw_.push_back(line);
  return *this;
}

// Takes effect when text() runs, so it also covers sections planted earlier. Raw lines keep the
// line ends they were given.
IniFile& IniFile::line_end(std::string end) {
  eol_ = std::move(end);
  return *this;
}

std::string IniFile::text() const {
  std::string out;
  for (const Section& s : sections_) {
    out += "[" + s.name + "]" + eol_;
    for (const auto& [k, v] : s.keys) out += k + "=" + v + eol_;
    out += eol_;
  }
  // Raw lines are joined with nothing between them; each must bring its own line end.
  for (const std::string& line : raw_) out += line;
  return out;
}

Bytes IniFile::bytes() const { return bytes_of(text()); }

// Steps by 3 modulo 40, so the 27 items of a list are distinct and, for a seed of 0 or more, lie
// in 0 to 39. Seed 3 starts 21, 24, 27 and wraps from 39 to 2. Seeds 40 apart give the same list.
std::vector<int> damage_items(int seed) {
  std::vector<int> items;
  for (int k = 0; k < 27; ++k) items.push_back((seed * 7 + k * 3) % 40);
  return items;
}

// --- Type table texts ----------------------------------------------------------

TypeTableTexts TypeTableTexts::standard() {
  TypeTableTexts t;
  t.spell_profile_sections = {"MAGIA", "MAGIA"};
  t.spell_profile_keys = {"PERFILA", "PERFILB"};
  t.spell_keys = {"CUSTO", "TEMPO", "ALCANC", "DURACAO", "NIVEL", "RECARGA", "EFEITO", "DANO"};
  for (std::size_t s = 0; s < t.spell_names.size(); ++s) t.spell_names[s] = "FEITICO" + std::to_string(s);
  t.unit_profile_section = "TROPA";
  t.unit_profile_key = "PERFIL";
  for (std::size_t u = 0; u < t.unit_names.size(); ++u) {
    // The leading zero gives all unit names the same length, such as UNIDADE07 and UNIDADE12.
    t.unit_names[u] = std::string("UNIDADE") + (u < 10 ? "0" : "") + std::to_string(u);
  }
  for (std::size_t b = 0; b < t.structure_names.size(); ++b) {
    t.structure_names[b] = std::string("EDIFICIO") + (b < 10 ? "0" : "") + std::to_string(b);
  }
  for (std::size_t i = 0; i < 11; ++i) {
    t.structure_profile_sections[i] = "PREDIO";
    t.structure_profile_keys[i] = "PERIODO" + std::to_string(i + 1);
  }
  t.branch_prefixes = {"AGRICOLA", "MILITAR", "MAGICO", "SOCIAL"};
  return t;
}

std::vector<std::pair<u32, std::string>> type_text_addresses(const TypeTableTexts& t) {
  // The pairs come out group by group, not sorted by address. Texts and table entries are matched
  // by index, so the arrays in TypeTableTexts must keep the order of the tables.
  std::vector<std::pair<u32, std::string>> out;
  out.emplace_back(ov_core::memory_map::kSpellProfile1Section, t.spell_profile_sections[0]);
  out.emplace_back(ov_core::memory_map::kSpellProfile1Key, t.spell_profile_keys[0]);
  out.emplace_back(ov_core::memory_map::kSpellProfile2Section, t.spell_profile_sections[1]);
  out.emplace_back(ov_core::memory_map::kSpellProfile2Key, t.spell_profile_keys[1]);
  for (std::size_t f = 0; f < tt::kSpellFields.size(); ++f) out.emplace_back(tt::kSpellFields[f].key, t.spell_keys[f]);
  for (u32 s = 0; s < tt::kSpellTypeCount; ++s) out.emplace_back(tt::spell_type(s) + tt::kSpellName, t.spell_names[s]);
  out.emplace_back(ov_core::memory_map::kUnitProfileSection, t.unit_profile_section);
  out.emplace_back(ov_core::memory_map::kUnitProfileKey, t.unit_profile_key);
  for (u32 u = 0; u < ov_core::kUnitTypeCount; ++u) out.emplace_back(tt::unit_type(u) + tt::kUnitName, t.unit_names[u]);
  for (u32 b = 0; b < ov_core::kStructureTypeCount; ++b) {
    out.emplace_back(tt::structure_type(b) + tt::kStructureName, t.structure_names[b]);
  }
  for (std::size_t i = 0; i < tt::kStructureProfile.size(); ++i) {
    out.emplace_back(tt::kStructureProfile[i].section, t.structure_profile_sections[i]);
    out.emplace_back(tt::kStructureProfile[i].key, t.structure_profile_keys[i]);
  }
  for (std::size_t c = 0; c < tt::kBranchPrefixes.size(); ++c) {
    out.emplace_back(tt::kBranchPrefixes[c].address, t.branch_prefixes[c]);
  }
  return out;
}

namespace {

// The room of each text: up to the next text's address, at most 30 bytes (a
// type name's room; the neighbours of the last texts of a run are unknown).
std::size_t room_of(const std::vector<std::pair<u32, std::string>>& texts, std::size_t i) {
  // Scans the whole list for the nearest higher address, since the list is not sorted; 0 means
  // none was found. If the next text lies 16 bytes on, the room is 16, which holds 15 characters
  // and the NUL.
  const u32 a = texts[i].first;
  u32 next = 0;
  for (const auto& [b, unused] : texts) {
    if (b > a && (next == 0 || b < next)) next = b;
  }
  std::size_t room = next == 0 ? 30 : next - a;
  if (room > 30) room = 30;
  return room;
}

}  // namespace

void plant_type_texts(std::span<u8> legacy_image, const TypeTableTexts& texts) {
  // The size must match exactly, because the addresses below are turned into offsets by
  // subtracting the base alone.
  if (legacy_image.size() != kLegacySize) fixture_fault("legacy image must be 0x200000 bytes");
  const auto list = type_text_addresses(texts);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& [address, text] = list[i];
    // The extra 1 is the terminating NUL. Without this check a long text would run into the next
    // one and garble a name the type tables read.
    if (text.size() + 1 > room_of(list, i)) fixture_fault("text does not fit its room: " + text);
    u8* p = legacy_image.data() + (address - kLegacyBase);
    for (const char c : text) *p++ = static_cast<u8>(c);
    *p = 0;
  }
}

void plant_type_texts(ov_core::memory::MemoriaJogo& image, const TypeTableTexts& texts) {
  // Works on a copy of the whole region and writes it back once the texts are in. The explicit
  // span below selects the overload for raw bytes.
  auto bytes = image.read_copy(kLegacyBase, kLegacySize);
  if (!bytes) fixture_fault("no legacy image region");
  plant_type_texts(std::span<u8>(*bytes), texts);
  if (!image.write(kLegacyBase, *bytes)) fixture_fault("legacy image write");
}

// Builds a two-step lookup: the word at kDamageListPointers holds the address of the pointer
// block, whose entry k holds the address of list k. For list 2 the entry is at 0x40041008 and
// points to 0x40365000. The lists themselves are left zero.
ov_core::memory::MemoriaJogo type_table_image(const TypeTableTexts& texts) {
  constexpr u32 kPointerBlock = 0x40041000;
  constexpr u32 kFirstList = 0x40363000;
  auto image = image_with({{kLegacyBase, kLegacySize}, {kPointerBlock, 4 * tt::kDamageListCount}});
  plant_type_texts(image, texts);
  bool ok = static_cast<bool>(image.set_u32(ov_core::memory_map::kDamageListPointers, kPointerBlock));
  for (u32 k = 0; k < tt::kDamageListCount; ++k) {
    const u32 list = kFirstList + 0x1000 * k;
    // The && chain stops at the first failure and keeps ok false through the remaining rounds, so
    // one check after the loop is enough.
    ok = ok && image.declare(list, Bytes(tt::kDamageListCount, 0)) && image.set_u32(kPointerBlock + 4 * k, list);
  }
  if (!ok) fixture_fault("damage list blocks");
  return image;
}

IniFile standard_ostvar_ini(const TypeTableTexts& texts) {
  IniFile ini;
  // Seeds 0 to 25 go to the units, 26 to MINE, and 110 and 111 to two structures. They differ
  // modulo 40, so each list starts with a different item and a mix-up between lists shows.
  ini.damage("MINE", damage_items(26));
  for (std::size_t u = 0; u < texts.unit_names.size(); ++u) {
    ini.damage(texts.unit_names[u], damage_items(static_cast<int>(u)));
  }
  ini.damage(texts.structure_names[11], damage_items(111));
  ini.damage(texts.structure_names[10], damage_items(110));
  ini.set(texts.spell_names[2], texts.spell_keys[1], 25);  // timed-damage period of spell 2
  // The types the computer players build first go up quickly.
  for (const std::size_t t : {3u, 4u, 5u}) ini.set(texts.structure_names[t], "TMPSCONSTRUCTION", 60);
  // The first items of the first research branch: structure types 1 to 5,
  // granted at the start of every mission from the second on.
  for (int k = 0; k < 5; ++k) {
    // Gives AGRICOLA0 to AGRICOLA4 with the standard texts; item k carries structure type k + 1 in
    // PARAM2.
    const std::string item = texts.branch_prefixes[0] + std::to_string(k);
    ini.set(item, "MISSION", 2).set(item, "APPARITION", 2).set(item, "EFFET", 0);
    ini.set(item, "PARAM1", 3).set(item, "PARAM2", k + 1);
  }
  // The first items of the magic branch: spells 1 and 4 offered to the
  // learning structures, from mission 13 on.
  for (int k = 0; k < 2; ++k) {
    const std::string item = texts.branch_prefixes[2] + std::to_string(k);
    ini.set(item, "MISSION", 13).set(item, "APPARITION", 13).set(item, "EFFET", 0);
    // The first item carries spell 1, the second spell 4. PARAM1 is 4 here, against 3 for the
    // items that grant structures.
    ini.set(item, "PARAM1", 4).set(item, "PARAM2", k == 0 ? 1 : 4);
  }
  // The next item: structure type 20, which a type-15 structure is upgraded
  // to, granted from mission 15 on.
  const std::string upgrade = texts.branch_prefixes[0] + "5";
  // The suffix 5 continues after items 0 to 4 of this branch; reusing one of those names would
  // overwrite its values, as set replaces keys in place.
  ini.set(upgrade, "MISSION", 15).set(upgrade, "APPARITION", 15).set(upgrade, "EFFET", 0);
  ini.set(upgrade, "PARAM1", 3).set(upgrade, "PARAM2", 20);
  return ini;
}

// --- Rules and symbols ---------------------------------------------------------

RuleFile::RuleFile() : rules(4) {}

// The constructor has already put in rules 0 to 3, so the first rule added gets index 4. The index
// must fit 16 bits.
u16 RuleFile::add(const Rule& rule) {
  rules.push_back(rule);
  return static_cast<u16>(rules.size() - 1);
}

// The names block is a run of NUL-terminated strings, walked from the start; a match must cover a
// whole string. In an empty block "NULL" gets offset 0 and the next new name offset 5. Offset 0 is
// therefore a valid result.
u32 RuleFile::name_offset(const std::string& name) {
  std::size_t at = 0;
  while (at < names.size()) {
    std::size_t end = at;
    while (end < names.size() && names[end] != 0) ++end;
    if (std::string(names.begin() + static_cast<std::ptrdiff_t>(at),
                    names.begin() + static_cast<std::ptrdiff_t>(end)) == name) {
      return static_cast<u32>(at);
    }
    at = end + 1;
  }
  const auto offset = static_cast<u32>(names.size());
  names.insert(names.end(), name.begin(), name.end());
  names.push_back(0);
  return offset;
}

// Bit 31 tells a name offset from a direct operation value, so even the name at offset 0 gives a
// non-zero operation, 0x80000000.
u16 RuleFile::add_named(const std::string& name, u32 flags, u32 success, u32 failure, u32 immediate) {
  return add(Rule{0x80000000u | name_offset(name), flags, success, failure, immediate});
}

RuleFile& RuleFile::entries(std::vector<u16> first_rules) {
  entry_table = std::move(first_rules);
  return *this;
}

Bytes RuleFile::bytes() const {
  namespace le = ov_core::le;
  // Layout: a 16-byte header, 20 bytes per rule, 2 per entry, then the names. The counts are taken
  // from the vectors at this point. live_rules() gives 16 + 5 * 20 + 22 * 2 + 18 = 178 bytes.
  Bytes out = bytes_of("RULE");
  le::append_u32(out, unused_word);
  le::append_u32(out, static_cast<u32>(names.size()));
  le::append_u16(out, static_cast<u16>(rules.size()));
  le::append_u16(out, static_cast<u16>(entry_table.size()));
  for (const Rule& r : rules) {
    for (const u32 w : {r.operation, r.flags, r.success, r.failure, r.immediate}) le::append_u32(out, w);
  }
  for (const u16 e : entry_table) le::append_u16(out, e);
  le::append_bytes(out, names);
  return out;
}

SymbolFile& SymbolFile::add(const std::string& stored_name, u32 value) {
  entries_.emplace_back(stored_name, value);
  return *this;
}

Bytes SymbolFile::plain() const {
  namespace le = ov_core::le;
  // Name offsets count from the start of the file, so the table's size, end entry included, must
  // be known before the first entry is written. With the four standard symbols it is 40: the first
  // name starts at 40 and the second at 53, after "_debugGetPC ", its blank and its NUL.
  const std::size_t table = 8 * (entries_.size() + (end_marker_ ? 1 : 0));
  Bytes out;
  Bytes names;
  for (const auto& [name, value] : entries_) {
    le::append_u32(out, value);
    le::append_u32(out, static_cast<u32>(table + names.size()));
    names.insert(names.end(), name.begin(), name.end());
    names.push_back(0);
  }
  if (end_marker_) {
    le::append_u32(out, 0xFFFFFFFF);
    le::append_u32(out, 0);
  }
  le::append_bytes(out, names);
  return out;
}

Bytes SymbolFile::bytes() const {
  Bytes out = plain();
  // Inverts the finished layout, so values, offsets and the NULs between names are all affected.
  // Inverting again gives back plain().
  for (u8& b : out) b = static_cast<u8>(~b);
  return out;
}

SymbolFile standard_symbols() {
  SymbolFile sbl;
  sbl.symbol("_debugGetPC", kSymbolLinkBase);
  // The subtraction turns the address into a link-time value: 0x47F31C is stored as 0x7F31C.
  sbl.symbol(kRuleTrue, 0x47F31C - kSymbolDelta);
  sbl.symbol(kRuleFalse, 0x47F322 - kSymbolDelta);
  sbl.symbol(kRuleSleep, 0x47DA7A - kSymbolDelta);
  return sbl;
}

RuleFile inert_rules() { return RuleFile(); }

RuleFile live_rules() {
  RuleFile rul;
  // This rule gets index 4. Its success and failure links, 1 and 2, lead to end-mark rules.
  const u16 first = rul.add_named(kRuleTrue, 0, 1, 2, 0);
  // The index is the problem kind, so 22 entries are needed to reach kind 21. Kinds not listed
  // below keep entry 0, which is an end-mark rule.
  std::vector<u16> entries(22, 0);
  for (const std::size_t kind : {1u, 2u, 11u, 12u, 21u}) entries[kind] = first;
  rul.entries(std::move(entries));
  return rul;
}

// --- Messages --------------------------------------------------------------------

TextFile& TextFile::line(const std::string& text) {
  text_ += text;
  // The line end is fixed as the line is added, so crlf() must come before the lines it should
  // affect, unlike IniFile::line_end.
  text_ += crlf_ ? "\r\n" : "\n";
  return *this;
}

TextFile& TextFile::raw(const std::string& bytes) {
  text_ += bytes;
  return *this;
}

Bytes TextFile::bytes() const { return bytes_of(text_); }

Bytes standard_textes_txt(std::size_t count) {
  TextFile f;
  // The other language's section comes first, so a reader that ignores section headers would pick
  // up "Not this one" as a message.
  f.comment(" mensagens do jogo").section("[ENGLISH]").message("Not this one");
  f.section("[FRANCAIS]");
  for (std::size_t k = 0; k < count; ++k) f.message("Mensagem " + std::to_string(k));
  return f.bytes();
}

ov_core::memory::MemoriaJogo text_image(u16 capacity) {
  auto image = image_with({{kLegacyBase, kLegacySize}});
  if (!image.set_u16(ov_core::memory_map::kMessageCount, capacity)) fixture_fault("text capacity");
  return image;
}

// --- Fuzz seeds --------------------------------------------------------------------

Bytes rule_fuzz_input(ByteView rul, ByteView sbl) {
  Bytes out;
  // A rule file over 65,535 bytes is cut, and the same n is used for the prefix and the copy, so
  // the symbol file still starts where the prefix says.
  const auto n = static_cast<u16>(rul.size() > 0xFFFF ? 0xFFFF : rul.size());
  ov_core::le::append_u16(out, n);
  out.insert(out.end(), rul.begin(), rul.begin() + n);
  ov_core::le::append_bytes(out, sbl);
  return out;
}

// Target names are matched exactly; a name that fits no branch is passed on to media_fuzz::seeds.
std::map<std::string, Bytes> fuzz_seeds(const std::string& target) {
  std::map<std::string, Bytes> seeds;
  if (target == "mission_ini_fuzz") {
    IniFile a;
    a.damage("MINE", damage_items(3)).set("Unit ", "Speed ", " 0x1F").set("UNIDADE00", "NAME", "'Lanceiro'");
    seeds["small.ini"] = a.bytes();
    IniFile b;
    b.line_end("\r\n").set("GENERAL", "GROUPE0", "1,2,3").set("GENERAL", "HumanOnly", "-12abc");
    // One raw string holds several lines with mixed line ends: comments, an unclosed header, a
    // line without an equals sign, an indented header, a value containing "=", and text after a
    // Ctrl-Z byte.
    b.raw_line("; comentario\n# outro\n[sem fecho\nsem igual\n\t[Sec]\r\nk=a=b\n\x1A fim\n");
    seeds["edge_lines.ini"] = b.bytes();
    // Covers a key before the first section, a quoted list of 28 items where damage_items makes
    // 27, the value 2^32 + 1, and a sign and a hex prefix without digits.
    seeds["quotes_and_ints.ini"] = bytes_of(
        "A=1\n[mine]\ndegat=\"-1, +2,3 ,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,"
        "20,21,22,23,24,25,26,27,28\"\nx=4294967297\ny=-\nz=0x\n");
  } else if (target == "rule_file_fuzz") {
    const Bytes sbl = standard_symbols().bytes();
    seeds["live.bin"] = rule_fuzz_input(live_rules().bytes(), sbl);
    seeds["inert.bin"] = rule_fuzz_input(inert_rules().bytes(), sbl);
    RuleFile r;
    r.add_named("NULL");
    r.add_named(kRuleSleep, 1, 2, 3, 4);
    // Bit 31 is clear, so this operation is a direct value and adds nothing to the names block. It
    // becomes rule 6, which the entry table below does not list.
    r.add(Rule{0x47F31C, 0, 0, 0, 0});
    r.entries({0, 4, 5});
    SymbolFile s = standard_symbols();
    s.add(kRuleSleep, 0x1234);  // without its blank: never matches
    seeds["null_and_named.bin"] = rule_fuzz_input(r.bytes(), s.bytes());
  } else if (target == "text_table_fuzz") {
    seeds["standard.txt"] = standard_textes_txt(6);
    TextFile crlf;
    // The header differs from "[FRANCAIS]" by its final X, and one message is empty.
    crlf.crlf().section("[FRANCAISX]").message("Ola").message("").comment("nota").message("Fim");
    seeds["crlf.txt"] = crlf.bytes();
    TextFile z;
    z.line("antes").section().message("um").message("dois").raw("\x1A[FRANCAIS]\nignorado\n");
    seeds["ctrl_z.txt"] = z.bytes();
  } else if (target == "stage_file_fuzz") {
    seeds = stage_fuzz_seeds();
  } else if (target == "flc_fuzz") {
    seeds = flc::fuzz_seeds();
  } else if (target == "cmp_bank_fuzz" || target == "pie_fuzz" || target == "lzss_fuzz") {
    seeds = render_fuzz_seeds(target);
  } else {
    seeds = media_fuzz::seeds(target);
  }
  return seeds;
}

// Visits the built seeds in name order and returns at the first problem. Other files in the corpus
// folder are not looked at, so a leftover seed goes unnoticed.
std::string sync_fuzz_seeds(const std::string& target) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(OV_SOURCE_DIR);
  const fs::path dir = root / "fuzz" / "corpus" / target;
  // The variable's presence is what counts; an empty value also switches to writing.
  const bool write = std::getenv("OV_WRITE_FUZZ_SEEDS") != nullptr;
  std::error_code ec;
  if (!fs::is_directory(root / "fuzz", ec)) return "no source tree";
  // create_directories returns false both on failure and when the folder already exists, so the
  // error code decides which it was.
  if (write && !fs::create_directories(dir, ec) && ec) return "cannot create " + dir.string() + ": " + ec.message();
  for (const auto& [name, bytes] : fuzz_seeds(target)) {
    const fs::path file = dir / name;
    if (write) {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) return "cannot write " + file.string();
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return "missing seed " + file.string() + " (run the test with OV_WRITE_FUZZ_SEEDS=1)";
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (committed != bytes) return "seed differs from the fixture kit: " + file.string();
  }
  return "";
}

}  // namespace ov_test
