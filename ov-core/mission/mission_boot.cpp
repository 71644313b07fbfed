/*
 * Turns the bytes of a PE executable into the game's memory image, hands out heap blocks inside
 * such an image, and produces the pseudo-random data that start-up and mission loads need. The
 * image comes first, since the arena declares its blocks in it and the raindrop draws read and
 * store their seed there. Failures come back as results: data that ends too early gives an
 * incomplete field, while a wrong signature, machine or base counts as unported. The permutation
 * alone needs no image, because it runs its own generator from a fixed start.
 */
#include "mission/mission_boot.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "mission/mission_load.hpp"
#include "services/events_host.hpp"
#include "state/memory_map.hpp"
#include "state/screen_records.hpp"
#include "util/arith.hpp"

namespace ov_core::mission_boot {

namespace {

using memory::MemoriaJogo;

// --- Executable header fields (offsets from the PE header e) ------------------
constexpr std::uint16_t kMzSignature = 0x5A4D;
constexpr std::uint32_t kPeOffsetField = 0x3C;
constexpr std::uint32_t kPeSignature = 0x00004550;
constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint64_t kMachineField = 4;
constexpr std::uint64_t kSectionCountField = 6;
constexpr std::uint64_t kOptionalHeaderSizeField = 20;
constexpr std::uint64_t kImageBaseField = 52;
constexpr std::uint64_t kSectionTable = 24;  // + optional header size
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kSectionVirtualAddress = 12;
constexpr std::uint64_t kSectionRawSize = 16;
constexpr std::uint64_t kSectionRawOffset = 20;

// --- Per-load records and flags ---------------------------------------------
using memory_map::kRaindrops;
constexpr std::uint32_t kRaindropCount = 120;
using memory_map::kByte496FD8;
using memory_map::kMinimapShown;
using memory_map::kRainFlag;
using memory_map::kTicksSinceEnd;

// `missing` is the offset named in the error. Offsets here are sums built on a 32-bit header
// offset, so the 64-bit addition cannot wrap.
Result<std::uint16_t> word_at(ByteView bytes, std::uint64_t offset, std::uint64_t missing) {
  if (offset + 2 > bytes.size()) return fail(EngineError::incomplete_field(static_cast<std::uint32_t>(missing)));
  return le::u16_at(bytes.data() + offset);
}

}  // namespace

Result<std::uint32_t> dword(ByteView bytes, std::size_t offset) {
  // Testing the offset first keeps the subtraction from going below zero, and no sum is formed
  // that could wrap where size_t is 32 bits.
  if (offset > bytes.size() || bytes.size() - offset < 4) {
    return fail(EngineError::incomplete_field(static_cast<std::uint32_t>(offset)));
  }
  return le::u32_at(bytes.data() + offset);
}

Result<MemoriaJogo> image(ByteView exe) {
  Bytes storage;
  return image(exe, storage);
}

Result<MemoriaJogo> image(ByteView exe, Bytes& storage) {
  const std::uint64_t length = exe.size();
  // The MZ signature.
  if (length < 2) return fail(EngineError::incomplete_field(0));
  if (le::u16_at(exe.data()) != kMzSignature) return unported("startup MZ image", kImageBase);
  // The PE header and its signature.
  if (length <= kPeOffsetField + 3) return fail(EngineError::incomplete_field(kPeOffsetField));
  // Held in 64 bits so that e + 4 stays a true sum: 0xFFFFFFFE gives 0x100000002 and fails the
  // length test instead of wrapping to 2.
  const std::uint64_t e = le::u32_at(exe.data() + kPeOffsetField);
  if (e + 4 > length) return fail(EngineError::incomplete_field(static_cast<std::uint32_t>(e)));
  if (le::u32_at(exe.data() + e) != kPeSignature) return unported("startup PE image", kImageBase);
  // The machine.
  OV_ASSIGN(const std::uint16_t machine, word_at(exe, e + kMachineField, e + kMachineField));
  if (machine != kMachineI386) return unported("startup PE image", kImageBase);
  // Section count and optional header size.
  Bytes& buffer = storage;
  // Clears whatever an earlier executable left in the buffer; bytes that no section covers must
  // read as zero.
  buffer.assign(kImageSize, 0);
  OV_ASSIGN(const std::uint16_t sections, word_at(exe, e + kSectionCountField, e + kSectionCountField));
  OV_ASSIGN(const std::uint16_t optional_size,
            word_at(exe, e + kOptionalHeaderSizeField, e + kOptionalHeaderSizeField));
  // The image base.
  OV_ASSIGN(const std::uint32_t base, dword(exe, static_cast<std::size_t>(e + kImageBaseField)));
  // Sections are copied without relocation, so only an executable linked for this base fits.
  if (base != kImageBase) return unported("startup PE base", kImageBase);
  // The sections' raw data at their virtual addresses.
  for (std::uint64_t k = 0; k < sections; ++k) {
    // With e = 128 and an optional header of 224 bytes, the table starts at 128 + 24 + 224 = 376
    // and section 1 at 416.
    const std::uint64_t header = e + kSectionTable + optional_size + kSectionHeaderSize * k;
    OV_ASSIGN(const std::uint32_t va, dword(exe, static_cast<std::size_t>(header + kSectionVirtualAddress)));
    OV_ASSIGN(const std::uint32_t raw_size, dword(exe, static_cast<std::size_t>(header + kSectionRawSize)));
    OV_ASSIGN(const std::uint32_t raw_offset, dword(exe, static_cast<std::size_t>(header + kSectionRawOffset)));
    // A section without file data leaves its range zero.
    if (raw_size == 0 || raw_offset == 0) continue;
    // Sums in 64 bits: a section whose end wraps past 2^32 is refused, not copied.
    if (std::uint64_t{va} + raw_size > kImageSize) return fail(EngineError::address_overflow());
    if (std::uint64_t{raw_offset} + raw_size > length) return fail(EngineError::incomplete_field(raw_offset));
    // `va` is relative to the image base, so it indexes the buffer directly. Where sections
    // overlap, the later one wins.
    std::memcpy(buffer.data() + va, exe.data() + raw_offset, raw_size);
  }
  // The whole buffer becomes the image at its base.
  std::vector<std::pair<std::uint32_t, Bytes>> blocks;
  // The exchange moves the bytes out and leaves the caller's storage a valid empty buffer.
  blocks.emplace_back(kImageBase, std::exchange(buffer, Bytes{}));
  return MemoriaJogo::from_blocks(std::move(blocks));
}

Result<std::uint32_t> Arena::alloc(MemoriaJogo& mem, std::uint32_t length) {
  const std::uint32_t base = next_;
  // Rounds up to whole granules: with 4096-byte granules, 702 bytes take 4096 and 4097 take 8192.
  const std::uint64_t rounded = (std::uint64_t{length} + kArenaGranule - 1) / kArenaGranule * kArenaGranule;
  const std::uint64_t after = std::uint64_t{base} + rounded;
  if (after > 0xFFFFFFFFULL) return fail(EngineError::address_overflow());
  // Only `length` bytes are declared, not the rounded size. The cursor moves after this succeeds,
  // so a failed declaration uses up no address space.
  OV_TRY(mem.declare(base, Bytes(length, fill_)));
  next_ = static_cast<std::uint32_t>(after);
  return base;
}

Result<std::uint32_t> Arena::slot(MemoriaJogo& mem, std::uint32_t pointer_slot, std::uint32_t length) {
  OV_ASSIGN(const std::uint32_t block, alloc(mem, length));
  OV_TRY(mem.set_u32(pointer_slot, block));
  return block;
}

// Each of the 256 values appears exactly once. A draw whose value is already used moves on to the
// next free one, wrapping from 255 to 0; at least one is free at every step, so the search ends.
Permutation random_permutation() {
  Permutation p{};
  std::array<bool, 256> taken{};
  // True here means the value is still free.
  taken.fill(true);
  std::uint32_t z = 1;
  for (std::size_t i = 0; i < 256; ++i) {
    // The first step gives z = 1103527590; shifted right by 16 that is 16838, and modulo 256 the
    // first byte is 198.
    z = arith::wrap_add(arith::wrap_mul(z, 1103515245u), 12345u);
    std::uint32_t v = z >> 16;
    while (!taken[v % 256]) ++v;
    taken[v % 256] = false;
    p.bytes[i] = static_cast<std::uint8_t>(v % 256);
  }
  // The search changes v and not z, so this is the state after exactly 256 steps, whatever
  // collisions occurred.
  p.state = z;
  return p;
}

namespace {

// One draw of "Random" on the seed in the image.
Result<std::uint32_t> draw_random(MemoriaJogo& mem) {
  OV_ASSIGN(const std::uint32_t seed, mem.u32(memory_map::kRandomSeed));
  const std::uint32_t next = random_step(seed);
  // Storing the new seed makes the next draw continue the sequence.
  OV_TRY(mem.set_u32(memory_map::kRandomSeed, next));
  return next;
}

}  // namespace

// Takes 360 draws from the shared seed, three per raindrop in the order x, y, phase. Changing
// their number or order changes every later result drawn from that seed.
Status prepare_load_frame(MemoriaJogo& mem) {
  // The raindrops.
  for (std::uint32_t i = 0; i < kRaindropCount; ++i) {
    const std::uint32_t drop = kRaindrops + raindrop::kSize * i;
    OV_ASSIGN(const std::uint32_t x, draw_random(mem));
    OV_TRY(mem.put(drop, raindrop::kHorizontal, static_cast<std::uint16_t>(x % 510)));
    OV_ASSIGN(const std::uint32_t y, draw_random(mem));
    OV_TRY(mem.put(drop, raindrop::kVertical, static_cast<std::uint16_t>(y % 446)));
    OV_ASSIGN(const std::uint32_t frame, draw_random(mem));
    OV_TRY(mem.put(drop, raindrop::kPhase, static_cast<std::uint8_t>(frame & 3)));
  }
  // Flags.
  OV_TRY(mem.set_u8(kRainFlag, 1));
  OV_TRY(mem.set_u8(kMinimapShown, 1));
  OV_TRY(mem.set_u8(kByte496FD8, 0));
  return mem.set_u32(kTicksSinceEnd, 0);
}

}  // namespace ov_core::mission_boot
