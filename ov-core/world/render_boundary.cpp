// The world's side of drawing a frame: the image a render starts from, and the
// render receipt through which the drawing's effects on the legacy random
// sources (the permutation index and the runtime library's rand seed) enter
// the world once, however often the same frame is drawn.
#include <optional>

#include "render/render_outcome.hpp"
#include "state/memory_map.hpp"
#include "world/world.hpp"

namespace ov_core::world {

namespace {

using memory_map::kPermutationIndex;

Unexpected<EngineError> mismatch() { return fail(EngineError::execution_projection_mismatch()); }

// Whether a pending receipt still holds against the image a render would read.
Status check_receipt(const RenderReceipt& receipt, u64 revision, const memory::MemoriaJogo& base) {
  // Tied to the revision it was published at.
  if (receipt.revision != revision) return mismatch();
  // The index byte stands where the render left it.
  OV_ASSIGN(const u8 index, base.u8(kPermutationIndex));
  if (index != receipt.index_after) return mismatch();
  // So does the rand seed; an absent or unreadable word does not.
  if (receipt.rand_part) {
    const Result<std::optional<u32>> seed = base.optional_u32(receipt.rand_address);
    if (!seed || !*seed || **seed != receipt.rand_after) return mismatch();
  }
  return {};
}

// The receipt that publishing the outcome records at this revision.
RenderReceipt receipt_of(const render::Outcome& outcome, u64 revision) {
  RenderReceipt r;
  if (outcome.rand_effect) {
    r.rand_part = true;
    r.rand_address = outcome.rand_effect->address;
    r.rand_before = outcome.rand_effect->before;
    r.rand_after = outcome.rand_effect->after;
  }
  r.revision = revision;
  r.render_kind = outcome.render_kind;
  r.index_before = outcome.index_before;
  r.index_after = outcome.index_changed ? outcome.index_after : outcome.index_before;
  return r;
}

// Receipts agree on everything they record; the rand fields count only when
// both have a rand part.
bool same_receipt(const RenderReceipt& a, const RenderReceipt& b) {
  if (a.revision != b.revision || a.render_kind != b.render_kind || a.index_before != b.index_before ||
      a.index_after != b.index_after || a.rand_part != b.rand_part)
    return false;
  return !a.rand_part ||
         (a.rand_address == b.rand_address && a.rand_before == b.rand_before && a.rand_after == b.rand_after);
}

}  // namespace

Status World::validate_render_receipt() const {
  // Without a receipt there is nothing to check.
  if (!receipt_) return {};
  if (receipt_->revision != revision_) return mismatch();
  // The base image: the world's own in the in-place modes, a projection in mode 0.
  OV_ASSIGN(const ImageRef base, render_memory());
  return check_receipt(*receipt_, revision_, base.get());
}

Result<ImageRef> World::render_boundary_memory(u8 render_kind) const {
  // The image the frame is drawn on.
  OV_ASSIGN(ImageRef image, render_memory());
  // A frame drawn again starts from the values before the first drawing.
  if (receipt_) {
    OV_TRY(check_receipt(*receipt_, revision_, image.get()));
    if (render_kind != receipt_->render_kind) return mismatch();
    if (receipt_->index_before != receipt_->index_after) {
      OV_TRY(image.make_owned().set_u8(kPermutationIndex, receipt_->index_before));
    }
    if (receipt_->rand_part && receipt_->rand_before != receipt_->rand_after) {
      OV_TRY(image.make_owned().set_u32(receipt_->rand_address, receipt_->rand_before));
    }
  }
  return image;
}

Status World::publish_render_effects(const render::Outcome& outcome) {
  const std::optional<render::RandEffect>& rand = outcome.rand_effect;
  // Nothing drawn from the random sources and nothing pending.
  if (!receipt_ && !rand && !outcome.index_changed) return {};
  // Only the two kinds a receipt (and a saved game) can hold.
  if (outcome.render_kind > 1) return mismatch();
  const RenderReceipt wanted = receipt_of(outcome, revision_);
  // The same frame published again: accepted when it matches, nothing written.
  if (receipt_) {
    OV_TRY(validate_render_receipt());
    if (!same_receipt(*receipt_, wanted)) return mismatch();
    return {};
  }

  // A first publish. Every check comes before the first write, so a refused
  // publish leaves the image and the game state as they were.
  OV_ASSIGN(const ImageRef base, render_memory());
  // a. The render started from the world's index byte.
  OV_ASSIGN(const u8 index_now, base.get().u8(kPermutationIndex));
  if (index_now != outcome.index_before) return mismatch();
  // b. The rand effect belongs to the world's rand seed and starts from its value.
  if (rand) {
    if (shape_.rand_seed_address != rand->address || !state_.rand_seed) return mismatch();
    OV_ASSIGN(const u32 seed, base.get().u32(rand->address));
    if (seed != rand->before) return mismatch();
    OV_TRY(image_.u32(rand->address));  // the word the effect is written to
  }
  // c. An index effect needs the frame globals that mirror the byte.
  if (outcome.index_changed) {
    if (!state_.frame) return fail(EngineError::incomplete_field(kPermutationIndex));
    OV_TRY(image_.u8(kPermutationIndex));
  }

  // The writes, rand first, then the index; each place was read above.
  std::optional<u32> old_seed;
  if (rand) {
    OV_ASSIGN(const u32 previous, image_.u32(rand->address));
    OV_TRY(image_.set_u32(rand->address, rand->after));
    old_seed = previous;
  }
  if (outcome.index_changed) {
    const Status wrote = image_.set_u8(kPermutationIndex, outcome.index_after);
    if (!wrote) {
      if (old_seed) (void)image_.set_u32(rand->address, *old_seed);
      return wrote;
    }
    state_.frame->globals.permutation_index = outcome.index_after;
  }
  if (rand) state_.rand_seed = rand->after;
  // d. The receipt; the revision does not change.
  receipt_ = wanted;
  return {};
}

}  // namespace ov_core::world
