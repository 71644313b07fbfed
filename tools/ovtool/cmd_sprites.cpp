// ovtool sprites DIR OUT.png [--first ID] [--count N] [--bank menu|invente] [--zoom K]:
// a sheet of sprites of the CD folder's catalogue (or of a front-end bank),
// in the asset palette, each over a checkered cell with its ID below it, for
// looking at what the banks hold. ovtool picture DIR FILE OUT.png decodes one
// of the front end's background pictures (a PIE or the LZSS end screen).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.hpp"
#include "data/game_files.hpp"
#include "frontend/menu_sprites.hpp"
#include "frontend/screen_pictures.hpp"
#include "ovtool_support/asset_folder.hpp"
#include "ovtool_support/contact_sheet.hpp"
#include "ovtool_support/error_words.hpp"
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
constexpr u32 kMaxZoom = 8;
constexpr int kMaxCellHeight = 600;
constexpr int kMaxSheetHeight = 16384;
constexpr u8 kCheckA = 38;  // dark greys of the palette's ramp
constexpr u8 kCheckB = 41;

constexpr const char* kSpritesUsage =
    "usage: ovtool sprites DIR OUT.png [--first ID] [--count N] [--bank menu|invente] [--zoom K]\n";

int sprites(const Args& args) {
  u32 first = 1;
  u32 count = kDefaultCount;
  std::string bank_name;
  u32 zoom = 1;
  Args positionals;
  std::string error;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--first" || a == "--count" || a == "--zoom") {
      // Sprite IDs count from 1; a count runs at most to the bank's last
      // sprite, and the sheet holds what fits in its height.
      const auto value = take_number(args, i, 1, a == "--zoom" ? kMaxZoom : 0xFFFFFFFF, error);
      if (!value) return refuse("sprites", error, kSpritesUsage);
      (a == "--first" ? first : a == "--count" ? count : zoom) = *value;
    } else if (a == "--bank") {
      const auto value = take_value(args, i, "menu or invente", error);
      if (value && *value != "menu" && *value != "invente")
        error = "--bank " + quoted_value(*value) + ": takes menu or invente";
      if (!value || !error.empty()) return refuse("sprites", error, kSpritesUsage);
      bank_name = std::string(*value);
    } else {
      positionals.push_back(a);
    }
  }
  if (!check_positionals(positionals, {"DIR", "OUT.png"}, error)) return refuse("sprites", error, kSpritesUsage);
  const std::string dir(positionals[0]);
  const std::string out(positionals[1]);
  const auto assets = read_assets(dir, error);
  if (!assets) {
    say("sprites", error);
    return 1;
  }
  std::optional<ov_core::menu_sprites::Bank> bank;
  if (!bank_name.empty()) {
    const auto bytes = read_asset_file(dir, bank_name == "menu" ? ra::kMenuBankFile : ra::kInventeBankFile, error);
    if (!bytes) {
      say("sprites", error);
      return 1;
    }
    auto loaded = ov_core::menu_sprites::Bank::load(*bytes, *assets);
    if (!loaded) {
      say("sprites", error_words(loaded.error()));
      return 1;
    }
    bank = std::move(*loaded);
  }
  const auto find = [&](u32 id) { return bank ? bank->find(id) : assets->find(id); };
  const u32 held = bank ? bank->sprite_count() : assets->sprite_count();
  if (first > held) {
    const std::string holds = bank_name.empty()
                                  ? "the catalogue holds sprites 1 to " + std::to_string(held)
                                  : "the bank " + bank_name + " holds sprites 1 to " + std::to_string(held);
    return refuse("sprites", "--first " + std::to_string(first) + ": " + holds, kSpritesUsage);
  }
  // From --first to the bank's last sprite at most.
  const u32 last = static_cast<u32>(std::min<std::uint64_t>(std::uint64_t{first} + count - 1, held));

  // Lay the sprites out in rows, each drawn at most a screen tall, the sheet
  // at most kMaxSheetHeight pixels tall once zoomed.
  std::vector<const ra::Sprite*> found;
  std::vector<SheetSize> sizes;
  for (u32 id = first; id <= last; ++id) {
    const ra::Sprite* s = find(id);
    if (s == nullptr) break;
    found.push_back(s);
    sizes.push_back({s->width, s->height});
  }
  const int scale = static_cast<int>(zoom);
  int height = 0;
  const std::vector<SheetCell> placed =
      lay_out_sheet(sizes, kSheetWidth, kGap, kMaxCellHeight, kMaxSheetHeight / scale, height);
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
  const int zw = kSheetWidth * scale;
  const int zh = height * scale;
  std::vector<u8> zoomed(static_cast<std::size_t>(zw) * static_cast<std::size_t>(zh));
  const auto zoomed_width = static_cast<std::size_t>(zw);
  const auto factor = static_cast<std::size_t>(zoom);
  for (std::size_t r = 0; r < static_cast<std::size_t>(zh); ++r) {
    for (std::size_t c = 0; c < zoomed_width; ++c) zoomed[r * zoomed_width + c] = pixels[(r / factor) * w + c / factor];
  }
  const std::string written = write_indexed_png(out, zw, zh, zoomed, assets->palette());
  if (!written.empty()) {
    say("sprites", written);
    return 1;
  }
  const u32 drawn_last = first + static_cast<u32>(placed.size()) - 1;
  if (drawn_last < last) {
    // The sheet's height is full: the rest goes on a sheet of its own.
    std::printf("%s: sprites %u to %u (the sheet holds no more; --first %u goes on)\n", out.c_str(), first, drawn_last,
                drawn_last + 1);
  } else {
    std::printf("%s: sprites %u to %u\n", out.c_str(), first, drawn_last);
  }
  return 0;
}

int picture(const Args& args) {
  std::string error;
  if (!check_positionals(args, {"DIR", "FILE", "OUT.png"}, error))
    return refuse("picture", error, "usage: ovtool picture DIR FILE OUT.png\n");
  const std::string dir(args[0]);
  const auto assets = read_assets(dir, error);
  const auto bytes = assets ? read_asset_file(dir, args[1], error) : std::nullopt;
  if (!bytes) {
    say("picture", error);
    return 1;
  }
  const auto pixels = ov_core::screen_pictures::decode_shell_file(*bytes);
  if (!pixels) {
    // The decoder reads the file's bytes as memory: a range outside them is
    // a file cut short, or one whose lengths say more than it holds.
    const bool cut = pixels.error().kind() == ov_core::EngineError::Kind::UndeclaredAccess;
    say("picture",
        ov_core::game_files::join(dir, kAssetFolder, args[1]) + ": not a picture this tool reads, or a damaged one (" +
            (cut ? std::string("its data ends before the picture does") : error_words(pixels.error())) + ")");
    return 1;
  }
  const std::string written = write_indexed_png(std::string(args[2]), 800, 600, *pixels, assets->palette());
  if (!written.empty()) {
    say("picture", written);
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
