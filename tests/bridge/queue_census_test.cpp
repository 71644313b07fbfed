// The scripts of scripts/input/ played through a live session over the
// engine library twice: once handed to the input queue event by event, as
// the game view hands the player's events, once as the host input records
// `--input` builds for each frame; the census after the run is the same.
#include "bridge/live_session.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "census_json.hpp"
#include "common/file_io.hpp"
#include "input_script.hpp"
#include "live_input.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/census.hpp"
#include "world/save.hpp"

namespace queue_census_test {

using Session = std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)>;

std::uint32_t game_screen(std::uint64_t, std::uint32_t* screen) {
  *screen = 0;
  return OV_OK;
}
std::uint32_t plain_load(std::uint64_t world, OvFrameInput* input, const OvHostInput*) {
  return ov_passo_quadro(world, 1, input);
}
std::uint32_t blank_background(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint8_t* surface,
                               std::uint32_t capacity) {
  std::memset(surface, 0, capacity);
  return OV_OK;
}

// The game alone is compared: the frames are not drawn (a drawn result that
// keeps the render contract).
std::uint32_t undrawn(std::uint64_t, std::uint64_t generation, std::uint32_t, std::uint8_t*, std::uint32_t,
                      std::uint8_t*, std::uint32_t, OvRenderResult* result) {
  *result = OvRenderResult{};
  result->generation = generation;
  result->width = 800;
  result->height = 600;
  result->pitch = 800;
  result->surface_bytes = 480000;
  result->palette_bytes = 768;
  result->format = 1;
  result->disposition = 1;
  return OV_OK;
}

// A session in play after its load phase.
Session playing(const std::filesystem::path& dir) {
  auto table = native_proofs::library_with_version_stand_ins();
  table.missao_tela = &game_screen;
  table.load_tail_entrada = &plain_load;
  table.game_hud_background_initialize = &blank_background;
  table.render_quadro = &undrawn;
  char text[512] = "";
  Session s(ov_bridge::live_create_with(table, dir.c_str(), text, sizeof text), &ov_bridge::live_free);
  EXPECT_NE(s, nullptr) << text;
  if (s == nullptr) return s;
  EXPECT_EQ(ov_bridge::live_validation(s.get(), 0), 0) << s->status.message;
  EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  return s;
}

ov_core::census::Census census_of(ov_bridge::LiveSession& s) {
  std::uint32_t needed = 0;
  EXPECT_EQ(ov_salvar_bytes(s.world, &s.frame_context, nullptr, 0, &needed), OV_ERRO_BUFFER_PEQUENO);
  std::vector<std::uint8_t> bytes(needed);
  EXPECT_EQ(ov_salvar_bytes(s.world, &s.frame_context, bytes.data(), needed, &needed), OV_OK);
  auto loaded = ov_core::save::decode(bytes);
  EXPECT_TRUE(loaded.has_value());
  auto census = ov_core::census::take(loaded->world.memory());
  EXPECT_TRUE(census.has_value());
  return *census;
}

TEST(QueueCensusTest, TheQueueGivesTheCensusOfTheScriptsRecords) {
  struct Case {
    const char* script;
    const char* stage;
    std::uint32_t frames;
  };
  // The queue spreads a click over frames (the move, the press a frame later,
  // the release two after the press) and keys are not spread: the scripts
  // whose clicks follow closer than that (select-move-queue.txt clicks
  // with Shift held every frame, battle-siege.txt clicks twice a frame) send
  // their units frames later through the queue, and the units stand on
  // other cells at the end. The stages of build-pick.txt, build-raise.txt,
  // busy.txt, orders.txt and panel.txt stop in their load phase without the
  // player's runtime (their units are at work from the load): they need the
  // load phase with host input, which the library has not yet.
  const Case cases[] = {
      {"click-drag.txt", "MONDE03.ETA", 60},
      {"dwell-enter.txt", "MONDE07.ETA", 160},
      {"spells.txt", "MONDE13.ETA", 160},
  };
  ov_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(ov_test::write_synthetic_cd(dir.path() / "cd", error)) << error;
  ASSERT_TRUE(native_proofs::install_manifests(dir.path() / "cd", error)) << error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto native = dir.path() / c.stage;
    ASSERT_TRUE(native_proofs::write_directory(dir.path() / "cd", c.stage, native, error)) << error;
    const auto text =
        ov_common::file_io::read_regular(std::string(OV_SOURCE_DIR) + "/scripts/input/" + c.script, 1u << 20);
    ASSERT_TRUE(text.ok());
    const auto script = ovtool::parse_input_script(
        std::string_view(reinterpret_cast<const char*>(text.bytes.data()), text.bytes.size()));
    ASSERT_TRUE(script.has_value());

    // Through the queue: a frame's events handed over before its advance.
    auto queued = playing(native);
    ASSERT_NE(queued, nullptr);
    std::uint64_t handed = 0;
    for (std::uint32_t f = 1; f <= c.frames; ++f) {
      ASSERT_EQ(ovtool::hand_to_queue(queued.get(), *script, f, &handed), 0) << queued->status.message;
      ASSERT_EQ(ov_bridge::live_advance(queued.get(), nullptr, nullptr), 0) << queued->status.message;
    }
    EXPECT_EQ(ov_bridge::live_human_events(queued.get()), handed);
    EXPECT_EQ(ov_bridge::live_pending_input(queued.get()), 0u);

    // Through the script's own records, frame by frame.
    auto recorded = playing(native);
    ASSERT_NE(recorded, nullptr);
    ovtool::ScriptReplay replay(*script);
    for (std::uint32_t f = 1; f <= c.frames; ++f) {
      const auto frame = replay.at(f);
      for (std::uint32_t phase : {2u, 3u}) {
        const auto r = frame.record(phase, script->capture_flags());
        OvHostInput h{};
        h.size = sizeof h;
        h.flags = r.flags;
        h.x = r.x;
        h.y = r.y;
        h.messages = reinterpret_cast<std::uintptr_t>(r.messages);
        h.message_count = r.message_count;
        h.keys = reinterpret_cast<std::uintptr_t>(r.keys);
        h.key_count = r.key_count;
        ASSERT_EQ(ov_bridge::live_input_phase(recorded.get(), phase, &h), 0) << recorded->status.message;
      }
    }
    EXPECT_EQ(ovtool::census_json(census_of(*queued), c.frames, "-", 0).dump(),
              ovtool::census_json(census_of(*recorded), c.frames, "-", 0).dump());
  }
}

}  // namespace queue_census_test
