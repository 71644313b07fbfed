/*
 * Reads a rule operation's argument block from game memory word by word, ending at the first
 * failed read, and supplies the list-length check and the register answer.
 */
#include "ai/argument_block.hpp"

namespace ov_core::argument_block {

namespace {

Result<u32> word(const memory::MemoriaJogo& m, u32 at, u32 offset) {
  // All four bytes must lie below the 32-bit wrap: for offset 32 the highest base accepted is
  // 0xFFFFFFDC.
  if (at > 0xFFFFFFFFu - offset - 3) return fail(EngineError::address_overflow());
  return m.u32(at + offset);
}

}  // namespace

Result<Block> read(const memory::MemoriaJogo& m, u32 at) {
  Block b;
  for (u32 i = 0; i < b.arguments.size(); ++i) {
    OV_ASSIGN(b.arguments[i], word(m, at, 4 * i));
  }
  OV_ASSIGN(b.player, word(m, at, 28));
  OV_ASSIGN(b.task, word(m, at, 32));
  return b;
}

Status need(std::span<const u32> arguments, std::size_t count, std::string_view text, u32 address) {
  if (arguments.size() < count) return unported(text, address);
  return {};
}

state::Registers answer(state::Registers r, u32 value) {
  r.eax = value;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::argument_block
