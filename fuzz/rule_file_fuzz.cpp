// Any bytes as a rule file and its symbol file: the loader writes only inside
// the rule area or gives its error. Input: a u16 length, the rule file, then
// the symbol file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/rule_file.hpp"
#include "state/memory_map.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t rul_size = static_cast<std::size_t>(data[0] | (data[1] << 8));
  if (rul_size > size - 2) rul_size = size - 2;
  const ov_core::ByteView rul(data + 2, rul_size);
  const ov_core::ByteView sbl(data + 2 + rul_size, size - 2 - rul_size);

  namespace rf = ov_core::rule_file;
  ov_core::memory::MemoriaJogo image;
  // From the count word to the end of a full entry table.
  constexpr std::uint32_t kEnd = ov_core::memory_map::kRuleEntryTable + 2 * rf::kEntryWordsMax;
  if (!image.declare(ov_core::memory_map::kRuleCountAfterMarks,
                     ov_core::Bytes(kEnd - ov_core::memory_map::kRuleCountAfterMarks, 0)))
    std::abort();
  const auto result = rf::load(image, rul, sbl);
  if (result && image.region_count() != 1) std::abort();
  (void)rf::read_symbols(sbl);
  return 0;
}
