#include "data/rule_file.hpp"
#include "state/ai_task_record.hpp"
#include "state/memory_map.hpp"

#include <string_view>
#include <vector>

namespace ov_core::rule_file {

namespace {

constexpr u32 kSymbolEnd = 0xFFFFFFFF;
constexpr std::string_view kSignature = "RULE";
constexpr std::string_view kBaseSymbol = "_debugGetPC ";
constexpr std::string_view kNoOperation = "NULL";

// File offsets are reported as u32 like the game's own; files never come
// near 4 GiB.
u32 offset32(std::size_t offset) { return static_cast<u32>(offset); }

// For every position, the position of the first NUL at or after it (the
// length when there is none), so that names are found in one pass even when
// many entries point into a long run without NUL.
std::vector<std::size_t> next_nul(ByteView bytes) {
  std::vector<std::size_t> table(bytes.size());
  std::size_t nul = bytes.size();
  for (std::size_t i = bytes.size(); i-- > 0;) {
    if (bytes[i] == 0) nul = i;
    table[i] = nul;
  }
  return table;
}

}  // namespace

Result<SymbolMap> read_symbols(ByteView sbl) {
  Bytes plain(sbl.begin(), sbl.end());
  for (u8& b : plain) b = static_cast<u8>(~b);
  const std::size_t length = plain.size();
  const std::vector<std::size_t> nul = next_nul(plain);

  SymbolMap symbols;
  for (std::size_t o = 0;; o += 8) {
    if (o + 4 > length) return fail(EngineError::incomplete_field(offset32(o)));
    const u32 value = le::u32_at(plain.data() + o);
    if (value == kSymbolEnd) break;
    if (o + 8 > length) return fail(EngineError::incomplete_field(offset32(o + 4)));
    const u32 name_offset = le::u32_at(plain.data() + o + 4);
    if (name_offset >= length || nul[name_offset] >= length) {
      return fail(EngineError::incomplete_field(name_offset));
    }
    const std::size_t end = nul[name_offset];
    std::string name(reinterpret_cast<const char*>(plain.data()) + name_offset, end - name_offset);
    symbols.insert_or_assign(std::move(name), value);
  }
  return symbols;
}

Status load(memory::MemoriaJogo& image, ByteView rul, ByteView sbl) {
  const std::size_t length = rul.size();
  // Signature.
  if (length < 4) return fail(EngineError::incomplete_field(0));
  if (std::string_view(reinterpret_cast<const char*>(rul.data()), 4) != kSignature) {
    return unported("iaProbLoadBinaryRules signature", kLoadBinaryRulesSignature);
  }
  // Header.
  if (length < 14) return fail(EngineError::incomplete_field(12));
  if (length < 16) return fail(EngineError::incomplete_field(14));
  const u32 names_size = le::u32_at(rul.data() + 8);
  const u32 n = le::u16_at(rul.data() + 12);
  const u32 m = le::u16_at(rul.data() + 14);
  // Table sizes.
  if (m > kEntryWordsMax || n < kRuleCountMin || n > kRuleCountMax) {
    return unported("iaProbLoadBinaryRules table size", kLoadBinaryRulesTableSize);
  }
  // Rule records.
  const std::size_t records_end = kRuleHeaderSize + std::size_t{ai_rule::kSize} * n;
  if (length < records_end) return fail(EngineError::incomplete_field(kRuleHeaderSize));
  OV_TRY(image.write(memory_map::kRuleRecords, rul.subspan(kRuleHeaderSize, records_end - kRuleHeaderSize)));
  // Entry table.
  const std::size_t entries_end = records_end + std::size_t{2} * m;
  if (length < entries_end) return fail(EngineError::incomplete_field(offset32(records_end)));
  if (m > 0) OV_TRY(image.write(memory_map::kRuleEntryTable, rul.subspan(records_end, entries_end - records_end)));
  // Names block.
  if (length - entries_end < names_size) return fail(EngineError::incomplete_field(offset32(entries_end)));
  const ByteView names = rul.subspan(entries_end, names_size);

  // Symbol map.
  OV_ASSIGN(const SymbolMap symbols, read_symbols(sbl));
  // Relocation base.
  const auto base = symbols.find(std::string(kBaseSymbol));
  if (base == symbols.end()) return fail(EngineError::incomplete_field(kMissingDebugGetPc));
  // Rules after the four end marks.
  OV_TRY(image.set_u32(memory_map::kRuleCountAfterMarks, n - kRuleCountMin));
  if (n == kRuleCountMin) return {};
  // The symbol map's offset to the image, and where each name ends.
  const u32 delta = kDebugGetPc - base->second;
  const std::vector<std::size_t> name_end = next_nul(names);
  // Named operations of rules 4 and above.
  for (u32 i = kRuleCountMin; i < n; ++i) {
    const u32 record = memory_map::kRuleRecords + ai_rule::kSize * i;
    OV_ASSIGN(const u32 operation, image.u32(record));
    if ((operation & kNamedOperation) == 0) continue;
    const u32 k = operation & ~kNamedOperation;
    if (k >= names.size() || name_end[k] >= names.size()) return fail(EngineError::incomplete_field(k));
    const std::size_t end = name_end[k];
    std::string name(reinterpret_cast<const char*>(names.data()) + k, end - k);
    if (name == kNoOperation) {
      OV_TRY(image.set_u32(record, 0));
      continue;
    }
    name.push_back(' ');
    const auto symbol = symbols.find(name);
    if (symbol == symbols.end()) {
      return unported("iaProbLoadBinaryRules unresolved SBL symbol", kLoadBinaryRulesUnresolved);
    }
    OV_TRY(image.set_u32(record, symbol->second + delta));
  }
  return {};
}

}  // namespace ov_core::rule_file
