// The lines a frame run gives, and the comparison of two runs of the same
// frames (from the same saved start, in different execution modes) frame by
// frame. Header only: the comparison needs nothing but the image.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/front_end_screens.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ovtool {

// One frame as `ovtool step` prints it.
struct FrameLine {
  ov_core::u32 frame = 0;
  ov_core::u64 revision = 0;
  std::string events;  // kept boundary events ("-" for none); they depend on the mode
  std::string sha256;  // the image's digest after the frame
};

// Whether two images have the same regions (bases and lengths) with the same
// bytes: what equal image digests stand for, found without taking them.
inline bool same_regions(const ov_core::memory::MemoriaJogo& a, const ov_core::memory::MemoriaJogo& b) {
  const auto left = a.blocks();
  const auto right = b.blocks();
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto& [base, bytes] = left[i];
    if (right[i].first != base ||
        !std::equal(bytes.begin(), bytes.end(), right[i].second.begin(), right[i].second.end())) {
      return false;
    }
  }
  return true;
}

// The last line of a run whose game stands in a menu the world opened over
// play (the pause menu Escape opens, the result screen of a decided stage,
// ...) since `since`, the first frame it stood there: the frames after it
// ran with the game paused. Empty for play itself or no screen.
inline std::string menu_line(std::uint32_t screen, std::uint32_t since) {
  using ov_common::FrontEndScreen;
  if (screen == FrontEndScreen::None || screen == FrontEndScreen::Play) return {};
  const char* name = screen == FrontEndScreen::PauseMenu     ? "the pause menu"
                     : screen == FrontEndScreen::StageResult ? "the result screen"
                     : ov_common::is_save_slot_list(screen)  ? "a list of saved games"
                     : ov_common::is_briefing(screen)        ? "a briefing"
                                                             : "a menu";
  return "the game stands in " + std::string(name) + " (screen " + std::to_string(screen) + ") since frame " +
         std::to_string(since) +
         ": the frames after it ran with the game paused (ovtool live --menu plays the menus that open over play)";
}

}  // namespace ovtool
