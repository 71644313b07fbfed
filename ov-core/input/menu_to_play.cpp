// MenuInit with the target mode 18: leaving the front end for play. It
// releases the sprite bank the menu held, asks the host for the game's CD
// music, resets the game's mouse zones and puts back the view margin that the
// menu set aside.
#include <algorithm>
#include <array>

#include "input/screen_steps.hpp"
#include "services/core_routines.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "util/fatal.hpp"

namespace ov_core::screen_steps {

namespace {

using memory::MemoriaJogo;

// Legacy places of MenuInit(18).
constexpr u32 kEntrySite = 0x46837A;  // binding 1 at the routine's entry
using memory_map::kMultiplayerSource;
constexpr u32 kResumeBankSite = 0x4683AE;
constexpr u32 kBank2Site = 0x4683C3;
constexpr u32 kAssetModeSite = 0x46840E;
constexpr u32 kPathSite = 0x46847B;  // boundary 'e': the music file's path
using memory_map::kMusicSiteMenu;
constexpr u32 kMarginSite = 0x468C76;
constexpr u32 kStackDrop = 336;  // the menu routine's frame below the main loop's stack

constexpr u8 kBoundaryPath = 'e';
constexpr u8 kBoundaryMusic = 'f';

// Menus from which play cannot be entered this way.
bool refused_source(u8 mode) {
  constexpr std::array<u8, 6> kRefused = {1, 6, 7, 10, 19, 24};
  return std::find(kRefused.begin(), kRefused.end(), mode) != kRefused.end();
}

// The path as the boundary events carry it: its first 16 bytes (with the NUL)
// as four little-endian words, and the mask of the words it reaches.
struct PathWords {
  std::array<u32, 4> words{};
  u32 mask = 0;
};

PathWords path_words(const Bytes& path) {
  PathWords out;
  std::array<u8, 16> head{};
  for (std::size_t i = 0; i < path.size() && i < head.size(); ++i) head[i] = path[i];
  for (std::size_t w = 0; w < 4; ++w) out.words[w] = le::u32_at(head.data() + 4 * w);
  const std::size_t n = path.size();
  out.mask = n <= 4 ? 1u : n <= 8 ? 3u : n <= 12 ? 7u : 15u;
  return out;
}

}  // namespace

Status menu_init_18(MemoriaJogo& image, const frame::FrameInput& input, frame::EventLog& log, MenuForm form,
                    MemoriaJogo* freed) {
  // Where the menu comes from.
  OV_ASSIGN(const u8 source, image.u8(memory_map::kGameMode));
  if (refused_source(source)) return unported("MenuInit source mode", kMultiplayerSource);
  if (source == game_mode::kPlay) return {};

  // The entry binding and the host's menu word.
  frame::binding(log, 1, kEntrySite, {}, 0);
  OV_TRY(image.set_u32(memory_map::kMenuWord, input.words[2]));

  // The menu's sprite bank.
  OV_ASSIGN(const u32 bank, image.u32(memory_map::kBank));
  if (bank != 0) {
    if (form == MenuForm::Resume) return unported("MenuInit resume bank handle", kResumeBankSite);
    if (freed == nullptr) fatal("MenuInit start form without a freed-region image");
    OV_TRY(frame::delete_bank(image, log, *freed, bank));
    OV_TRY(image.set_u32(memory_map::kBank, 0));
  }

  // No second bank and no asset mode.
  OV_ASSIGN(const u32 bank2, image.u32(memory_map::kBank2));
  if (bank2 != 0) return unported("MenuInit bank2", kBank2Site);
  OV_TRY(guard(image, memory_map::kAssetMode, kAssetModeSite, "MenuInit asset mode"));

  // The music file's path.
  OV_ASSIGN(const Bytes directory, cstring(image, memory_map::kInstallDirectory));
  OV_ASSIGN(const Bytes file, cstring(image, memory_map::kMusicFile));
  Bytes path = directory;
  path.insert(path.end(), file.begin(), file.end());
  path.push_back(0);
  const PathWords pw = path_words(path);

  // The host opens the music file.
  OV_ASSIGN(const u32 menu_word, image.u32(memory_map::kMenuWord));
  const u32 directory_length = static_cast<u32>(directory.size());
  OV_TRY(frame::boundary(image, log, kBoundaryPath, kPathSite,
                         {input.words[10] - kStackDrop, menu_word, 0, 0u - directory_length - 2u}, pw.words, pw.mask));

  // The game's mouse zones.
  OV_ASSIGN(const u32 zones, core_routines::init_zone(image, 1));

  // The CD track: one entry of the random permutation.
  OV_ASSIGN(const u8 n, image.u8(memory_map::kPermutationIndex));
  OV_ASSIGN(const u8 v, image.u8(memory_map::kPermutation + n));
  const u8 next = static_cast<u8>(n + 1);
  OV_TRY(image.set_u8(memory_map::kPermutationIndex, next));

  // Register word 0 is the track: 2 or 3.
  OV_TRY(frame::boundary(image, log, kBoundaryMusic, kMusicSiteMenu,
                         {(v & 1u) | 2u, 0, (zones & 0xFFFFFF00u) | next, 2}, pw.words, pw.mask));

  // Back to play.
  OV_TRY(image.set_u8(memory_map::kGameMode, game_mode::kPlay));

  // The view margin the menu set aside.
  OV_TRY(guard(image, memory_map::kViewMargin, kMarginSite, "MenuInit viewport margin"));
  OV_TRY(image.set_u32(memory_map::kMenuTitle, 0));
  OV_TRY(image.set_u16(memory_map::kMenuItemCount, 0));
  OV_ASSIGN(const u16 saved, image.u16(memory_map::kSavedViewportMargin));
  OV_TRY(image.set_u8(memory_map::kViewMargin, static_cast<u8>(saved & 0xFFu)));

  // In the first phase the menu flip effect takes a step.
  if (image.runtime() && image.runtime()->phase == 1) OV_TRY(menu_flip_step(image));
  return {};
}

Status menu(MemoriaJogo& image, const frame::FrameInput& input, frame::EventLog& log, MemoriaJogo& freed) {
  return menu_init_18(image, input, log, MenuForm::Start, &freed);
}

}  // namespace ov_core::screen_steps
