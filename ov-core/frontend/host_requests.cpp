/*
 * Turns one frame of host input into at most one request for the host to serve. The game mode byte
 * in the image selects the screen, the screen's input handler gives an outcome, and that outcome
 * becomes a request, with a path read from the image's strings where a file is involved. The input
 * step runs inside an image transaction, so a failure can undo partial changes. Afterwards the
 * host can log a request as words, or reduce its path to a plain file name before opening it.
 */
#include "frontend/host_requests.hpp"

#include <array>
#include <string>

#include "frontend/bounded_strings.hpp"
#include "frontend/credits.hpp"
#include "frontend/menus.hpp"
#include "frontend/save_names.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::host_requests {

namespace {

namespace mm = memory_map;

// A request that names a movie after the data path prefix.
Result<Request> movie(const MemoriaJogo& image, u8 kind, u32 name_address) {
  OV_ASSIGN(Bytes path, bounded_strings::read(image, mm::kPathPrefix, bounded_strings::kPathBound));
  OV_ASSIGN(const Bytes name, bounded_strings::read(image, name_address, bounded_strings::kPathBound));
  // The name is joined directly to the prefix and no separator is added; folder_file later takes
  // the same prefix off again.
  path.insert(path.end(), name.begin(), name.end());
  Request r;
  r.kind = kind;
  r.path = std::move(path);
  return r;
}

// The slot number counts from 0, and the path is the table's file name without the data path
// prefix, which is why folder_file strips nothing from slot requests.
Result<Request> slot(const MemoriaJogo& image, u8 kind, u8 slot_number, u8 list) {
  // The file-name table has one word per slot: past it lie other tables.
  if (slot_number >= save_names::kSlots) {
    return fail(EngineError::invalid_input("save slot past the table of slot file names", slot_number));
  }
  // The table holds 32-bit image addresses, not the names themselves: slot 3 reads the word at
  // offset 12, then the string that word points to.
  OV_ASSIGN(const u32 address, image.u32(mm::kSaveFileNames + 4u * slot_number));
  OV_ASSIGN(Bytes name, bounded_strings::read(image, address, bounded_strings::kPathBound));
  Request r;
  r.kind = kind;
  r.slot = slot_number;
  r.list = list;
  r.path = std::move(name);
  return r;
}

Request with_mode(u8 kind, u8 mode) {
  Request r;
  r.kind = kind;
  r.mode = mode;
  return r;
}

// What a chosen menu item asks for.
Result<Request> chosen(MemoriaJogo& image, const menus::Selection& s) {
  switch (s.kind) {
    case menus::kKindScreen:
      // Play is caught before the general mapping because request gets a const image and could not
      // set the flag.
      if (s.value == game_mode::kPlay) {
        // The pause menu's last item: the next frame is drawn whatever the divisor.
        OV_TRY(image.set_u8(mm::kEventPending, 1));
        return with_mode(Request::kBackToGame, 0);
      }
      return request(image, s.value);
    case menus::kKindCampaign:
      return with_mode(Request::kCampaign, s.value);
    case menus::kKindSave:
    case menus::kKindLoad:
      // The selection kind doubles as the list value, so kKindSave and kKindLoad have to keep the
      // 0 and 1 that the list field uses.
      return slot(image, Request::kSlot, s.value, s.kind);
    case menus::kKindSlotResume:
      return slot(image, Request::kSlotResume, s.value, 0);
    default:
      return Request{};
  }
}

// Relies on current having filtered the screen: whatever matches no test here is taken for the end
// of the campaign and asks for its movie.
Result<Request> served(MemoriaJogo& image, u8 screen, const menu_input::Keys& keys) {
  using Kind = menu_input::Outcome::Kind;
  if (screen == game_mode::kCredits) {
    OV_ASSIGN(const bool ended, credits::ends(image, keys.escape));
    return ended ? with_mode(Request::kOpenScreen, game_mode::kMainMenu) : Request{};
  }
  if (menus::is_menu_screen(screen)) {
    OV_ASSIGN(const menu_input::Outcome o, menu_input::menu(image, keys));
    if (o.kind == Kind::Choice) return chosen(image, o.choice);
    if (o.kind == Kind::Screen) return request(image, o.screen);
    return Request{};
  }
  if (menus::is_briefing(screen)) {
    OV_ASSIGN(const menu_input::Outcome o, menu_input::briefing(image, keys));
    if (o.kind == Kind::Screen) return request(image, o.screen);
    // Starting a mission shows only as game mode 0 with an outcome of Nothing, so the mode is read
    // again after the input step.
    OV_ASSIGN(const u8 now, image.u8(mm::kGameMode));
    return now == 0 ? with_mode(Request::kStartMission, 0) : Request{};
  }
  if (screen == game_mode::kStageResult) {
    OV_ASSIGN(const u8 won, image.u8(mm::kWinFlag));
    // A defeat asks for its movie at once, without waiting for a key or a click; only a victory
    // has to be acknowledged.
    if (won == 0) return movie(image, Request::kDefeatMovie, mm::kDefeatMovieName);
    OV_ASSIGN(const bool acknowledged, menu_input::victory(image, keys));
    return acknowledged ? with_mode(Request::kVictoryDone, 0) : Request{};
  }
  // The end of the campaign.
  return movie(image, Request::kCampaignEndMovie, mm::kCampaignEndMovieName);
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// "unported shell request mode" followed by the mode: the error keeps a view
// of its text, so the 256 texts live as long as the program.
std::string_view unmapped_mode_text(u8 mode) {
  static const std::array<std::string, 256> texts = [] {
    std::array<std::string, 256> t;
    for (std::size_t m = 0; m < t.size(); ++m) t[m] = "unported shell request mode" + std::to_string(m);
    return t;
  }();
  // A u8 index cannot pass 255, so the table has a text for whatever mode arrives.
  return texts[mode];
}

}  // namespace

bool serves(u32 mode) {
  // Tested before the narrowing below, which would otherwise turn 0x102 into 2 and accept it as
  // the main menu's number.
  if (mode > 0xFF) return false;
  const auto screen = static_cast<u8>(mode);
  return menus::is_menu_screen(screen) || menus::is_briefing(screen) || screen == game_mode::kCredits ||
         screen == game_mode::kStageResult || screen == game_mode::kFinalBriefing;
}

Result<u8> current(const MemoriaJogo& image) {
  OV_ASSIGN(const u8 screen, image.u8(mm::kGameMode));
  if (serves(screen)) return screen;
  if (screen == game_mode::kUnreachable)
    return unported("CalculGame mode 20 is unreachable in the intact binary, see handover", kUnreachableModeSite);
  return unported("shell screen is outside prepared UI modes", kUnpreparedSite);
}

// Maps a target mode to a request without changing the image, which is read only for the
// introduction's path. Being a served screen is not enough to be a target: the stage result and
// the final briefing fall to the default and are refused.
Result<Request> request(const MemoriaJogo& image, u8 mode) {
  switch (mode) {
    case game_mode::kIntroduction:
      return movie(image, Request::kIntroduction, mm::kIntroductionMovieName);
    case game_mode::kMainMenu:
    case game_mode::kCampaignMenu:
    case game_mode::kPauseMenu:
    case game_mode::kBriefing:
    case game_mode::kMenuBriefing:
      return with_mode(Request::kOpenScreen, mode);
    case game_mode::kSecondItemScreen:
      return with_mode(Request::kSecondItemScreen, 0);
    case game_mode::kCredits:
      return with_mode(Request::kCredits, 0);
    case game_mode::kPauseLoadList:
    case game_mode::kLoadList:
    case game_mode::kSaveList:
      return with_mode(Request::kOpenSlotList, mode);
    case game_mode::kPlay:
      return with_mode(Request::kBackToGame, 0);
    case game_mode::kLastItemScreen:
      return with_mode(Request::kLastItemScreen, 0);
    default:
      return fail(EngineError::unported_callee(unmapped_mode_text(mode), kUnpreparedSite));
  }
}

Result<Request> input(MemoriaJogo& image, const menu_input::Keys& keys) {
  // Only the call that opened the transaction closes it. Inside a caller's transaction, undoing
  // the writes of a failed frame is left to that caller.
  const bool own = !image.in_transaction();
  if (own) image.begin();
  // The lambda catches the early returns of OV_ASSIGN, so that an error still reaches the commit
  // or rollback below.
  auto r = [&]() -> Result<Request> {
    OV_ASSIGN(const u8 screen, current(image));
    return served(image, screen, keys);
  }();
  if (own) {
    // A request of kNothing counts as success too, so a moved highlight or a scrolled page is
    // kept.
    if (r) {
      image.commit();
    } else {
      image.rollback();
    }
  }
  return r;
}

std::string describe(const Request& r) {
  switch (r.kind) {
    case Request::kNothing:
      return "nothing";
    case Request::kOpenScreen:
      return "open screen " + std::to_string(r.mode);
    case Request::kCampaign:
      return "campaign " + std::to_string(r.mode);
    case Request::kStartMission:
      return "start the mission";
    case Request::kVictoryDone:
      return "victory acknowledged";
    case Request::kBackToGame:
      return "back to the game";
    case Request::kOpenSlotList:
      return "open save-slot list " + std::to_string(r.mode);
    case Request::kIntroduction:
      return "play the introduction movie \"" + text_of(r.path) + "\"";
    case Request::kCredits:
      return "show the credits";
    case Request::kSecondItemScreen:
      return "open screen 4";
    case Request::kLastItemScreen:
      return "open screen 21";
    case Request::kDefeatMovie:
      return "play the defeat movie \"" + text_of(r.path) + "\"";
    case Request::kSlot:
      // Slots are shown counting from 1: slot 0 reads as "slot 1".
      return std::string(r.list == 0 ? "save" : "load") + " slot " + std::to_string(r.slot + 1) + " \"" +
             text_of(r.path) + "\"";
    case Request::kSlotResume:
      return "resume from slot " + std::to_string(r.slot + 1) + " \"" + text_of(r.path) + "\"";
    case Request::kCampaignEndMovie:
      return "play the campaign end movie \"" + text_of(r.path) + "\"";
    default:
      return "request " + std::to_string(r.kind);
  }
}

// Picks the error text by request kind, strips the prefix from movie paths, then accepts the rest
// only as a single file name. Kinds that carry no path are refused at the start.
Result<std::string> folder_file(const Request& r, ByteView prefix) {
  const char* refusal = nullptr;
  switch (r.kind) {
    case Request::kIntroduction:
      refusal = "introduction movie request names no plain file of the data folder";
      break;
    case Request::kDefeatMovie:
      refusal = "defeat movie request names no plain file of the data folder";
      break;
    case Request::kCampaignEndMovie:
      refusal = "campaign end movie request names no plain file of the data folder";
      break;
    case Request::kSlot:
      refusal = "save slot request names no plain file of the save folder";
      break;
    case Request::kSlotResume:
      refusal = "save-slot resume request names no plain file of the save folder";
      break;
    default:
      return fail(EngineError::invalid_input("request names no file", r.kind));
  }
  ByteView name(r.path);
  const bool movie_request = r.kind != Request::kSlot && r.kind != Request::kSlotResume;
  // The prefix is compared byte for byte, so a difference in case is a refusal. With the prefix
  // "DATA", "DATA\A.FLC" becomes "A.FLC".
  if (movie_request) {
    // The data path prefix, then the legacy separator before the name.
    if (name.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), name.begin())) {
      return fail(EngineError::invalid_input(refusal, 0));
    }
    name = name.subspan(prefix.size());
    // Only one backslash is dropped; a second one stays in the name and is refused by the loop
    // below.
    if (!name.empty() && name[0] == '\\') name = name.subspan(1);
  }
  const std::string plain(name.begin(), name.end());
  if (plain.empty() || plain == "." || plain == "..") return fail(EngineError::invalid_input(refusal, 0));
  // The error carries the index of the first refused byte, counted after the prefix was removed. A
  // zero byte is refused because a C string would end there.
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const char c = plain[i];
    if (c == '/' || c == '\\' || c == ':' || c == 0)
      return fail(EngineError::invalid_input(refusal, static_cast<u32>(i)));
  }
  return plain;
}

}  // namespace ov_core::host_requests
