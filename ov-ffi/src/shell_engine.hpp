// What the front-end exports ask of the engine's legacy front end, in one
// place: the two sprite banks, the request a screen raises, the host's files
// the screens read, and the screen routines themselves, each served by the
// engine's front end on copies that replace the session's only on success.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "frame/main_loop.hpp"
#include "frontend/campaign_session.hpp"
#include "frontend/host_files.hpp"
#include "frontend/host_requests.hpp"
#include "frontend/menu_sprites.hpp"
#include "frontend/options_screen.hpp"
#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "render/render_error.hpp"
#include "state/front_end_sites.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ostvar_engine::front_end {

using ov_core::Bytes;
using ov_core::ByteView;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace render = ov_core::render;

// Where the front end stops a screen change it cannot make.
inline constexpr u32 kScreenChangeSite = ov_core::front_end_sites::kMenuInit;

// What a screen asks the host to do after an input (tags 0 to 14).
struct Request {
  u8 tag = 0;
  u8 first = 0;   // tags 1, 2, 6: the screen; 12, 13: the list item
  u8 second = 0;  // tag 12: the selection kind
  Bytes text;     // tags 7, 11, 14: the movie's legacy path; 12, 13: the saved game's

  bool empty() const noexcept { return tag == 0; }
  // Equal tags and, by tag, the payload that tag carries.
  friend bool operator==(const Request& a, const Request& b) noexcept;
};

// The codes of Request::tag: the engine's kinds of host request.
using RequestKind = ov_core::host_requests::Request;

// The front end's two sprite banks: MENU (40 sprites) and INVENTE (72).
struct Banks {
  ov_core::campaign_session::Presenter presenter;

  // The files must begin with their sprite counts, 40 and 72, else
  // "MENU/INVENTE bank order"; then each is decoded with the renderer's assets.
  static render::Result<Banks> load(ByteView menu, ByteView invente, const ov_core::render_assets::Assets& assets);
};

// The files of one call that only the host has (briefing texts, save slots,
// the credits movie), by their legacy paths, with at most one open file.
class HostFiles {
 public:
  // Where the screens' file calls are refused.
  static constexpr u32 kFileSite = ov_core::host_files::kOpenSite;

  // False when the path is already there.
  bool add(Bytes path, Bytes contents);
  bool contains(ByteView path) const;

  // The mode must be "rb"; a missing path is not an error (false).
  ov_core::Result<bool> open(ByteView path, ByteView mode);
  // Up to `count` bytes from the open file's position.
  ov_core::Result<Bytes> read(u32 count);
  ov_core::Status close();

 private:
  struct Open {
    Bytes contents;
    std::size_t position = 0;
  };
  std::map<Bytes, Bytes> files_;
  std::optional<Open> open_;
};

// --- The screens -------------------------------------------------------------------

struct Keys {
  bool activate = false;
  bool previous = false;
  bool next = false;
  bool back = false;
};

// What one step of the credits screen gives.
struct CreditsStep {
  enum class State : u8 { Over, FrameDue, PastEnd };
  State state = State::Over;
  u32 frame = 0;
  u32 frames = 0;
  u32 width = 0;
  u32 height = 0;
};

// One input to the current screen as a transaction on the image.
render::Result<Request> input(MemoriaJogo& image, const Keys& keys);
// The current screen drawn for one frame at the front end's clock `clock`;
// on a failure the image (the clock included) and the renderer stay as they
// were.
render::Status draw(MemoriaJogo& image, render::Renderer& renderer, const Banks& banks, u32 clock);
// The prepared screen painted over a new background.
render::Status paint_prepared(const MemoriaJogo& image, render::Renderer& renderer, const Banks& banks,
                              ByteView background);
// A prepared screen entered over its background.
render::Status enter_prepared(MemoriaJogo& image, render::Renderer& renderer, const Banks& banks, u8 mode,
                              ByteView background, HostFiles& files);
// The credits screen advanced by `elapsed` milliseconds.
render::Result<CreditsStep> credits_frame(MemoriaJogo& image, u32 elapsed);

// MenuInit of a screen for the local player.
render::Status menu_init(MemoriaJogo& image, u8 player, u8 target, HostFiles& files);
// A new campaign (17) or the load list (13).
render::Status reset_campaign(MemoriaJogo& image, u8 player, u8 target, HostFiles& files);
// The campaign after a won stage, up to the next briefing.
render::Status next_stage(MemoriaJogo& image, ByteView path, bool passed, HostFiles& files);
// The end of the introduction movie, back to the main menu.
render::Status introduction(MemoriaJogo& image, u8 player, bool played);
// The main menu with its resets.
render::Status main_menu(MemoriaJogo& image);
// Back to the game from the pause menu, and from a save list.
render::Status resume_game(MemoriaJogo& image, ov_core::frame::FrameInput& input);
render::Status save_slot_resume(MemoriaJogo& image, ov_core::frame::FrameInput& input);

// --- The options screen ----------------------------------------------------------------

struct OptionsValues {
  u8 hotkeys = 0;
  u8 paths = 0;
  u8 difficulty = 0;
  u8 speed = 0;
  u8 available = 0;  // bit mask of the items that can be chosen
  friend bool operator==(const OptionsValues&, const OptionsValues&) = default;
};

// What the options screen borrows of a front-end session.
struct SessionView {
  const MemoriaJogo& memory;
  const ov_core::render_assets::Palette& palette;
  const Banks& banks;
  bool request_pending;
  const render::Renderer& renderer;
};

struct OptionsInput {
  u32 x = 0;
  u32 y = 0;
  u32 ticks = 0;
  bool activate = false;
  bool previous = false;
  bool next = false;
  bool close = false;
  bool decrease = false;
  bool increase = false;
  bool left_down = false;
  bool left_up = false;
};

struct OptionsOutcome {
  enum class Event : u8 {
    Nothing,
    Opened,
    HotkeysToggled,
    PathsToggled,
    DifficultyChanged,
    SpeedChanged,
    KeySetup,
    Closed
  };
  bool consumed = false;
  Event event = Event::Nothing;
};

struct ButtonRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The engine's options screen with the left button's state between inputs.
class Options {
 public:
  static constexpr std::size_t kBackgroundBytes = 480000;

  // "options values outside their ranges" (mask above 63, speed above 3,
  // difficulty above 2) or "options background must have 480000 indices".
  static render::Result<Options> create(const OptionsValues& values, u8 language, ByteView background);
  render::Status set_values(const OptionsValues& values);

  OptionsValues values() const noexcept;
  u8 language() const noexcept { return screen_->language(); }
  bool is_open() const noexcept { return screen_->is_open(); }

  render::Status open(const SessionView& view);
  render::Result<OptionsOutcome> input(const SessionView& view, const OptionsInput& input);
  // The open screen over its background; the palette to show with it.
  render::Result<ov_core::render_assets::Palette> draw(const SessionView& view, Bytes& surface) const;
  // The options button over a menu picture; whether it drew.
  render::Result<bool> overlay(const SessionView& view, Bytes& surface) const;
  render::Result<ButtonRect> button_rect(const SessionView& view) const;
  // Closed, the pointer and click state cleared; the focus and values stay.
  void close() noexcept {
    screen_->close();
    held_ = false;
  }

 private:
  explicit Options(ov_core::options_screen::Options screen) : screen_(std::move(screen)) {}
  std::optional<ov_core::options_screen::Options> screen_;
  bool held_ = false;  // the left button is down
};

}  // namespace ostvar_engine::front_end
