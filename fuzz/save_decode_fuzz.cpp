// Any bytes as a saved-game file: decoding never crashes, and whatever it
// accepts saves again, loads again and saves to the same bytes. The packing
// round-trips any byte string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "state/save.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ov_core::ByteView bytes(data, size);

  const ov_core::Bytes packed = ov_core::save::compress(bytes);
  const auto unpacked = ov_core::save::decompress(packed, size);
  if (!unpacked || *unpacked != ov_core::Bytes(bytes.begin(), bytes.end())) std::abort();

  auto loaded = ov_core::save::decode(bytes);
  if (!loaded) return 0;
  const auto saved = ov_core::save::encode(loaded->world, loaded->resume);
  if (!saved) std::abort();
  auto again = ov_core::save::decode(*saved);
  if (!again) std::abort();
  const auto saved_again = ov_core::save::encode(again->world, again->resume);
  if (!saved_again || *saved_again != *saved) std::abort();
  return 0;
}
