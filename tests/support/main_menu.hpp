#pragma once

#include <gtest/gtest.h>

#include "mission/mission_entry.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

// The main menu as the game boots into it from the CD, with its texts
// loaded; a failed boot fails the test and gives an empty image.
inline ov_core::memory::MemoriaJogo boot_main_menu_or_fail(const SyntheticCd& cd) {
  auto image = ov_core::mission_entry::boot_main_menu(cd.files(), {}, cd.textes, nullptr);
  if (!image) ADD_FAILURE() << image.error().display();
  return image ? std::move(*image) : ov_core::memory::MemoriaJogo{};
}

}  // namespace ov_test
