#include "input/hover_undiscovered.hpp"

#include "input/input_sites.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"

namespace ov_core::hover_undiscovered {

Result<bool> selection_exists(memory::MemoriaJogo& image, u32 player) {
  OV_ASSIGN(const u16 n, player::count(image, player));
  return n != 0;
}

Result<bool> route(memory::MemoriaJogo& image, u32 cell, u32 player) {
  // A discovered cell is not handled here.
  OV_ASSIGN(const u8 local, image.u8(memory_map::kLocalPlayer));
  OV_ASSIGN(const u32 discovered,
            core_routines::cell_test(image, cell, local, core_routines::CellTest::CaseEstDecouverte));
  if ((discovered & 0xFFu) != 0) return false;

  // Spell casting and the nova show their own hover; so does a cell while
  // no spell is chosen.
  OV_ASSIGN(const u16 mode, image.u16(memory_map::kInputMode));
  if (mode == kModeSpell) return false;
  OV_ASSIGN(const u8 spell, image.u8(memory_map::kChosenSpell));
  if (mode == kModeNova || spell == 0) return false;

  // The cursor for the selected troops.
  OV_ASSIGN(const bool selected, selection_exists(image, player));
  u16 shape = 0;
  u32 frame = 0;
  if (selected) {
    if (mode != kModeNormal) {
      shape = kCursorForbidden;
    } else {
      OV_ASSIGN(const u8 held, image.u8(memory_map::kLeftDown));
      OV_ASSIGN(const u8 released, image.u8(memory_map::kLeftReleased));
      if (held != 0 && released != 0)
        return unported("InputGame undiscovered order EnvoieOrdre", input_sites::kSendOrder);
      OV_ASSIGN(const u32 counter, image.u32(memory_map::kFrameCounter2));
      shape = kCursorMove;
      frame = counter & 7u;
    }
  }

  // A drag may not go on over undiscovered ground.
  OV_ASSIGN(const u8 dragging, image.u8(memory_map::kBoxSelection));
  if (dragging != 0) {
    OV_ASSIGN(const u8 held, image.u8(memory_map::kLeftDown));
    if (held != 0) return unported("InputGame undiscovered drag continuation", kDragContinueSite);
  }

  // With a selection, the cursor shows the answer.
  if (selected) {
    OV_TRY(image.set_u16(memory_map::kCursorShape, shape));
    OV_TRY(image.set_u32(memory_map::kCursorFrame, frame));
  }
  return true;
}

}  // namespace ov_core::hover_undiscovered
