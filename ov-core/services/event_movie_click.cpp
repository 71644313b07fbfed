// The event movie a message box starts when the player clicks it.
#include "services/event_movies.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"

namespace ov_core::event_movies {

namespace {

constexpr u32 kInitSite = 0x4580F2;  // the start of a movie, where its path is built

}  // namespace

Status message_box_run(memory::MemoriaJogo& mem, u32 site) {
  OV_ASSIGN(const u16 head, mem.u16(memory_map::kMessageRead));
  // The head of the ring lies inside it; any other index names no message.
  if (head >= message_boxes::kRingEntries) return unported("MessageBoxRun read index outside the ring", site);
  const u32 entry = memory_map::kMessageBoxes + message_box::kSize * head;
  OV_ASSIGN(const u8 kind, mem.get(entry, message_box::kKind));
  if (kind != message_boxes::kKindEvent) return {};
  return unported("EvenementInit", kInitSite);
}

}  // namespace ov_core::event_movies
