// Bytes of a world's legacy memory, read from its memory projection: the
// block count, then per block its address, length and bytes.
#pragma once

#include "bridge/live_session.hpp"
#include "common/session_addresses.hpp"
#include "common/status_codes.hpp"

#include <vector>

namespace ov_bridge::world_memory {

// A malformed projection; an address no block of it holds.
inline constexpr int kMalformed = ov_common::as_int(ov_common::StatusCode::SaveInvalid);
inline constexpr int kNotProjected = ov_common::as_int(ov_common::StatusCode::Memory);

// u8: the number of the stage the world has loaded.
inline constexpr u32 kStageNumber = ov_common::session_addresses::kStageNumber;

// The projection of `world` into `image`. 0, 15 when memory runs out, or the
// engine's code.
int project(const EngineTable& engine, u64 world, std::vector<u8>& image);
// Where [address, address + length) lies in a projection: 0 with `at` set, kNotProjected
// when no block holds it, kMalformed for a malformed projection.
int find(const std::vector<u8>& image, u32 address, u32 length, const u8*& at);
// Whether a block of the projection covers `address`: 0 with `covered` set,
// or kMalformed for a malformed projection.
int covers(const std::vector<u8>& image, u32 address, bool& covered);

}  // namespace ov_bridge::world_memory
