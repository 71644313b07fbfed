// The saved-game file (.ovs): a running game as one self-contained byte
// string. It holds the world's memory image and everything of the world the
// image does not (clock, revision, mode, event logs, freed regions, render
// receipt, rules word, order queue) with the resume state: the frame input of
// the next step and the host inputs queued but not yet run. A 64-byte header
// with a SHA-256 digest precedes a run-length packed payload of numbered
// sections; decoding checks everything and rebuilds an equal world.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <utility>

#include "frame/main_loop.hpp"
#include "state/memory.hpp"
#include "state/player.hpp"
#include "util/bytes.hpp"
#include "util/error.hpp"
#include "util/expected.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace ov_core::save {

template <class T>
using SaveResult = Expected<T, SaveError>;
using SaveStatus = SaveResult<void>;

// --- Header ------------------------------------------------------------------
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr u8 kMagic[8] = {'O', 'V', 'S', 'A', 'V', 'E', '\r', '\n'};
inline constexpr u32 kFormat = 1;
inline constexpr u32 kCodec = 1;
inline constexpr u32 kSchemaLegacy = 1;  // read only to be refused
inline constexpr u32 kSchemaPlain = 2;   // rules word 0
inline constexpr u32 kSchemaRules = 3;   // rules word 1 to 3
namespace header_offset {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kFormat = 8;
inline constexpr std::size_t kSchema = 12;
inline constexpr std::size_t kCodec = 16;
inline constexpr std::size_t kRawLength = 20;
inline constexpr std::size_t kPackedLength = 24;
inline constexpr std::size_t kSectionCount = 28;
inline constexpr std::size_t kDigest = 32;
}  // namespace header_offset

// --- Limits ------------------------------------------------------------------
inline constexpr std::size_t kMaxFile = 0xA000000;            // header + packed payload
inline constexpr std::size_t kMaxRaw = 0x8000000;             // unpacked payload
inline constexpr std::size_t kMaxPacked = 0x9FFFFC0;          // packed payload
inline constexpr std::size_t kMaxSectionsBefore = 0x7FFFFF8;  // payload + section data, before the head
inline constexpr std::size_t kMaxRegions = 65536;             // regions of one image
inline constexpr std::size_t kMaxRegionBytes = 0x4000000;     // bytes of all regions of one image
inline constexpr std::size_t kMaxItems = 65536;               // pending inputs, events, queue entries, messages
inline constexpr std::size_t kMaxKeys = 256;                  // keys of one declared input
inline constexpr std::size_t kMaxPendingSection = 0x4000000;  // section 4

// --- Sections ----------------------------------------------------------------
namespace section {
inline constexpr u32 kMemory = 1;
inline constexpr u32 kScalars = 2;
inline constexpr u32 kFrameInput = 3;
inline constexpr u32 kPending = 4;
inline constexpr u32 kEvents = 5;
inline constexpr u32 kFreed = 6;
inline constexpr u32 kReceipt = 7;
inline constexpr u32 kRules = 8;
inline constexpr u32 kOrderQueue = 9;
}  // namespace section
inline constexpr std::size_t kScalarsSize = 40;

// Tags of the render receipt section (the file's own numbering).
namespace receipt_tag {
inline constexpr u32 kNone = 0;
inline constexpr u32 kPlain = 1;
inline constexpr u32 kWithRand = 2;
}  // namespace receipt_tag

// --- Resume state ------------------------------------------------------------

// One host input queued for a later step, with the phase it is due for: 2,
// or 3 for an input without window messages.
struct PendingInput {
  player::DeclaredInput input;
  u32 phase = 2;

  friend bool operator==(const PendingInput&, const PendingInput&) = default;
};

// What the next steps of a saved world need besides the world.
struct ResumeState {
  std::deque<PendingInput> pending;  // first in, first out
  frame::FrameInput input;           // the frame input of the next step

  // Runs the first pending input as an input step of the world. False when
  // none is pending. On failure the input stays first and the frame input
  // is unchanged, so the same input can be tried again. (save_storage.cpp)
  Result<bool> step_pending(world::World& world, const frame::PhaseRunner& runner = tick_routines::legacy_phase());

  friend bool operator==(const ResumeState&, const ResumeState&) = default;
};

// A decoded saved game.
struct Loaded {
  world::World world;
  ResumeState resume;
};

// --- Packing -------------------------------------------------------------------
// Byte-oriented run-length code: a control byte of 0x80 or more repeats the
// next byte (c & 0x7F) + 1 times, one below 0x80 copies the next c + 1 bytes.
Bytes compress(ByteView raw);
// The same into `out`, emptied first: its capacity serves again.
void compress_into(ByteView raw, Bytes& out);
SaveResult<Bytes> decompress(ByteView packed, std::size_t raw_length);

// --- Byte strings ----------------------------------------------------------------

// Builds the unpacked payload.
class Writer {
 public:
  Writer() = default;
  // A writer appending to `reuse` emptied (its capacity serves again), its
  // sections following `before` bytes of the payload written elsewhere,
  // which count against the payload's bound.
  explicit Writer(Bytes reuse, std::size_t before = 0) noexcept : payload_(std::move(reuse)), before_(before) {
    payload_.clear();
  }

  // Appends one section: its number, its length, its data. Limit when the
  // payload would grow beyond its bound.
  SaveStatus section(u32 number, ByteView data);
  // Appends a memory image's layout (region count, then base, length and
  // bytes of each region in ascending order). Busy for an image in a
  // transaction or with a player runtime attached; Limit above the bounds.
  static SaveStatus memory(Bytes& data, const memory::MemoriaJogo& image);
  // Writes that layout at `out`, whatever the image's transaction and
  // without checking its bounds: 4 bytes, 8 a region and the regions' bytes.
  // Past the last byte written is returned.
  static u8* put_memory(u8* out, const memory::MemoriaJogo& image);

  const Bytes& payload() const noexcept { return payload_; }
  Bytes take() noexcept { return std::move(payload_); }

 private:
  Bytes payload_;
  std::size_t before_ = 0;
};

// A byte string with a read position. Every read past the end is Invalid
// "truncated"; finish() refuses bytes left over as Invalid "trailing bytes".
class Reader {
 public:
  explicit Reader(ByteView bytes) : bytes_(bytes) {}

  SaveResult<u32> read_u32();
  SaveResult<u64> read_u64();
  SaveResult<ByteView> take(std::size_t n);
  std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
  SaveStatus finish() const;

  // A memory image's layout into a new image.
  static SaveResult<memory::MemoriaJogo> memory(Reader& reader);

 private:
  ByteView bytes_;
  std::size_t pos_ = 0;
};

// Section 3: the frame input as its 18 words.
void write_input(Bytes& data, const frame::FrameInput& input);
SaveResult<frame::FrameInput> read_input(Reader& reader);

// One declared input record: flags, cursor, window messages, key table.
SaveStatus write_answers(Bytes& data, const player::DeclaredInput& input);
SaveResult<player::DeclaredInput> read_answers(Reader& reader);

// --- The file --------------------------------------------------------------------

// The saved-game bytes of a world and its resume state; neither changes.
SaveResult<Bytes> encode(const world::World& world, const ResumeState& resume);

// What one encoding works in, some megabytes for a stage. A caller saving the
// same world again and again keeps them, so that each save refills buffers
// already in memory instead of allocating and touching fresh ones.
struct EncodeBuffers {
  memory::MemoriaJogo projection;
  Bytes tail;      // the sections after the memory image
  Bytes unpacked;  // the unpacked saved game, once unpacked_into succeeds
  Bytes packed;
  Bytes file;  // the saved-game bytes, once encode_into succeeds
};
// As encode, the bytes left in buffers.file (emptied on failure).
SaveStatus encode_into(const world::World& world, const ResumeState& resume, EncodeBuffers& buffers);

// Encoding in two steps, so that a caller who must not hold the world up
// packs elsewhere: unpacked_into takes what it needs of the world into
// buffers.unpacked, the unpacked saved game (the header's first 32 bytes
// with a packed length of 0, then the payload); pack_into, which needs no
// world, packs and digests it into the saved-game bytes, the same bytes as
// encode gives. pack_into refuses bytes that are not an unpacked saved game
// (the mark, the lengths) as invalid.
SaveStatus unpacked_into(const world::World& world, const ResumeState& resume, EncodeBuffers& buffers);
// The same unpacked saved game written once, straight from the world's image
// into `destination` when it is large enough (nothing is written otherwise):
// its length is returned either way. The image is projected where it stands
// (world::World::with_projection) and is as it was afterwards. `tail` is
// working room kept from save to save.
SaveResult<std::size_t> unpacked_to(world::World& world, const ResumeState& resume, std::span<u8> destination,
                                    Bytes& tail);
SaveStatus pack_into(ByteView unpacked, Bytes& packed, Bytes& file);
// A new world and resume state from saved-game bytes, checked completely. The
// file holds no screens: the world answers with `screens`, or with the
// campaign flow's when none are given (world::World::set_screens).
SaveResult<Loaded> decode(ByteView bytes, std::shared_ptr<const state::Screens> screens = nullptr);

}  // namespace ov_core::save
