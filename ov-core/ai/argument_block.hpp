// The arguments of a computer player's rule operation in the two forms the
// legacy code passes them: the rule's list, whose length each operation
// checks, and the argument block a register form finds at eax (u32 arguments
// at +0, +4, ..., the player at +28 and the task at +32); and what a register
// form leaves.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::argument_block {

struct Block {
  std::array<u32, 4> arguments{};
  u32 player = 0;
  u32 task = 0;
};

// The block at `address`.
Result<Block> read(const memory::MemoriaJogo& memory, u32 address);

// A list of fewer than `count` arguments ends in (text, address).
Status need(std::span<const u32> arguments, std::size_t count, std::string_view text, u32 address);

// A register form's answer: eax receives `value` and esp rises by 4.
state::Registers answer(state::Registers registers, u32 value);

}  // namespace ov_core::argument_block
