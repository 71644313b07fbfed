// Any bytes as a saved-game file: decoding never crashes, and whatever it
// accepts saves again, loads again and saves to the same bytes. The same
// bytes are also tried as the unpacked payload of a well-sealed file (first
// byte: schema, second: section count, then the payload), so that the checks
// behind the digest are reached too. The packing round-trips any byte string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/sha256.hpp"
#include "world/save.hpp"

namespace {

using ov_core::Bytes;
using ov_core::ByteView;

void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A file whose header, digest and packing are right for the payload.
Bytes sealed(std::uint32_t schema, std::uint32_t count, ByteView raw) {
  const Bytes packed = ov_core::save::compress(raw);
  Bytes file(ov_core::save::kMagic, ov_core::save::kMagic + 8);
  put_u32(file, ov_core::save::kFormat);
  put_u32(file, schema);
  put_u32(file, ov_core::save::kCodec);
  put_u32(file, static_cast<std::uint32_t>(raw.size()));
  put_u32(file, static_cast<std::uint32_t>(packed.size()));
  put_u32(file, count);
  ov_core::sha256::Hasher h;
  h.update(file);
  h.update(raw);
  const auto digest = h.finish();
  file.insert(file.end(), digest.begin(), digest.end());
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

void check(ByteView bytes) {
  auto loaded = ov_core::save::decode(bytes);
  if (!loaded) return;
  const auto saved = ov_core::save::encode(loaded->world, loaded->resume);
  if (!saved) std::abort();
  auto again = ov_core::save::decode(*saved);
  if (!again) std::abort();
  const auto saved_again = ov_core::save::encode(again->world, again->resume);
  if (!saved_again || *saved_again != *saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView bytes(data, size);

  const Bytes packed = ov_core::save::compress(bytes);
  const auto unpacked = ov_core::save::decompress(packed, size);
  if (!unpacked || *unpacked != Bytes(bytes.begin(), bytes.end())) std::abort();

  check(bytes);
  if (size >= 2) check(sealed(1u + data[0] % 3u, 6u + data[1] % 4u, bytes.subspan(2)));
  return 0;
}
