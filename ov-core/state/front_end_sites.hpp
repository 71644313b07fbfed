// Legacy places where the front end's refusals are reported, shared by the
// front end and the campaign flow above it.
#pragma once

#include <cstdint>

namespace ov_core::front_end_sites {

inline constexpr std::uint32_t kBriefingInput = 0x42CAA9;    // the briefing screens' input
inline constexpr std::uint32_t kOpenFli = 0x45A659;          // "OpenFli": a short header or envelope
inline constexpr std::uint32_t kMenuInit = 0x4682BB;         // "MenuInit": its refusals
inline constexpr std::uint32_t kUnreachableMode = 0x42CD5F;  // "CalculGame": a screen mode no path reaches

}  // namespace ov_core::front_end_sites
