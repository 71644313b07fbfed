// The message box and the event panel of the game screen: the oldest pending
// message of the ring in one or two lines over the bottom of the view, with
// its mouse zones and, for a message with a movie, the animated event icon;
// and the window of a running event movie, or the grey screen once it ends.
#include <algorithm>

#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "services/core_routines.hpp"
#include "services/event_movies.hpp"
#include "services/message_boxes.hpp"
#include "state/flc_header_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;
namespace mb = message_boxes;

namespace {

// Where "MessageBoxAffiche" meets what it does not reproduce.

constexpr ov_core::u32 kEventIcon = 12093;  // 32 frames, one every second frame
constexpr ov_core::u32 kMovieFrame = 11036;
constexpr ov_core::u32 kTextFont = 1;
constexpr ov_core::u16 kHiddenTimer = 399;
constexpr ov_core::u16 kOneLine = 0xFFFF;
constexpr i32 kLineHeight = 16;
constexpr i32 kPanelRows = 42;  // the bottom rows the grey screen leaves out

// The bytes before the first NUL, or none when the field holds no NUL.
std::optional<ByteView> terminated(ByteView field) {
  const auto end = std::find(field.begin(), field.end(), ov_core::u8{0});
  if (end == field.end()) return std::nullopt;
  return field.first(static_cast<std::size_t>(end - field.begin()));
}

}  // namespace

Status Context::message_box() {
  // The oldest pending message, unless the ring is empty or it is hidden.
  OV_ASSIGN(const ov_core::u16 read_index, u16(mm::kMessageRead));
  OV_ASSIGN(const ov_core::u16 write_index, u16(mm::kMessageBoxWrite));
  if (read_index == write_index) return {};
  if (read_index >= mb::kRingEntries) return stop(kMessageBoxQueue, "MessageBoxAffiche queue index");
  const ov_core::u32 entry = mm::kMessageBoxes + message_box::kSize * read_index;
  OV_ASSIGN(const ov_core::u16 timer, get(entry, message_box::kTimer));
  if (timer == kHiddenTimer) return {};

  // The band above the bottom of the view, across its width.
  OV_ASSIGN(const ov_core::u16 view_width, u16(mm::kViewWidth));
  OV_ASSIGN(const ov_core::u16 view_height, u16(mm::kViewHeight));
  OV_ASSIGN(const ov_core::u8 margin_byte, u8(mm::kViewMargin));
  const i32 margin = static_cast<i8>(margin_byte);
  const i32 top = (i32{view_height} - margin) * 32 - 48;
  const i32 left = margin * 32;
  const i32 right = (i32{view_width} - 1 - margin) * 32;

  // The game screen's mouse zones, as computed from the image itself.
  core_routines::ZonePlan plan;
  const auto planned = core_routines::init_zone_plan(*image_, 1, plan);
  for (const core_routines::PlannedWrite& w : plan) OV_TRY(put("message_mouse_zone", w.address, w.bytes()));
  if (!planned) return Unexpected<Error>(Error(planned.error()));

  // A message with a movie shows the animated event icon.
  OV_ASSIGN(const ov_core::u8 movie, get(entry, message_box::kMovie, 0));
  if (movie != 0) {
    OV_ASSIGN(const ov_core::u32 half_rate, u32(mm::kFrameCounter2));
    OV_TRY(bob(s16(margin * 32), s16((i32{view_height} - 2 - margin) * 32), kEventIcon + half_rate % 32, 1, 0, 0));
  }

  // The first line, then the second one below it.
  OV_ASSIGN(const Bytes text, read(entry + ov_core::message_box::kText.offset, mb::kFieldSize));
  const auto first = terminated(text);
  if (!first) return stop(kMessageBoxUnterminated, "MessageBoxAffiche unterminated profile text");
  OV_TRY(afftext(*first, left, top, right, top + kLineHeight, kTextFont, 0, 1));
  OV_ASSIGN(const ov_core::u16 split, get(entry, message_box::kSecondLine));
  if (split == kOneLine) return {};
  if (split >= mb::kFieldSize) return stop(kMessageBoxSplit, "MessageBoxAffiche text split outside profile buffer");
  const auto second = terminated(ByteView(text).subspan(split));
  if (!second) return stop(kMessageBoxUnterminated, "MessageBoxAffiche unterminated profile text");
  return afftext(*second, left, top + kLineHeight, right, top + 2 * kLineHeight, kTextFont, 0, 1);
}

Status Context::event_affiche() {
  OV_ASSIGN(const ov_core::u8 running, u8(mm::kEventRunning));
  if (running == 0) return {};
  OV_ASSIGN(const ov_core::u16 screen_width, u16(mm::kScreenWidth));
  OV_ASSIGN(const ov_core::u16 screen_height, u16(mm::kScreenHeight));
  OV_ASSIGN(const ov_core::u32 header, u32(mm::kHandle));
  OV_ASSIGN(const ov_core::u8 finished, u8(mm::kGreyScreen));
  bool ended = finished != 0;
  if (!ended) {
    OV_ASSIGN(const ov_core::u16 frame, u16(mm::kEventFrameCounter));
    OV_ASSIGN(const ov_core::u16 frames, get(header, flc_header::kFrames));
    ended = frame >= frames;
  }
  // An ended movie leaves the screen grey above the panel.
  if (ended) return event_grey_box(i32{screen_width} - 1, i32{screen_height} - kPanelRows);
  // Otherwise the movie's frame, centred on the screen.
  OV_ASSIGN(const ov_core::u16 width, get(header, flc_header::kWidth));
  OV_ASSIGN(const ov_core::u16 height, get(header, flc_header::kHeight));
  const i32 x = s16((i32{screen_width} - width) / 2 - 16);
  const i32 y = s16((i32{screen_height} - height) / 2 - 16);
  return bob(x, y, kMovieFrame, 1, 0, 0);
}

Status Context::event_grey_box(i32 x2, i32 y2) { return shaded_box(0, 0, s16(x2), s16(y2), 0, 0); }

}  // namespace ov_core::render
