// What the front-end and options tests share: the synthetic CD's assets and
// front-end banks as the spans of ov_shell_create, a world at the legacy
// main menu registered as a host's world would be, and access to a session's
// image and pending request for setting up a screen the exports cannot reach
// on their own yet.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exports.hpp"
#include "mission/mission_entry.hpp"
#include "mission/play_start.hpp"
#include "ostvar_engine.h"
#include "shell_session.hpp"
#include "testkit/render_assets_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace shell_test {

using ffi_test::pointer;

// The synthetic CD, its render assets and the render manifest installed once.
struct Data {
  ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  ov_test::RenderAssetSet set = ov_test::synthetic_render_assets(cd);
  ov_core::memory::MemoriaJogo menu;

  Data() {
    const std::string manifest = set.manifest();
    EXPECT_EQ(ov_instalar_manifesto_render_v1(reinterpret_cast<const std::uint8_t*>(manifest.data()),
                                              static_cast<std::uint32_t>(manifest.size())),
              OV_OK)
        << ffi_test::last_error();
    auto image = ov_core::mission_entry::boot_main_menu(cd.files(), {}, cd.textes, nullptr);
    if (!image) ADD_FAILURE() << image.error().display();
    if (image) menu = std::move(*image);
  }
};

inline Data& data() {
  static Data* const d = new Data();
  return *d;
}

// A registered world of an image (the legacy main menu by default).
inline std::uint64_t register_image(const ov_core::memory::MemoriaJogo& image) {
  auto world =
      ov_core::world::World::load(image.clone(), ov_core::world::Clock{0, 0, ov_core::play_start::Play::kTickRate});
  if (!world) {
    ADD_FAILURE() << world.error().display();
    return 0;
  }
  auto handle = ostvar_engine::register_world(std::move(*world));
  if (!handle) {
    ADD_FAILURE() << handle.error().message();
    return 0;
  }
  return *handle;
}
inline std::uint64_t main_menu_world() { return register_image(data().menu); }

// The eleven spans of ov_shell_create.
struct Spans {
  std::array<OvShellBytes, 11> list{};
  Spans() {
    const auto& set = data().set;
    for (std::size_t i = 0; i < 9; ++i)
      list[i] = {pointer(set.assets[i].data()), static_cast<std::uint32_t>(set.assets[i].size()), 0};
    list[9] = {pointer(set.menu_cmp.data()), static_cast<std::uint32_t>(set.menu_cmp.size()), 0};
    list[10] = {pointer(set.invente_cmp.data()), static_cast<std::uint32_t>(set.invente_cmp.size()), 0};
  }
};

// A session over a world; 0 on failure.
inline std::uint64_t new_session(std::uint64_t world, const std::vector<std::uint8_t>& surface) {
  Spans spans;
  std::uint64_t session = 0;
  const std::uint32_t code = ov_shell_create(1, world, spans.list.data(), 11, surface.data(),
                                             static_cast<std::uint32_t>(surface.size()), &session);
  if (code != OV_OK) ADD_FAILURE() << "ov_shell_create: " << code << " " << ffi_test::last_error();
  return code == OV_OK ? session : 0;
}

// Runs a body on a session's record (its image, its pending request).
template <class Body>
void on_session(std::uint64_t handle, Body&& body) {
  const auto done =
      ostvar_engine::shell::with_session(handle, [&](ostvar_engine::shell::Session& s) -> ostvar_engine::Outcome {
        body(s);
        return {};
      });
  if (!done) ADD_FAILURE() << "no session " << handle;
}

// A session's pending request, set as a screen would.
inline void set_request(std::uint64_t handle, std::uint8_t tag, std::uint8_t first = 0, std::uint8_t second = 0,
                        std::string text = {}) {
  on_session(handle, [&](ostvar_engine::shell::Session& s) {
    s.request = ostvar_engine::front_end::Request{tag, first, second, ov_core::Bytes(text.begin(), text.end())};
  });
}

inline void set_byte(std::uint64_t handle, std::uint32_t address, std::uint8_t value) {
  on_session(handle, [&](ostvar_engine::shell::Session& s) { ASSERT_TRUE(s.memory.set_u8(address, value)); });
}

inline std::uint8_t byte_of(std::uint64_t handle, std::uint32_t address) {
  std::uint8_t out = 0;
  on_session(handle, [&](ostvar_engine::shell::Session& s) { out = s.memory.u8(address).value_or(0xEE); });
  return out;
}

inline std::uint64_t generation_of(std::uint64_t handle) {
  std::uint64_t out = 0;
  on_session(handle, [&](ostvar_engine::shell::Session& s) { out = s.generation; });
  return out;
}

inline std::uint8_t request_tag(std::uint64_t handle) {
  std::uint8_t out = 0;
  on_session(handle, [&](ostvar_engine::shell::Session& s) { out = s.request.tag; });
  return out;
}

}  // namespace shell_test
