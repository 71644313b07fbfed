// Writes the synthetic CD's game at the legacy main menu as a saved game, for
// the C host of the front end to start from: a world a host would otherwise
// get from the mission family's start at the main menu.
//
//   menu_world OUT.ovs
#include <cstdio>
#include <string>

#include "common/file_io.hpp"
#include "mission/mission_entry.hpp"
#include "mission/play_start.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/save.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: menu_world OUT.ovs\n", stderr);
    return 2;
  }
  ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  // The front end's strings (file modes, movie names, save names) in place.
  ov_test::PeImage pe = ov_test::synthetic_executable();
  ov_test::plant_front_end_strings(pe);
  cd.exe = pe.build();
  auto image = ov_core::mission_entry::boot_main_menu(cd.files(), {}, cd.textes, nullptr);
  if (!image) {
    std::fprintf(stderr, "menu_world: %s\n", image.error().display().c_str());
    return 1;
  }
  auto world =
      ov_core::state::World::load(std::move(*image), ov_core::state::Clock{0, 0, ov_core::play_start::Play::kTickRate});
  if (!world) {
    std::fprintf(stderr, "menu_world: %s\n", world.error().display().c_str());
    return 1;
  }
  const auto bytes = ov_core::save::encode(*world, ov_core::save::ResumeState{});
  if (!bytes) {
    std::fprintf(stderr, "menu_world: %s\n", bytes.error().diagnostic().c_str());
    return 1;
  }
  const std::string out = argv[1];
  if (const int error = ov_common::file_io::write(out, *bytes); error != 0) {
    std::fprintf(stderr, "menu_world: %s\n", ov_common::file_io::write_error(out, error).c_str());
    return 1;
  }
  return 0;
}
