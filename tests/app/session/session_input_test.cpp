// Where the session sends input from the player and from the program as the
// game stands: the one rule the game's input door follows.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Ostvar/session/session.hpp"
#include "Ostvar/session/session_creation.hpp"
#include "tests/app/support/live_fixture.hpp"

namespace session_input_test {
namespace {

using live_fixture::ImportedCd;
using ostvar::session::CampaignSelection;
using ostvar::session::InputRoute;
using ostvar::session::InputSource;
using ostvar::session::Session;

constexpr InputRoute kNowhere = InputRoute::nowhere, kGame = InputRoute::game, kFrontEnd = InputRoute::front_end,
                     kRecordedOnly = InputRoute::recorded_only;

// A session of the imported CD's stage or main menu, in place in `live`.
void open(Session& live, const std::string& mission) {
  ostvar::session::SessionRequest request;
  request.data_folder = ImportedCd::shared().installed;
  request.manifest_path = ImportedCd::shared().manifest;
  request.events_mapping = ov_bridge::kEventsMapping;
  request.selection = CampaignSelection{mission, 1};
  ostvar::session::Created made = ostvar::session::create_session(request);
  ASSERT_FALSE(made.error) << made.error->reason();
  live.replace(std::move(made.session));
}

TEST(SessionInput, ThePlayersInputGoesToTheGameOrTheOpenScreenAndTheProgramsOnlyToTheRunningGame) {
  ASSERT_EQ(ImportedCd::shared().error, "");
  struct Case {
    const char* what;
    const char* mission;  // none: no session
    bool running;
    bool validation;
    bool stopped;
    InputRoute player;
    InputRoute program;
  };
  const Case cases[] = {
      {"no session", nullptr, false, false, false, kNowhere, kNowhere},
      {"a stage paused", "MONDE01.ETA", false, false, false, kGame, kNowhere},
      {"a stage running", "MONDE01.ETA", true, false, false, kGame, kGame},
      {"a stage in validation mode", "MONDE01.ETA", true, true, false, kRecordedOnly, kNowhere},
      {"a stage stopped", "MONDE01.ETA", true, false, true, kNowhere, kNowhere},
      {"the main menu open", "MENU", false, false, false, kFrontEnd, kNowhere},
      {"the main menu open, running", "MENU", true, false, false, kFrontEnd, kNowhere},
      {"the main menu stopped", "MENU", false, false, true, kNowhere, kNowhere},
  };
  for (const Case& c : cases) {
    live_fixture::ManualClock clock;
    live_fixture::ManualQueue queue{clock};
    Session live(clock, queue);
    if (c.mission != nullptr) open(live, c.mission);
    live.set_running(c.running);
    live.set_validation(c.validation);
    if (c.stopped) live.set_stop_reason("parado");
    EXPECT_EQ(live.accepts(InputSource::player), c.player) << c.what;
    EXPECT_EQ(live.accepts(InputSource::program), c.program) << c.what;
    // The session takes into the game only what the rule sends there.
    const auto key = ostvar::input::LiveInputEvent::key(32, true);
    EXPECT_EQ(live.send(key, InputSource::program), c.program == kGame) << c.what;
    EXPECT_EQ(live.waiting_input().size(), c.program == kGame ? 1u : 0u) << c.what;
  }
}

}  // namespace
}  // namespace session_input_test
