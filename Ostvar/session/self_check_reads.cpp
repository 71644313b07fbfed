/*
 * Answers self-check requests by reading a session and packing the result into JSON records, and
 * turns a JSON record back into an input event. A failed engine read never throws: its status code
 * becomes an error text in one reader and a number beside an empty list in the other. Numbers
 * coming in pass through one range check before they are narrowed to the event's 32-bit fields.
 */
#include "Ostvar/session/self_check_reads.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bridge/campaign_flow.hpp"
#include "common/bytes.hpp"
#include "common/status_codes.hpp"

namespace ostvar::session {

namespace {

constexpr int kPlayers = 4;
// The last value read ends at byte 3 * 20 + 12 + 8 = 80, so the bridge's table must hold at least
// 80 bytes.
constexpr std::size_t kPlayerRecordBytes = 20;
constexpr std::size_t kAllianceMaskAt = 6;
// Four 2-byte values start here and fill the record exactly: 12 + 4 * 2 = 20.
constexpr std::size_t kSympathyAt = 12;
// A range not in any block of the engine's memory image (the bridge's code).
constexpr int kNoSuchRange = ov_common::as_int(ov_common::StatusCode::Memory);

std::string refused(int status) { return "Leitura nativa recusada: " + std::to_string(status); }

// One whole-number field of an input record: absent or not a number gives 0;
// a number out of [low, high] gives none.
std::optional<std::int64_t> field(const nlohmann::json& event, const char* key, std::int64_t low, std::int64_t high) {
  const auto at = event.find(key);
  if (at == event.end() || !at->is_number()) return 0;
  // The test is written as a negated "inside" so that NaN, which fails both comparisons, is
  // refused too. The cast then drops the fraction: 3.9 gives 3, while -0.5 against a low of 0
  // gives none.
  if (at->is_number_float()) {
    const double v = at->get<double>();
    if (!(v >= static_cast<double>(low) && v <= static_cast<double>(high))) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  // Compared as unsigned, because a value above the signed 64-bit maximum would turn negative if
  // converted first. Low needs no test here: the callers pass 0 or a negative number.
  if (at->is_number_unsigned()) {
    const auto v = at->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(high)) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  const auto v = at->get<std::int64_t>();
  if (v < low || v > high) return std::nullopt;
  return v;
}

}  // namespace

nlohmann::json read_memory(Session& session, std::uint32_t address, std::uint32_t length) {
  if (!session.validation()) return {{"error", "Leitura de memória disponível no modo Validar."}};
  if (!session.open()) return {{"error", refused(ov_bridge::kRefused)}};
  // A range longer than the whole memory image lies in no block of it: it is
  // answered so without making a buffer of that size.
  if (length > session.memory_size()) {
    return {{"error", refused(length == 0 ? ov_bridge::kRefused : kNoSuchRange)}};
  }
  // Sized only after the length check above, so a huge request cannot cause a huge allocation.
  std::vector<std::uint8_t> bytes(length);
  if (const Answer<> read = session.read_memory(address, length, bytes.data()); !read)
    return {{"error", refused(read.error().code)}};
  std::string hex;
  hex.reserve(2 * bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  // High half first: byte 0xA7 gives "a7", and 0x05 keeps its leading zero as "05".
  for (const std::uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return {{"read_hex", hex}};
}

// Always returns every key. If the players cannot be read, "playersRead" holds the status code and
// "players" stays an empty array, so test "playersRead" for 0 before using the list. A campaign
// screen that cannot be read is reported as the number of FrontEndScreen::None.
nlohmann::json alliance_state(Session& session) {
  std::vector<std::uint8_t> table(ov_bridge::kPlayersTableBytes, 0);
  const Answer<> read = session.players(table.data(), ov_bridge::kPlayersTableBytes);
  const std::uint32_t screen = ov_common::screen_number(session.campaign_screen().value_or(FrontEndScreen::None));
  nlohmann::json players = nlohmann::json::array();
  if (read) {
    for (int i = 0; i < kPlayers; ++i) {
      const std::uint8_t* record = table.data() + kPlayerRecordBytes * static_cast<std::size_t>(i);
      nlohmann::json sympathy = nlohmann::json::array();
      for (std::size_t k = 0; k < 4; ++k) {
        // For player 2 and k = 3 this is byte 2 * 20 + 12 + 2 * 3 = 58 of the table.
        const std::uint8_t* at = record + kSympathyAt + 2 * k;
        sympathy.push_back(ov_common::le::i16_at(at));
      }
      players.push_back({{"player", i}, {"allianceMask", record[kAllianceMaskAt]}, {"sympathy", sympathy}});
    }
  }
  return {{"playersRead", read ? 0 : read.error().code},
          {"players", players},
          {"rules", session.rules()},
          {"campaignScreen", screen},
          {"shellMode", ov_common::screen_number(session.front_end_screen())},
          {"mission", session.selection().mission},
          {"difficulty", session.selection().difficulty}};
}

nlohmann::json live_counters(const Session& session) {
  return {{"shellMode", ov_common::screen_number(session.front_end_screen())}, {"running", session.running()}};
}

std::optional<input::LiveInputEvent> synthetic_event(const nlohmann::json& event) {
  if (!event.is_object()) return std::nullopt;
  constexpr std::int64_t kU32 = std::numeric_limits<std::uint32_t>::max();
  constexpr std::int64_t kI32Low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kI32High = std::numeric_limits<std::int32_t>::max();
  const auto kind = event.find("kind");
  // The is_string test comes first because get<std::string> throws on another type.
  const bool mouse = kind != event.end() && kind->is_string() && kind->get<std::string>() == "mouse";
  // x and y may be negative; the other three are unsigned 32-bit words, so -1 is refused for them.
  const auto msg = field(event, "msg", 0, kU32);
  const auto x = field(event, "x", kI32Low, kI32High);
  const auto y = field(event, "y", kI32Low, kI32High);
  const auto wparam = field(event, "wParam", 0, kU32);
  const auto vkey = field(event, "vkey", 0, kU32);
  // Values that fit no field are not the game view's: refused, the game goes on.
  if (!msg || !x || !y || !wparam || !vkey) return std::nullopt;
  const auto down = event.find("down");
  // The fields keep their bits: the session hands them on as 32-bit words.
  const auto word = [](std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); };
  input::LiveInputEvent e;
  e.kind = mouse ? input::LiveInputEvent::Kind::mouse : input::LiveInputEvent::Kind::key;
  // 4294967295 becomes -1 in the int field, and the session's engine_event casts it back to
  // 4294967295.
  e.msg = word(*msg);
  e.x = static_cast<int>(*x);
  e.y = static_cast<int>(*y);
  e.wparam = word(*wparam);
  e.vkey = word(*vkey);
  // Only a JSON true counts as down; the number 1 or the text "true" gives false.
  e.down = down != event.end() && down->is_boolean() && down->get<bool>();
  return e;
}

}  // namespace ostvar::session
