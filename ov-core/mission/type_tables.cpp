/*
 * Fills the spell, unit, structure and invention tables of the image from the mission's INI, and
 * writes the AI seed and constants. For spells, units and structures the name stored in a record
 * is also its INI section, so it is read first and replaced last; after that, a second run would
 * look under the new names. Invention sections are built from a branch prefix and an index
 * instead. Values go straight into the image, so an error leaves the earlier writes in place.
 */
#include "mission/type_tables.hpp"
#include "state/memory_map.hpp"

#include <algorithm>
#include <vector>

namespace ov_core::type_tables {

namespace {

constexpr std::string_view kNameKey = "NAME";
constexpr std::string_view kDamageKey = "DEGAT";
constexpr std::string_view kMineSection = "MINE";

// One pair of matching quotes (' or ") around a text of at least 2 bytes removed.
std::string_view unquote(std::string_view v) {
  // A lone quote would match itself as both front and back, hence the size test.
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// Strict UTF-8 decoding into code points; nothing for invalid sequences
// (overlong forms, surrogates, values above U+10FFFF, cut sequences).
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 could start nothing but overlong forms, and F5 upwards nothing but values past
    // U+10FFFF. They fail below together with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
      return std::nullopt;
    }
    // Tested before the loop, which therefore never reads past the end of the text.
    if (i + len > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0u) != 0x80u) return std::nullopt;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // min catches overlong forms the byte tests let through: E0 80 80 decodes to 0, below the
    // 0x800 a three-byte form must reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += len;
  }
  return out;
}

// White space in the Unicode sense (the White_Space property).
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The string of a legacy address as a section or key text.
Result<std::string> text_at(const MemoriaJogo& image, u32 address) { return string(image, address); }

// value × value in 32-bit arithmetic, as the game squares a range.
u32 squared(i32 value) {
  // Unsigned, so a large value wraps instead of overflowing a signed type: -3 gives 9 and 65536
  // gives 0.
  const auto v = static_cast<u32>(value);
  return v * v;
}

// The fields of one record, in table order, from the record's section.
template <std::size_t N>
Status read_fields(MemoriaJogo& image, const MissionIni& ini, const std::string& section, u32 record,
                   const std::array<Field, N>& fields) {
  for (const Field& f : fields) {
    const i32 v = ini.integer(section, f.key, f.fallback);
    // The fallback is squared like a value from the INI, so the field tables hold it unsquared.
    OV_TRY(image.put_any(record, f.field, f.squared ? squared(v) : static_cast<u32>(v)));
  }
  return {};
}

// The lists are found through a table of 4-byte addresses: that of list 3 is at pointers + 12.
Result<u32> damage_list(const MemoriaJogo& image, u32 list) {
  OV_ASSIGN(const u32 pointers, image.u32(memory_map::kDamageListPointers));
  return image.u32(pointers + 4 * list);
}

}  // namespace

// The limit keeps a text without a NUL from being read on and on; it ends in an error that carries
// the text's start address.
Result<std::string> string(const MemoriaJogo& image, std::uint32_t address) {
  std::string out;
  for (u32 i = 0; i < kStringLimit; ++i) {
    OV_ASSIGN(const u8 c, image.u8(address + i));
    if (c == 0) return out;
    out.push_back(static_cast<char>(c));
  }
  return fail(EngineError::incomplete_field(address));
}

Result<i32> profile(const MemoriaJogo& image, const MissionIni& ini, std::uint32_t section_address,
                    std::uint32_t key_address, i32 fallback) {
  OV_ASSIGN(const std::string section, text_at(image, section_address));
  OV_ASSIGN(const std::string key, text_at(image, key_address));
  return ini.integer(section, key, fallback);
}

// The text at address is both the section to look up and the place written, so a caller that needs
// the old name must read it first. When NAME is missing, v is a view into section, which has to
// live until the bytes are copied.
Status name(MemoriaJogo& image, const MissionIni& ini, std::uint32_t address) {
  // The section is the name itself.
  OV_ASSIGN(const std::string section, string(image, address));
  // Its NAME key, or the name unchanged.
  std::string_view v = ini.value(section, kNameKey).value_or(section);
  // Quotes.
  v = unquote(v);
  // At most 29 bytes and a NUL.
  Bytes bytes(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), kNameBytes)));
  // Added after the cut, so the terminator is never lost. Old bytes beyond it stay as they were.
  bytes.push_back(0);
  return image.write(address, bytes);
}

std::optional<i32> parse_damage_item(std::string_view item) {
  // Trimming works on code points because a Unicode space may take several bytes: a no-break space
  // is C2 A0.
  const auto decoded = decode_utf8(item);
  if (!decoded) return std::nullopt;
  const std::vector<char32_t>& cps = *decoded;
  std::size_t begin = 0;
  std::size_t end = cps.size();
  while (begin < end && is_unicode_space(cps[begin])) ++begin;
  while (end > begin && is_unicode_space(cps[end - 1])) --end;
  bool negative = false;
  if (begin < end && (cps[begin] == U'+' || cps[begin] == U'-')) {
    negative = cps[begin] == U'-';
    ++begin;
  }
  // An empty item or a sign alone is refused, not read as 0.
  if (begin == end) return std::nullopt;
  i64 v = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (cps[i] < U'0' || cps[i] > U'9') return std::nullopt;
    v = v * 10 + static_cast<i64>(cps[i] - U'0');
    // Checked after each digit, so v cannot overflow however long the item is. 2147483648 still
    // passes here because its negative is a valid i32; without the minus sign it is refused below.
    if (v > i64{0x80000000}) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > i64{0x7FFFFFFF}) return std::nullopt;
  return static_cast<i32>(v);
}

Status damage(MemoriaJogo& image, const MissionIni& ini, std::string_view section, std::uint32_t destination) {
  // The list text, quotes removed, cut to 249 bytes.
  std::string_view v = unquote(ini.value(section, kDamageKey).value_or(std::string_view()));
  v = v.substr(0, std::min(v.size(), kDamageTextLimit));
  // 27 comma-separated items; later ones are ignored.
  std::size_t pos = 0;
  bool more = true;  // whether item k exists: the first always does
  for (u32 k = 0; k < kDamageListCount; ++k) {
    // Reached when the item before had no comma after it. A missing key fails earlier: its empty
    // text still has a first item, which does not parse.
    if (!more) return unported("startup truncated DEGAT list", kTruncatedDamageList);
    const std::size_t comma = v.find(',', pos);
    const std::size_t end = comma == std::string_view::npos ? v.size() : comma;
    const auto value = parse_damage_item(v.substr(pos, end - pos));
    if (!value) return fail(EngineError::incomplete_field(destination + k));
    // The low byte is stored: 300 becomes 44 and -1 becomes 255.
    OV_TRY(image.set_u8(destination + k, static_cast<u8>(*value)));
    more = comma != std::string_view::npos;
    // Without a comma this lies one past the end of the text, where substr would throw; more is
    // then false and stops the loop first. After a final comma it equals the size and gives an
    // empty item.
    pos = end + 1;
  }
  return {};
}

Status spell_types(MemoriaJogo& image, const MissionIni& ini) {
  // The two profile words.
  OV_ASSIGN(const i32 p1, profile(image, ini, memory_map::kSpellProfile1Section, memory_map::kSpellProfile1Key, 50));
  OV_TRY(image.set_u16(memory_map::kSpellProfile1, static_cast<u16>(p1)));
  OV_ASSIGN(const i32 p2, profile(image, ini, memory_map::kSpellProfile2Section, memory_map::kSpellProfile2Key, 90));
  OV_TRY(image.set_u16(memory_map::kSpellProfile2, static_cast<u16>(p2)));
  // The five spell records; each field defaults to its current value.
  for (u32 s = 0; s < kSpellTypeCount; ++s) {
    const u32 record = spell_type(s);
    OV_ASSIGN(const std::string section, string(image, record + kSpellName));
    for (const SpellField& f : kSpellFields) {
      i32 current = 0;
      // The current value becomes the default for a missing key. Some fields are read as one byte,
      // although the write below is 16 bits wide for all of them.
      if (f.byte_read) {
        OV_ASSIGN(current, image.u8(record + f.offset));
      } else {
        OV_ASSIGN(current, image.u16(record + f.offset));
      }
      OV_ASSIGN(const std::string key, string(image, f.key));
      const i32 v = ini.integer(section, key, current);
      // The square applies to the default too, so the record must still hold the unsquared value
      // when this runs.
      OV_TRY(image.set_u16(record + f.offset, static_cast<u16>(f.squared ? squared(v) : static_cast<u32>(v))));
    }
    OV_TRY(name(image, ini, record + kSpellName));
  }
  return {};
}

Status unit_types(MemoriaJogo& image, const MissionIni& ini) {
  // The unit profile word.
  OV_ASSIGN(const i32 p, profile(image, ini, memory_map::kUnitProfileSection, memory_map::kUnitProfileKey, 2));
  OV_TRY(image.set_u16(memory_map::kUnitProfile, static_cast<u16>(p)));
  // The mines' damage list.
  OV_ASSIGN(const u32 mine_list, damage_list(image, kMineDamageList));
  OV_TRY(damage(image, ini, kMineSection, mine_list));
  // The 26 unit types: damage list, fields, name.
  for (u32 t = 0; t < kUnitTypeCount; ++t) {
    const u32 record = unit_type(t);
    OV_ASSIGN(const std::string section, string(image, record + kUnitName));
    // Unit type t owns damage list t; the mines' list is in the same pointer table under its own
    // index.
    OV_ASSIGN(const u32 list, damage_list(image, t));
    OV_TRY(damage(image, ini, section, list));
    OV_TRY(read_fields(image, ini, section, record, kUnitFields));
    OV_TRY(name(image, ini, record + kUnitName));
  }
  return {};
}

Status structure_types(MemoriaJogo& image, const MissionIni& ini) {
  // The two structure damage lists, by the names of types 11 and 10 read
  // before the loop below rewrites them.
  OV_ASSIGN(const std::string name11, string(image, structure_type(11) + kStructureName));
  // These two lists have fixed addresses and do not go through the pointer table.
  OV_TRY(damage(image, ini, name11, memory_map::kStructureDamageList11));
  OV_ASSIGN(const std::string name10, string(image, structure_type(10) + kStructureName));
  OV_TRY(damage(image, ini, name10, memory_map::kStructureDamageList10));
  // The 22 structure types.
  for (u32 t = 0; t < kStructureTypeCount; ++t) {
    const u32 record = structure_type(t);
    OV_ASSIGN(const std::string section, string(image, record + kStructureName));
    OV_TRY(read_fields(image, ini, section, record, kStructureFields));
    OV_TRY(name(image, ini, record + kStructureName));
  }
  // The eleven structure profile words.
  for (const ProfileWord& w : kStructureProfile) {
    OV_ASSIGN(const i32 v, profile(image, ini, w.section, w.key, w.fallback));
    OV_TRY(image.set_u16(w.address, static_cast<u16>(v)));
  }
  return {};
}

Status invention_types(MemoriaJogo& image, const MissionIni& ini) {
  for (u32 c = 0; c < kInventionBranches; ++c) {
    OV_ASSIGN(std::string prefix, string(image, kBranchPrefixes[c].address));
    // The text read runs to its NUL, which may lie beyond the part that serves as prefix.
    if (prefix.size() > kBranchPrefixes[c].max_length) prefix.resize(kBranchPrefixes[c].max_length);
    for (u32 i = 0; i < kInventionItems; ++i) {
      // A prefix AB would give the sections AB0, AB1 and so on.
      const std::string section = prefix + std::to_string(i);
      const u32 record = invention(c, i);
      for (std::size_t f = 0; f < kInventionFields.size(); ++f) {
        const Field& field = kInventionFields[f];
        // Branch 3 has its own default for this one field; a key present in the INI still wins.
        const i32 fallback = (f == kParam1Field && c == 3) ? kParam1FallbackBranch3 : field.fallback;
        const i32 v = ini.integer(section, field.key, fallback);
        OV_TRY(image.put_any(record, field.field, static_cast<u32>(v)));
      }
    }
  }
  return {};
}

Status ai_tables(MemoriaJogo& image, std::uint32_t ai_seed) {
  // The remainder keeps the stored seed below the modulus whatever the caller passes.
  OV_TRY(image.set_u32(memory_map::kAiSeed, ai_seed % kAiSeedModulus));
  for (const Constant& c : kAiConstants) OV_TRY(image.set_u32(c.address, c.value));
  return {};
}

}  // namespace ov_core::type_tables
