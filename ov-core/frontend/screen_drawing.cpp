// The front end's texts and blocks: menus, the briefing text window, the
// research block and the result caption.
#include "frontend/screen_drawing.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "data/text.hpp"
#include "economy/economy_routines.hpp"
#include "frontend/bounded_strings.hpp"
#include "frontend/briefing_text.hpp"
#include "frontend/menus.hpp"
#include "render/render_text.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"

namespace ov_core::screen_drawing {

namespace {

namespace mm = memory_map;

constexpr u32 kFont1 = 1;
constexpr u8 kLineFeed = 10;
// The glyph of "l", whose width a space takes.
constexpr u32 kSpaceGlyph = render_text::glyph(kFont1, 'l');

// The briefing text window.
constexpr render::Clip kWindow{55, 212, 310, 486};
constexpr u32 kWindowColour = 42;
// The window's right edge less its left, 310 - 55. An empty line starts at half of this, rounded
// down to 127.
constexpr i32 kWindowWidth = 255;
constexpr i32 kEmptyLineOffset = 127;

// The research block: the bars of the branches 0, 2, 1 and 3, left to right.
struct Bar {
  u32 branch;
  i32 left, right;
};
// The branch number picks the level in the player's record; the position in this table only sets
// the order of drawing.
constexpr Bar kBars[] = {{0, 442, 446}, {2, 545, 549}, {1, 648, 652}, {3, 751, 755}};
// Boxes stack upwards from the lowest one, 10 pixels from top to bottom edge and 15 apart. The
// twentieth, j = 19, runs from 425 - 285 = 140 to 150.
constexpr u32 kMostBoxes = 20;
constexpr i32 kLowestBoxTop = 425;
constexpr i32 kLowestBoxBottom = 435;
constexpr i32 kBoxStep = 15;
constexpr Box kPercentBox{680, 51, 735, 87};
constexpr u32 kBranches = 4;

// The result caption.
constexpr u32 kResultCaptionMessage = 116;
constexpr Box kCaptionBox{0, 145, 450, 215};
constexpr u32 kCaptionFont = 3;

// Keeps the low 16 bits and reads them as signed: 65535 becomes -1 and 40000 becomes -25536.
i32 s16(i64 v) { return static_cast<i16>(static_cast<u16>(v)); }

// The font-1 glyph of any byte: bytes below 32 wrap into the fonts after it.
u32 font1_glyph(u8 c) { return render_text::kFontBases[0] + static_cast<u8>(c - 32); }

Context make_context(Renderer& renderer, const MemoriaJogo& image, const render::Clip& clip) {
  Context context(renderer, image, {});
  context.set_clip_rect(clip);
  return context;
}

// The bytes of the first line of the text at `address`.
Result<Bytes> first_line(const MemoriaJogo& image, u32 address) {
  OV_ASSIGN(Bytes text, bounded_strings::read(image, address, kTextBound));
  const ByteView line = render_text::first_line(text);
  // The line is a view of the start of this same buffer, so cutting the buffer to its length
  // leaves exactly the line. The view must not be used after this.
  text.resize(line.size());
  return text;
}

// The width of a briefing line in font 1, as the game sums it in 16 bits.
render::Result<u16> line_width(const render_assets::Assets& assets, ByteView line) {
  u16 width = 0;
  for (const u8 c : line) {
    OV_ASSIGN(const render_assets::Sprite* g, assets.sprite(c == ' ' ? kSpaceGlyph : font1_glyph(c)));
    width = static_cast<u16>(width + g->width);
  }
  return width;
}

Status write_clip(MemoriaJogo& image, const render::Clip& clip) {
  OV_TRY(image.set_u16(mm::kClipLeft, static_cast<u16>(clip.left)));
  OV_TRY(image.set_u16(mm::kClipTop, static_cast<u16>(clip.top)));
  OV_TRY(image.set_u16(mm::kClipRight, static_cast<u16>(clip.right)));
  return image.set_u16(mm::kClipBottom, static_cast<u16>(clip.bottom));
}

}  // namespace

// The words are read as unsigned, so an edge of 0xFFFF comes back as 65535 and not as -1.
render::Result<render::Clip> clip(const MemoriaJogo& image) {
  OV_ASSIGN(const u16 left, image.u16(mm::kClipLeft));
  OV_ASSIGN(const u16 top, image.u16(mm::kClipTop));
  OV_ASSIGN(const u16 right, image.u16(mm::kClipRight));
  OV_ASSIGN(const u16 bottom, image.u16(mm::kClipBottom));
  return render::Clip{left, top, right, bottom};
}

render::Result<u8> text(Context& context, const MemoriaJogo& image, u32 address, const Box& box, u32 font) {
  OV_ASSIGN(const Bytes whole, bounded_strings::read(image, address, kTextBound));
  const ByteView line = render_text::first_line(whole);
  // A line shorter than the whole text was ended by a line feed; otherwise the text itself ended.
  // The same byte is put back behind the copy, so the drawing routine meets the terminator the
  // game's text has.
  const u8 end = line.size() < whole.size() ? kLineFeed : 0;
  Bytes drawn(line.begin(), line.end());
  drawn.push_back(end);
  OV_TRY(context.afftext(drawn, box.left, box.top, box.right, box.bottom, font, 0, 0));
  return end;
}

render::Result<Registers> menu(Renderer& renderer, const MemoriaJogo& image, Registers registers) {
  OV_ASSIGN(const u16 count, image.u16(mm::kMenuItemCount));
  // An empty menu returns before the title is drawn. The 4 added to esp here and on the other exit
  // matches a return popping its address from the stack.
  if (count == 0) {
    registers.esp += 4;
    return registers;
  }
  // A count from a loaded image may pass the list's room.
  if (count > menus::kItemRoom) return render::invalid("menu item count past the list's room");
  OV_ASSIGN(const u16 width, image.u16(mm::kScreenWidth));
  OV_ASSIGN(const render::Clip rect, clip(image));
  Context context = make_context(renderer, image, rect);
  OV_ASSIGN(const u32 title, image.u32(mm::kMenuTitle));
  OV_ASSIGN(const u8 title_font, image.u8(mm::kMenuFonts));
  OV_TRY(text(context, image, title, Box{0, kTitleTop, width, kTitleBottom}, title_font));
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u16 highlight, image.u16(mm::kMenuHighlight));
    // The font bytes lie in a row: the title's at 0, an ordinary item's at 1 and the highlighted
    // item's at 2. A highlight index that matches no item leaves them all in the ordinary font.
    OV_ASSIGN(const u8 font, image.u8(mm::kMenuFonts + (i == highlight ? 2 : 1)));
    OV_ASSIGN(const u32 item, image.u32(mm::kMenuItems + 4 * i));
    // The third item, i = 2, takes the band from 286 + 50 = 336 to 356.
    const i32 top = kFirstItemTop + kItemStep * static_cast<i32>(i);
    OV_TRY(text(context, image, item, Box{0, top, width, top + kItemHeight}, font));
  }
  // One step below the top of the last item: four items give 25 * 4 + 286 = 386, where a fifth
  // would start.
  registers.eax = static_cast<u32>(kItemStep) * count + kFirstItemTop;
  registers.esp += 4;
  return registers;
}

// Draws glyph by glyph from a left edge, with no centring; callers that want a centred line work
// out x beforehand. The font mode and the line length are checked before the first glyph, so those
// refusals leave the surface untouched.
render::Result<LineEnd> string_line(Context& context, const MemoriaJogo& image, u32 address, i32 x, i32 y,
                                    bool clipped) {
  OV_ASSIGN(const u32 external, context.u32(mm::kLoadWord1));
  OV_ASSIGN(const u32 multibyte, context.u32(mm::kLoadWord2));
  if (external != 0 || multibyte != 0) return render::stop(kStringFontSite, "AffString external font mode");
  OV_ASSIGN(const Bytes whole, bounded_strings::read(image, address, kTextBound));
  const ByteView line = render_text::first_line(whole);
  // The text bound alone would let a line of 128 bytes through, but a signed 8-bit cursor ends at
  // 127, so 127 bytes is the longest line drawn.
  if (line.size() >= 128) return render::stop(kStringOverflowSite, "AffString signed cursor overflow");
  for (const u8 c : line) {
    const u32 id = c == ' ' ? kSpaceGlyph : font1_glyph(c);
    OV_ASSIGN(const render_assets::Sprite* g, context.assets().sprite(id));
    // A space pastes nothing and only moves x by the width of "l". The running x stays 32 bits
    // wide and is wrapped to 16 bits for each paste.
    if (c != ' ') OV_TRY(context.bob(s16(x), y, id, clipped ? 1 : 0, 0, 0));
    x += g->width;
  }
  // The length leaves out the line feed, so address + length points at the byte that ended the
  // line.
  return LineEnd{line.size() < whole.size() ? kLineFeed : u8{0}, static_cast<u32>(line.size())};
}

render::Result<Registers> string(Renderer& renderer, const MemoriaJogo& image, Registers registers) {
  OV_ASSIGN(const render::Clip rect, clip(image));
  Context context = make_context(renderer, image, rect);
  // Here y is cut to 16 signed bits, while x is passed whole and wrapped at each glyph.
  OV_ASSIGN(const LineEnd end, string_line(context, image, registers.edx, static_cast<i32>(registers.eax),
                                           s16(registers.ecx), registers.ebx != 0));
  // This check follows the drawing, so the line is already on the surface when it refuses. It
  // keeps the sum stored in ecx below from wrapping.
  if (u64{registers.edx} + end.length > 0xFFFFFFFFu) return render::invalid("AffString text end outside 32 bits");
  registers.eax = end.end;
  registers.ecx = registers.edx + end.length;
  // An empty line leaves edx and ebx as they came. Otherwise both are derived from the incoming
  // esp, so they must be set before esp is raised.
  if (end.length != 0) {
    registers.edx = registers.esp - 40;
    registers.ebx = registers.esp - 32;
  }
  registers.esp += 4;
  return registers;
}

render::Result<Registers> objectives(Renderer& renderer, MemoriaJogo& image, Registers registers) {
  // The flag is only read here, never cleared, so the window is redrawn at each call until other
  // code resets it.
  OV_ASSIGN(const u8 redraw, image.u8(mm::kBriefingRedraw));
  if (redraw == 0) {
    registers.esp += 4;
    return registers;
  }
  OV_ASSIGN(const u32 external, image.u32(mm::kLoadWord1));
  OV_ASSIGN(const u32 multibyte, image.u32(mm::kLoadWord2));
  if (external != 0 || multibyte != 0) return render::stop(kObjectivesFontSite, "AffObjectif external font mode");
  OV_ASSIGN(const render::Clip saved, clip(image));
  // The saved words are ordered left, right, top, bottom, which differs from the order the clip is
  // read and written in elsewhere here; anything reading them must follow this order.
  OV_TRY(image.set_u16(mm::kSavedClip, static_cast<u16>(saved.left)));
  OV_TRY(image.set_u16(mm::kSavedClip + 2, static_cast<u16>(saved.right)));
  OV_TRY(image.set_u16(mm::kSavedClip + 4, static_cast<u16>(saved.top)));
  OV_TRY(image.set_u16(mm::kSavedClip + 6, static_cast<u16>(saved.bottom)));
  OV_TRY(write_clip(image, kWindow));
  Context context = make_context(renderer, image, kWindow);
  OV_TRY(context.filled(static_cast<i32>(kWindow.left), static_cast<i32>(kWindow.top), static_cast<i32>(kWindow.right),
                        static_cast<i32>(kWindow.bottom), kWindowColour));
  OV_ASSIGN(const u16 first, image.u16(mm::kBriefingFirstLine));
  OV_ASSIGN(const u16 last, image.u16(mm::kBriefingLastLine));
  OV_ASSIGN(const u16 height, image.u16(mm::kBriefingLineHeight));
  // Declared outside the loop on purpose of its use below: a row that is not measured keeps the
  // offset of the last one that was.
  i32 offset = 0;
  for (u32 row = 0; row < briefing_text::kPageLines; ++row) {
    // A row past the line table's end has no line to show.
    const u32 index = u32{first} + row;
    if (index >= mm::kBriefingLineRoom) continue;
    OV_ASSIGN(const u32 address, image.u32(mm::kBriefingLines + 4 * index));
    // Rows are compared with this value as rows of the window, not as indices into the line table.
    // Rows beyond it are still drawn, but without a new centring.
    if (row <= last) {
      OV_ASSIGN(const Bytes line, first_line(image, address));
      OV_ASSIGN(const u16 width, line_width(renderer.assets(), line));
      offset = line.empty() ? kEmptyLineOffset : width > kWindowWidth ? 0 : (kWindowWidth - width) / 2;
    }
    OV_TRY(string_line(context, image, address, static_cast<i32>(kWindow.left) + offset,
                       static_cast<i32>(kWindow.top) + static_cast<i32>(row * height), true));
  }
  OV_TRY(write_clip(image, saved));
  // The value returned is the bottom of the restored clip, not of the text window.
  registers.eax = saved.bottom;
  registers.esp += 4;
  return registers;
}

render::Status research_block(Renderer& renderer, const MemoriaJogo& image, u8 player) {
  OV_ASSIGN(const u32 colour, economy::player_colour(image, player));
  Context context = make_context(renderer, image, render::Clip{});
  const u32 record = mm::kResearch + player_research::kSize * player;
  for (const Bar& bar : kBars) {
    OV_ASSIGN(const u8 level, image.get(record, player_research::kLevels, bar.branch));
    // Levels above 20 draw 20 boxes, which keeps the bar from growing past its top; level 0 draws
    // none.
    const u32 boxes = level < kMostBoxes ? level : kMostBoxes;
    for (u32 j = 0; j < boxes; ++j) {
      const i32 step = kBoxStep * static_cast<i32>(j);
      OV_TRY(context.filled(bar.left, kLowestBoxTop - step, bar.right, kLowestBoxBottom - step, colour));
    }
  }
  // The progress is stored as an 8-byte double. Copying the bytes into a local avoids reading a
  // double through a pointer of another type or alignment.
  OV_ASSIGN(const Bytes progress_bytes, image.read_copy(record + player_research::kProgress, 8));
  double progress = 0;
  std::memcpy(&progress, progress_bytes.data(), sizeof progress);
  const double truncated = std::trunc(progress);
  // NaN and infinities fail the first test. The range test keeps the conversion to a 32-bit
  // integer below defined, since an out-of-range cast from double is undefined in C++.
  if (!std::isfinite(truncated) || truncated < -2147483648.0 || truncated > 2147483647.0) {
    return render::stop(kResearchProgressSite, "MenuInit research progress outside finite x87 integer domain");
  }
  OV_ASSIGN(const u8 branch, image.get(record, player_research::kBranch));
  // The branch under study names one of the four branches; any other value
  // would take a level and an item from outside the records.
  if (branch >= kBranches) return render::invalid("research branch outside 0..3");
  OV_ASSIGN(const u8 level, image.get(record, player_research::kLevels, branch));
  // Each branch takes 360 bytes of the table, and the branch's current level selects the record
  // inside them whose cost is the divisor.
  const u32 item = mm::kInventions + 360 * branch + research_item::kSize * level;
  OV_ASSIGN(const u32 cost_word, image.get(item, research_item::kCost));
  // Only the low 16 bits count, so a word of 0x10000 is a cost of 0 and is refused before the
  // division.
  const u32 cost = cost_word & 0xFFFF;
  if (cost == 0) return render::stop(kResearchCostSite, "MenuInit research percentage division by zero");
  // The progress also keeps only its low 16 bits: 70000.5 is cut to 70000 and then to 4464, and -1
  // becomes 65535.
  const u32 low = static_cast<u32>(static_cast<i32>(truncated)) & 0xFFFF;
  // The product is at most 6,553,500 and fits 32 bits. The division rounds down: progress 45.9
  // with cost 120 gives 4500 / 120 = 37, shown as "37%". Nothing caps the result at 100.
  const auto percent = static_cast<u16>(low * 100 / cost);
  std::string shown = std::to_string(percent) + "%";
  Bytes bytes(shown.begin(), shown.end());
  bytes.push_back(0);
  return context.afftext(bytes, kPercentBox.left, kPercentBox.top, kPercentBox.right, kPercentBox.bottom, kFont1, 0, 0);
}

render::Status result_caption_block(Renderer& renderer, const MemoriaJogo& image) {
  OV_ASSIGN(const u32 address, text::get(image, kResultCaptionMessage));
  OV_ASSIGN(Bytes caption, first_line(image, address));
  // Cutting to the first line removed whatever ended it, so a NUL is added for the drawing
  // routine; later lines of the message are not shown.
  caption.push_back(0);
  Context context = make_context(renderer, image, render::Clip{});
  return context.afftext(caption, kCaptionBox.left, kCaptionBox.top, kCaptionBox.right, kCaptionBox.bottom,
                         kCaptionFont, 0, 0);
}

}  // namespace ov_core::screen_drawing
