// The computer players' rules at start-up (iaProbLoadBinaryRules): the rule
// records and the entry table of OSTVAR.RUL are copied into the memory image,
// and every rule that names its routine gets that routine's legacy address,
// found in the symbol file OSTVAR.SBL and relocated so that the symbol
// "_debugGetPC " lands on the routine of the same name in the executable.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "state/ai_task_record.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::rule_file {

// --- Rule file layout (offsets from the file's start) ------------------------
constexpr std::uint32_t kRuleHeaderSize = 16;  // "RULE", unused word, u32 names size, u16 n, u16 m
constexpr std::uint32_t kRuleCountMin = 4;     // rules 0 to 3 are the solver's end marks
constexpr std::uint32_t kRuleCountMax = 1200;
constexpr std::uint32_t kEntryWordsMax = 64;
constexpr std::uint32_t kNamedOperation = 0x80000000;  // operation bit: the low 31 bits index the names block

// --- Relocation ---------------------------------------------------------------
constexpr std::uint32_t kDebugGetPc = 0x48FF7F;         // where "_debugGetPC " lies in the executable
constexpr std::uint32_t kMissingDebugGetPc = 0x48D74B;  // the IncompleteField of a symbol file without it
constexpr std::uint32_t kLoadBinaryRulesSignature = 0x47E47B;
constexpr std::uint32_t kLoadBinaryRulesTableSize = 0x47E485;
constexpr std::uint32_t kLoadBinaryRulesUnresolved = 0x47E5FB;

// The symbol file's names (each with its trailing blank, as stored) and their
// values. A name that occurs twice keeps the later value.
using SymbolMap = std::map<std::string, std::uint32_t>;

// Reads the (byte-inverted) symbol file up to its 0xFFFFFFFF end entry.
// IncompleteField with the file offset of a field past the end, or with the
// name offset of a name that does not end inside the file.
Result<SymbolMap> read_symbols(ByteView sbl);

// iaProbLoadBinaryRules: writes the rules, the entry table and the rule count
// into the image and relocates the named operations of rules 4 and above.
// On error the image may already hold the rule records (start-up drops it).
Status load(memory::MemoriaJogo& image, ByteView rul, ByteView sbl);

}  // namespace ov_core::rule_file
