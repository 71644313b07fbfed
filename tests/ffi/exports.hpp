// What the tests of the engine interface share: worlds made through the
// exports, the last-error text, and host input records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ostvar_engine.h"

namespace ffi_test {

// The calling thread's last-error text.
inline std::string last_error() {
  std::uint32_t needed = 0;
  ov_erro_mensagem(nullptr, 0, &needed);
  std::string text(needed, '\0');
  if (ov_erro_mensagem(text.data(), needed, &needed) != OV_OK) return "(unreadable)";
  text.resize(needed - 1);
  return text;
}

inline std::uint64_t pointer(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// A world made with ov_criar_mundo (version 0x10006, the given rate), 0 on failure.
inline std::uint64_t new_world(std::uint32_t tick_rate = 20) {
  std::uint64_t world = 0;
  return ov_criar_mundo(OV_VERSAO, tick_rate, 0, &world) == OV_OK ? world : 0;
}

// A block list over owned byte buffers.
struct Blocks {
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<OvBloco> list;

  void add(std::uint32_t address, std::vector<std::uint8_t> data) {
    bytes.push_back(std::move(data));
    addresses.push_back(address);
    list.clear();
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      list.push_back(OvBloco{addresses[k], static_cast<std::uint32_t>(bytes[k].size()), pointer(bytes[k].data())});
    }
  }
  std::uint32_t load(std::uint64_t world) const {
    return ov_carregar_blocos(world, list.data(), static_cast<std::uint32_t>(list.size()));
  }

 private:
  std::vector<std::uint32_t> addresses;
};

// A host input record over its lists.
inline OvHostInput host_input(std::uint32_t flags, std::uint32_t x, std::uint32_t y,
                              const std::vector<OvInputMessage>& messages, const std::vector<OvKeyState>& keys) {
  OvHostInput r{};
  r.size = sizeof r;
  r.flags = flags;
  r.x = x;
  r.y = y;
  r.messages = messages.empty() ? 0 : pointer(messages.data());
  r.message_count = static_cast<std::uint32_t>(messages.size());
  r.keys = keys.empty() ? 0 : pointer(keys.data());
  r.key_count = static_cast<std::uint32_t>(keys.size());
  return r;
}

}  // namespace ffi_test
