// Campaign progression: after a victory the mission number advances, the next
// stage file's path is built and checked, and what the next mission restores is
// stored: the computer players catch up on research, each player's most
// experienced units, the research records, the alliance masks and sympathies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::mission_campaign {

inline constexpr std::uint32_t kBestUnitSlots = 5;
inline constexpr std::uint32_t kBestUnitPlayerSize = 10;
inline constexpr std::uint16_t kEmptyBestUnit = 0x00FF;  // unit type 255, experience 0
inline constexpr std::uint8_t kComputerPlayer = 2;
inline constexpr std::uint32_t kPlayers = 4;

// Decides whether the next stage's path is the one the caller expects.
using Acceptance = std::function<bool(const std::string& next_path)>;

// The acceptance test of the continuation after a victory: the path must be
// byte for byte the host's.
Acceptance same_path(std::string host_path);

// The acceptance test of the front end's campaign preparation: the host's path
// and the caller's permission.
Acceptance same_path_if(std::string host_path, bool permitted);

// Mission number + 1, the next path asked of `accept`; when accepted the
// carry-over steps run and the result is true. A refusal leaves only the
// incremented mission number behind and answers false.
Result<bool> advance_after_victory(memory::MemoriaJogo& mem, const Acceptance& accept);

// Mission number + 1 and the path prefix followed by that mission's stage name.
Result<std::string> next(memory::MemoriaJogo& mem);

// The four carry-over steps.
Status adjust_ai_research(memory::MemoriaJogo& mem);
Status store_experience(memory::MemoriaJogo& mem);
Status store_research(memory::MemoriaJogo& mem);
Status store_players(memory::MemoriaJogo& mem);

}  // namespace ov_core::mission_campaign
