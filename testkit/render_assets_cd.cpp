/*
 * Draws the render assets of the synthetic CD: sprite banks, screen pictures and the tables taken
 * from a real start-up run. Drawing happens on a canvas of palette indices, whose pixels are then
 * copied into a sprite or packed by one of two picture coders. Sprites are chosen by catalogue
 * number, and most carry that number as text so that a wrong one can be seen on screen. The final
 * set gathers banks, tables and backgrounds, and the fuzz seeds reuse the same drawing and packing
 * code.
 */
#include "testkit/render_assets_cd.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "mission/mission_boot.hpp"
#include "render/palette_tables.hpp"
#include "state/memory_map.hpp"
#include "testkit/pixel_font.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace ra = ov_core::render_assets;
using ov_core::u32;

namespace {

// --- Catalogue landmarks ---------------------------------------------------------
constexpr u32 kUndiscoveredBlock = 1081;
constexpr u32 kFirstEdge = 1082;
constexpr u32 kLastEdge = 1089;
constexpr u32 kFirstGlyph = 9173;
// One glyph for each byte from 32 to 255.
constexpr u32 kGlyphsPerFont = 224;
// Six fonts of 224 glyphs take the numbers 9173 to 10516.
constexpr u32 kFonts = 6;
constexpr u16 kBlockSide = 32;
constexpr u16 kEdgeBand = 8;

// Where each edge sprite lies: bit 0 south, 1 east, 2 north, 3 west.
constexpr u8 kEdgeSides[kLastEdge - kFirstEdge + 1] = {8, 4, 2, 1, 12, 6, 3, 9};  // 1082 .. 1089

// The player colour ramp of the catalogue's sprites (PastePlayerCmp remaps it).
constexpr u8 kPlayerRamp = 0xA0;

// Built once, on first use, and shared by every colour search.
const ov_core::palette_tables::Palette& palette8() {
  static const ov_core::palette_tables::Palette p = [] {
    ov_core::palette_tables::Palette out{};
    const Bytes six = synthetic_palette6();
    // Widens six-bit components to eight bits: the highest, 63, becomes 252.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<u8>(six[i] * 4);
    out[0] = out[1] = out[2] = 0;
    return out;
  }();
  return p;
}

// Ink colours.
u8 white() { return 16; }
u8 black() { return 47; }

// --- Drawing into a pixel buffer ----------------------------------------------------

struct Canvas {
  // One palette index per pixel, row after row from the top.
  Bytes pixels;
  int width;
  int height;
  Canvas(int w, int h, u8 fill)
      : pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill), width(w), height(h) {}
  // Points off the canvas are dropped, so boxes and texts may run over its edges.
  void set(int x, int y, u8 c) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = c;
  }
  // A width or height of zero or less draws nothing.
  void box(int x, int y, int w, int h, u8 c) {
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) set(x + i, y + j, c);
    }
  }
  // Text in the pixel font at `scale`, one column between glyphs.
  void text(int x, int y, std::string_view s, int scale, u8 c) {
    // Bytes go through u8 so that accented letters above 0x7F do not turn negative.
    for (const char ch : s) {
      const auto rows = pixel_font::glyph(static_cast<u8>(ch));
      for (int r = 0; r < pixel_font::kRows; ++r) {
        for (int k = 0; k < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++k) {
          if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] == '#')
            box(x + k * scale, y + r * scale, scale, scale, c);
        }
      }
      x += (pixel_font::width(static_cast<u8>(ch)) + 1) * scale;
    }
  }
};

// Must advance exactly as Canvas::text does, less the gap after the last glyph. Two glyphs three
// columns wide at scale 2 give 8 + 8 - 2 = 14. An empty text gives 0 instead of a negative width.
int text_width(std::string_view s, int scale) {
  int w = 0;
  for (const char ch : s) w += (pixel_font::width(static_cast<u8>(ch)) + 1) * scale;
  return w == 0 ? 0 : w - scale;
}

// --- Sprites ---------------------------------------------------------------------------

CmpEntry raw_block(u32 id) {
  const Bytes colour = terrain_block(id);
  return {kBlockSide, kBlockSide, raw_block_payload(colour)};
}

// A fog edge: a dark band along the marked sides, solid on the outer half
// and dithered on the inner half.
CmpEntry edge_sprite(u8 sides) {
  CmpSprite s = CmpSprite::blank(kBlockSide, kBlockSide);
  for (u16 y = 0; y < kBlockSide; ++y) {
    for (u16 x = 0; x < kBlockSide; ++x) {
      // Starts beyond the band, so that only a marked side can bring a pixel into it. With two
      // marked sides the smaller distance counts, which joins both bands at the corner.
      int depth = kBlockSide;  // distance to the nearest marked side
      if (sides & 1) depth = std::min(depth, kBlockSide - 1 - y);
      if (sides & 2) depth = std::min(depth, kBlockSide - 1 - x);
      if (sides & 4) depth = std::min(depth, static_cast<int>(y));
      if (sides & 8) depth = std::min(depth, static_cast<int>(x));
      // Depths 0 to 3 are solid, 4 to 7 are a checkerboard, and from 8 on the pixel stays blank.
      if (depth < kEdgeBand / 2 || (depth < kEdgeBand && (x + y) % 2 == 0)) s.set(x, y, black());
    }
  }
  return cmp_entry(s);
}

// The glyph of byte c in font f (1..6): the pixel font at the pair's scale,
// white in the odd fonts and yellow in the even ones, one column of spacing.
CmpEntry glyph_sprite(u32 font, u8 c) {
  // Fonts come in pairs of one size: 1 and 2 have scale 1, 3 and 4 scale 2, 5 and 6 scale 3.
  const int scale = static_cast<int>((font + 1) / 2);
  const u8 ink = font % 2 == 1 ? white() : synthetic_colour(252, 220, 40);
  // The spacing column is part of the sprite. A glyph three columns wide in font 3 is (3 + 1) * 2
  // = 8 pixels wide and 14 high.
  const int w = (pixel_font::width(c) + 1) * scale;
  const int h = (pixel_font::kRows + 2) * scale;
  CmpSprite s = CmpSprite::blank(static_cast<u16>(w), static_cast<u16>(h));
  // A space keeps its width but gets no ink.
  if (c != ' ') {
    const auto rows = pixel_font::glyph(c);
    for (int r = 0; r < pixel_font::kRows; ++r) {
      for (int k = 0; k < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++k) {
        if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] != '#') continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) {
            // The extra row in r + 1 leaves one scaled row free above the glyph; the height leaves
            // another below it.
            s.set(static_cast<u16>(k * scale + dx), static_cast<u16>((r + 1) * scale + dy), ink);
          }
        }
      }
    }
  }
  return cmp_entry(s);
}

// The panel's digits, so that the counters read as numbers: the blank digit
// (10785), then each digit d in white (10786 + 2d) and in its rolling form,
// yellow (10787 + 2d), in a dark well one column narrower than their step.
constexpr u32 kBlankPanelDigit = 10785;
// Ten digits in two forms follow the blank one: 10785 + 20.
constexpr u32 kLastPanelDigit = 10805;

CmpEntry panel_digit_sprite(u32 id) {
  constexpr int kWidth = 11;
  constexpr int kHeight = 2 * pixel_font::kRows + 4;
  Canvas c(kWidth, kHeight, synthetic_colour(20, 20, 30));
  if (id != kBlankPanelDigit) {
    // For 10791 this is 5: odd, so yellow, and 5 / 2 = 2, so the digit 2.
    const u32 k = id - kBlankPanelDigit - 1;
    const u8 ink = k % 2 == 0 ? white() : synthetic_colour(252, 220, 40);
    const std::string digit(1, static_cast<char>('0' + k / 2));
    // A digit three columns wide takes 6 of the 11 pixels and starts at (11 - 6) / 2 = 2.
    c.text((kWidth - text_width(digit, 2)) / 2, 2, digit, 2, ink);
  }
  CmpSprite sprite = CmpSprite::blank(kWidth, kHeight);
  // Copies the ground of the well as well as the ink, so no pixel of the sprite stays blank.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      sprite.set(static_cast<u16>(x), static_cast<u16>(y),
                 c.pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)]);
  }
  return cmp_entry(sprite);
}

// The background of the numbered boxes of each bank.
u8 bank_colour(std::size_t bank) {
  // Indexed without a range check: the bank must be below kBankCount.
  static const u8 colours[ra::kBankCount] = {
      synthetic_colour(60, 120, 40),  synthetic_colour(40, 80, 160),  synthetic_colour(150, 60, 40),
      synthetic_colour(120, 60, 150), synthetic_colour(150, 130, 40), synthetic_colour(40, 130, 130),
  };
  return colours[bank];
}

// Maps a catalogue number to its kind of sprite. The order of the tests matters: the later ones
// rely on lower numbers having returned already. Whatever no range claims becomes a numbered box
// in the bank's colour.
CmpEntry catalogue_sprite(std::size_t bank, u32 id) {
  if (id < kUndiscoveredBlock) return raw_block(id);
  if (id == kUndiscoveredBlock) {
    Bytes dark(kBlockSide * kBlockSide, black());
    return {kBlockSide, kBlockSide, raw_block_payload(dark)};
  }
  // Numbers below 1082 have returned by now, so the index runs from 0 to 7.
  if (id <= kLastEdge) return edge_sprite(kEdgeSides[id - kFirstEdge]);
  if (id <= ra::kLastCachedBlock) return raw_block(id);
  if (id >= kFirstGlyph && id < kFirstGlyph + kFonts * kGlyphsPerFont) {
    // Number 9430 gives k = 257: font 257 / 224 + 1 = 2 and byte 32 + 33 = 65, the letter A.
    const u32 k = id - kFirstGlyph;
    return glyph_sprite(k / kGlyphsPerFont + 1, static_cast<u8>(32 + k % kGlyphsPerFont));
  }
  if (id >= kBlankPanelDigit && id <= kLastPanelDigit) return panel_digit_sprite(id);
  return cmp_entry(numbered_sprite(id, bank_colour(bank)));
}

Bytes bank_of_entries(const std::vector<CmpEntry>& entries) { return cmp_bank(entries); }

// --- The tables start-up writes ---------------------------------------------------------

std::pair<Bytes, Bytes> startup_tables(const SyntheticCd& cd) {
  namespace mm = ov_core::memory_map;
  // Runs the engine's own initialisation on the CD's files, so the two tables hold what it
  // computes and not a copy kept here. A CD that cannot start aborts the program.
  const auto image = ov_core::mission_boot::prog_init(cd.files(), ov_core::mission_boot::BootSettings{});
  if (!image) std::abort();
  const auto table = [&](u32 pointer) {
    // The memory map names the place of a pointer, so the table's address is read there before its
    // 256 bytes are.
    const u32 at = image->u32(pointer).value();
    return image->read_copy(at, 256).value();
  };
  return {table(mm::kShadeTable), table(mm::kLightingTable)};
}

}  // namespace

// Returns a palette index, not a colour value: the entry of the synthetic palette nearest to the
// given components. A change to that palette can therefore change the index of every colour chosen
// this way.
u8 synthetic_colour(u8 r, u8 g, u8 b) {
  // The animated entries 3 to 15 are never chosen.
  ov_core::palette_tables::Cycles cycles;
  cycles.count = 1;
  cycles.ranges[0] = {1, 15};
  return ov_core::palette_tables::nearest(palette8(), ov_core::palette_tables::pack(r, g, b), cycles);
}

// A framed box just large enough for its label. A prefix of 0 means none; otherwise it goes before
// the number, as in M7.
CmpSprite numbered_sprite(u32 number, u8 background, char prefix) {
  std::string label = std::to_string(number);
  if (prefix != 0) label.insert(label.begin(), prefix);
  // Two pixels on each side, one for the frame and one for a gap. A label 7 pixels wide gives a
  // sprite of 11 by 9.
  const int w = text_width(label, 1) + 4;
  const int h = pixel_font::kRows + 4;
  // The frame takes a colour of the player ramp, so remapping to a player's colour shows on every
  // numbered sprite.
  Canvas canvas(w, h, kPlayerRamp + 3);
  canvas.box(1, 1, w - 2, h - 2, background);
  canvas.text(2, 2, label, 1, white());
  CmpSprite s = CmpSprite::blank(static_cast<u16>(w), static_cast<u16>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      s.set(static_cast<u16>(x), static_cast<u16>(y),
            canvas.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]);
  }
  return s;
}

// Returns the bare 32 by 32 palette indices without any sprite header; raw_block wraps them into a
// bank entry.
Bytes terrain_block(u32 id) {
  // Ground in shades of green and brown by number, a lighter line on the
  // top and left edges, and the number in the top-left corner.
  static const u8 grounds[8] = {
      synthetic_colour(56, 120, 40),  synthetic_colour(72, 136, 48),  synthetic_colour(96, 128, 56),
      synthetic_colour(120, 100, 60), synthetic_colour(140, 116, 72), synthetic_colour(88, 100, 44),
      synthetic_colour(64, 104, 64),  synthetic_colour(110, 140, 80),
  };
  // Cached blocks share one colour. The others repeat every eight numbers, so blocks 5 and 13 have
  // the same ground and differ by their printed number.
  const u8 ground = id >= ra::kFirstCachedBlock ? synthetic_colour(150, 150, 170) : grounds[id % 8];
  Canvas c(kBlockSide, kBlockSide, ground);
  const u8 line = synthetic_colour(180, 190, 120);
  c.box(0, 0, kBlockSide, 1, line);
  c.box(0, 0, 1, kBlockSide, line);
  c.text(2, 2, std::to_string(id), 1, black());
  return c.pixels;
}

Bytes synthetic_bank(std::size_t bank) { return synthetic_bank(bank, {}); }

// Entries are made in rising catalogue order, because an entry's place in the bank stands for its
// number. A replacement whose number lies outside this bank is ignored.
Bytes synthetic_bank(std::size_t bank, const std::map<u32, CmpSprite>& replaced) {
  std::vector<CmpEntry> entries;
  entries.reserve(ra::kBankSprites[bank]);
  const u32 first = ra::first_id(bank);
  for (u32 id = first; id < first + ra::kBankSprites[bank]; ++id) {
    const auto own = replaced.find(id);
    entries.push_back(own != replaced.end() ? cmp_entry(own->second) : catalogue_sprite(bank, id));
  }
  return bank_of_entries(entries);
}

u8 label_ink() { return white(); }

u8 numbered_background(std::size_t bank) { return bank_colour(bank); }

// Draws a numbered box inside a larger sprite and leaves everything round it blank. The corners
// are inclusive and must lie within width and height, since the copy below reads the canvas
// without clipping.
CmpSprite button_sprite(u32 number, u8 background, u16 width, u16 height, int left, int top, int right, int bottom) {
  const std::string label = std::to_string(number);
  Canvas canvas(width, height, 0);
  // Inclusive corners need the + 1: from 10 to 20 is 11 pixels. The fill below is one pixel
  // smaller on each side, which leaves the frame.
  canvas.box(left, top, right - left + 1, bottom - top + 1, kPlayerRamp + 3);
  canvas.box(left + 1, top + 1, right - left - 1, bottom - top - 1, background);
  // Centres the label: between 10 and 20 a label 7 wide starts at (31 - 7) / 2 = 12 and leaves two
  // pixels on either side.
  canvas.text((left + right + 1 - text_width(label, 1)) / 2, (top + bottom + 1 - pixel_font::kRows) / 2, label, 1,
              white());
  CmpSprite s = CmpSprite::blank(width, height);
  // Only the box is copied. Copying the whole canvas would set the surroundings to colour 0
  // instead of leaving them untouched.
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x)
      s.set(static_cast<u16>(x), static_cast<u16>(y),
            canvas.pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]);
  }
  return s;
}

Bytes synthetic_menu_bank() {
  std::vector<CmpEntry> entries;
  // Forty entries labelled M1 to M40, so the prefix tells this bank's sprites from the others'.
  for (u32 k = 1; k <= 40; ++k) entries.push_back(cmp_entry(numbered_sprite(k, synthetic_colour(40, 60, 140), 'M')));
  return bank_of_entries(entries);
}

Bytes synthetic_invente_bank() {
  std::vector<CmpEntry> entries;
  for (u32 k = 1; k <= 72; ++k) entries.push_back(cmp_entry(numbered_sprite(k, synthetic_colour(140, 60, 40), 'I')));
  return bank_of_entries(entries);
}

// --- Pictures ---------------------------------------------------------------------------

Bytes pie_picture(std::span<const u8> pixels, u16 width, u16 height) {
  // Tag, width, height and colour count take nine bytes, and the palette follows. The pixels must
  // hold at least width * height bytes.
  Bytes out = {'P', 'i', 'e'};
  ov_core::le::append_u16(out, width);
  ov_core::le::append_u16(out, height);
  ov_core::le::append_u16(out, 256);
  ov_core::le::append_bytes(out, synthetic_palette6());
  // Each row is packed on its own, so no run or literal group crosses into the next row.
  for (std::size_t row = 0; row < height; ++row) {
    const u8* p = pixels.data() + row * width;
    std::size_t x = 0;
    while (x < width) {
      std::size_t run = 1;
      while (x + run < width && run < 129 && p[x + run] == p[x]) ++run;
      if (run >= 2) {  // a repeated byte: 1 - s copies
        // A run of 2 is stored as 0xFF and the longest, 129, as 0x80. That is why the scan above
        // stops at 129.
        out.push_back(static_cast<u8>(1 - static_cast<int>(run)));
        out.push_back(p[x]);
        x += run;
        continue;
      }
      // Literal bytes up to the next repeat.
      std::size_t n = 1;
      while (x + n < width && n < 128 && !(x + n + 1 < width && p[x + n] == p[x + n + 1])) ++n;
      // At most 128 literals keep this byte between 0 and 127, apart from the values that mark a
      // run.
      out.push_back(static_cast<u8>(n - 1));
      out.insert(out.end(), p + x, p + x + n);
      x += n;
    }
  }
  return out;
}

// Packs data into groups of up to eight items behind a flag byte, lowest bit first: a set bit is a
// literal byte, a clear one a two-byte match. Empty data gives empty output.
Bytes lzss_compress(std::span<const u8> data) {
  constexpr std::size_t kRing = 4096;
  constexpr std::size_t kStart = 4078;
  constexpr std::size_t kMaxMatch = 18;
  constexpr std::size_t kMinMatch = 3;
  // Only two distances are tried: 1 finds runs, and 800 finds the pixel above in a picture 800
  // wide. This keeps the search short at the price of some compression.
  constexpr std::size_t kDistances[] = {1, 800};
  Bytes out;
  std::size_t flag_at = 0;
  // Starting at 8 makes the first item open a flag byte.
  int bit = 8;
  std::size_t i = 0;
  while (i < data.size()) {
    if (bit == 8) {
      // An index, not a pointer, because out may move in memory as it grows.
      flag_at = out.size();
      out.push_back(0);
      bit = 0;
    }
    std::size_t best = 0;
    std::size_t best_distance = 0;
    for (const std::size_t d : kDistances) {
      // The source would lie before the start of the data.
      if (d > i) continue;
      // A match may overlap the bytes it produces. Twenty equal bytes become one literal, a match
      // of 18 at distance 1 and one more literal.
      std::size_t l = 0;
      while (l < kMaxMatch && i + l < data.size() && data[i + l] == data[i + l - d]) ++l;
      if (l > best) {
        best = l;
        best_distance = d;
      }
    }
    // The length is stored less 3 in four bits, so 3 to 18 is all it can express.
    if (best >= kMinMatch) {
      // Positions are places in the decoder's ring, which starts filling at 4078. At i = 1 and
      // distance 1 this is 4078, or 0xFEE.
      const std::size_t position = (kStart + i - best_distance) % kRing;
      out.push_back(static_cast<u8>(position & 0xFF));
      // The upper half holds the top four bits of the position, the lower half the length less 3.
      // Position 0xFEE with length 5 is stored as EE F2.
      out.push_back(static_cast<u8>(((position >> 8) << 4) | (best - kMinMatch)));
      i += best;
    } else {
      out[flag_at] = static_cast<u8>(out[flag_at] | (1u << bit));
      out.push_back(data[i]);
      ++i;
    }
    ++bit;
  }
  return out;
}

Bytes lzss_picture(std::span<const u8> pixels) {
  const Bytes packed = lzss_compress(pixels);
  Bytes out = {'L', 'Z', 'S', 'S'};
  // The bytes between the tag and offset 780 stay zero. With FORM and the u32 packed size after
  // them, the packed data starts at 788.
  out.resize(780, 0);
  for (const char ch : std::string_view("FORM")) out.push_back(static_cast<u8>(ch));
  ov_core::le::append_u32(out, static_cast<u32>(packed.size()));
  ov_core::le::append_bytes(out, packed);
  return out;
}

Bytes background_pixels(std::string_view title, u8 background) {
  constexpr int kWidth = 800;
  constexpr int kHeight = 600;
  Canvas c(kWidth, kHeight, background);
  // A frame, a band of the player ramp and the title in large letters. The
  // band lies below the menus' rows: the front end's lists (ten rows, the
  // last at 520) and its menus write over the picture from 295 down.
  const u8 frame = synthetic_colour(200, 180, 100);
  c.box(0, 0, kWidth, 8, frame);
  c.box(0, kHeight - 8, kWidth, 8, frame);
  c.box(0, 0, 8, kHeight, frame);
  c.box(kWidth - 8, 0, 8, kHeight, frame);
  constexpr int kBandTop = 552;
  // Eight boxes of 75 pixels fill columns 100 to 699, one for each colour from 0xA0 to 0xA7.
  for (int k = 0; k < 8; ++k) c.box(100 + 75 * k, kBandTop, 75, 24, static_cast<u8>(kPlayerRamp + k));
  // The title: large over the middle of the menus' pictures, whose items
  // start below it; small in the top band of the briefing and result
  // pictures, whose texts, buttons and captions take their middle.
  const bool top_band = title.substr(0, 7) == "PAGEMIS" || title == "ECRANFIN";
  const int scale = top_band ? 4 : 12;
  c.text((kWidth - text_width(title, scale)) / 2, top_band ? 16 : 180, title, scale, white());
  // The briefing pages draw their buttons where the screen's clickable zones
  // lie: back, the text's page arrows and the start button.
  if (title.substr(0, 7) == "PAGEMIS") {
    const u8 face = synthetic_colour(150, 140, 110);
    const u8 edge = synthetic_colour(60, 50, 40);
    const auto button = [&](int left, int top, int right, int bottom, std::string_view label) {
      c.box(left, top, right - left + 1, bottom - top + 1, edge);
      // The face is inset by two pixels on each side: a button from 66 to 126 is 61 wide, and its
      // face runs from 68 to 124.
      c.box(left + 2, top + 2, right - left - 3, bottom - top - 3, face);
      c.text((left + right + 1 - text_width(label, 1)) / 2, (top + bottom + 1 - pixel_font::kRows) / 2, label, 1, edge);
    };
    button(66, 45, 126, 87, "VOLTAR");
    button(270, 162, 289, 182, "-");
    button(299, 162, 321, 182, "+");
    button(290, 512, 334, 540, "INICIAR");
  }
  return c.pixels;
}

Bytes gameplay_background_pixels() {
  constexpr int kWidth = 800;
  constexpr int kHeight = 600;
  constexpr int kPanelTop = 448;
  Canvas c(kWidth, kHeight, synthetic_colour(40, 60, 40));
  // The panel: stone with a light top edge and a dark bottom edge.
  const u8 stone = synthetic_colour(120, 110, 90);
  const u8 light = synthetic_colour(200, 190, 160);
  const u8 dark = synthetic_colour(50, 45, 40);
  c.box(0, kPanelTop, kWidth, kHeight - kPanelTop, stone);
  c.box(0, kPanelTop, kWidth, 3, light);
  c.box(0, kHeight - 3, kWidth, 3, dark);
  // Wells: the minimap, four action icon slots with their arrows, the resources.
  const auto well = [&](int x, int y, int w, int h) {
    // The dark rim lies outside the given rectangle, so neighbouring wells need more than four
    // pixels between them to stay apart.
    c.box(x - 2, y - 2, w + 4, h + 4, dark);
    c.box(x, y, w, h, synthetic_colour(20, 20, 30));
  };
  well(660, 460, 128, 128);
  // Slots start at 200, 270, 340 and 410. Each is 60 wide, which leaves six pixels between the
  // rims.
  for (int k = 0; k < 4; ++k) well(200 + 70 * k, 470, 60, 60);
  well(170, 490, 20, 20);
  well(480, 490, 20, 20);
  // Rows start at 462, 492, 522 and 552; the last ends with its rim at 576, inside the panel.
  for (int k = 0; k < 4; ++k) well(12, 462 + 30 * k, 140, 22);
  c.text(200, 560, "OSTVAR", 3, dark);
  return c.pixels;
}

// --- The set ------------------------------------------------------------------------------

std::array<ov_core::ByteView, ra::kAssetCount> RenderAssetSet::spans() const {
  // The views point into this set's own assets, so they hold only while the set lives and its
  // assets are not changed.
  std::array<ov_core::ByteView, ra::kAssetCount> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = assets[i];
  return out;
}

// Covers the assets and the two front-end banks. The backgrounds have no digest here, so changing
// them leaves the manifest as it is.
ra::AssetDigests RenderAssetSet::digests() const {
  ra::AssetDigests d;
  for (std::size_t i = 0; i < assets.size(); ++i) d.assets[i] = ra::sha256(assets[i]);
  d.menu_bank = ra::sha256(menu_cmp);
  d.invente_bank = ra::sha256(invente_cmp);
  return d;
}

std::string RenderAssetSet::manifest() const { return ra::manifest_json(digests()); }

RenderAssetSet synthetic_render_assets(const SyntheticCd& cd) {
  RenderAssetSet set;
  for (std::size_t b = 0; b < ra::kBankCount; ++b) set.assets[b] = synthetic_bank(b);
  set.assets[ra::kPieAsset] = cd.platgame_pie;
  // Starts the engine on the same CD that supplied the picture above, so the tables and the
  // picture belong together.
  auto [shadow, lighting] = startup_tables(cd);
  set.assets[ra::kShadowAsset] = std::move(shadow);
  set.assets[ra::kLightingAsset] = std::move(lighting);
  set.menu_cmp = synthetic_menu_bank();
  set.invente_cmp = synthetic_invente_bank();
  // Titles and colours run parallel to the backgrounds, and the title also decides the layout in
  // background_pixels. Adding a background means extending both lists.
  constexpr const char* kTitles[] = {"TITRE", "CREDITS", "PAGEMIS", "PAGEMIS2", "ECRANFIN"};
  const u8 colours[] = {synthetic_colour(30, 40, 90), synthetic_colour(60, 30, 70), synthetic_colour(40, 70, 40),
                        synthetic_colour(70, 60, 30), synthetic_colour(80, 30, 30)};
  for (std::size_t k = 0; k < set.backgrounds.size(); ++k) {
    const Bytes pixels = background_pixels(kTitles[k], colours[k]);
    // The last picture, ECRANFIN, is packed as LZSS and the others as Pie.
    set.backgrounds[k] = k + 1 == set.backgrounds.size() ? lzss_picture(pixels) : pie_picture(pixels, 800, 600);
  }
  return set;
}

RenderAssetSet synthetic_render_assets() { return synthetic_render_assets(synthetic_cd()); }

std::map<std::string, Bytes> render_fuzz_seeds(const std::string& target) {
  std::map<std::string, Bytes> seeds;
  // A small picture: a frame, a band of the player ramp and a word.
  Canvas small(64, 24, 30);
  small.box(0, 0, 64, 2, 16);
  for (int k = 0; k < 8; ++k) small.box(8 * k, 18, 8, 4, static_cast<u8>(kPlayerRamp + k));
  small.text(4, 6, "OSTVAR 12", 1, 47);
  if (target == "cmp_bank_fuzz") {
    // Byte 0: bit 0 the front end's rules, bit 1 a fixed count (bytes 1, 2).
    const auto with_rules = [](u8 rules, u16 count, const Bytes& bank) {
      // The count goes low byte first: rules 2 with six entries begin with 02 06 00.
      Bytes b = {rules, static_cast<u8>(count), static_cast<u8>(count >> 8)};
      b.insert(b.end(), bank.begin(), bank.end());
      return b;
    };
    std::vector<CmpEntry> few = {raw_block(1), edge_sprite(3), glyph_sprite(1, 'W'), glyph_sprite(4, 'i'),
                                 cmp_entry(numbered_sprite(12156, 40))};
    few.push_back({3, 2, {0x01, 0xFE, 7, 8, 0xFF, 9, 0x02, 0, 0}});
    seeds["game_counted.bin"] = with_rules(2, static_cast<u16>(few.size()), cmp_bank(few));
    seeds["game.bin"] = with_rules(0, 0, cmp_bank(few));
    // Besides one ordinary sprite, the bank holds two entries with a zero in one dimension.
    std::vector<CmpEntry> shell = {cmp_entry(numbered_sprite(7, 60, 'M')), {0, 3, {}}, {4, 0, {0, 0}}};
    seeds["shell.bin"] = with_rules(1, 0, cmp_bank(shell));
  } else if (target == "pie_fuzz") {
    seeds["small.pie"] = pie_picture(small.pixels, 64, 24);
    // Width 4, height 1 and 256 colours, each low byte first.
    Bytes one_row = {'P', 'i', 'e', 4, 0, 1, 0, 0, 1};
    // Nine header bytes and 768 palette bytes, all zero, make 777.
    one_row.resize(777, 0);
    // Two literals, 5 and 6, then two copies of 7 fill the row of four pixels.
    one_row.insert(one_row.end(), {0x01, 5, 6, 0xFF, 7});
    seeds["one_row.pie"] = one_row;
  } else if (target == "lzss_fuzz") {
    seeds["small.lzs"] = lzss_compress(small.pixels);
    // Flag byte 0x01 marks one literal, the letter a. EE F2 is then position 0xFEE with length 5,
    // which repeats that letter over its own output.
    seeds["literals_and_matches.lzs"] = {0x01, 'a', 0xEE, 0xF2, 0x00, 0x00, 0x00, 0xFA, 0xF0};
  }
  // An unknown target name yields an empty map.
  return seeds;
}

}  // namespace ov_test
