// Fuzz target for the CMP sprite bank decoder. Byte 0 chooses the rules: bit
// 0 the front end's (any size, empty sprites) or the game's (the count must
// equal the u16 at bytes 1 and 2 when bit 1 is set); the bank follows. A bank
// decodes into planes whose mask bytes are 0 or 0xFF with colour only under
// opaque pixels, or fails with a text and appends nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/sprite_bank.hpp"

namespace sb = ov_core::sprite_bank;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool shell = (data[0] & 1) != 0;
  sb::Rules rules;
  rules.strict_dimensions = !shell;
  if (!shell && (data[0] & 2) != 0) rules.count = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
  const ov_core::ByteView bank(data + 3, size - 3);

  sb::Sprites sprites;
  // A first bank that always decodes, so that a refusal must leave it whole.
  static const std::uint8_t kOne[] = {1, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0xFF, 42};
  if (!sprites.append_bank(kOne, {}, sb::kGameTexts)) std::abort();
  const auto r = sprites.append_bank(bank, rules, shell ? sb::kShellTexts : sb::kGameTexts);
  if (!r) {
    if (r.error().text().empty() || sprites.size() != 1) std::abort();
  }
  if (sprites.at(0)->colour[0] != 42) std::abort();
  for (const sb::Sprite& s : sprites.all()) {
    const std::size_t n = static_cast<std::size_t>(s.width) * s.height;
    for (std::size_t i = 0; i < n; ++i) {
      if (s.mask[i] != 0 && s.mask[i] != 0xFF) std::abort();
      if (s.mask[i] == 0 && s.colour[i] != 0) std::abort();
    }
  }
  return 0;
}
