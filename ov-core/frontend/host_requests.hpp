// The front end seen from its host: which screen is current, one frame of
// input passed to it, and what the screen decided turned into a request the
// host must serve (open a screen, start the mission, play a movie, show the
// credits, save or load a slot, go back to the game). The host resolves the
// files a request names only inside its data or save folder.
#pragma once

#include <string>
#include <string_view>

#include "common/front_end_requests.hpp"
#include "frontend/menu_input.hpp"
#include "state/front_end_sites.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::host_requests {

using memory::MemoriaJogo;
using ov_common::FrontEndRequest;
using ov_common::request_number;

inline constexpr u32 kUnpreparedSite = front_end_sites::kMenuInit;
inline constexpr u32 kUnreachableModeSite = front_end_sites::kUnreachableMode;

// Whether the front end serves screen `mode`: 2, 3, 10, 12, 13, 14, 16, 17,
// 19, 23 or 24.
bool serves(u32 mode);

// The current screen (the game mode byte), when it is one the front end
// serves.
Result<u8> current(const MemoriaJogo& image);

struct Request {
  // The kinds keep the numbers of FrontEndRequest. A request carries a mode
  // for kOpenScreen (2, 3, 16, 17 or 23), kCampaign (17 a new campaign, 13
  // the load list, 6 another screen) and kOpenSlotList (12, 13 or 14); a path
  // for the movies (kIntroduction, kDefeatMovie, kCampaignEndMovie); a slot,
  // a list (0 save, 1 load) and a name for kSlot (chosen in list 12 or 13); a
  // slot and a name for kSlotResume (chosen in list 14).
  enum Kind : u8 {
    kNothing = request_number(FrontEndRequest::Nothing),
    kOpenScreen = request_number(FrontEndRequest::OpenScreen),
    kCampaign = request_number(FrontEndRequest::Campaign),
    kStartMission = request_number(FrontEndRequest::StartMission),
    kVictoryDone = request_number(FrontEndRequest::VictoryDone),
    kBackToGame = request_number(FrontEndRequest::BackToGame),
    kOpenSlotList = request_number(FrontEndRequest::OpenSlotList),
    kIntroduction = request_number(FrontEndRequest::Introduction),
    kCredits = request_number(FrontEndRequest::Credits),
    kSecondItemScreen = request_number(FrontEndRequest::SecondItemScreen),
    kLastItemScreen = request_number(FrontEndRequest::LastItemScreen),
    kDefeatMovie = request_number(FrontEndRequest::DefeatMovie),
    kSlot = request_number(FrontEndRequest::Slot),
    kSlotResume = request_number(FrontEndRequest::SlotResume),
    kCampaignEndMovie = request_number(FrontEndRequest::CampaignEndMovie),
  };
  u8 kind = kNothing;
  u8 mode = 0;
  u8 slot = 0;
  u8 list = 0;
  Bytes path;  // the movie's path, or the slot's file name
  friend bool operator==(const Request&, const Request&) = default;
};

// What the host is asked, in words: "open screen 3", "play movie C:\...".
std::string describe(const Request& request);

// The request for a screen change to `mode`.
Result<Request> request(const MemoriaJogo& image, u8 mode);

// The host's input of one frame on the current screen. The mouse and button
// words are read from the image, where the host left them. On failure the
// image is as it was.
Result<Request> input(MemoriaJogo& image, const menu_input::Keys& keys);

// The file a request names, as the host may open it: for a movie, its path
// with the data path prefix `prefix` and one leading '\' taken off; for a
// slot, its file name. It must be a plain file name: empty, "." or "..",
// names with '/', '\' or ':' are refused with an error naming the request.
Result<std::string> folder_file(const Request& request, ByteView prefix);

}  // namespace ov_core::host_requests
