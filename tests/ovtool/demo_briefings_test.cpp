// The demo's market briefing names what the screen shows: the walk's clicks
// on the market stage (scripts/input/demo-campaign.txt, the second stage's
// part) played on the demo CD as `ovtool render --events --input` plays
// them, every frame drawn with the panel. At each click the briefing tells
// the player to make, the picture the player sees as the button goes down
// (the frame before) draws beside the pointer the sprite whose number the
// briefing gives, or one of the numbers of an animated sprite; the
// synthetic sprites show their numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "economy/market.hpp"
#include "mission/play_start.hpp"
#include "ovtool_support/arguments.hpp"
#include "ovtool_support/asset_folder.hpp"
#include "ovtool_support/input_script.hpp"
#include "ovtool_support/run_frames.hpp"
#include "render/drawer_addresses.hpp"
#include "render/render.hpp"
#include "state/market_button_record.hpp"
#include "state/memory_map.hpp"
#include "support/temp_dir.hpp"
#include "testkit/demo_cd.hpp"
#include "testkit/render_assets_cd.hpp"
#include "world/render_request.hpp"

namespace demo_briefings_test {

namespace {

using ov_core::u32;

// The walk's frames of the market stage: its start click and the Enter on
// its result screen; its own clicks lie between them.
constexpr u32 kStageStart = 2104;
constexpr u32 kStageEnd = 2800;
// The last press of the stage's clicks, and a few frames more.
constexpr u32 kFrames = 110;
// How far from the pointer, in pixels, a label counts as the clicked one's.
constexpr int kBeside = 40;

// A sprite drawn: its number and top-left corner.
struct Pasted {
  u32 id = 0;
  int x = 0, y = 0;
};

// A rectangle of the screen, both corners included, as the mouse zones are.
struct Rect {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  bool holds(const Rect& r) const { return holds(r.left, r.top) && holds(r.right, r.bottom); }
};

// The zones that take the market's clicks after a frame, by zone number: the
// panel's market button (26) from the zone table, and the market screen's
// buttons (12 to 21), which the screen sets only while it tests the pointer,
// from their records and the screen's place.
std::map<u32, Rect> market_zones(const ov_core::memory::MemoriaJogo& m) {
  namespace mm = ov_core::memory_map;
  namespace mb = ov_core::market_button;
  std::map<u32, Rect> zones;
  constexpr u32 kPanelButton = 26;
  const auto word = [&](u32 at) { return static_cast<int>(m.u32(at).value_or(0)); };
  const u32 z = mm::kZones + 16 * kPanelButton;
  zones[kPanelButton] = {word(z), word(z + 4), word(z + 8), word(z + 12)};
  const auto origin = ov_core::market::screen_origin(m);
  if (!origin) return zones;
  for (u32 b = 0; b < mb::kCount; ++b) {
    const u32 rec = mb::at(mm::kMarketButtons, b);
    const int x = origin->x + static_cast<int>(m.get(rec, mb::kX).value_or(0));
    const int y = origin->y + static_cast<int>(m.get(rec, mb::kY).value_or(0));
    zones[m.get(rec, mb::kZone).value_or(0)] = {x, y, x + static_cast<int>(m.get(rec, mb::kWidth).value_or(0)),
                                                y + static_cast<int>(m.get(rec, mb::kHeight).value_or(0))};
  }
  return zones;
}

// The market stage's clicks of the walk, moved so that the stage's start
// click is frame 0, as a script of `ovtool --input`.
std::string market_clicks() {
  std::ifstream file(std::string(OV_SOURCE_DIR) + "/scripts/input/demo-campaign.txt");
  EXPECT_TRUE(file) << "scripts/input/demo-campaign.txt";
  std::string line;
  std::string out;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    u32 frame = 0;
    if (!(words >> frame) || frame <= kStageStart || frame >= kStageEnd) continue;
    std::string rest;
    std::getline(words, rest);
    out += std::to_string(frame - kStageStart) + rest + "\n";
  }
  return out;
}

// The sprites the picture after each frame draws (and, when asked, the
// zones that take the market's clicks after it).
std::map<u32, std::vector<Pasted>> played_market(const ov_test::TempDir& dir, const ovtool::InputScript& script,
                                                 std::map<u32, std::map<u32, Rect>>* zones = nullptr) {
  std::map<u32, std::vector<Pasted>> drawn;
  const std::string cd = (dir.path() / "cd").string();
  std::vector<std::string> written;
  std::string error;
  EXPECT_TRUE(ov_test::write_demo_cd(cd, written, error)) << error;
  const std::vector<std::string> words = {cd,         "--stage",  "MONDE02.ETA",
                                          "--events", "--frames", std::to_string(kFrames)};
  auto options = ovtool::parse_run_options(ovtool::Args(words.begin(), words.end()), false, error);
  EXPECT_TRUE(options) << error;
  if (!options) return drawn;
  options->script = script;
  auto renderer = ovtool::make_renderer(cd, error);
  EXPECT_TRUE(renderer) << error;
  auto world = ovtool::start_world("render", *options);
  EXPECT_TRUE(world);
  if (!renderer || !world) return drawn;
  // The texts the pointer's help shows, loaded as a session loads them.
  std::ifstream texts(cd + "/INSTALHD/TEXTES.TXT", std::ios::binary);
  const ov_core::Bytes text_file((std::istreambuf_iterator<char>(texts)), std::istreambuf_iterator<char>());
  const auto loaded = world->load_texts(text_file, 0);
  EXPECT_TRUE(loaded) << loaded.error().display();
  ov_core::render_request::Slot slot{std::move(*renderer), std::nullopt};
  ov_core::save::ResumeState run;
  run.input = ov_core::play_start::host_input();
  ovtool::FrameSink sink;
  sink.print = false;
  sink.digest_every = 0;
  sink.script = &*options->script;
  sink.after_frame = [&](u32 frame) {
    const auto out = ov_core::render_request::draw(*world, slot, world->revision(), 1);
    ASSERT_TRUE(out) << "frame " << frame << ": " << out.error().debug();
    ASSERT_FALSE(out->outcome.stop_text) << "frame " << frame << ": " << *out->outcome.stop_text;
    if (zones != nullptr) (*zones)[frame] = market_zones(world->memory());
    for (const auto& o : out->outcome.observations) {
      if (o.kind != 2 || o.address != ov_core::render::kPasteBobCmp) continue;
      drawn[frame].push_back({o.args[2], static_cast<int>(o.args[0]), static_cast<int>(o.args[1])});
    }
  };
  EXPECT_TRUE(ovtool::run_frames("render", *world, run, 0, kFrames, sink));
  return drawn;
}

}  // namespace

TEST(DemoBriefings, TheMarketBriefingNamesTheNumbersDrawnWhereTheWalkClicks) {
  const std::string briefing = [] {
    const ov_core::Bytes b = ov_test::demo_briefing(2);
    return std::string(b.begin(), b.end());
  }();
  auto script = ovtool::parse_input_script(market_clicks());
  ASSERT_TRUE(script) << "line " << script.error().line << ": " << script.error().text;
  ov_test::TempDir dir;
  const auto drawn = played_market(dir, *script);
  ASSERT_FALSE(HasFailure());
  std::string error;
  auto renderer = ovtool::make_renderer((dir.path() / "cd").string(), error);
  ASSERT_TRUE(renderer) << error;
  const auto& assets = renderer->assets();

  // What the briefing calls each press of the walk, in their order: the
  // market button (animated), the upper list's button, resource 2 five
  // times, the lower list's button, resource 0 three times, the proposal.
  struct Label {
    const char* words;  // as the briefing writes it
    u32 first, last;    // the sprite numbers it stands for
  };
  const Label kMarket{"(de 12029\r\na 12060)", 12029, 12060};
  const Label kList{"clique em\r\n11001 ", 11001, 11001};
  const Label kResource2{"(10738)", 10738, 10738};
  const Label kResource0{"(10736)", 10736, 10736};
  const Label kPropose{"11025", 11025, 11025};
  const std::vector<Label> expected = {kMarket,    kList, kResource2, kResource2, kResource2, kResource2,
                                       kResource2, kList, kResource0, kResource0, kResource0, kPropose};
  std::vector<std::pair<u32, ovtool::ScriptEvent>> presses;
  for (const auto& [frame, events] : script->frames) {
    for (const auto& e : events) {
      if (e.kind == ovtool::ScriptEvent::Kind::LeftDown) presses.emplace_back(frame, e);
    }
  }
  // The clicks on the map that send the trader come first.
  ASSERT_EQ(presses.size(), expected.size() + 2);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [frame, press] = presses[i + 2];
    const Label& label = expected[i];
    SCOPED_TRACE("the press at frame " + std::to_string(frame + kStageStart) + " of the walk, on (" +
                 std::to_string(press.x) + ", " + std::to_string(press.y) + ")");
    EXPECT_NE(briefing.find(label.words), std::string::npos) << "the briefing does not say " << label.words;
    // A sprite of the number, or of one of the numbers, drawn beside the
    // pointer in the picture seen: the synthetic sprites are their numbers'
    // labels, smaller than the zones that take the clicks.
    const auto seen = drawn.find(frame - 1);
    ASSERT_NE(seen, drawn.end());
    std::vector<std::string> near;
    bool named = false;
    for (const Pasted& p : seen->second) {
      const auto sprite = assets.sprite(p.id);
      if (!sprite) continue;
      const int px = static_cast<int>(press.x), py = static_cast<int>(press.y);
      const int dx = std::max({p.x - px, px - (p.x + (*sprite)->width - 1), 0});
      const int dy = std::max({p.y - py, py - (p.y + (*sprite)->height - 1), 0});
      if (dx * dx + dy * dy > kBeside * kBeside) continue;
      near.push_back(std::to_string(p.id));
      named = named || (p.id >= label.first && p.id <= label.last);
    }
    EXPECT_TRUE(named) << "the briefing says " << label.words
                       << "; drawn beside the pointer: " << testing::PrintToString(near);
  }
}

// Each label the market briefing tells the player to click is drawn inside
// the zone that takes the click, and the walk clicks the label itself: the
// market button's (its number changes every frame) inside the panel's
// market button, the list button's 11001 inside the goods button of its
// list, upper and lower.
TEST(DemoBriefings, TheMarketLabelsTheBriefingNamesLieInsideTheZonesThatAct) {
  auto script = ovtool::parse_input_script(market_clicks());
  ASSERT_TRUE(script) << "line " << script.error().line << ": " << script.error().text;
  ov_test::TempDir dir;
  std::map<u32, std::map<u32, Rect>> zones;
  const auto drawn = played_market(dir, *script, &zones);
  ASSERT_FALSE(HasFailure());
  std::string error;
  auto renderer = ovtool::make_renderer((dir.path() / "cd").string(), error);
  ASSERT_TRUE(renderer) << error;
  const auto& assets = renderer->assets();

  // The presses on labels, in the walk's order: the market button, then the
  // goods buttons of the upper list (zone 13) and the lower one (zone 20).
  const struct {
    u32 first, last;  // the label's sprite numbers
    u32 zone;
  } kLabels[] = {{12029, 12060, 26}, {11001, 11001, 13}, {11001, 11001, 20}};
  std::vector<std::pair<u32, ovtool::ScriptEvent>> presses;
  for (const auto& [frame, events] : script->frames) {
    for (const auto& e : events) {
      if (e.kind != ovtool::ScriptEvent::Kind::LeftDown) continue;
      const auto seen = drawn.find(frame - 1);
      if (seen == drawn.end()) continue;
      const bool labelled = std::any_of(seen->second.begin(), seen->second.end(), [](const Pasted& p) {
        return (p.id >= 12029 && p.id <= 12060) || p.id == 11001;
      });
      if (labelled) presses.emplace_back(frame, e);
    }
  }
  std::size_t next = 0;
  for (const auto& [frame, press] : presses) {
    if (next == std::size(kLabels)) break;
    const auto& label = kLabels[next];
    const int px = static_cast<int>(press.x), py = static_cast<int>(press.y);
    // The label drawn in the picture seen as the button goes down: its ink's box.
    std::optional<Rect> ink;
    for (const Pasted& p : drawn.at(frame - 1)) {
      if (p.id < label.first || p.id > label.last) continue;
      const auto sprite = assets.sprite(p.id);
      ASSERT_TRUE(sprite);
      Rect box{1 << 20, 1 << 20, -1, -1};
      for (u32 y = 0; y < (*sprite)->height; ++y) {
        for (u32 x = 0; x < (*sprite)->width; ++x) {
          if (!(*sprite)->opaque(x, y) || (*sprite)->colour_row(y)[x] != ov_test::label_ink()) continue;
          box = {std::min(box.left, p.x + static_cast<int>(x)), std::min(box.top, p.y + static_cast<int>(y)),
                 std::max(box.right, p.x + static_cast<int>(x)), std::max(box.bottom, p.y + static_cast<int>(y))};
        }
      }
      if (box.right >= box.left && box.holds(px, py)) ink = box;
    }
    if (!ink) continue;  // a press beside this label: the labels clicked come in order
    SCOPED_TRACE("the press at frame " + std::to_string(frame + kStageStart) + " of the walk, on (" +
                 std::to_string(px) + ", " + std::to_string(py) + ")");
    ASSERT_TRUE(zones.count(frame - 1));
    const Rect zone = zones.at(frame - 1).at(label.zone);
    EXPECT_TRUE(zone.holds(*ink)) << "label " << label.first << " drawn over (" << ink->left << ", " << ink->top
                                  << ")-(" << ink->right << ", " << ink->bottom << "), zone " << label.zone << " over ("
                                  << zone.left << ", " << zone.top << ")-(" << zone.right << ", " << zone.bottom << ")";
    ++next;
  }
  EXPECT_EQ(next, std::size(kLabels)) << "the walk clicks the labels themselves";
}

}  // namespace demo_briefings_test
