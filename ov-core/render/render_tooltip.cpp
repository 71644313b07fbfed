// Pieces the panel lays over the game view: the tooltip, a framed line of text
// next to a pointer that has rested on something, which saves the pixels under
// its box for the next frame to restore; the placement ghost of the building
// being placed, with the cells where it may not stand; and the shaded boxes
// that darken or grey a rectangle through a remap table.
#include <algorithm>
#include <cstring>
#include <string>

#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "render/render_text.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"

namespace ov_core::render {

namespace mm = memory_map;

namespace {

// Legacy routines and the places where the tooltip stops.
// "AffConstruireBatiment", the placement ghost.

// Observation kinds beside writes (1) and routine calls (2).
constexpr ov_core::u32 kSavedPixels = 3;
constexpr ov_core::u32 kTextProbe = 4;

constexpr ov_core::u32 kFirstAddress = 0x10000;  // texts lie above the image's lowest page
constexpr std::size_t kTooltipTextLimit = 128;   // bytes read; a text this long is refused
constexpr std::size_t kNumberedLimit = 39;       // the text with its number
constexpr ov_core::u16 kNoNumber = 0xFFFF;
constexpr ov_core::u32 kFont = 1;
constexpr ov_core::u8 kFrameColour = 1;
constexpr ov_core::u8 kFootprintColour = 31;
constexpr ov_core::u8 kForbiddenColour = 148;

ov_core::u32 word(i32 v) { return static_cast<ov_core::u32>(v); }

}  // namespace

// --- Shaded boxes ---------------------------------------------------------------------

Status Context::shaded_box(i32 x1, i32 y1, i32 x2, i32 y2, ov_core::u32 table, ov_core::u32 clip) {
  const bool shadow = table == 1;
  observe(shadow ? "FilledBoxOmbre" : "FilledBoxGris", shadow ? kFilledBoxOmbre : kFilledBoxGris,
          {word(x1), word(y1), word(x2), word(y2), clip});
  i64 left = clip_.left, top = clip_.top, right = clip_.right, bottom = clip_.bottom;
  if (clip == 0) {
    OV_ASSIGN(const ov_core::u16 width, u16(mm::kScreenWidth));
    OV_ASSIGN(const ov_core::u16 height, u16(mm::kScreenHeight));
    left = 0, top = 0, right = i64{width} - 1, bottom = i64{height} - 1;
  }
  if (y2 < top || bottom < y1 || right < x1 || x2 < left) return {};
  OV_ASSIGN(const ov_core::u32 address, u32(shadow ? mm::kShadeTable : mm::kGreyTable));
  OV_ASSIGN(const ByteView remap, image_->read(address, 256));
  const i64 xa = std::max<i64>({x1, left, 0}), xb = std::min<i64>({x2, right, 799});
  const i64 ya = std::max<i64>({y1, top, 0}), yb = std::min<i64>({y2, bottom, 599});
  ov_core::u8* surface = renderer_->surface_.data();
  for (i64 row = ya; row <= yb; ++row) {
    for (i64 column = xa; column <= xb; ++column) {
      ov_core::u8& p = surface[row * 800 + column];
      p = remap[p];
    }
  }
  return {};
}

// --- Placement ghost ------------------------------------------------------------------

Result<ov_core::u16> Context::placement() {
  OV_ASSIGN(const ov_core::u8 type, u8(mm::kArmedValue));
  if (type >= structure_type::kTypes) return stop(kConstruction, "AffConstruireBatiment structure type past the table");
  const ov_core::u32 record = mm::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const ov_core::u16 w, get(record, structure_type::kWidth));
  OV_ASSIGN(const ov_core::u16 h, get(record, structure_type::kHeight));
  // The mask holds no more cells than the placement test fills.
  if (ov_core::u32{w} * h > mm::kPlacementGridSize)
    return stop(kConstruction, "AffConstruireBatiment footprint past its grid");
  OV_ASSIGN(const ov_core::u16 mouse_x, u16(mm::kMouseX));
  OV_ASSIGN(const ov_core::u16 mouse_y, u16(mm::kMouseY));
  // The footprint centred on the pointer's cell.
  const i32 cx = mouse_x / 32 - w / 2;
  const i32 cy = mouse_y / 32 - h / 2;
  const i32 x0 = s16(cx * 32), y0 = s16(cy * 32);
  const i32 x1 = s16(cx * 32 + 32 * w), y1 = s16(cy * 32 + 32 * h);
  OV_TRY(outline(x0, y0, x1, y1, kFootprintColour, 1));
  OV_TRY(shaded_box(x0, y0, x1, y1, 0, 1));
  // The cells where the building may not stand.
  OV_ASSIGN(const Bytes mask, read(mm::kPlacementGrid, std::size_t{w} * h));
  ov_core::u16 carried = static_cast<ov_core::u16>(y0);
  for (i32 k = 0; k < h; ++k) {
    for (i32 i = 0; i < w; ++i) {
      if (mask[static_cast<std::size_t>(k * w + i)] != 0) continue;
      const i32 right = s16(cx * 32 + 32 * (i + 1));
      OV_TRY(outline(s16(cx * 32 + 32 * i), s16(cy * 32 + 32 * k), right, s16(cy * 32 + 32 * (k + 1)), kForbiddenColour,
                     1));
      carried = static_cast<ov_core::u16>(right);
    }
  }
  return carried;
}

// --- Tooltip ------------------------------------------------------------------------------

Result<std::optional<Context::TooltipLine>> Context::tooltip() {
  using None = std::optional<TooltipLine>;
  // Shown once the pointer has rested long enough on something with a text.
  OV_ASSIGN(const ov_core::u32 address, u32(mm::kHoverText));
  if (address == 0) return None{};
  if (address < kFirstAddress) return stop(kTooltip, "tooltip pointer outside declared address domain");
  OV_ASSIGN(const ov_core::u16 rest, u16(mm::kDwellCount));
  OV_ASSIGN(const ov_core::u16 threshold, u16(mm::kDwellLimit));
  if (rest < threshold) return None{};

  // The text up to its NUL, or up to and with its line feed.
  Bytes text;
  while (text.size() < kTooltipTextLimit) {
    OV_ASSIGN(const ov_core::u8 c, u8(static_cast<ov_core::u32>(address + text.size())));
    if (c == 0) break;
    text.push_back(c);
    if (c == '\n') break;
  }
  if (text.size() >= kTooltipTextLimit) return stop(kTooltip, "tooltip string exceeds captured bounded length");

  // A number follows the text after a colon, in place of a line feed.
  OV_ASSIGN(const ov_core::u16 number, u16(mm::kHoverValue));
  if (number != kNoNumber) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string suffix = ":" + std::to_string(number);
    text.insert(text.end(), suffix.begin(), suffix.end());
    if (text.size() > kNumberedLimit) return stop(kTooltipBuffer, "tooltip exceeds original local text buffer");
  }

  // Only the bitmap fonts' metrics, over printable bytes.
  OV_ASSIGN(const ov_core::u32 external, u32(mm::kLoadWord1));
  OV_ASSIGN(const ov_core::u32 multibyte, u32(mm::kLoadWord2));
  if (external != 0 || multibyte != 0) return stop(kTooltipMetricsFont, "tooltip external/multibyte metrics");
  const ByteView line = render_text::first_line(text);
  if (std::any_of(line.begin(), line.end(), [](ov_core::u8 c) { return c < 32; }))
    return stop(kTooltipMetricsControl, "tooltip control byte metrics");

  OV_TRY(put_u8("restaurar_fundo_u8", mm::kRestoreBackground, 1));

  // The box: below and right of the pointer, kept on the 800 x 600 screen.
  OV_ASSIGN(const i32 text_width, render_text::text_width(*assets_, line, kFont));
  const i32 m = 2 + text_width;
  OV_ASSIGN(const render_assets::Sprite* j, sprite(render_text::glyph(kFont, 'j')));
  const i32 h = j->height;
  OV_ASSIGN(const ov_core::u16 mouse_x, u16(mm::kMouseX));
  OV_ASSIGN(const ov_core::u16 mouse_y, u16(mm::kMouseY));
  OV_ASSIGN(const ov_core::u16 host_width, u16(mm::kScreenWidth));
  OV_ASSIGN(const ov_core::u16 view_height, u16(mm::kViewHeight));
  i32 y = mouse_y;
  if (host_width == 640 && i32{mouse_y} >= i32{view_height} * 32) y = mouse_y + 120;
  i32 top = std::max(0, s16(y + 16));
  if (top + h + 6 > 592) top = 585 - h;
  i32 left = std::max(0, s16(i32{mouse_x} + 24));
  if (left + m + 6 > 800) left = 794 - m;
  const i32 width = m % 2 == 0 ? m + 5 : m + 6;
  const i32 height = h + 6;

  // The box is drawn on an 800 x 600 screen; the host's size comes back after.
  OV_ASSIGN(const ov_core::u16 kept_width, u16(mm::kScreenWidth));
  OV_ASSIGN(const ov_core::u16 kept_height, u16(mm::kScreenHeight));
  OV_TRY(put_u16("largura_tela_u16", mm::kScreenWidth, 800));
  OV_TRY(put_u16("altura_tela_u16", mm::kScreenHeight, 600));
  OV_TRY(put_u16("tooltip_x", mm::kSavedBackgroundX, static_cast<ov_core::u16>(left)));
  OV_TRY(put_u16("tooltip_y", mm::kSavedBackgroundY, static_cast<ov_core::u16>(top)));
  OV_TRY(put_u16("tooltip_w", mm::kSavedBackgroundWidth, static_cast<ov_core::u16>(width)));
  OV_TRY(put_u16("tooltip_h", mm::kSavedBackgroundHeight, static_cast<ov_core::u16>(height)));
  if (left < 0 || top < 0 || width < 0 || height < 0 || left + width > 800 || top + height > 600)
    return stop(kTooltip, "tooltip save outside captured screen domain");

  // Save the pixels under the box: later reads of the buffer see them.
  Bytes saved = surface_rect(left, top, width, height);
  OV_ASSIGN(const ov_core::u32 buffer, u32(mm::kSavedBackgroundPixels));
  observe("GetBob", kGetBob, {word(left), word(top), word(width), word(height), buffer});
  if (recording_) {
    Observation& o = observations_.emplace_back();
    o.kind = kSavedPixels;
    o.address = buffer;
    constexpr std::string_view kName = "saved_background_pixels";
    std::copy(kName.begin(), kName.end(), o.name.begin());
    o.count = static_cast<ov_core::u32>(saved.size());
  }
  renderer_->saved_background_ = SavedBackground{buffer, std::move(saved)};

  // The frame and the darkened inside.
  OV_TRY(outline(left, top, left + width - 1, top + height - 1, kFrameColour, 0));
  OV_TRY(shaded_box(left + 1, top + 1, left + width - 2, top + height - 2, 1, 0));

  // The text, or the recorded request it must match.
  const std::array<i32, 4> box = {left + 3, top + 1, left + width - 2, top + height - 2};
  if (recording_) {
    Observation& o = observations_.emplace_back();
    o.kind = kTextProbe;
    o.address = kAffText;
    constexpr std::string_view kName = "AffText";
    std::copy(kName.begin(), kName.end(), o.name.begin());
    o.count = 8;
    o.args = {
        word(box[0]), word(box[1]), word(box[2]), word(box[3]), kFont, 0, 0, static_cast<ov_core::u32>(text.size())};
    const std::size_t carried = std::min<std::size_t>(text.size(), 16);
    for (std::size_t i = 0; i < carried; ++i) (i < 8 ? o.old_bytes[i] : o.new_bytes[i - 8]) = text[i];
  }
  if (auto& probes = renderer_->text_probes_) {
    if (probes->empty()) return invalid("Unrecorded AffText probe boundary");
    const RecordedTextBoundary probe = std::move(probes->front());
    probes->erase(probes->begin());
    const bool same = probe.text == text && probe.box == box && probe.zero == 0 && probe.font == kFont &&
                      probe.surface_sha256 == render_assets::sha256(renderer_->surface_);
    if (!same) return invalid("AffText probe request/pre-text surface mismatch");
    ++consumed_text_probes_;
  } else {
    OV_TRY(afftext(text, box[0], box[1], box[2], box[3], kFont, 0, 0));
  }

  OV_TRY(put_u16("largura_tela_u16", mm::kScreenWidth, kept_width));
  OV_TRY(put_u16("altura_tela_u16", mm::kScreenHeight, kept_height));
  const bool ends_in_feed = line.size() < text.size();
  return std::optional<TooltipLine>(
      TooltipLine{static_cast<ov_core::u32>(line.size()), static_cast<ov_core::u8>(ends_in_feed ? '\n' : 0)});
}

Bytes Context::surface_rect(i32 left, i32 top, i32 width, i32 height) const {
  Bytes saved(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (i32 row = 0; row < height; ++row) {
    std::memcpy(saved.data() + static_cast<std::size_t>(row * width),
                renderer_->surface_.data() + (top + row) * 800 + left, static_cast<std::size_t>(width));
  }
  return saved;
}

}  // namespace ov_core::render
