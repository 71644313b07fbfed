// ovtool sprites DIR OUT.png [--first ID] [--count N] [--bank menu|invente] [--zoom K]:
// a sheet of sprites of the CD folder's catalogue (or of a front-end bank),
// in the asset palette, each over a checkered cell with its ID below it, for
// looking at what the banks hold. ovtool picture DIR FILE OUT.png decodes one
// of the front end's background pictures (a PIE or the LZSS end screen).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "command.hpp"
#include "data/game_files.hpp"
#include "frontend/menu_sprites.hpp"
#include "frontend/screen_pictures.hpp"
#include "ovtool_support/asset_folder.hpp"
#include "ovtool_support/contact_sheet.hpp"
#include "ovtool_support/startup_image.hpp"
#include "png_file.hpp"

namespace ovtool {
namespace {

namespace ra = ov_core::render_assets;
using ov_core::u32;
using ov_core::u8;

constexpr int kSheetWidth = 800;
constexpr int kGap = 4;
constexpr u32 kDefaultCount = 100;
constexpr u32 kMaxCount = 2000;
constexpr u32 kMaxZoom = 8;
constexpr int kMaxCellHeight = 600;
constexpr int kMaxSheetHeight = 16384;
constexpr u8 kCheckA = 38;  // dark greys of the palette's ramp
constexpr u8 kCheckB = 41;

int sprites(const Args& args) {
  if (args.size() < 2) {
    std::fputs("usage: ovtool sprites DIR OUT.png [--first ID] [--count N] [--bank menu|invente] [--zoom K]\n", stderr);
    return 2;
  }
  const std::string dir(args[0]);
  const std::string out(args[1]);
  u32 first = 1;
  u32 count = kDefaultCount;
  std::string bank_name;
  int zoom = 1;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "ovtool sprites: %s needs a value\n", std::string(args[i]).c_str());
      return 2;
    }
    const auto value = parse_u32(args[i + 1]);
    if (args[i] == "--first" && value && *value > 0) {
      first = *value;
    } else if (args[i] == "--count" && value && *value > 0 && *value <= kMaxCount) {
      count = *value;
    } else if (args[i] == "--zoom" && value && *value >= 1 && *value <= kMaxZoom) {
      zoom = static_cast<int>(*value);
    } else if (args[i] == "--bank" && (args[i + 1] == "menu" || args[i + 1] == "invente")) {
      bank_name = std::string(args[i + 1]);
    } else {
      std::fprintf(stderr, "ovtool sprites: bad option %s %s\n", std::string(args[i]).c_str(),
                   std::string(args[i + 1]).c_str());
      return 2;
    }
  }
  std::string error;
  const auto assets = read_assets(dir, error);
  if (!assets) {
    std::fprintf(stderr, "ovtool sprites: %s\n", error.c_str());
    return 1;
  }
  std::optional<ov_core::menu_sprites::Bank> bank;
  if (!bank_name.empty()) {
    const auto bytes = read_asset_file(dir, bank_name == "menu" ? ra::kMenuBankFile : ra::kInventeBankFile, error);
    if (!bytes) {
      std::fprintf(stderr, "ovtool sprites: %s\n", error.c_str());
      return 1;
    }
    auto loaded = ov_core::menu_sprites::Bank::load(*bytes, *assets);
    if (!loaded) {
      std::fprintf(stderr, "ovtool sprites: %s\n", loaded.error().debug().c_str());
      return 1;
    }
    bank = std::move(*loaded);
  }
  const auto find = [&](u32 id) { return bank ? bank->find(id) : assets->find(id); };

  // Lay the sprites out in rows, each drawn at most a screen tall, the sheet
  // at most kMaxSheetHeight pixels tall once zoomed.
  std::vector<const ra::Sprite*> found;
  std::vector<SheetSize> sizes;
  for (u32 id = first; id < first + count; ++id) {
    const ra::Sprite* s = find(id);
    if (s == nullptr) break;
    found.push_back(s);
    sizes.push_back({s->width, s->height});
  }
  int height = 0;
  const std::vector<SheetCell> placed =
      lay_out_sheet(sizes, kSheetWidth, kGap, kMaxCellHeight, kMaxSheetHeight / zoom, height);
  if (placed.empty()) {
    std::fprintf(stderr, "ovtool sprites: no sprite %u\n", first);
    return 1;
  }
  const auto w = static_cast<std::size_t>(kSheetWidth);
  std::vector<u8> pixels(w * static_cast<std::size_t>(height), 0);
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const SheetCell& p = placed[k];
    const ra::Sprite& sprite = *found[k];
    for (int r = 0; r < p.height; ++r) {
      for (int c = 0; c < p.width; ++c) {
        const u8 fill = ((r / 4 + c / 4) % 2) == 0 ? kCheckA : kCheckB;
        const bool ink = sprite.opaque(static_cast<u32>(c), static_cast<u32>(r));
        pixels[static_cast<std::size_t>(p.y + r) * w + static_cast<std::size_t>(p.x + c)] =
            ink ? sprite.colour_row(static_cast<u32>(r))[c] : fill;
      }
    }
  }
  // Each pixel as a zoom x zoom square.
  const int zw = kSheetWidth * zoom;
  const int zh = height * zoom;
  std::vector<u8> zoomed(static_cast<std::size_t>(zw) * static_cast<std::size_t>(zh));
  for (int r = 0; r < zh; ++r) {
    for (int c = 0; c < zw; ++c) {
      zoomed[static_cast<std::size_t>(r * zw + c)] =
          pixels[static_cast<std::size_t>((r / zoom) * kSheetWidth + c / zoom)];
    }
  }
  const std::string written = write_indexed_png(out, zw, zh, zoomed, assets->palette());
  if (!written.empty()) {
    std::fprintf(stderr, "ovtool sprites: %s\n", written.c_str());
    return 1;
  }
  std::printf("%s: sprites %u to %u\n", out.c_str(), first, first + static_cast<u32>(placed.size()) - 1);
  return 0;
}

int picture(const Args& args) {
  if (args.size() != 3) {
    std::fputs("usage: ovtool picture DIR FILE OUT.png\n", stderr);
    return 2;
  }
  const std::string dir(args[0]);
  std::string error;
  const auto assets = read_assets(dir, error);
  const auto bytes = assets ? read_asset_file(dir, args[1], error) : std::nullopt;
  if (!bytes) {
    std::fprintf(stderr, "ovtool picture: %s\n", error.c_str());
    return 1;
  }
  const auto pixels = ov_core::screen_pictures::decode_shell_file(*bytes);
  if (!pixels) {
    std::fprintf(stderr, "ovtool picture: %s: %s\n", ov_core::game_files::join(dir, kAssetFolder, args[1]).c_str(),
                 pixels.error().display().c_str());
    return 1;
  }
  const std::string written = write_indexed_png(std::string(args[2]), 800, 600, *pixels, assets->palette());
  if (!written.empty()) {
    std::fprintf(stderr, "ovtool picture: %s\n", written.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(sprites, "sprites DIR OUT.png [--first ID] [--count N] [--bank menu|invente] [--zoom K]",
               "draw sprites of the CD folder's catalogue (or of a front-end bank) as a PNG sheet in the asset "
               "palette",
               ovtool::sprites, "ovtool sprites cd sprites.png --first 9173 --count 64");
OVTOOL_COMMAND(picture, "picture DIR FILE OUT.png",
               "decode a front-end background picture of the CD folder's ASSETS/ (PIE or LZSS) into an 800 x 600 PNG",
               ovtool::picture, "ovtool picture cd TITRE.PIE title.png");
