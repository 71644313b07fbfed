/*
 * Checks, hashes and reads the world's memory as the engine projects it: a block count, then an
 * address, a length and the bytes of each block. The proof of a phase fetches that projection,
 * checks its layout against the session's proof entries, hashes the chosen spans and compares the
 * digest with the stored one; a mismatch stops the session. Reads in validation mode share the
 * proof's buffer, whose size is not changed here, while peeks and the image digest share a second
 * buffer that grows on demand. Each fetch overwrites its buffer, so nothing may keep a pointer
 * into it.
 */
#include "bridge/live_session.hpp"
#include "common/bytes.hpp"

#include "common/sha256.hpp"
#include "live_steps.hpp"
#include "native_files.hpp"
#include "world_memory.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>

namespace ov_bridge {

namespace {

constexpr u32 kMaxEntries = 65536;
constexpr u32 kMaxSpans = 400000;
// Counts the blocks' contents only; their 8-byte headers are not part of the sum.
constexpr u64 kMaxProjectedBytes = 64ull << 20;
constexpr u32 kBlockHeader = 8;
constexpr u32 kDigestPiece = 4096;

// The phase indices whose proof also counts as a checkpoint: phase 3 of
// these frames.
constexpr std::array<u32, 11> kCheckpointFrames = {1, 31, 32, 45, 50, 51, 52, 64, 100, 101, 128};

// The first block of a projection that holds [address, address + length),
// or null when no block holds it or the buffer is malformed.
const u8* find_range(const u8* buffer, std::size_t size, u32 address, u32 length) {
  // The range must lie inside a single block: one that runs from a block into the next is not
  // found, even when their addresses touch.
  if (size < 4) return nullptr;
  const u32 count = ov_common::le::u32_at(buffer);
  std::size_t at = 4;
  for (u32 i = 0; i < count; ++i) {
    if (size - at < kBlockHeader) return nullptr;
    const u32 base = ov_common::le::u32_at(buffer + at);
    const u32 bytes = ov_common::le::u32_at(buffer + at + 4);
    if (size - at - kBlockHeader < bytes) return nullptr;
    // The sums are 64-bit so that a range near the top of the address space does not wrap to a
    // small end. For a block at 0x1000 of 0x20 bytes, address 0x1010 with length 0x10 ends at
    // 0x1020 and fits; length 0x11 does not.
    if (address >= base && static_cast<u64>(address) + length <= static_cast<u64>(base) + bytes)
      return buffer + at + kBlockHeader + (address - base);
    at += kBlockHeader + static_cast<std::size_t>(bytes);
  }
  return nullptr;
}

}  // namespace

int projection_codec_version() { return 1; }

// Returns 0 only when the buffer holds exactly the listed blocks, in the same order, with nothing
// after the last. Each entry is an address, a length and the offset of the block's contents in the
// buffer.
int projection_validate(const u8* buffer, std::size_t size, const u8* entries, u32 count) {
  if (buffer == nullptr || size < 4 || count > kMaxEntries || (entries == nullptr && count != 0)) return 1;
  if (ov_common::le::u32_at(buffer) != count) return 1;
  u64 p = 4;
  u64 previous_end = 0;
  u64 total = 0;
  for (u32 i = 0; i < count; ++i) {
    const u8* e = entries + static_cast<std::size_t>(i) * kProofEntryBytes;
    const u32 address = ov_common::le::u32_at(e);
    const u32 length = ov_common::le::u32_at(e + 4);
    const u32 offset = ov_common::le::u32_at(e + 8);
    // The stated offset must be the one reached by walking the blocks. The first is 4 + 8 = 12; if
    // that block is 16 bytes long, `p` becomes 28 and the next offset must be 36.
    if (length == 0 || p + kBlockHeader > size || p + kBlockHeader != offset) return 1;
    // Addresses must ascend without overlap, though a block may start right where the previous one
    // ends, and the last may end exactly at 2^32.
    if (address < previous_end || static_cast<u64>(address) + length > (1ull << 32)) return 1;
    if (p + kBlockHeader + length > size) return 1;
    if (ov_common::le::u32_at(buffer + p) != address || ov_common::le::u32_at(buffer + p + 4) != length) return 1;
    p += static_cast<u64>(length) + kBlockHeader;
    previous_end = static_cast<u64>(address) + length;
    total += length;
    if (total > kMaxProjectedBytes) return 1;
  }
  return p == size ? 0 : 1;
}

// Hashes the spans in their given order as one stream. A span is an offset from the buffer's
// start, a length and a flag: 0 takes bytes from the buffer, 1 stands for that many zero bytes and
// leaves the offset unused. All spans are checked before hashing starts, so a refusal leaves
// `digest` untouched.
int projection_sha256(const u8* buffer, std::size_t size, const u8* spans, u32 count, u8* digest) {
  if (buffer == nullptr || digest == nullptr || count > kMaxSpans || (spans == nullptr && count != 0)) return 1;
  for (u32 i = 0; i < count; ++i) {
    const u8* sp = spans + static_cast<std::size_t>(i) * kProofEntryBytes;
    const u32 zero = ov_common::le::u32_at(sp + 8);
    if (zero > 1) return 1;
    if (zero == 0 && static_cast<u64>(ov_common::le::u32_at(sp)) + ov_common::le::u32_at(sp + 4) > size) return 1;
  }
  static const std::array<u8, kDigestPiece> zeros{};
  ov_common::sha256::Hasher hasher;
  for (u32 i = 0; i < count; ++i) {
    const u8* sp = spans + static_cast<std::size_t>(i) * kProofEntryBytes;
    const u32 offset = ov_common::le::u32_at(sp);
    u32 length = ov_common::le::u32_at(sp + 4);
    if (ov_common::le::u32_at(sp + 8) == 0) {
      hasher.update({buffer + offset, length});
      continue;
    }
    // Zero runs are fed from one fixed block, so a long run needs no memory of its own: 10,000
    // zeros go in as 4,096, 4,096 and 1,808.
    while (length > 0) {
      const u32 piece = std::min(length, kDigestPiece);
      hasher.update({zeros.data(), piece});
      length -= piece;
    }
  }
  const auto d = hasher.finish();
  std::memcpy(digest, d.data(), d.size());
  return 0;
}

void live_audit_window(LiveSession* s, u32 n) {
  if (s == nullptr) return;
  // Phase indices below the window are compared with a stored digest, so it is held to the number
  // of digests there are. A window of 0 turns the comparison off.
  s->audit_window = std::min(n, s->state_proof_count);
}

int live_read(LiveSession* s, u32 address, u32 length, u8* out) {
  if (s == nullptr || out == nullptr || length == 0 || s->validation == 0) return kRefused;
  if (s->engine.projetar_tudo == nullptr) return kRefused;
  u32 needed = 0;
  const u32 rc =
      s->engine.projetar_tudo(s->world, s->projection.data(), static_cast<u32>(s->projection.size()), &needed);
  if (rc != OV_OK) return static_cast<int>(rc);
  const std::size_t size = std::min<std::size_t>(needed, s->projection.size());
  // 12 bytes are the block count and one block header, the least that a projection with a block
  // can have.
  if (size < 12 || ov_common::le::u32_at(s->projection.data()) == 0) return world_memory::kNotProjected;
  const u8* at = find_range(s->projection.data(), size, address, length);
  if (at == nullptr) return world_memory::kNotProjected;
  std::memcpy(out, at, length);
  return 0;
}

namespace {

// The world's projection into the session's kept buffer: the engine builds
// it once, and again only when it has grown past the buffer. The engine's
// status, or kRefused when the buffer cannot grow; `needed` is its size.
int project_kept(LiveSession& s, u32& needed) {
  needed = 0;
  u32 rc = s.engine.projetar_tudo(s.world, s.peek_buffer.data(), static_cast<u32>(s.peek_buffer.size()), &needed);
  // The buffer never shrinks, so after a smaller projection its tail still holds older bytes.
  // Callers must go by `needed`, not by the buffer's size.
  if (rc == OV_ERRO_BUFFER_PEQUENO && needed > s.peek_buffer.size()) {
    try {
      s.peek_buffer.resize(needed);
    } catch (const std::bad_alloc&) {
      return kRefused;
    }
    rc = s.engine.projetar_tudo(s.world, s.peek_buffer.data(), static_cast<u32>(s.peek_buffer.size()), &needed);
  }
  return static_cast<int>(rc);
}

}  // namespace

int live_image_digest(LiveSession* s, u8* digest) {
  if (s == nullptr || digest == nullptr || s->engine.projetar_tudo == nullptr) return kRefused;
  u32 needed = 0;
  if (const int rc = project_kept(*s, needed); rc != 0) return rc;
  if (needed < 4 || needed > s->peek_buffer.size()) return kRefused;
  // The leading block count is left out of the hash, but the block headers are in it: of 100
  // bytes, those from 4 to 99 are hashed.
  const auto hash = ov_common::sha256::digest(std::span<const u8>(s->peek_buffer).subspan(4, needed - 4));
  std::memcpy(digest, hash.data(), hash.size());
  return 0;
}

// Copies the ranges into `out` one after another without gaps, so `out` must have room for the sum
// of the lengths: lengths 4, 2 and 8 land at 0, 4 and 6. When a later range fails, the earlier
// ones have already been written.
int live_peek(LiveSession* s, const u32* addresses, const u32* lengths, u32 count, u8* out) {
  if (s == nullptr || addresses == nullptr || lengths == nullptr || out == nullptr || count == 0 ||
      s->validation != 0 || s->shell != 0 || s->status.stopped != 0 || s->world == 0 ||
      s->engine.projetar_tudo == nullptr)
    return kRefused;
  // The buffer is kept across peeks.
  u32 needed = 0;
  if (const int rc = project_kept(*s, needed); rc != 0) return rc;
  const std::size_t size = std::min<std::size_t>(needed, s->peek_buffer.size());
  if (size == 0) return world_memory::kNotProjected;
  // A zero first length is refused here too, as the loop below would do, before the missing
  // projection is reported.
  if (size < 12) return lengths[0] != 0 ? world_memory::kNotProjected : kRefused;
  if (ov_common::le::u32_at(s->peek_buffer.data()) == 0) return world_memory::kNotProjected;
  std::size_t written = 0;
  for (u32 i = 0; i < count; ++i) {
    if (lengths[i] == 0) return kRefused;
    const u8* at = find_range(s->peek_buffer.data(), size, addresses[i], lengths[i]);
    if (at == nullptr) return world_memory::kNotProjected;
    std::memcpy(out + written, at, lengths[i]);
    written += lengths[i];
  }
  return 0;
}

namespace live_steps {

// The digest goes into the status even when no proof exists for this frame; past the last stored
// proof nothing is compared and the result is 0.
int prove_surface(LiveSession& s) {
  const u64 start = now(s);
  const auto d = ov_common::sha256::digest({s.surface.data(), s.surface.size()});
  std::memcpy(s.status.surface_sha, d.data(), d.size());
  int rc = 0;
  if (s.status.frames < s.surface_proof_count) {
    // `frames` serves as a zero-based index here: at 0 the first digest is compared, and a
    // mismatch names frame 1.
    const u8* expected = s.surface_proofs.data() + s.status.frames * kProofDigestBytes;
    if (std::memcmp(expected, d.data(), d.size()) != 0) {
      rc = live_stop(s, "SurfaceProofMismatch no quadro " + std::to_string(s.status.frames + 1), kContractFailure);
    } else {
      s.status.surfaces_equal += 1;
    }
  }
  s.status.proof_ns += now(s) - start;
  return rc;
}

int prove_state(LiveSession& s, u32 phase_index, u32 phase, PhaseObserver observer, void* argument) {
  s.status.phase_index = static_cast<i32>(phase_index);
  s.status.stop_phase = phase;
  if (s.validation == 0) return 0;
  const u64 start = now(s);
  int rc = 0;
  // Phases beyond the window skip the projection and its digest, but the observer below is still
  // asked.
  if (phase_index < s.audit_window) {
    u32 needed = 0;
    const u32 fetched =
        s.engine.projetar_tudo == nullptr
            ? static_cast<u32>(OV_ERRO_ROTINA)
            : s.engine.projetar_tudo(s.world, s.projection.data(), static_cast<u32>(s.projection.size()), &needed);
    if (fetched != OV_OK) {
      rc = live_fail(s, "projeção de prova", static_cast<int>(fetched));
    } else {
      const std::size_t size = std::min<std::size_t>(needed, s.projection.size());
      u8 digest[kProofDigestBytes];
      const bool valid =
          projection_validate(s.projection.data(), size, s.proof_entries.data(), s.proof_entry_count) == 0 &&
          projection_sha256(s.projection.data(), size, s.proof_spans.data(), s.proof_span_count, digest) == 0;
      // Stored before the comparison, so after a mismatch the status shows the digest that was
      // actually computed.
      if (valid) std::memcpy(s.status.state_sha, digest, sizeof digest);
      // `valid` has to be tested first: when it is false the digest may never have been filled in.
      if (!valid || phase_index >= s.state_proof_count ||
          std::memcmp(digest, s.state_proofs.data() + static_cast<std::size_t>(phase_index) * kProofDigestBytes,
                      kProofDigestBytes) != 0) {
        rc = live_stop(s, "StateProofMismatch na fase " + std::to_string(phase_index), kContractFailure);
      } else {
        s.status.phases_equal += 1;
        // Index 64 gives frame 32, which is in the checkpoint list; index 66 gives 33, which is
        // not.
        const u32 frame = phase_index / 2;
        if (phase == 3 &&
            std::find(kCheckpointFrames.begin(), kCheckpointFrames.end(), frame) != kCheckpointFrames.end())
          s.status.checkpoints_equal += 1;
      }
    }
  }
  // The observer runs only if the proof has not failed, and any non-zero answer stops the session.
  // Its time counts towards `proof_ns`.
  if (rc == 0 && observer != nullptr && observer(argument, s.world, phase_index, phase) != 0)
    rc = live_stop(s, "PhaseObserverRejected " + std::to_string(phase_index), kContractFailure);
  s.status.proof_ns += now(s) - start;
  return rc;
}

}  // namespace live_steps

}  // namespace ov_bridge
