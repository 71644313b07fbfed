/*
 * Checks the saved-game format from both ends: encoding a world with its resume state, and
 * decoding the file again. The phase returned by game() steps worlds in a repeatable way,
 * busy_world builds one with pending inputs, logs and a receipt, and expect_same_world or digest
 * compares a world with its decoded twin. For refusals, split takes a valid file apart, a test
 * swaps in bytes made by hand, and seal wraps the result in a correct header and digest, so the
 * error comes from the section reader and not from the checksum. Sections are numbered from 1,
 * while the vectors that hold them count from 0.
 */
#include "world/save.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "frame/main_loop.hpp"
#include "mission/mission_entry.hpp"
#include "render/render_outcome.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/unit_record.hpp"
#include "support/state_fixture.hpp"
#include "support/world_fixture.hpp"
#include "testkit/synthetic_cd.hpp"
#include "util/sha256.hpp"
#include "world/save_storage.hpp"
#include "world/world.hpp"

namespace save_test {

namespace {

using ov_core::Bytes;
using ov_core::ByteView;
using ov_core::EngineError;
using ov_core::Result;
using ov_core::u16;
using ov_core::u32;
using ov_core::u64;
using ov_core::u8;
using ov_core::frame::FrameEvent;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::memory::MemoriaJogo;
using ov_core::player::DeclaredInput;
using ov_core::player::InputMessage;
using ov_core::save::PendingInput;
using ov_core::save::ResumeState;
using ov_core::save::SaveError;
using ov_core::world::Clock;
using ov_core::world::World;
using ov_test::FnPhase;

constexpr u32 kScratch = 0x496100;  // bytes of the fixture's executable stretch no view reads
constexpr u32 kGameTick = ov_core::memory_map::kGameTick;
constexpr u32 kParkMiller = ov_core::memory_map::kRandomSeed;
constexpr u32 kPermutationIndex = ov_core::memory_map::kPermutationIndex;
constexpr u32 kRandSeed = ov_test::kFixtureThreadData + 12;
// Each test step frees a block at this same address, with contents that depend on the tick.
constexpr u32 kFreedBlock = 0x7100000;

// --- A small game to save -----------------------------------------------------------

// Each step advances the game tick, draws "Random", writes a unit record, logs
// a boundary event, frees a host block and moves the frame input on; an input
// step also copies its cursor and message count into memory and logs an order.
const FnPhase& game() {
  // The phase keeps nothing between calls: all it uses comes from the image and the frame input.
  // That is what lets a decoded world repeat the same frames, and why one shared instance serves
  // every test.
  static const FnPhase phase([](MemoriaJogo& m, u32 number, FrameInput in) -> Result<PhaseResult> {
    PhaseResult r = ov_test::passed(in);
    OV_ASSIGN(const u32 tick, m.u32(kGameTick));
    OV_TRY(m.set_u32(kGameTick, tick + 1));
    OV_ASSIGN(const u32 seed, m.u32(kParkMiller));
    // A seed of 0 would stay 0 for ever, so it counts as 1 and gives 16807. The product needs 64
    // bits, since a seed near the modulus times 16807 is far above 32 bits.
    const u32 next = static_cast<u32>((u64{seed == 0 ? 1u : seed} * 16807u) % 0x7FFFFFFFu);
    OV_TRY(m.set_u32(kParkMiller, next));
    // The draw picks one of 800 unit records. After a seed of 0 the draw is 16807, and 16807 % 800
    // = 7, so record 7 gets the tick's low byte.
    OV_TRY(m.set_u8(ov_test::unit_record(m, next % 800) + 5, static_cast<u8>(tick)));
    // The runtime is there only while a declared input is being run, so plain ticks leave the
    // scratch words alone.
    if (m.runtime()) {
      const DeclaredInput& d = m.runtime()->input;
      OV_TRY(m.set_u32(kScratch, d.x));
      OV_TRY(m.set_u32(kScratch + 4, d.y));
      // The sum shows in the image that the whole input came back: a click gives 2 messages + 2
      // keys = 4, keys_only gives 1.
      OV_TRY(m.set_u32(kScratch + 8, static_cast<u32>(d.messages.size() + d.keys.size())));
      ov_core::player::event(m, ov_core::player::event_kind::kOrder, 0x1234, {d.x, d.y, number});
    }
    FrameEvent e;
    e.kind = ov_core::frame::event_kind::kBoundary;
    e.id = 'g';
    e.site = tick;
    e.args = {number, next, 3, 4, 5};
    r.events.push_back(e);
    OV_TRY(r.freed.declare(kFreedBlock, Bytes(8, static_cast<u8>(tick))));
    // Word 2 adds up the phase numbers that have run and word 17 holds the latest draw, so a lost
    // or repeated step also shows in the frame input and not just in the image.
    r.input.words[2] = in.words[2] + number;
    r.input.words[17] = next;
    return r;
  });
  return phase;
}

// Each call builds a new image, so tests share no world. The pattern varies the image's contents,
// and mode 0 is the one a world starts in, so it needs no call.
World mission_world(u32 pattern = 0, u32 mode = 0) {
  auto w = World::load(ov_test::state_image(ov_test::StateImageSpec{}.with_seed(pattern)), Clock{0, 250, 30});
  EXPECT_TRUE(w.has_value());
  if (mode != 0) {
    EXPECT_TRUE(w->set_execution_mode(mode).has_value());
  }
  return std::move(w).value();
}

// Builds an input with every field in use. The third word of a message packs the cursor, x in the
// low half and y in the high half: click(400, 300) gives 300 * 65536 + 400 = 19661200. Since it
// has messages, it can be queued for phase 2 but not for phase 3.
DeclaredInput click(u32 x, u32 y) {
  DeclaredInput d;
  d.mouse_valid = true;
  d.x = x;
  d.y = y;
  d.messages = {InputMessage{0x200, 0, x | y << 16}, InputMessage{0x201, 1, x | y << 16}};
  d.keys = {{0x10, 0x8000}, {0x41, 1}};
  d.capture_texts = true;
  return d;
}

// Having no window messages, this input may be queued for phase 3. It sets the other capture flag
// from the one click sets, so that a mix-up of the two would show.
DeclaredInput keys_only() {
  DeclaredInput d;
  d.keys = {{0x20, 0x8000}};
  d.capture_sounds = true;
  return d;
}

// The inputs the test game queues at frame k.
void queue_inputs(ResumeState& resume, u32 k) {
  // The remainders keep the cursor on the 800 by 600 screen, outside of which the encoder refuses
  // it. Frame 3, for example, clicks at (30, 21).
  if (k % 3 == 0) resume.pending.push_back(PendingInput{click(10 * k % 800, 7 * k % 600), 2});
  if (k % 4 == 1) resume.pending.push_back(PendingInput{keys_only(), 3});
}

// Frame k: on odd frames the first pending input if any, else a game tick
// (inputs are queued faster than they run, so some stay pending).
void advance(World& w, ResumeState& resume, u32 k) {
  // On an odd frame with an empty queue, step_pending returns false and the frame falls through to
  // the ordinary tick below, so each frame runs exactly one step.
  if (k % 2 == 1) {
    const Result<bool> ran = resume.step_pending(w, game());
    ASSERT_TRUE(ran.has_value()) << ran.error().display();
    if (*ran) return;
  }
  const Result<FrameInput> out = w.frame_step(3, resume.input, game());
  ASSERT_TRUE(out.has_value()) << out.error().display();
  resume.input = *out;
}

// Everything that decides the next frames, as one digest.
std::string digest(const World& w, const ResumeState& resume) {
  ov_core::sha256::Hasher h;
  Bytes head;
  // Numbers go into the hash as eight bytes, lowest first, so that each takes the same room and
  // neighbouring values cannot run into each other.
  const auto put = [&](u64 v) {
    for (int i = 0; i < 8; ++i) head.push_back(static_cast<u8>(v >> (8 * i)));
  };
  put(w.ticks());
  put(w.revision());
  put(w.last_phase());
  put(w.mouse().first);
  put(w.mouse().second);
  // The queue enters by its length; what its entries hold shows in the image and the frame input
  // once they have run.
  put(resume.pending.size());
  for (const u32 word : resume.input.words) put(word);
  h.update(head);
  // The base address is hashed before the bytes, so the same contents at another address give
  // another digest.
  for (const auto& [base, bytes] : w.memory().blocks()) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(base >> (8 * i)));
    h.update(b);
    h.update(bytes);
  }
  return ov_core::sha256::hex(h.finish());
}

// A render outcome that moves the permutation index and the rand seed.
ov_core::render::Outcome render_effects(const World& w, u8 kind = 1) {
  // The values before the change are read from the world itself, because the outcome has to start
  // from what the image holds. The new index wraps within a byte, 254 going to 1, and the new seed
  // wraps at 32 bits.
  ov_core::render::Outcome o;
  o.render_kind = kind;
  o.index_before = w.memory().u8(kPermutationIndex).value();
  o.index_changed = true;
  o.index_after = static_cast<u8>(o.index_before + 3);
  const u32 seed = w.memory().u32(kRandSeed).value();
  o.rand_effect = ov_core::render::RandEffect{kRandSeed, seed, seed * 214013u + 2531011u};
  return o;
}

// A world stepped a few frames, with inputs still queued, a render receipt,
// freed blocks, both event logs and, with `rules` 2, queued orders.
std::pair<World, ResumeState> busy_world(u32 rules, u32 mode = 0, u32 pattern = 0) {
  // The rules are set before the first step, so all seven frames run under them. Frames 0, 1, 3, 5
  // and 6 queue one input each and frames 1, 3 and 5 run one, so two are still pending at the end:
  // the keys of frame 5 and the click of frame 6.
  World w = mission_world(pattern, mode);
  EXPECT_TRUE(w.restore_rules(rules).has_value());
  ResumeState resume;
  for (u32 k = 0; k < 7; ++k) {
    queue_inputs(resume, k);
    advance(w, resume, k);
  }
  EXPECT_FALSE(resume.pending.empty());
  EXPECT_FALSE(w.frame_events().empty());
  if (rules & 2) {
    // The second entry sits on the upper bounds the reader accepts: unit 799, eight cells, owner 4
    // and a cell of 0xFFFF. One more in the unit, the owner, the cell count or a cell value is
    // refused in the decoding tests.
    auto queue = ov_core::order_queue::OrderQueue::from_entries(
        {{3, {{0x0102, 0x0304}, 1}}, {799, {{0xFFFF, 0, 7, 8, 9, 10, 11, 12}, 4}}});
    EXPECT_TRUE(queue.has_value());
    w.restore_order_queue(std::move(*queue));
  }
  // Published after the steps, since a receipt names the revision it belongs to and must match the
  // image. A receipt of another revision makes both the encoder and the decoder refuse.
  EXPECT_TRUE(w.publish_render_effects(render_effects(w)).has_value());
  EXPECT_TRUE(w.render_receipt().has_value());
  return {std::move(w), std::move(resume)};
}

// On a failure the test is marked as failed and gets an empty file to go on with.
Bytes encoded(const World& w, const ResumeState& r) {
  auto bytes = ov_core::save::encode(w, r);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().display();
  return bytes ? std::move(*bytes) : Bytes{};
}

// Reads a header field. The header is 64 bytes: the magic at 0, the format at 8, the schema at 12,
// the codec at 16, the unpacked length at 20, the packed length at 24, the section count at 28 and
// the digest from 32 on.
u32 header_u32(const Bytes& file, std::size_t offset) { return ov_core::le::u32_at(file.data() + offset); }

// The receipt and the clock are compared beside the snapshot, so that a difference in either is
// reported by itself.
void expect_same_world(const World& a, const World& b) {
  EXPECT_EQ(ov_test::difference(ov_test::snapshot(a), ov_test::snapshot(b)), "");
  EXPECT_EQ(a.render_receipt(), b.render_receipt());
  EXPECT_EQ(a.clock(), b.clock());
}

// --- Files made by hand --------------------------------------------------------------

// A little-endian byte builder.
struct Le {
  Bytes b;
  // Returns the builder itself, so a whole record can be written as one chain. The low byte comes
  // first whatever the host's own byte order.
  Le& w32(u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
    return *this;
  }
  // The low half goes first, which makes the two 32-bit writes one little-endian 64-bit number.
  Le& w64(u64 v) { return w32(static_cast<u32>(v)).w32(static_cast<u32>(v >> 32)); }
  Le& raw(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// A file taken apart: its schema, its declared section count and its sections.
struct Parts {
  // The declared count is kept apart from the number of sections held, so a test can write a
  // header that disagrees with its payload.
  u32 schema = 0;
  u32 count = 0;
  std::vector<Bytes> sections;
};

// The packed payload starts right after the 64 header bytes. Its unpacked length must come from
// the header, because decompress checks its result against it.
Bytes payload_of(const Bytes& file) {
  auto raw = ov_core::save::decompress(ByteView(file).subspan(64), header_u32(file, 20));
  EXPECT_TRUE(raw.has_value());
  return raw ? std::move(*raw) : Bytes{};
}

// Each section is a number, a length and then its body, with four bytes each for the first two.
// The number is dropped, since join numbers the sections again by their place. The lengths are
// taken as they stand, so the file has to be a valid one.
Parts split(const Bytes& file) {
  Parts p{header_u32(file, 12), header_u32(file, 28), {}};
  const Bytes raw = payload_of(file);
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const u32 length = ov_core::le::u32_at(raw.data() + pos + 4);
    p.sections.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                            raw.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
    pos += 8 + length;
  }
  return p;
}

// Numbers follow the position, from 1. Removing the last section therefore leaves a gap at the
// end, and replacing one keeps its number; a wrong number has to be patched in afterwards.
Bytes join(const std::vector<Bytes>& sections) {
  Le out;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    out.w32(static_cast<u32>(i + 1)).w32(static_cast<u32>(sections[i].size())).raw(sections[i]);
  }
  return out.b;
}

// A well-sealed file around an unpacked payload: header, digest, packing.
Bytes seal(u32 schema, u32 count, const Bytes& raw) {
  // The digest covers the first 32 header bytes and then the payload as it was before packing.
  // With its own 32 bytes it fills the header to 64. Because it is computed here over whatever is
  // passed in, a broken payload still passes the checksum and reaches the checks behind it.
  const Bytes packed = ov_core::save::compress(raw);
  Le h;
  h.raw(Bytes{'O', 'V', 'S', 'A', 'V', 'E', '\r', '\n'}).w32(1).w32(schema).w32(1);
  h.w32(static_cast<u32>(raw.size())).w32(static_cast<u32>(packed.size())).w32(count);
  ov_core::sha256::Hasher hasher;
  hasher.update(h.b);
  hasher.update(raw);
  const auto d = hasher.finish();
  h.b.insert(h.b.end(), d.begin(), d.end());
  return h.raw(packed).b;
}

Bytes seal(const Parts& p) { return seal(p.schema, p.count, join(p.sections)); }

// A file that decodes against expectation fails the test and returns an error text that no case
// expects, so the caller's comparison fails too.
SaveError decode_error(const Bytes& file) {
  auto r = ov_core::save::decode(file);
  EXPECT_FALSE(r.has_value());
  return r ? SaveError::invalid("decoded") : r.error();
}

// One declared input record.
Bytes answers(u32 flags, u32 x, u32 y, const std::vector<std::array<u32, 3>>& messages,
              const std::vector<std::pair<u32, u32>>& keys) {
  // The order is the flags, the cursor, the message count with three words for each message, then
  // the key count with two words for each key. An empty record is five words, 20 bytes. Nothing is
  // checked here, so a test can write values the reader has to refuse.
  Le r;
  r.w32(flags).w32(x).w32(y).w32(static_cast<u32>(messages.size()));
  for (const auto& m : messages) r.w32(m[0]).w32(m[1]).w32(m[2]);
  r.w32(static_cast<u32>(keys.size()));
  for (const auto& [k, s] : keys) r.w32(k).w32(s);
  return r.b;
}

// The leading 1 is the number of inputs in the section: it always holds a single one, whose phase
// comes before its record.
Bytes pending_section(u32 phase, const Bytes& record) { return Le{}.w32(1).w32(phase).raw(record).b; }

// The regions are written in the order given, without sorting, so that a test can also lay them
// out in the wrong order or overlapping.
Bytes memory_section(const std::vector<std::pair<u32, Bytes>>& regions) {
  Le m;
  m.w32(static_cast<u32>(regions.size()));
  for (const auto& [base, bytes] : regions) m.w32(base).w32(static_cast<u32>(bytes.size())).raw(bytes);
  return m.b;
}

// Tag 0 stands for no receipt and should end the section, tag 1 is a receipt without a rand part,
// and tag 2 announces the three rand words at the end. Leaving out the last argument with tag 2
// gives a section that is cut short.
Bytes receipt_section(u32 tag, u64 revision, u32 kind, u32 before, u32 after, const std::vector<u32>& rand = {}) {
  Le r;
  r.w32(tag).w64(revision).w32(kind).w32(before).w32(after);
  for (const u32 v : rand) r.w32(v);
  return r.b;
}

// The entry's unit, owner and cell count come before its cells. All are written as 32-bit words,
// so values above the narrower ranges of the queue can be written and their refusal tested.
Bytes queue_section(const std::vector<std::tuple<u32, u32, std::vector<u32>>>& entries) {
  Le q;
  q.w32(static_cast<u32>(entries.size()));
  for (const auto& [unit, owner, cells] : entries) {
    q.w32(unit).w32(owner).w32(static_cast<u32>(cells.size()));
    for (const u32 c : cells) q.w32(c);
  }
  return q.b;
}

// --- Packing ---------------------------------------------------------------------------

Bytes run_then(std::string_view text, char last) {
  Bytes out(text.begin(), text.end());
  out.push_back(static_cast<u8>(last));
  return out;
}

// A control byte below 0x80 is followed by that many bytes plus one, copied as they are. From 0x80
// up, one byte follows and is repeated control - 0x7F times: 0x82 gives 3 and 0xFF gives 128. The
// packer's choices are pinned byte for byte, since the same world must always save to the same
// file.
TEST(SavePacking, PacksRunsAndLiteralsAsTheFormatFixes) {
  struct Case {
    const char* what;
    Bytes raw;
    Bytes packed;
  };
  const Bytes a128(128, 'a');
  const Bytes a129(129, 'a');
  Bytes distinct130;
  for (u32 i = 0; i < 130; ++i) distinct130.push_back(static_cast<u8>(i));
  // A literal holds at most 128 bytes, so 130 different ones need two: 0x7F before the first 128
  // and 0x01 before the last two.
  Bytes distinct_packed{0x7F};
  distinct_packed.insert(distinct_packed.end(), distinct130.begin(), distinct130.begin() + 128);
  distinct_packed.push_back(0x01);
  distinct_packed.insert(distinct_packed.end(), distinct130.begin() + 128, distinct130.end());
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"abc", {'a', 'b', 'c'}, {0x02, 'a', 'b', 'c'}},
      {"128 equal bytes", a128, {0xFF, 'a'}},
      {"129 equal bytes", a129, {0xFF, 'a', 0x00, 'a'}},
      {"three equal bytes", {'x', 'x', 'x'}, {0x82, 'x'}},
      {"two equal bytes stay literal", {'x', 'x', 'y'}, {0x02, 'x', 'x', 'y'}},
      {"a literal stops where three equal bytes begin", {'a', 'b', 'b', 'b', 'c'}, {0x00, 'a', 0x82, 'b', 0x00, 'c'}},
      {"pairs before a run stay in the literal", {'a', 'a', 'b', 'b', 'b'}, {0x01, 'a', 'a', 0x82, 'b'}},
      {"two trailing equal bytes are not a run", {'a', 'b', 'b'}, {0x02, 'a', 'b', 'b'}},
      {"literals hold at most 128 bytes", distinct130, distinct_packed},
      {"a run broken inside its second word", run_then("zzzzzzzzzzzz", 'q'), {0x8B, 'z', 0x00, 'q'}},
      {"a run ending with the bytes, short of a word", Bytes(11, 0), {0x8A, 0x00}},
      {"a run after a literal", run_then("abbbbbbbbbbbbbbbbbbbb", 'c'), {0x00, 'a', 0x93, 'b', 0x00, 'c'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ov_core::save::compress(c.raw), c.packed) << c.what;
    // Unpacking must also give the input back, so an expected packing that was written down
    // wrongly would be noticed here.
    const auto back = ov_core::save::decompress(c.packed, c.raw.size());
    ASSERT_TRUE(back.has_value()) << c.what;
    EXPECT_EQ(*back, c.raw) << c.what;
  }
}

// The reader takes more than the packer writes: repeats of one or two bytes are accepted, though
// the packer leaves such short runs in literals. The result must have exactly the stated length. A
// missing byte is "truncated", while too many or too few bytes out is a "compression length"
// error.
TEST(SavePacking, UnpackingRefusesCutRunsAndWrongLengths) {
  struct Case {
    const char* what;
    Bytes packed;
    std::size_t raw_length;
    const char* error;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {"repeat run of one byte", {0x80, 'q'}, 1, nullptr},
      {"repeat run of two bytes", {0x81, 'q'}, 2, nullptr},
      {"repeat run without its byte", {0x85}, 6, "truncated"},
      {"literal cut short", {0x03, 'a', 'b'}, 4, "truncated"},
      {"more than the raw length", {0x83, 'z'}, 3, "compression length"},
      {"literal beyond the raw length", {0x02, 'a', 'b', 'c'}, 2, "compression length"},
      {"less than the raw length", {0x81, 'z'}, 3, "compression length"},
      {"nothing for a non-empty payload", {}, 1, "compression length"},
  };
  for (const Case& c : cases) {
    const auto r = ov_core::save::decompress(c.packed, c.raw_length);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.has_value()) << c.what;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error(), SaveError::invalid(c.error)) << c.what;
    }
  }
}

TEST(SavePacking, MixedDataRoundTrips) {
  Bytes raw;
  u32 x = 99;
  for (u32 i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    // About one round in sixteen writes a run of 1 to 300 bytes and the others write a pair, so
    // long runs, pairs that stay literal and splits at 128 bytes all turn up. The generator starts
    // from a fixed number, so the data is the same on each run.
    const u32 run = (x >> 28) == 0 ? (x >> 16) % 300 : 1;
    for (u32 k = 0; k < run + 1; ++k) raw.push_back(static_cast<u8>(x >> 20));
  }
  const auto back = ov_core::save::decompress(ov_core::save::compress(raw), raw.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, raw);
}

// --- Round trips ------------------------------------------------------------------------

TEST(SaveRoundTrip, SchemaAndSectionsFollowTheRulesWordAndTheOrderQueue) {
  struct Case {
    u32 rules;
    u32 schema;
    u32 sections;
  };
  // Rules 0 needs no rules section and keeps schema 2 with seven sections. Any other rules word
  // gives schema 3 and adds section 8, and with rule 2 the queued orders add section 9. Rules 3
  // has rule 2 in it and so ends with nine as well.
  for (const Case c : {Case{0, 2, 7}, Case{1, 3, 8}, Case{2, 3, 9}, Case{3, 3, 9}}) {
    auto [w, resume] = busy_world(c.rules);
    const Bytes file = encoded(w, resume);
    ASSERT_GE(file.size(), 64u);
    EXPECT_EQ(ByteView(file).first(8).size(), 8u);
    EXPECT_EQ(std::memcmp(file.data(), "OVSAVE\r\n", 8), 0);
    EXPECT_EQ(header_u32(file, 8), 1u);
    EXPECT_EQ(header_u32(file, 12), c.schema) << "rules " << c.rules;
    EXPECT_EQ(header_u32(file, 16), 1u);
    // The packed length in the header must account for every byte after the 64-byte header.
    EXPECT_EQ(header_u32(file, 24), file.size() - 64);
    EXPECT_EQ(header_u32(file, 28), c.sections) << "rules " << c.rules;

    auto loaded = ov_core::save::decode(file);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    expect_same_world(w, loaded->world);
    EXPECT_EQ(loaded->resume, resume);
    // The stage start is not carried over: a loaded world comes back without one.
    EXPECT_FALSE(loaded->world.stage_start().has_value());
    // Encoding changed neither the world nor the resume state, and the decoded
    // world saves to the same bytes.
    EXPECT_EQ(encoded(loaded->world, loaded->resume), file);
  }
}

TEST(SaveRoundTrip, InPlaceModesComeBackWithTheirBaselineAndRecording) {
  // Modes 1 and 2 work in place and keep a baseline, which the decoded world must have again
  // before it can go on. The pattern of 3 gives these worlds other image contents than the
  // default.
  for (const u32 mode : {1u, 2u}) {
    auto [w, resume] = busy_world(0, mode, /*pattern=*/3);
    const Bytes file = encoded(w, resume);
    auto loaded = ov_core::save::decode(file);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    EXPECT_EQ(loaded->world.execution_mode(), mode);
    EXPECT_TRUE(loaded->world.baseline().has_value());
    expect_same_world(w, loaded->world);
    EXPECT_EQ(loaded->resume, resume);
  }
}

TEST(SaveRoundTrip, SavingLoadingAndSteppingOnMatchesSteppingStraightThrough) {
  for (const u32 mode : {0u, 1u}) {
    World straight = mission_world(5, mode);
    ResumeState straight_resume;
    // Eight frames queue five inputs and run four, so the click of frame 6 is still waiting when
    // the game is saved. The first odd frame after loading has to take it from the file.
    constexpr u32 kBefore = 8;
    constexpr u32 kAfter = 12;
    for (u32 k = 0; k < kBefore; ++k) {
      queue_inputs(straight_resume, k);
      advance(straight, straight_resume, k);
    }
    ASSERT_FALSE(straight_resume.pending.empty());
    auto loaded = ov_core::save::decode(encoded(straight, straight_resume));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    World resumed = std::move(loaded->world);
    ResumeState resumed_resume = std::move(loaded->resume);
    // Both runs get the same new inputs behind whatever each still holds, so a queue that came
    // back short or in another order makes them drift apart.
    for (u32 k = kBefore; k < kBefore + kAfter; ++k) {
      queue_inputs(straight_resume, k);
      queue_inputs(resumed_resume, k);
      advance(straight, straight_resume, k);
      advance(resumed, resumed_resume, k);
      // Compared after each frame, so that the message names the first frame that differs; ASSERT
      // stops there, because the later ones would differ as well.
      ASSERT_EQ(digest(straight, straight_resume), digest(resumed, resumed_resume))
          << "mode " << mode << " frame " << k;
    }
    expect_same_world(straight, resumed);
  }
}

// MONDE02.ETA of the synthetic CD started, under both rules.
Result<World> synthetic_stage_world() {
  // Goes through the real stage loader, which gives an image with its own layout and heap regions
  // instead of the small fixture's. The stage name is passed as 11 bytes, without the terminating
  // zero, and the final 3 turns both rules on.
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  const auto stage = ov_core::stage_name::Stage::parse(ByteView(reinterpret_cast<const u8*>("MONDE02.ETA"), 11));
  if (!stage) return ov_core::fail(stage.error());
  OV_ASSIGN(auto image, ov_core::mission_entry::load_stage(
                            {cd.exe, cd.ini, cd.rul, cd.sbl, cd.tableau_col, cd.couleur_map, cd.platgame_pie},
                            {7, 9, 0x3C}, *stage, cd.monde02, cd.monstre, cd.textes));
  return World::load_with_rules(std::move(image), Clock{0, 0, 30}, 3);
}

TEST(SaveRoundTrip, AMissionStartedFromTheSyntheticCdLoadsBackEqual) {
  auto w = synthetic_stage_world();
  ASSERT_TRUE(w.has_value()) << w.error().display();
  ASSERT_TRUE(w->state().frame.has_value());
  for (const u32 mode : {0u, 1u}) {
    // The same world is switched from mode 0 to mode 1 in the second round, so both modes are
    // saved from equal game contents.
    ASSERT_TRUE(w->set_execution_mode(mode).has_value());
    ResumeState resume;
    resume.pending.push_back(PendingInput{click(400, 300), 2});
    auto loaded = ov_core::save::decode(encoded(*w, resume));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    expect_same_world(*w, loaded->world);
    EXPECT_EQ(loaded->resume, resume);
  }
}

// A saved game whose image holds a mouse button down that no release
// followed (as earlier versions saved after a stage's start) loads with the
// mouse let go of, its box too: the host that loads it has no button down.
// A release already taken, or inputs still to be replayed, keep the image
// as it was saved.
TEST(SaveRoundTrip, AButtonHeldInTheSavedImageIsLetGoOfUnlessInputsWaitToBeReplayed) {
  namespace mm = ov_core::memory_map;
  // The four bytes go into the image as they are; let_go says whether loading should clear them. A
  // case with a button held is let go of only when its release is not yet recorded and no input is
  // pending.
  struct Case {
    const char* what;
    u8 left, left_released, right, right_released;
    bool pending, let_go;
  };
  const Case cases[] = {{"the left button held", 1, 0, 0, 0, false, true},
                        {"the right button held", 0, 0, 1, 0, false, true},
                        {"the left button released in the saved frame", 1, 1, 0, 0, false, false},
                        {"the left button held, inputs to replay", 1, 0, 0, 0, true, false}};
  for (const Case& c : cases) {
    auto w = synthetic_stage_world();
    ASSERT_TRUE(w.has_value()) << w.error().display();
    // project gives a copy of the image with the typed state written into it. The buttons are
    // changed in that copy and the world takes it back whole, so its typed state follows the
    // edited bytes.
    auto image = w->project();
    ASSERT_TRUE(image.has_value()) << image.error().display();
    for (const auto& [address, value] : {std::pair<u32, u8>{mm::kLeftDown, c.left},
                                         {mm::kLeftReleased, c.left_released},
                                         {mm::kRightDown, c.right},
                                         {mm::kRightUp, c.right_released},
                                         {mm::kBoxSelection, 1}})
      ASSERT_TRUE(image->set_u8(address, value).has_value());
    ASSERT_TRUE(w->replace_memory(std::move(*image)).has_value());
    ResumeState resume;
    if (c.pending) resume.pending.push_back(PendingInput{click(400, 300), 2});
    auto loaded = ov_core::save::decode(encoded(*w, resume));
    ASSERT_TRUE(loaded.has_value()) << c.what << ": " << loaded.error().display();
    const auto& m = loaded->world.memory();
    if (c.let_go) {
      // Both buttons, both releases and the selection box must read 0, though the case set just
      // one button and the box.
      for (const u32 address : {mm::kLeftDown, mm::kLeftReleased, mm::kRightDown, mm::kRightUp, mm::kBoxSelection})
        EXPECT_EQ(m.u8(address).value(), 0) << c.what << ": " << std::hex << address;
    } else {
      // Here nothing may be touched, not even the box, which was set to 1 in every case.
      expect_same_world(*w, loaded->world);
    }
    EXPECT_EQ(loaded->resume, resume) << c.what;
  }
}

TEST(SaveRoundTrip, ACursorThatIsNotValidIsStoredAsZero) {
  World w = mission_world();
  ResumeState resume;
  DeclaredInput d;
  d.x = 123;  // ignored while the cursor is not valid
  d.y = 45;
  resume.pending.push_back(PendingInput{d, 2});
  const Bytes file = encoded(w, resume);
  const Parts p = split(file);
  // Section 4 is at index 3. The stored record has 0 for both coordinates, since the reader
  // refuses a cursor position given along with a cursor that is not valid.
  EXPECT_EQ(p.sections[3], pending_section(2, answers(0, 0, 0, {}, {})));
  auto loaded = ov_core::save::decode(file);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->resume.pending.front().input.x, 0u);
  EXPECT_EQ(loaded->resume.pending.front().input.y, 0u);
}

// --- Encoding refusals ----------------------------------------------------------------------

TEST(SaveEncode, RefusesWhatCannotBeStoredOrReadBack) {
  // Each change starts from a world that would save without trouble, so the one thing it breaks is
  // the reason for the refusal.
  struct Case {
    const char* what;
    std::function<void(World&, ResumeState&)> change;
    SaveError error;
  };
  const std::vector<Case> cases = {
      {"order queue without its rule",
       [](World& w, ResumeState&) {
         w.restore_order_queue(*ov_core::order_queue::OrderQueue::from_entries({{1, {{5}, 0}}}));
       },
       SaveError::invalid("order queue without its rule")},
      {"order queue entry the reader refuses",
       [](World& w, ResumeState&) {
         // Rule 2 is turned on first, because a queue without its rule is refused for that reason
         // before its entries are looked at.
         ASSERT_TRUE(w.restore_rules(2).has_value());
         ov_core::order_queue::OrderQueue q;
         q.put(4, {{}, 0});  // no cells
         w.restore_order_queue(q);
       },
       SaveError::invalid("order queue entry")},
      {"stale render receipt",
       [](World& w, ResumeState&) {
         ov_core::world::RenderReceipt r;
         // A receipt is stale when its revision is not the world's own; one step further is
         // enough.
         r.revision = w.revision() + 1;
         w.render_receipt_mut() = r;
       },
       SaveError::engine(EngineError::execution_projection_mismatch())},
      {"phase 3 input with window messages",
       [](World&, ResumeState& r) {
         r.pending.push_back({click(1, 1), 3});
       },
       SaveError::invalid("queued phase")},
      {"phase 1 input",
       [](World&, ResumeState& r) {
         r.pending.push_back({keys_only(), 1});
       },
       SaveError::invalid("queued phase")},
      {"cursor off the screen",
       [](World&, ResumeState& r) {
         r.pending.push_back({click(800, 10), 2});
       },
       SaveError::invalid("declared input")},
      {"unknown window message",
       [](World&, ResumeState& r) {
         DeclaredInput d;
         d.messages.push_back({0x102, 0, 0});
         r.pending.push_back({d, 2});
       },
       SaveError::invalid("declared input")},
      {"key above 255",
       [](World&, ResumeState& r) {
         DeclaredInput d;
         d.keys[256] = 1;
         r.pending.push_back({d, 2});
       },
       SaveError::invalid("declared input")},
      {"257 keys",
       [](World&, ResumeState& r) {
         DeclaredInput d;
         // Gives 257 different keys: 0 to 255, and then k = 256 adds 0 + 1 * 1000 = 1000. That
         // last key is also out of range, and the error expected is the one for a bad input, not
         // the one for a size limit.
         for (u32 k = 0; k < 257; ++k) d.keys[k % 256 + (k / 256) * 1000] = 1;
         r.pending.push_back({d, 2});
       },
       SaveError::invalid("declared input")},
      {"65,537 messages",
       [](World&, ResumeState& r) {
         DeclaredInput d;
         // One more than 65,536, the largest count accepted. The messages are valid in themselves,
         // so the count is what gets refused.
         d.messages.assign(65537, InputMessage{0x200, 0, 0});
         r.pending.push_back({d, 2});
       },
       SaveError::limit()},
      {"65,537 pending inputs",
       [](World&, ResumeState& r) {
         r.pending.assign(65537, PendingInput{keys_only(), 3});
       },
       SaveError::limit()},
      {"65,537 frame events",
       [](World& w, ResumeState&) { w.restore_logs(std::vector<FrameEvent>(65537), {}, MemoriaJogo{}); },
       SaveError::limit()},
      {"65,537 player events",
       [](World& w, ResumeState&) {
         w.restore_logs({}, std::vector<ov_core::player::PlayerEvent>(65537), MemoriaJogo{});
       },
       SaveError::limit()},
  };
  for (const Case& c : cases) {
    // A new world and an empty resume state for every case, so no change is left over from the
    // case before.
    World w = mission_world();
    ResumeState resume;
    c.change(w, resume);
    const auto r = ov_core::save::encode(w, resume);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().display();
  }
}

TEST(SaveEncode, AWorldInTheMiddleOfAStepIsBusy) {
  MemoriaJogo open = ov_test::state_image(ov_test::StateImageSpec{}.with_seed(0));
  open.begin();
  auto in_step = World::load(std::move(open), Clock{0, 0, 30});
  ASSERT_TRUE(in_step.has_value());
  EXPECT_EQ(ov_core::save::encode(*in_step, {}).error(), SaveError::busy());

  MemoriaJogo attached = ov_test::state_image(ov_test::StateImageSpec{}.with_seed(0));
  // The other sign of a step under way: a runtime still attached to the image. Either sign alone
  // is enough for the refusal, even with no transaction open.
  attached.attach_runtime({});
  auto with_runtime = World::load(std::move(attached), Clock{0, 0, 30});
  ASSERT_TRUE(with_runtime.has_value());
  EXPECT_EQ(ov_core::save::encode(*with_runtime, {}).error(), SaveError::busy());
}

TEST(SaveEncode, BuffersKeptFromSaveToSaveGiveEachWorldItsOwnBytes) {
  // Worlds of different image layouts, a refused one among them, through the
  // same buffers: each save's bytes are those of a save with fresh buffers.
  auto busy = busy_world(3, 1, /*pattern=*/3);
  auto stage = synthetic_stage_world();
  ASSERT_TRUE(stage.has_value()) << stage.error().display();
  MemoriaJogo open = ov_test::state_image(ov_test::StateImageSpec{}.with_seed(0));
  open.begin();
  auto in_step = World::load(std::move(open), Clock{0, 0, 30});
  ASSERT_TRUE(in_step.has_value());
  const ResumeState none;

  ov_core::save::EncodeBuffers buffers;
  // Returns a copy of the file, because the next save through the same buffers overwrites it.
  const auto through_buffers = [&](const World& w, const ResumeState& r) {
    const auto done = ov_core::save::encode_into(w, r, buffers);
    EXPECT_TRUE(done.has_value()) << done.error().display();
    return buffers.file;
  };
  EXPECT_EQ(through_buffers(busy.first, busy.second), encoded(busy.first, busy.second));
  EXPECT_EQ(through_buffers(*stage, none), encoded(*stage, none));
  EXPECT_EQ(ov_core::save::encode_into(*in_step, none, buffers).error(), SaveError::busy());
  // A refused save leaves the file buffer empty, so the bytes of the save before it cannot be
  // taken for the result.
  EXPECT_TRUE(buffers.file.empty());
  // The second round checks that neither the refusal nor the change from one image layout to
  // another left anything behind in the buffers.
  EXPECT_EQ(through_buffers(busy.first, busy.second), encoded(busy.first, busy.second));
  EXPECT_EQ(through_buffers(*stage, none), encoded(*stage, none));
}

// The unpacked game of a world through unpacked_into (a projected copy).
Bytes unpacked_copy(const World& w, const ResumeState& r) {
  // The buffers are new for each call, so the result cannot depend on an earlier save and can
  // serve as the reference for the direct path.
  ov_core::save::EncodeBuffers buffers;
  const auto done = ov_core::save::unpacked_into(w, r, buffers);
  EXPECT_TRUE(done.has_value()) << done.error().display();
  return buffers.unpacked;
}

TEST(SaveEncode, AGameWrittenStraightIntoTheCallersBufferIsTheUnpackedGameAndLeavesTheImageAsItWas) {
  struct Case {
    u32 rules;
    u32 mode;
    bool state_ahead;  // the typed state changed since the image was last written
  };
  const Case cases[] = {{0, 0, false}, {2, 0, false}, {3, 1, false}, {2, 2, false}, {0, 0, true}, {2, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rules " << c.rules << ", mode " << c.mode
                                    << (c.state_ahead ? ", state ahead" : ""));
    auto [w, resume] = busy_world(c.rules, c.mode, /*pattern=*/c.mode + 1);
    if (c.state_ahead) {
      ASSERT_TRUE(w.state().park_miller_seed.has_value());
      // Changes the typed seed without writing it to the image, so that the two disagree until the
      // state is projected. The XOR makes sure that the new value differs from the old one.
      w.state_mut().park_miller_seed = *w.state().park_miller_seed ^ 0x5A5A5A5Au;
    }
    // A full copy from before the direct write, which projects the state into the world's own
    // image and has to undo that again.
    const MemoriaJogo before = w.memory();
    const Bytes expected = unpacked_copy(w, resume);
    ASSERT_FALSE(expected.empty());

    // A short destination gets the length and not a byte.
    Bytes small(expected.size() - 1, 0xA5);
    Bytes tail;
    // A destination that is too small is not an error. The call reports the length needed, so a
    // caller can ask first, with an empty destination if it likes, and then come back with enough
    // room.
    auto length = ov_core::save::unpacked_to(w, resume, small, tail);
    ASSERT_TRUE(length.has_value()) << length.error().display();
    EXPECT_EQ(*length, expected.size());
    EXPECT_EQ(small, Bytes(expected.size() - 1, 0xA5));
    length = ov_core::save::unpacked_to(w, resume, {}, tail);
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(*length, expected.size());

    // A larger one holds the game at its start; the rest is untouched.
    Bytes out(expected.size() + 16, 0xA5);
    length = ov_core::save::unpacked_to(w, resume, out, tail);
    ASSERT_TRUE(length.has_value()) << length.error().display();
    ASSERT_EQ(*length, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(expected.size()), out.end()), Bytes(16, 0xA5));
    // The packer takes its whole input as the payload, so the extra bytes must go first. The
    // packed file then has to equal the one made in the ordinary way.
    out.resize(expected.size());
    Bytes packed;
    Bytes file;
    ASSERT_TRUE(ov_core::save::pack_into(out, packed, file).has_value());
    EXPECT_EQ(file, encoded(w, resume));

    // The image was projected where it stands and is as it was.
    EXPECT_FALSE(w.memory().in_transaction());
    // Comparing whole images shows that each byte the projection changed was put back.
    EXPECT_TRUE(w.memory() == before);
    if (c.state_ahead) {
      // The saved game carries the state, not the image's older bytes.
      auto loaded = ov_core::save::decode(file);
      ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
      EXPECT_EQ(loaded->world.state().park_miller_seed, w.state().park_miller_seed);
      // The file must hold the changed seed in its image bytes as well, not only in the typed
      // state rebuilt from them.
      EXPECT_NE(loaded->world.memory().u32(ov_core::memory_map::kRandomSeed).value(),
                before.u32(ov_core::memory_map::kRandomSeed).value());
    }
  }
}

TEST(SaveEncode, AGameWrittenStraightRefusesAnInPlaceImageItsStateNoLongerDescribes) {
  auto [w, resume] = busy_world(0, /*mode=*/1, /*pattern=*/2);
  // A phase whose write escapes the undo transaction (it commits early), so
  // that the typed state never learns of it.
  const FnPhase sneaky([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
    // The transaction is closed before the write and a new one opened after it, so the surrounding
    // step still finds one open but has no record of the changed byte. In the in-place mode the
    // image and the typed state now differ.
    m.commit();
    EXPECT_TRUE(m.set_u8(ov_test::unit_record(m, 3) + ov_core::unit::kType.offset, 0x3F).has_value());
    m.begin();
    return ov_test::passed(in);
  });
  ASSERT_TRUE(w.frame_step(3, resume.input, sneaky).has_value());
  const MemoriaJogo before = w.memory();
  Bytes out(1 << 20, 0xA5);
  Bytes tail;
  const auto length = ov_core::save::unpacked_to(w, resume, out, tail);
  ASSERT_FALSE(length.has_value());
  EXPECT_EQ(length.error(), SaveError::engine(EngineError::execution_projection_mismatch()));
  // The buffer is a full mebibyte, yet not one byte of it has changed: the mismatch is found
  // before any output is written.
  EXPECT_EQ(out, Bytes(1 << 20, 0xA5));
  EXPECT_FALSE(w.memory().in_transaction());
  EXPECT_TRUE(w.memory() == before);
  // The copying path agrees.
  ov_core::save::EncodeBuffers buffers;
  // Both paths must refuse with the same error, so a caller may use either one.
  EXPECT_EQ(ov_core::save::unpacked_into(w, resume, buffers).error(), length.error());
}

TEST(SaveEncode, ImagesAndSectionsAboveTheirBoundsAreLimit) {
  Bytes data;
  MemoriaJogo many;
  // One-byte regions two addresses apart leave a gap between neighbours, so they stay 65,537
  // separate regions, one above the bound.
  for (u32 i = 0; i < 65537; ++i) ASSERT_TRUE(many.declare(0x100000 + 2 * i, Bytes(1, 0)).has_value());
  EXPECT_EQ(ov_core::save::Writer::memory(data, many).error(), SaveError::limit());

  MemoriaJogo big;
  // One byte more than 64 MiB in a single region: the total size is limited as well as the number
  // of regions.
  ASSERT_TRUE(big.declare(0x10000000, Bytes(0x4000001, 0)).has_value());
  EXPECT_EQ(ov_core::save::Writer::memory(data, big).error(), SaveError::limit());
  // Neither refusal may leave part of a section behind in the output.
  EXPECT_TRUE(data.empty());

  ov_core::save::Writer writer;
  ASSERT_TRUE(writer.section(1, Bytes(16, 0)).has_value());
  // The section's own head takes 8 bytes more, so the payload would become 24 + 8 + 0x7FFFFE1 =
  // 0x8000001, one above the limit of 0x8000000 for an unpacked game.
  const Bytes huge(0x7FFFFF8 - 24 + 1, 0);  // the payload holds 24 bytes: one byte too many
  EXPECT_EQ(writer.section(2, huge).error(), SaveError::limit());
  EXPECT_EQ(writer.payload().size(), 24u);
  // With one byte less the payload is exactly at the limit and fits. It also shows that the writer
  // can go on after a refusal, with the same section number.
  EXPECT_TRUE(writer.section(2, ByteView(huge).first(huge.size() - 1)).has_value());
}

// --- Decoding refusals -------------------------------------------------------------------------

// A valid file with every section: rules 2, queued orders, pending inputs, a
// receipt, freed blocks and events.
const Bytes& full_file() {
  // Built once and shared by the tests below, so those that alter it work on a copy.
  static const Bytes file = [] {
    auto [w, resume] = busy_world(2);
    return encoded(w, resume);
  }();
  return file;
}

TEST(SaveDecode, HeaderCorruptionsAreRefusedWithTheirErrors) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    SaveError error;
  };
  // Makes a change that overwrites one 32-bit header field and leaves the digest as it was, so a
  // value caught by its own check must be caught before the checksum is compared.
  const auto set32 = [](std::size_t offset, u32 value) {
    return [offset, value](Bytes& f) { ov_core::le::put_u32(f.data() + offset, value); };
  };
  // The limits are tried one above: a file of 0xA000000 bytes less its 64-byte header leaves
  // 0x9FFFFC0 for the packed payload. A count of 8 is possible in schema 3, so it passes the
  // header checks and fails at the digest, which covers the header too.
  const std::vector<Case> cases = {
      {"magic", [](Bytes& f) { f[6] = '\n'; }, SaveError::invalid("magic")},
      {"format 2", set32(8, 2), SaveError::version(2, 3)},
      {"schema 0", set32(12, 0), SaveError::version(1, 0)},
      {"schema 4", set32(12, 4), SaveError::version(1, 4)},
      {"codec", set32(16, 2), SaveError::invalid("codec")},
      {"raw length over the limit", set32(20, 0x8000001), SaveError::limit()},
      {"packed length over the limit", set32(24, 0x9FFFFC1), SaveError::limit()},
      {"section count of schema 2 in schema 3", set32(28, 7), SaveError::invalid("section count")},
      {"ten sections", set32(28, 10), SaveError::invalid("section count")},
      {"schema 2 with nine sections", set32(12, 2), SaveError::invalid("section count")},
      {"section count that still fits the schema", set32(28, 8), SaveError::checksum()},
      {"digest", [](Bytes& f) { f[40] ^= 1; }, SaveError::checksum()},
      {"last payload byte", [](Bytes& f) { f.back() ^= 0x40; }, SaveError::checksum()},
      {"raw length one short", [](Bytes& f) { ov_core::le::put_u32(f.data() + 20, header_u32(f, 20) - 1); },
       SaveError::invalid("compression length")},
      {"packed length one long", [](Bytes& f) { ov_core::le::put_u32(f.data() + 24, header_u32(f, 24) + 1); },
       SaveError::invalid("truncated")},
      {"a byte after the payload", [](Bytes& f) { f.push_back(0); }, SaveError::invalid("trailing bytes")},
  };
  for (const Case& c : cases) {
    Bytes f = full_file();
    c.change(f);
    const SaveError error = decode_error(f);
    EXPECT_EQ(error, c.error) << c.what << ": " << error.display();
  }
}

TEST(SaveDecode, EveryCutOfTheFileIsTruncated) {
  const Bytes& file = full_file();
  // Starts with the empty file and ends one byte short of the whole. Wherever the cut falls, in
  // the header or the payload, the answer has to be the same, before any checksum is tried.
  for (std::size_t n = 0; n < file.size(); ++n) {
    const auto r = ov_core::save::decode(ByteView(file).first(n));
    ASSERT_FALSE(r.has_value()) << n;
    ASSERT_EQ(r.error(), SaveError::invalid("truncated")) << "cut at " << n;
  }
}

TEST(SaveDecode, AFileAboveTheLargestSizeIsLimitBeforeAnythingElse) {
  // All zeros, so the magic is wrong too. Getting the limit error shows that the size is looked at
  // first.
  const Bytes huge(0xA000001, 0);
  EXPECT_EQ(decode_error(huge), SaveError::limit());
}

TEST(SaveDecode, PayloadCutAtEverySectionBoundaryOrInsideASectionIsRefused) {
  const Parts p = split(full_file());
  // The cuts are made in the unpacked payload and sealed again, so the lengths and the digest fit
  // and the section reader itself has to notice what is missing.
  const Bytes raw = join(p.sections);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < p.sections.size(); ++i) {
    // At the boundary: the next head is missing.
    EXPECT_EQ(decode_error(seal(p.schema, p.count, Bytes(raw.begin(), raw.begin() + static_cast<long>(pos)))),
              SaveError::invalid("section order"))
        << "before section " << i + 1;
    // Inside the head.
    EXPECT_EQ(decode_error(seal(p.schema, p.count, Bytes(raw.begin(), raw.begin() + static_cast<long>(pos + 5)))),
              SaveError::invalid("section order"))
        << "head of section " << i + 1;
    // Inside the body.
    const std::size_t body = p.sections[i].size();
    // A section with no body has no last byte to take away.
    if (body > 0) {
      const auto cut = static_cast<long>(pos + 8 + body - 1);
      EXPECT_EQ(decode_error(seal(p.schema, p.count, Bytes(raw.begin(), raw.begin() + cut))),
                SaveError::invalid("truncated"))
          << "body of section " << i + 1;
    }
    pos += 8 + body;
  }
}

TEST(SaveDecode, SectionsComeInNumberOrderAndFillThePayload) {
  const Parts p = split(full_file());
  const Bytes raw = join(p.sections);
  // The first section takes its 8-byte head and its body, so this is where the second one's number
  // stands; the change makes it 3 instead of 2.
  const std::size_t second = 8 + p.sections[0].size();
  Bytes renumbered = raw;
  ov_core::le::put_u32(renumbered.data() + second, 3);
  EXPECT_EQ(decode_error(seal(p.schema, p.count, renumbered)), SaveError::invalid("section order"));
  // The last section claims a byte more than the payload holds.
  Bytes longer = raw;
  // The last body starts its own size before the end, and the 4 bytes in front of it are its
  // length field.
  const std::size_t last = raw.size() - p.sections.back().size() - 4;
  ov_core::le::put_u32(longer.data() + last, static_cast<u32>(p.sections.back().size() + 1));
  EXPECT_EQ(decode_error(seal(p.schema, p.count, longer)), SaveError::invalid("truncated"));
}

TEST(SaveDecode, SectionCorruptionsAreRefusedWithTheirErrors) {
  struct Case {
    const char* what;
    std::function<void(Parts&)> change;
    SaveError error;
  };
  // Replaces one section, given by its number in the file and not by its index; join then writes
  // the length that fits the new bytes.
  const auto put = [](u32 number, const Bytes& bytes) {
    return [number, bytes](Parts& p) { p.sections[number - 1] = bytes; };
  };
  const auto pending = [&](u32 phase, const Bytes& record) { return put(4, pending_section(phase, record)); };
  const Parts base = split(full_file());
  // The revision stands first in the scalars. Reading its low 32 bits is enough for a world that
  // has made only a handful of commits.
  const u64 revision = ov_core::le::u32_at(base.sections[1].data());
  const Bytes scalars = base.sections[1];
  // Changes one field and keeps the other scalars valid. As the cases show, the last phase is at
  // byte 8, the execution mode at 12 and the tick rate at 24.
  const auto scalars_with = [&](std::size_t offset, u32 value) {
    Bytes s = scalars;
    ov_core::le::put_u32(s.data() + offset, value);
    return put(2, s);
  };
  const Bytes key_down = answers(0, 0, 0, {}, {{65, 1}});
  // Grouped by section, each case with a single defect, or with the same section one byte short or
  // long. A count above its bound is refused from the number alone, so those cases need not supply
  // the entries. Errors marked as the engine's come from rebuilding the image or the world, the
  // others from reading the file.
  const std::vector<Case> cases = {
      // Layout of the payload.
      {"a section too few", [](Parts& p) { p.sections.pop_back(); }, SaveError::invalid("section order")},
      {"a section too many", [](Parts& p) { p.sections.push_back({}); }, SaveError::invalid("trailing bytes")},
      // Section 1, the memory image.
      {"65,537 regions", put(1, Le{}.w32(65537).b), SaveError::limit()},
      {"regions out of order", put(1, memory_section({{0x1000, Bytes(4)}, {0x800, Bytes(4)}})),
       SaveError::invalid("memory order")},
      {"overlapping regions", put(1, memory_section({{0x1000, Bytes(8)}, {0x1004, Bytes(4)}})),
       SaveError::invalid("memory order")},
      {"an empty region", put(1, memory_section({{0x1000, {}}})), SaveError::engine(EngineError::empty_region())},
      {"a region beyond 2^32", put(1, memory_section({{0xFFFFFFFE, Bytes(4)}})),
       SaveError::engine(EngineError::address_overflow())},
      {"region bytes over the limit", put(1, Le{}.w32(1).w32(0x1000).w32(0x4000001).b), SaveError::limit()},
      {"region bytes cut short", put(1, Le{}.w32(1).w32(0x1000).w32(8).w32(0).b), SaveError::invalid("truncated")},
      {"a byte after the regions", put(1, Le{}.w32(0).w32(0).b), SaveError::invalid("trailing bytes")},
      // Section 2, the world scalars.
      {"scalars one short", put(2, Bytes(scalars.begin(), scalars.end() - 1)), SaveError::invalid("truncated")},
      {"scalars one long", put(2, Le{}.raw(scalars).raw({0}).b), SaveError::invalid("trailing bytes")},
      {"last phase 4", scalars_with(8, 4), SaveError::invalid("phase/mode")},
      {"execution mode 3", scalars_with(12, 3), SaveError::invalid("phase/mode")},
      {"tick rate 0", scalars_with(24, 0), SaveError::engine(EngineError::invalid_tick_rate())},
      // Section 3, the frame input.
      {"frame input one short", put(3, Bytes(71)), SaveError::invalid("truncated")},
      {"frame input one long", put(3, Bytes(73)), SaveError::invalid("trailing bytes")},
      // Section 4, pending inputs and their records.
      {"65,537 pending inputs", put(4, Le{}.w32(65537).b), SaveError::limit()},
      {"queued for phase 1", pending(1, key_down), SaveError::invalid("queued phase")},
      {"phase 3 with a window message", pending(3, answers(0, 0, 0, {{0x100, 65, 0}}, {})),
       SaveError::invalid("queued phase")},
      {"input flags above 7", pending(2, answers(8, 0, 0, {}, {})), SaveError::invalid("input flags")},
      {"cursor given while not valid", pending(2, answers(0, 1, 0, {}, {})), SaveError::invalid("absent cursor")},
      {"cursor off the screen", pending(2, answers(1, 800, 0, {}, {})), SaveError::invalid("declared input")},
      {"cursor below the screen", pending(2, answers(1, 0, 600, {}, {})), SaveError::invalid("declared input")},
      {"unknown window message", pending(2, answers(0, 0, 0, {{0x206, 0, 0}}, {})),
       SaveError::invalid("declared input")},
      {"65,537 messages", pending(2, Le{}.w32(0).w32(0).w32(0).w32(65537).b), SaveError::limit()},
      {"key above 255", pending(2, answers(0, 0, 0, {}, {{256, 1}})), SaveError::invalid("declared input")},
      {"257 keys", pending(2, Le{}.w32(0).w32(0).w32(0).w32(0).w32(257).b), SaveError::limit()},
      {"a key given twice", pending(2, answers(0, 0, 0, {}, {{65, 1}, {65, 0}})), SaveError::invalid("duplicate key")},
      {"record cut short", pending(2, Bytes(key_down.begin(), key_down.end() - 1)), SaveError::invalid("truncated")},
      {"a byte after the inputs", put(4, Le{}.raw(pending_section(2, key_down)).raw({0}).b),
       SaveError::invalid("trailing bytes")},
      {"section of inputs over 64 MiB", put(4, Bytes(0x4000001, 0)), SaveError::limit()},
      // Section 5, event logs.
      {"65,537 frame events", put(5, Le{}.w32(65537).b), SaveError::limit()},
      {"65,537 player events", put(5, Le{}.w32(0).w32(65537).b), SaveError::limit()},
      {"frame events cut short", put(5, Le{}.w32(1).raw(Bytes(71)).b), SaveError::invalid("truncated")},
      {"a byte after the events", put(5, Le{}.w32(0).w32(0).raw({1}).b), SaveError::invalid("trailing bytes")},
      // Section 6, freed regions.
      {"freed regions out of order", put(6, memory_section({{0x2000, Bytes(1)}, {0x1000, Bytes(1)}})),
       SaveError::invalid("memory order")},
      // Section 7, the render receipt.
      {"receipt tag 3", put(7, Le{}.w32(3).b), SaveError::invalid("render receipt tag")},
      {"receipt kind 2", put(7, receipt_section(1, revision, 2, 0, 0)), SaveError::invalid("render receipt flags")},
      {"receipt index before 256", put(7, receipt_section(1, revision, 0, 256, 0)),
       SaveError::invalid("render receipt cursor")},
      {"receipt index after 256", put(7, receipt_section(1, revision, 0, 0, 256)),
       SaveError::invalid("render receipt cursor")},
      {"receipt without its rand part", put(7, Le{}.raw(receipt_section(2, revision, 0, 0, 0)).b),
       SaveError::invalid("truncated")},
      {"receipt of no receipt with more", put(7, receipt_section(0, revision, 0, 0, 0)),
       SaveError::invalid("trailing bytes")},
      {"receipt of another revision", put(7, receipt_section(1, revision + 1, 0, 0, 0)),
       SaveError::engine(EngineError::execution_projection_mismatch())},
      // Section 8, the rules word.
      {"rules 0", put(8, Le{}.w32(0).b), SaveError::invalid("rules")},
      {"rules 4", put(8, Le{}.w32(4).b), SaveError::invalid("rules")},
      {"rules cut short", put(8, Bytes(3)), SaveError::invalid("truncated")},
      {"rules one long", put(8, Bytes{1, 0, 0, 0, 0}), SaveError::invalid("trailing bytes")},
      {"queued orders without their rule", put(8, Le{}.w32(1).b), SaveError::invalid("order queue without its rule")},
      // Section 9, the order queue.
      {"an empty order queue", put(9, Le{}.w32(0).b), SaveError::invalid("empty order queue section")},
      {"65,537 queue entries", put(9, Le{}.w32(65537).b), SaveError::limit()},
      {"unit above 0xFFFF", put(9, queue_section({{0x10000, 0, {1}}})), SaveError::invalid("order queue entry")},
      {"owner above 255", put(9, queue_section({{1, 256, {1}}})), SaveError::invalid("order queue entry")},
      {"nine cells", put(9, queue_section({{1, 0, std::vector<u32>(9, 1)}})), SaveError::invalid("order queue entry")},
      {"cell above 0xFFFF", put(9, queue_section({{1, 0, {0x10000}}})), SaveError::invalid("order queue cell")},
      {"unit 800", put(9, queue_section({{800, 0, {1}}})), SaveError::invalid("order queue unit")},
      {"units out of order", put(9, queue_section({{5, 0, {1}}, {3, 0, {1}}})), SaveError::invalid("order queue unit")},
      {"a unit twice", put(9, queue_section({{5, 0, {1}}, {5, 0, {2}}})), SaveError::invalid("order queue unit")},
      {"an entry of no cells", put(9, queue_section({{5, 0, {}}})), SaveError::invalid("order queue entry")},
      {"owner 5", put(9, queue_section({{5, 5, {1}}})), SaveError::invalid("order queue entry")},
      {"a byte after the queue", put(9, Le{}.raw(queue_section({{5, 0, {1}}})).raw({0}).b),
       SaveError::invalid("trailing bytes")},
  };
  for (const Case& c : cases) {
    // Each case changes a new copy of the valid parts, and sealing it afterwards gives it a
    // matching digest.
    Parts p = base;
    c.change(p);
    const SaveError error = decode_error(seal(p));
    EXPECT_EQ(error, c.error) << c.what << ": " << error.display();
  }
}

TEST(SaveDecode, FirstSchemaIsRefusedOnlyAfterEveryOtherCheckPassed) {
  World w = mission_world();
  Parts p = split(encoded(w, {}));
  // Without rules or queued orders a file has seven sections, the last being the render receipt.
  // Schema 1 has six, so dropping that one gives its layout.
  ASSERT_EQ(p.sections.size(), 7u);
  p.schema = 1;
  p.count = 6;
  p.sections.pop_back();
  // The refusal names the schema although the rest of the file could be read.
  EXPECT_EQ(decode_error(seal(p)), SaveError::version(1, 1));
  // A malformed file of that schema fails with its first failed check.
  ov_core::le::put_u32(p.sections[1].data() + 8, 9);
  // The last phase is now 9, above the highest value of 3, and that error wins over the one about
  // the schema.
  EXPECT_EQ(decode_error(seal(p)), SaveError::invalid("phase/mode"));
}

TEST(SaveDecode, AReceiptThatNoLongerDescribesTheImageIsRefused) {
  auto [w, resume] = busy_world(0);
  // Copied because its fields are used to write both the altered and the faithful section. The
  // receipt has a rand part, so both are written with tag 2.
  const ov_core::world::RenderReceipt receipt = *w.render_receipt();
  Parts p = split(encoded(w, resume));
  // The image's index byte no longer where the receipt left it.
  p.sections[6] = receipt_section(2, receipt.revision, receipt.render_kind, receipt.index_before,
                                  static_cast<u8>(receipt.index_after + 1),
                                  {receipt.rand_address, receipt.rand_before, receipt.rand_after});
  EXPECT_EQ(decode_error(seal(p)), SaveError::engine(EngineError::execution_projection_mismatch()));
  // The same receipt with its own values loads.
  p.sections[6] = receipt_section(2, receipt.revision, receipt.render_kind, receipt.index_before, receipt.index_after,
                                  {receipt.rand_address, receipt.rand_before, receipt.rand_after});
  // The same hand-made section with its true values is accepted, which shows that the index byte
  // alone caused the refusal.
  EXPECT_TRUE(ov_core::save::decode(seal(p)).has_value());
}

TEST(SaveDecode, DeclaredInputRecordsRoundTripThroughTheirReader) {
  // The click is at the last position on the screen, as 800 and 600 are refused. The other two
  // cover an input with keys alone and one with nothing set.
  for (const DeclaredInput& d : {click(799, 599), keys_only(), DeclaredInput{}}) {
    Bytes data;
    ASSERT_TRUE(ov_core::save::write_answers(data, d).has_value());
    ov_core::save::Reader r(data);
    auto back = ov_core::save::read_answers(r);
    ASSERT_TRUE(back.has_value()) << back.error().display();
    EXPECT_EQ(*back, d);
    // The reader must have used up the record to its last byte; anything left would be refused as
    // trailing.
    EXPECT_TRUE(r.finish().has_value());
  }
}

TEST(SaveErrorText, SaysWhatIsWrongInPlainWords) {
  const struct {
    SaveError error;
    const char* text;
  } cases[] = {
      {SaveError::invalid("truncated"), "not a saved game, or a damaged one (truncated)"},
      {SaveError::version(2, 7), "saved by another version (format 2, schema 7)"},
      {SaveError::checksum(), "damaged: its checksum does not match its contents"},
      {SaveError::limit(), "larger than any saved game"},
      {SaveError::io(std::make_error_code(std::errc::no_such_file_or_directory)), "No such file or directory"},
      {SaveError::engine(EngineError::invalid_rules(4)), "the engine refused its contents: InvalidRules(4)"},
  };
  // These are the texts a player sees, so they are compared word for word; the diagnostic form is
  // printed only when one differs.
  for (const auto& c : cases) EXPECT_EQ(ov_core::save::message(c.error), c.text) << c.error.diagnostic();
}

// The regions of a memory section, in order.
std::vector<std::pair<u32, Bytes>> regions_of(const Bytes& section) {
  // The reverse of memory_section: skips the region count, then takes a base, a length and that
  // many bytes for each region. It expects a section from a valid file and does not check the
  // lengths.
  std::vector<std::pair<u32, Bytes>> out;
  const u32 count = ov_core::le::u32_at(section.data());
  std::size_t pos = 4;
  for (u32 i = 0; i < count; ++i) {
    const u32 base = ov_core::le::u32_at(section.data() + pos);
    const u32 length = ov_core::le::u32_at(section.data() + pos + 4);
    out.emplace_back(base, Bytes(section.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                                 section.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length)));
    pos += 8 + length;
  }
  return out;
}

TEST(SaveDecode, AHeapRegionMovedOffItsBoundaryIsRefusedByName) {
  auto w = synthetic_stage_world();
  ASSERT_TRUE(w.has_value()) << w.error().display();
  Parts p = split(encoded(*w, {}));
  const auto regions = regions_of(p.sections[0]);
  // The first heap block, one in the middle and the last, each one byte on
  // (which keeps the regions in order) or, for the last, 4 KiB less one byte on.
  std::vector<std::size_t> heap;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    // Addresses from 0x40000000 up are taken as the heap; the regions below it are not held to the
    // 4 KiB boundary by this test.
    if (regions[i].first >= 0x40000000u) heap.push_back(i);
  }
  // With at least three, the first, the middle and the last are different regions: for three, 3 /
  // 2 = 1 is the middle one.
  ASSERT_GE(heap.size(), 3u);
  const struct {
    std::size_t region;
    u32 by;
  } cases[] = {{heap.front(), 1}, {heap[heap.size() / 2], 1}, {heap.back(), 1}, {heap.back(), 0xFFF}};
  for (const auto& c : cases) {
    // Starts from the untouched regions each time, so just one is off its boundary.
    auto moved = regions;
    moved[c.region].first += c.by;
    p.sections[0] = memory_section(moved);
    const SaveError error = decode_error(seal(p));
    EXPECT_EQ(error, SaveError::invalid("a heap region off its 4 KiB boundary")) << error.display();
  }
  // In place, it loads.
  p.sections[0] = memory_section(regions);
  // Writing the regions back unchanged gives a file that loads, so the refusals above come from
  // the move and not from rebuilding the section.
  EXPECT_TRUE(ov_core::save::decode(seal(p)).has_value());
}

}  // namespace

}  // namespace save_test
