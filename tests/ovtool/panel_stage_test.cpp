#include "../../tools/ovtool/input_script.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "state/memory_map.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_panel.hpp"
#include "world/census.hpp"

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

ovtool::InputScript committed_script() {
  std::ifstream file(std::string(OV_SOURCE_DIR) + "/scripts/input/panel.txt");
  EXPECT_TRUE(file) << "the script file";
  std::stringstream text;
  text << file.rdbuf();
  auto script = ovtool::parse_input_script(text.str());
  EXPECT_TRUE(script) << "line " << script.error().line << ": " << script.error().text;
  return script ? *script : ovtool::InputScript{};
}

TEST(PanelStage, Diag) {
  const ovtool::InputScript script = committed_script();
  auto image = ov_test::synthetic_stage_panel_image();
  ASSERT_TRUE(image) << image.error().display();
  ovtool::FrameHostInput given;  // the record points into it
  const auto run = ov_test::play_stage(
      std::move(*image), 60,
      [&](u32 f, u32 phase) {
        given = script.at(f);
        return given.record(phase, script.capture_flags());
      },
      [&](u32 f, const MemoriaJogo& m) {
        std::printf("f%u mode %u armed %u sel %u first %u struct %u hover %x cursor %u origin %u,%u shov %u disc %u trap %u/%u st %u\n", f,
                    m.u16(mm::kInputMode).value_or(0), m.u8(mm::kArmedValue).value_or(0),
                    m.u16(mm::kSelectionLists).value_or(0), m.u16(mm::kSelectionLists + 2).value_or(0), m.u16(mm::kSelectedStructures).value_or(0),
                    m.u32(mm::kHoverText).value_or(0), m.u16(mm::kCursorShape).value_or(0),
                    m.u16(mm::kOriginX).value_or(0), m.u16(mm::kOriginX + 2).value_or(0), m.u16(mm::kStructureHovered).value_or(0),
                    m.u8(m.u32(mm::kDiscoveryMaps).value_or(0) + 20 + 256 * 4).value_or(9),
                    m.u16(*mm::unit_record(m, 1) + 216).value_or(0), m.u8(*mm::unit_record(m, 1) + 218).value_or(0),
                    m.u8(*mm::unit_record(m, 1) + 2).value_or(0));
      });
  EXPECT_FALSE(run.error) << *run.error;
}

}  // namespace
