/*
 * Copies a world's memory projection out of the engine and looks addresses up in it. project fills
 * the image; find and covers walk its blocks through each_block, which checks each length before
 * using it. The pointer find gives leads into the image, so it holds only while that vector is
 * unchanged.
 */
#include "world_memory.hpp"

#include "common/bytes.hpp"
#include "native_files.hpp"

#include <new>

namespace ov_bridge::world_memory {

namespace {

constexpr std::size_t kBlockHeader = 8;

// Visits each block (address, length, bytes) until `visit` answers true; 12
// for a malformed projection.
template <typename Visit>
int each_block(const std::vector<u8>& image, Visit visit) {
  if (image.size() < 4) return kMalformed;
  const u32 blocks = ov_common::le::u32_at(image.data());
  std::size_t at = 4;
  for (u32 i = 0; i < blocks; ++i) {
    // `at` never passes image.size(), so the subtraction cannot wrap, as a sum with a huge length
    // could.
    if (image.size() - at < kBlockHeader) return kMalformed;
    const u32 base = ov_common::le::u32_at(image.data() + at);
    const u32 length = ov_common::le::u32_at(image.data() + at + 4);
    at += kBlockHeader;
    if (image.size() - at < length) return kMalformed;
    if (visit(base, length, image.data() + at)) return 0;
    at += length;
  }
  return 0;
}

}  // namespace

int project(const EngineTable& engine, u64 world, std::vector<u8>& image) {
  if (engine.projetar_tudo == nullptr) return kRefused;
  u32 needed = 0;
  // The call without a buffer only asks for the size.
  u32 rc = engine.projetar_tudo(world, nullptr, 0, &needed);
  if (rc != OV_OK && rc != OV_ERRO_BUFFER_PEQUENO) return static_cast<int>(rc);
  try {
    image.assign(needed, 0);
  } catch (const std::bad_alloc&) {
    return kFileFailure;
  }
  if (needed == 0) return 0;
  rc = engine.projetar_tudo(world, image.data(), needed, &needed);
  if (rc != OV_OK) return static_cast<int>(rc);
  if (needed < image.size()) image.resize(needed);
  return 0;
}

int find(const std::vector<u8>& image, u32 address, u32 length, const u8*& at) {
  at = nullptr;
  const int rc = each_block(image, [&](u32 base, u32 size, const u8* bytes) {
    // Summed in 64 bits: 0xFFFFFFFE + 4 would wrap to 2 in 32. A range across two adjacent blocks
    // is not found.
    if (address < base || u64{address} + length > u64{base} + size) return false;
    at = bytes + (address - base);
    return true;
  });
  if (rc != 0) return rc;
  return at != nullptr ? 0 : kNotProjected;
}

int covers(const std::vector<u8>& image, u32 address, bool& covered) {
  covered = false;
  return each_block(image, [&](u32 base, u32 size, const u8*) {
    // The end is exclusive: base 0x1000 with size 0x10 covers 0x100F but not 0x1010.
    covered = address >= base && u64{address} < u64{base} + size;
    return covered;
  });
}

}  // namespace ov_bridge::world_memory
