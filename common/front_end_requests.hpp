// What the legacy front end's screens ask of their host after an input, by
// the one-byte kind the engine gives it (the `kind` of the interface's
// OvShellEvent): one enum that keeps the numbers, for the engine that makes
// the requests and the bridge that serves them.
#pragma once

#include <cstdint>

namespace ov_common {

enum class FrontEndRequest : std::uint8_t {
  Nothing = 0,            // nothing for the host to do
  OpenScreen = 1,         // open the screen the request names
  Campaign = 2,           // a campaign-menu item: a new campaign, the load list or another screen
  StartMission = 3,       // the briefing was closed to start the mission
  VictoryDone = 4,        // the result screen was acknowledged after a victory
  BackToGame = 5,         // back to play
  OpenSlotList = 6,       // open a list of the save slots
  Introduction = 7,       // play the introduction movie
  Credits = 8,            // show the credits
  SecondItemScreen = 9,   // the screen of the main menu's second item
  LastItemScreen = 10,    // the screen of the main menu's last item
  DefeatMovie = 11,       // play the movie after a defeat
  Slot = 12,              // a slot chosen in list 12 or 13
  SlotResume = 13,        // a slot chosen in list 14
  CampaignEndMovie = 14,  // play the end of the campaign
};

// The number of a request, as the interface carries it.
constexpr std::uint8_t request_number(FrontEndRequest request) { return static_cast<std::uint8_t>(request); }

// A request kind (as the interface gives it) against a named request.
constexpr bool operator==(std::uint32_t number, FrontEndRequest request) { return number == request_number(request); }

}  // namespace ov_common
