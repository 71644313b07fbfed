// Encoding and decoding of the saved-game file: the header, the sections and
// their records, and the checks that refuse every malformed file with its
// SaveError before a world is handed out. The run-length packing, the
// section writer and reader and the input records are save_format.cpp.
#include "world/save.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/input_codes.hpp"
#include "input/player_input.hpp"
#include "state/heap_layout.hpp"
#include "state/order_queue.hpp"
#include "util/sha256.hpp"
#include "world/save_internal.hpp"

namespace ov_core::save {

using memory::MemoriaJogo;
using world::World;
using namespace detail;

namespace {

// A pending input may be due between frames, or at a game tick when it has no
// window messages.
bool queued_phase_ok(u32 phase, const player::DeclaredInput& input) {
  return phase == 2 || (phase == 3 && input.messages.empty());
}

// --- Sections of the world -------------------------------------------------------

Bytes scalars(const World& world) {
  Bytes data;
  data.reserve(kScalarsSize);
  put_u64(data, world.revision());
  put_u32(data, world.last_phase());
  put_u32(data, world.execution_mode());
  put_u64(data, world.clock().ticks);
  put_u32(data, world.clock().rate);
  put_u32(data, world.clock().base_ms);
  put_u32(data, world.mouse().first);
  put_u32(data, world.mouse().second);
  return data;
}

SaveResult<Bytes> pending_inputs(const std::deque<PendingInput>& pending) {
  if (pending.size() > kMaxItems) return limit();
  Bytes data;
  put_u32(data, static_cast<u32>(pending.size()));
  for (const PendingInput& p : pending) {
    if (!queued_phase_ok(p.phase, p.input)) return invalid("queued phase");
    put_u32(data, p.phase);
    OV_TRY(write_answers(data, p.input));
  }
  return data;
}

SaveResult<Bytes> event_logs(const World& world) {
  const auto& frame_events = world.frame_events();
  const auto& player_events = world.player_events();
  if (frame_events.size() > kMaxItems || player_events.size() > kMaxItems) return limit();
  Bytes data;
  data.reserve(8 + 72 * frame_events.size() + 64 * player_events.size());
  put_u32(data, static_cast<u32>(frame_events.size()));
  for (const frame::FrameEvent& e : frame_events) {
    put_u32(data, e.kind);
    put_u32(data, e.id);
    put_u32(data, e.site);
    for (const u32 w : e.args) put_u32(data, w);
    put_u32(data, e.result);
    for (const u32 w : e.registers) put_u32(data, w);
    for (const u32 w : e.stack) put_u32(data, w);
    put_u32(data, e.stack_mask);
  }
  put_u32(data, static_cast<u32>(player_events.size()));
  for (const player::PlayerEvent& e : player_events) {
    for (const u32 w : e.words) put_u32(data, w);
  }
  return data;
}

SaveResult<Bytes> receipt_section(const std::optional<world::RenderReceipt>& receipt) {
  Bytes data;
  if (!receipt) {
    put_u32(data, receipt_tag::kNone);
    return data;
  }
  // A kind the reader refuses is refused here, rather than written into a
  // file that could not be loaded again.
  if (receipt->render_kind > 1) return invalid("render receipt flags");
  put_u32(data, receipt->rand_part ? receipt_tag::kWithRand : receipt_tag::kPlain);
  put_u64(data, receipt->revision);
  put_u32(data, receipt->render_kind);
  put_u32(data, receipt->index_before);
  put_u32(data, receipt->index_after);
  if (receipt->rand_part) {
    put_u32(data, receipt->rand_address);
    put_u32(data, receipt->rand_before);
    put_u32(data, receipt->rand_after);
  }
  return data;
}

SaveResult<Bytes> order_queue_section(const order_queue::OrderQueue& queue) {
  if (queue.size() > kMaxItems) return limit();
  // The entries must be ones the reader accepts: a queue that could be
  // written but not read back would lose the whole saved game.
  std::vector<std::pair<u16, order_queue::Waypoints>> entries(queue.entries().begin(), queue.entries().end());
  const auto checked = order_queue::OrderQueue::from_entries(entries);
  if (!checked) return invalid(checked.error());
  Bytes data;
  put_u32(data, static_cast<u32>(queue.size()));
  for (const auto& [unit, waypoints] : queue.entries()) {
    put_u32(data, unit);
    put_u32(data, waypoints.owner);
    put_u32(data, static_cast<u32>(waypoints.cells.size()));
    for (const u16 cell : waypoints.cells) put_u32(data, cell);
  }
  return data;
}

// --- Reading sections ------------------------------------------------------------------

struct Scalars {
  u64 revision = 0;
  u32 last_phase = 0;
  u32 mode = 0;
  world::Clock clock;
  u32 mouse_x = 0;
  u32 mouse_y = 0;
};

SaveResult<Scalars> read_scalars(ByteView data) {
  if (data.size() < kScalarsSize) return invalid("truncated");
  if (data.size() > kScalarsSize) return invalid("trailing bytes");
  Reader r(data);
  Scalars s;
  OV_ASSIGN(s.revision, r.read_u64());
  OV_ASSIGN(s.last_phase, r.read_u32());
  OV_ASSIGN(s.mode, r.read_u32());
  OV_ASSIGN(s.clock.ticks, r.read_u64());
  OV_ASSIGN(s.clock.rate, r.read_u32());
  OV_ASSIGN(s.clock.base_ms, r.read_u32());
  OV_ASSIGN(s.mouse_x, r.read_u32());
  OV_ASSIGN(s.mouse_y, r.read_u32());
  if (s.last_phase > 3 || s.mode > 2) return invalid("phase/mode");
  return s;
}

SaveResult<std::deque<PendingInput>> read_pending(ByteView data) {
  if (data.size() > kMaxPendingSection) return limit();
  Reader r(data);
  OV_ASSIGN(const u32 count, r.read_u32());
  if (count > kMaxItems) return limit();
  std::deque<PendingInput> pending;
  for (u32 i = 0; i < count; ++i) {
    PendingInput p;
    OV_ASSIGN(p.phase, r.read_u32());
    if (p.phase != 2 && p.phase != 3) return invalid("queued phase");
    OV_ASSIGN(p.input, read_answers(r));
    if (!queued_phase_ok(p.phase, p.input)) return invalid("queued phase");
    pending.push_back(std::move(p));
  }
  OV_TRY(r.finish());
  return pending;
}

struct Logs {
  std::vector<frame::FrameEvent> frame_events;
  std::vector<player::PlayerEvent> player_events;
};

SaveResult<Logs> read_logs(ByteView data) {
  Reader r(data);
  Logs logs;
  OV_ASSIGN(const u32 frame_count, r.read_u32());
  if (frame_count > kMaxItems) return limit();
  if (r.remaining() / (4 * kFrameEventWords) < frame_count) return invalid("truncated");
  logs.frame_events.reserve(frame_count);
  for (u32 i = 0; i < frame_count; ++i) {
    frame::FrameEvent e;
    OV_ASSIGN(e.kind, r.read_u32());
    OV_ASSIGN(e.id, r.read_u32());
    OV_ASSIGN(e.site, r.read_u32());
    for (u32& w : e.args) {
      OV_ASSIGN(w, r.read_u32());
    }
    OV_ASSIGN(e.result, r.read_u32());
    for (u32& w : e.registers) {
      OV_ASSIGN(w, r.read_u32());
    }
    for (u32& w : e.stack) {
      OV_ASSIGN(w, r.read_u32());
    }
    OV_ASSIGN(e.stack_mask, r.read_u32());
    logs.frame_events.push_back(e);
  }
  OV_ASSIGN(const u32 player_count, r.read_u32());
  if (player_count > kMaxItems) return limit();
  if (r.remaining() / (4 * kPlayerEventWords) < player_count) return invalid("truncated");
  logs.player_events.reserve(player_count);
  for (u32 i = 0; i < player_count; ++i) {
    player::PlayerEvent e;
    for (u32& w : e.words) {
      OV_ASSIGN(w, r.read_u32());
    }
    logs.player_events.push_back(e);
  }
  OV_TRY(r.finish());
  return logs;
}

SaveResult<std::optional<world::RenderReceipt>> read_receipt(ByteView data) {
  Reader r(data);
  OV_ASSIGN(const u32 tag, r.read_u32());
  if (tag > receipt_tag::kWithRand) return invalid("render receipt tag");
  std::optional<world::RenderReceipt> receipt;
  if (tag != receipt_tag::kNone) {
    world::RenderReceipt rc;
    OV_ASSIGN(rc.revision, r.read_u64());
    OV_ASSIGN(const u32 kind, r.read_u32());
    if (kind > 1) return invalid("render receipt flags");
    OV_ASSIGN(const u32 before, r.read_u32());
    if (before > 255) return invalid("render receipt cursor");
    OV_ASSIGN(const u32 after, r.read_u32());
    if (after > 255) return invalid("render receipt cursor");
    rc.render_kind = static_cast<u8>(kind);
    rc.index_before = static_cast<u8>(before);
    rc.index_after = static_cast<u8>(after);
    if (tag == receipt_tag::kWithRand) {
      rc.rand_part = true;
      OV_ASSIGN(rc.rand_address, r.read_u32());
      OV_ASSIGN(rc.rand_before, r.read_u32());
      OV_ASSIGN(rc.rand_after, r.read_u32());
    }
    receipt = rc;
  }
  OV_TRY(r.finish());
  return receipt;
}

SaveResult<u32> read_rules(ByteView data) {
  Reader r(data);
  OV_ASSIGN(const u32 rules, r.read_u32());
  OV_TRY(r.finish());
  if (rules < 1 || rules > 3) return invalid("rules");
  return rules;
}

SaveResult<order_queue::OrderQueue> read_order_queue(ByteView data) {
  Reader r(data);
  OV_ASSIGN(const u32 count, r.read_u32());
  if (count > kMaxItems) return limit();
  if (count == 0) return invalid("empty order queue section");
  std::vector<std::pair<u16, order_queue::Waypoints>> entries;
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u32 unit, r.read_u32());
    OV_ASSIGN(const u32 owner, r.read_u32());
    OV_ASSIGN(const u32 cells, r.read_u32());
    if (unit > kMaxQueueUnit || owner > kMaxQueueOwner || cells > kMaxQueueCells) return invalid("order queue entry");
    order_queue::Waypoints w;
    w.owner = static_cast<u8>(owner);
    for (u32 k = 0; k < cells; ++k) {
      OV_ASSIGN(const u32 cell, r.read_u32());
      if (cell > kMaxQueueCell) return invalid("order queue cell");
      w.cells.push_back(static_cast<u16>(cell));
    }
    entries.emplace_back(static_cast<u16>(unit), std::move(w));
  }
  OV_TRY(r.finish());
  auto queue = order_queue::OrderQueue::from_entries(entries);
  if (!queue) return invalid(queue.error());
  return std::move(*queue);
}

u32 section_count_for(u32 rules, bool queue) { return 7 + (rules != 0 ? 1u : 0u) + (queue ? 1u : 0u); }

bool section_count_ok(u32 schema, u32 count) {
  switch (schema) {
    case kSchemaLegacy:
      return count == 6;
    case kSchemaPlain:
      return count == 7;
    default:
      return count == 8 || count == 9;
  }
}

sha256::Digest file_digest(ByteView header32, ByteView raw) {
  sha256::Hasher h;
  h.update(header32);
  h.update(raw);
  return h.finish();
}

}  // namespace

// --- The file ----------------------------------------------------------------------------

SaveResult<Bytes> encode(const World& world, const ResumeState& resume) {
  EncodeBuffers buffers;
  OV_TRY(encode_into(world, resume, buffers));
  return std::move(buffers.file);
}

SaveStatus encode_into(const World& world, const ResumeState& resume, EncodeBuffers& buffers) {
  OV_TRY(unpacked_into(world, resume, buffers));
  SaveStatus packed = pack_into(buffers.unpacked, buffers.packed, buffers.file);
  if (!packed) buffers.file.clear();
  return packed;
}

namespace {

// A save is refused while its world cannot be saved as it stands.
SaveStatus saveable(const World& world) {
  // A pending render receipt must still describe the world.
  OV_TRY(lift(world.validate_render_receipt()));
  // Not in the middle of a step.
  if (world.memory().in_transaction() || world.memory().runtime()) return busy();
  return {};
}

// What an unpacked saved game holds around its memory section.
struct Unpacked {
  std::size_t layout = 0;  // bytes of the memory image's layout
  std::size_t length = 0;  // bytes of the whole unpacked game
};

// The sections after the memory section.
SaveStatus tail_sections(Writer& writer, const World& world, const ResumeState& resume) {
  Bytes data;
  // World scalars.
  OV_TRY(writer.section(section::kScalars, scalars(world)));
  // The frame input of the next step.
  write_input(data, resume.input);
  OV_TRY(writer.section(section::kFrameInput, data));
  data.clear();
  // Pending inputs.
  OV_ASSIGN(data, pending_inputs(resume.pending));
  OV_TRY(writer.section(section::kPending, data));
  // Event logs.
  OV_ASSIGN(data, event_logs(world));
  OV_TRY(writer.section(section::kEvents, data));
  // Freed regions.
  data.clear();
  OV_TRY(Writer::memory(data, world.freed()));
  OV_TRY(writer.section(section::kFreed, data));
  // Render receipt.
  OV_ASSIGN(data, receipt_section(world.render_receipt()));
  OV_TRY(writer.section(section::kReceipt, data));
  // Rules word.
  const u32 rules = world.rules();
  if (rules != 0) {
    data.clear();
    put_u32(data, rules);
    OV_TRY(writer.section(section::kRules, data));
  }
  // Order queue.
  if (!world.order_queue().empty()) {
    if ((rules & 2) == 0) return invalid("order queue without its rule");
    OV_ASSIGN(data, order_queue_section(world.order_queue()));
    OV_TRY(writer.section(section::kOrderQueue, data));
  }
  return {};
}

// Sizes the unpacked game of `projected`, the world's projected memory, and
// writes the sections after its memory section into `tail`.
SaveResult<Unpacked> plan_unpacked(const World& world, const ResumeState& resume, const MemoriaJogo& projected,
                                   Bytes& tail) {
  Unpacked out;
  OV_ASSIGN(out.layout, layout_length(projected));
  if (out.layout > kMaxSectionsBefore) return limit();
  Writer writer(std::move(tail), 8 + out.layout);
  const SaveStatus written = tail_sections(writer, world, resume);
  tail = writer.take();  // the room serves the next save, whatever came of this one
  OV_TRY(written);
  const std::size_t raw = 8 + out.layout + tail.size();
  if (raw > kMaxRaw) return limit();
  out.length = header_offset::kDigest + raw;
  return out;
}

// Writes the unpacked game planned at `out`, out.length bytes: the header up
// to its digest with a packed length of 0, the memory section, the tail.
void put_unpacked(u8* out, const World& world, const MemoriaJogo& projected, const Unpacked& plan, ByteView tail) {
  const u32 rules = world.rules();
  std::memcpy(out, kMagic, sizeof kMagic);
  le::put_u32(out + header_offset::kFormat, kFormat);
  le::put_u32(out + header_offset::kSchema, rules != 0 ? kSchemaRules : kSchemaPlain);
  le::put_u32(out + header_offset::kCodec, kCodec);
  le::put_u32(out + header_offset::kRawLength, static_cast<u32>(plan.length - header_offset::kDigest));
  le::put_u32(out + header_offset::kPackedLength, 0);
  le::put_u32(out + header_offset::kSectionCount, section_count_for(rules, !world.order_queue().empty()));
  u8* at = out + header_offset::kDigest;
  le::put_u32(at, section::kMemory);
  le::put_u32(at + 4, static_cast<u32>(plan.layout));
  at = Writer::put_memory(at + 8, projected);
  if (!tail.empty()) std::memcpy(at, tail.data(), tail.size());
}

}  // namespace

SaveStatus unpacked_into(const World& world, const ResumeState& resume, EncodeBuffers& buffers) {
  buffers.file.clear();
  SaveStatus done = [&]() -> SaveStatus {
    OV_TRY(saveable(world));
    OV_TRY(lift(world.project_into(buffers.projection)));
    OV_ASSIGN(const Unpacked plan, plan_unpacked(world, resume, buffers.projection, buffers.tail));
    // Refilled: every byte is written below.
    buffers.unpacked.resize(plan.length);
    put_unpacked(buffers.unpacked.data(), world, buffers.projection, plan, buffers.tail);
    return {};
  }();
  if (!done) buffers.unpacked.clear();
  return done;
}

SaveResult<std::size_t> unpacked_to(World& world, const ResumeState& resume, std::span<u8> destination, Bytes& tail) {
  OV_TRY(saveable(world));
  SaveResult<Unpacked> plan = Unpacked{};
  OV_TRY(lift(world.with_projection([&](const MemoriaJogo& projected) -> Status {
    plan = plan_unpacked(world, resume, projected, tail);
    if (plan && plan->length <= destination.size()) put_unpacked(destination.data(), world, projected, *plan, tail);
    return {};
  })));
  if (!plan) return Unexpected(plan.error());
  return plan->length;
}

SaveStatus pack_into(ByteView unpacked, Bytes& packed, Bytes& file) {
  file.clear();
  constexpr std::size_t kHead = header_offset::kDigest;
  if (unpacked.size() < kHead || std::memcmp(unpacked.data(), kMagic, sizeof kMagic) != 0)
    return invalid("not an unpacked saved game");
  const ByteView raw = unpacked.subspan(kHead);
  if (raw.size() > kMaxRaw || u32_at(unpacked, header_offset::kRawLength) != raw.size() ||
      u32_at(unpacked, header_offset::kPackedLength) != 0)
    return invalid("unpacked saved game length");
  compress_into(raw, packed);
  if (packed.size() > kMaxPacked) return limit();

  // Header and digest.
  file.reserve(kHeaderSize + packed.size());
  file.insert(file.end(), unpacked.begin(), unpacked.begin() + static_cast<std::ptrdiff_t>(kHead));
  le::put_u32(file.data() + header_offset::kPackedLength, static_cast<u32>(packed.size()));
  const sha256::Digest digest = file_digest(ByteView(file.data(), kHead), raw);
  file.insert(file.end(), digest.begin(), digest.end());
  file.insert(file.end(), packed.begin(), packed.end());
  return {};
}

SaveResult<Loaded> decode(ByteView bytes, std::shared_ptr<const state::Screens> screens) {
  // Size and magic.
  if (bytes.size() > kMaxFile) return limit();
  if (bytes.size() < sizeof kMagic) return invalid("truncated");
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return invalid("magic");

  // Header fields in order.
  const auto need = [&](std::size_t end) -> SaveStatus {
    if (bytes.size() < end) return invalid("truncated");
    return {};
  };
  OV_TRY(need(header_offset::kSchema + 4));
  const u32 format = u32_at(bytes, header_offset::kFormat);
  const u32 schema = u32_at(bytes, header_offset::kSchema);
  if (format != kFormat || schema < kSchemaLegacy || schema > kSchemaRules)
    return Unexpected(SaveError::version(format, schema));
  OV_TRY(need(header_offset::kCodec + 4));
  if (u32_at(bytes, header_offset::kCodec) != kCodec) return invalid("codec");
  OV_TRY(need(header_offset::kRawLength + 4));
  const u32 raw_length = u32_at(bytes, header_offset::kRawLength);
  if (raw_length > kMaxRaw) return limit();
  OV_TRY(need(header_offset::kPackedLength + 4));
  const u32 packed_length = u32_at(bytes, header_offset::kPackedLength);
  if (packed_length > kMaxPacked) return limit();
  OV_TRY(need(header_offset::kSectionCount + 4));
  const u32 section_count = u32_at(bytes, header_offset::kSectionCount);
  if (!section_count_ok(schema, section_count)) return invalid("section count");
  OV_TRY(need(kHeaderSize));
  if (bytes.size() - kHeaderSize < packed_length) return invalid("truncated");

  // Unpacking; nothing may follow the packed payload.
  OV_ASSIGN(const Bytes raw, decompress(bytes.subspan(kHeaderSize, packed_length), raw_length));
  if (bytes.size() - kHeaderSize > packed_length) return invalid("trailing bytes");

  // The digest.
  const sha256::Digest digest = file_digest(bytes.first(header_offset::kDigest), raw);
  if (std::memcmp(digest.data(), bytes.data() + header_offset::kDigest, digest.size()) != 0)
    return Unexpected(SaveError::checksum());

  // The sections, numbered from 1, filling the payload exactly.
  std::vector<ByteView> sections;
  sections.reserve(section_count);
  {
    const ByteView payload(raw);
    std::size_t pos = 0;
    for (u32 number = 1; number <= section_count; ++number) {
      if (payload.size() - pos < 8) return invalid("section order");
      if (u32_at(payload, pos) != number) return invalid("section order");
      const std::size_t length = u32_at(payload, pos + 4);
      const std::size_t body = pos + 8;
      if (body + length < body) return limit();
      if (length > payload.size() - body) return invalid("truncated");
      sections.push_back(payload.subspan(body, length));
      pos = body + length;
    }
    if (pos != payload.size()) return invalid("trailing bytes");
  }
  const auto body = [&](u32 number) { return sections[number - 1]; };

  // The memory image.
  Reader image_reader(body(section::kMemory));
  OV_ASSIGN(MemoriaJogo image, Reader::memory(image_reader));
  OV_TRY(image_reader.finish());
  OV_TRY(heap_in_place(image));
  // The inputs still to be replayed go on from the image as it was saved.
  // Without them the game goes on from its host's input: play is entered
  // from the saved game, with no mouse button down that the host would never
  // release (earlier versions left the press that started a stage held in
  // play, and saved it).
  OV_ASSIGN(std::deque<PendingInput> pending, read_pending(body(section::kPending)));
  if (pending.empty()) OV_TRY(lift(player_input::enter_play(image, player_input::PlayEntry::SavedGame)));

  // The world from the image and its scalars.
  OV_ASSIGN(const Scalars scalars, read_scalars(body(section::kScalars)));
  OV_ASSIGN(World world, lift(World::load(std::move(image), scalars.clock)));
  world.set_screens(std::move(screens));
  // Whether the game state read from the image reproduces it (reported after
  // the sections' own checks; known now, before an in-place mode replaces the
  // image with its projection).
  bool reproduces = false;
  std::optional<EngineError> projection_error;
  {
    const Result<MemoriaJogo> projected = world.project();
    if (projected) {
      reproduces = *projected == world.memory();
    } else {
      projection_error = projected.error();
    }
  }
  OV_TRY(lift(world.set_execution_mode(scalars.mode)));
  world.restore_counters(scalars.revision, scalars.last_phase, scalars.mouse_x, scalars.mouse_y);

  // The frame input of the next step.
  ResumeState resume;
  {
    Reader r(body(section::kFrameInput));
    OV_ASSIGN(resume.input, read_input(r));
    OV_TRY(r.finish());
  }
  resume.pending = std::move(pending);
  // Event logs and freed regions.
  OV_ASSIGN(Logs logs, read_logs(body(section::kEvents)));
  Reader freed_reader(body(section::kFreed));
  OV_ASSIGN(MemoriaJogo freed, Reader::memory(freed_reader));
  OV_TRY(freed_reader.finish());
  world.restore_logs(std::move(logs.frame_events), std::move(logs.player_events), std::move(freed));

  // The render receipt, which must still describe the image.
  if (schema >= kSchemaPlain) {
    OV_ASSIGN(world.render_receipt_mut(), read_receipt(body(section::kReceipt)));
    OV_TRY(lift(world.validate_render_receipt()));
  }
  // The rules word.
  if (schema == kSchemaRules) {
    OV_ASSIGN(const u32 rules, read_rules(body(section::kRules)));
    OV_TRY(lift(world.restore_rules(rules)));
  }
  // The order queue, only under its rule.
  if (section_count == section::kOrderQueue) {
    if ((world.rules() & 2) == 0) return invalid("order queue without its rule");
    OV_ASSIGN(order_queue::OrderQueue queue, read_order_queue(body(section::kOrderQueue)));
    world.restore_order_queue(std::move(queue));
  }
  // The decoded world reproduces the stored image.
  if (projection_error) return engine(*projection_error);
  if (!reproduces) return invalid("projection");
  // The first schema is read only to be refused.
  if (schema == kSchemaLegacy) return Unexpected(SaveError::version(kFormat, kSchemaLegacy));
  return Loaded{std::move(world), std::move(resume)};
}

}  // namespace ov_core::save
