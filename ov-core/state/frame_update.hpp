// The frame state brought up to date in place after a step that ran on the
// image it describes.
#pragma once

#include "state/memory.hpp"
#include "state/mission_snapshot.hpp"
#include "util/result.hpp"

namespace ov_core::mission_snapshot {

// Brings `state` up to date from the writes of the transaction open on
// `memory`, with `delta` as the scratch of the update: the result is that of
// FrameState::prepare_delta followed by apply_delta. When the state held the
// image's fields as the transaction began, which the in-place execution
// modes keep true, only the unit fields whose bytes were written are read
// again. A failure leaves the state as it was.
Status update_in_place(FrameState& state, const memory::MemoriaJogo& memory, FrameDelta& delta);

}  // namespace ov_core::mission_snapshot
