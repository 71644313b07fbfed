/*
 * Checks the text first, so refused input leaves the memory image untouched, then declares it as
 * one length-prefixed region.
 */
#include "frontend/message_box.hpp"

#include <algorithm>

namespace ov_core::message_box {

namespace {
// "MessageBoxSet", the routine that reads the events text.
constexpr u32 kMessageBoxSet = 0x46994B;
}  // namespace

Status install_events(memory::MemoriaJogo& mem, ByteView file) {
  const bool has_nul = std::find(file.begin(), file.end(), u8{0}) != file.end();
  if (file.empty() || file.size() > kEventsMaxBytes || has_nul) {
    return unported("MessageBoxSet unsupported EVENTS.INI input", kMessageBoxSet);
  }
  Bytes region;
  region.reserve(file.size() + 4);
  // The length counts the text alone: a 5-byte file makes a 9-byte region.
  le::append_u32(region, static_cast<u32>(file.size()));
  le::append_bytes(region, file);
  return mem.declare(kEventsRegion, std::move(region));
}

}  // namespace ov_core::message_box
