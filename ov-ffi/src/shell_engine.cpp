/*
 * Adapts the engine's menu, campaign, credits and options routines to the session's own types, and
 * turns engine errors into render errors. Input raises a Request, one of the campaign routines
 * then changes the memory image, and the drawing functions paint from that image. HostFiles
 * supplies file contents to the engine through a small adapter. Drawing, prepared screens and
 * credits frames leave the caller's image and renderer unchanged on failure. The campaign routines
 * write straight to the image they are given, so a caller that wants to undo a failure must pass a
 * copy.
 */
#include "shell_engine.hpp"

#include <algorithm>
#include <utility>

#include "frontend/credits.hpp"
#include "frontend/host_files.hpp"
#include "frontend/host_requests.hpp"
#include "frontend/screen_animations.hpp"
#include "frontend/screen_drawing.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/mission_campaign.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "util/error.hpp"

namespace ostvar_engine::front_end {
namespace {

// Wraps the engine's error in a render error, so that callers here can return it as their own
// status.
render::Status from(const ov_core::Status& status) {
  if (status) return {};
  return ov_core::Unexpected<render::Error>(render::Error(status.error()));
}

// Drops the value of a successful result and keeps only the error, for callers that need to know
// just whether the step worked.
template <typename T>
render::Status done(const ov_core::Result<T>& result) {
  if (result) return {};
  return ov_core::Unexpected<render::Error>(render::Error(result.error()));
}

namespace mm = ov_core::memory_map;

// The host's files as the front end's screens read them.
class ScreenFiles final : public ov_core::host_files::Files {
 public:
  // Holds a reference and owns nothing, so the HostFiles must outlive the adapter. The functions
  // below create one on the stack for each call.
  explicit ScreenFiles(HostFiles& files) : files_(files) {}
  ov_core::Result<bool> open(ByteView name, ByteView mode) override { return files_.open(name, mode); }
  ov_core::Result<Bytes> read(u32 n) override { return files_.read(n); }
  // Closing what is not open is no fault of the screen's.
  void close() override { (void)files_.close(); }

 private:
  HostFiles& files_;
};

// The screens a host enters only through MenuInit's own preparation.
bool entered_through_menu_init(u8 mode) {
  // enter_prepared refuses these four modes; the menu_init wrapper further down makes no such
  // test.
  return mode == ov_core::game_mode::kCredits || mode == ov_core::game_mode::kPauseLoadList ||
         mode == ov_core::game_mode::kLoadList || mode == ov_core::game_mode::kSaveList;
}

// The prepared screen's own items over the surface as it is.
render::Status paint_items(MemoriaJogo& image, render::Renderer& renderer) {
  // The mode is read from the image and not passed in, so the image must already be prepared for
  // its screen when painting starts.
  OV_ASSIGN(const u8 mode, image.u8(mm::kGameMode));
  switch (mode) {
    // Nothing is added for the credits; the surface stays as the background left it.
    case ov_core::game_mode::kCredits:
      return {};
    case ov_core::game_mode::kBriefing:
    case ov_core::game_mode::kMenuBriefing: {
      OV_ASSIGN(const u8 player, image.u8(mm::kLocalPlayer));
      return ov_core::screen_drawing::research_block(renderer, image, player);
    }
    case ov_core::game_mode::kStageResult:
      return ov_core::screen_drawing::result_caption_block(renderer, image);
    default: {
      // The drawing starts from default registers, and those it hands back are not needed, since
      // no further engine step follows.
      OV_ASSIGN(const auto registers, ov_core::screen_drawing::menu(renderer, image, ov_core::state::Registers{}));
      (void)registers;
      return {};
    }
  }
}

}  // namespace

// Compares just the fields that the tag gives meaning to, the same ones that input() fills in. Two
// kSlotResume requests with equal slot and text are equal whatever their second field holds. A new
// kind with data needs a case in both switches.
bool operator==(const Request& a, const Request& b) noexcept {
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case RequestKind::kOpenScreen:
    case RequestKind::kCampaign:
    case RequestKind::kOpenSlotList:
      return a.first == b.first;
    case RequestKind::kSlot:
      return a.first == b.first && a.second == b.second && a.text == b.text;
    case RequestKind::kSlotResume:
      return a.first == b.first && a.text == b.text;
    case RequestKind::kIntroduction:
    case RequestKind::kDefeatMovie:
    case RequestKind::kCampaignEndMovie:
      return a.text == b.text;
    default:
      return true;
  }
}

render::Result<Banks> Banks::load(ByteView menu, ByteView invente, const ov_core::render_assets::Assets& assets) {
  OV_ASSIGN(auto presenter, ov_core::campaign_session::Presenter::load(menu, invente, assets));
  return Banks{std::move(presenter)};
}

// --- Host files -------------------------------------------------------------------------

bool HostFiles::add(Bytes path, Bytes contents) { return files_.emplace(std::move(path), std::move(contents)).second; }

// The lookup needs an owned key, so the viewed bytes are copied into one.
bool HostFiles::contains(ByteView path) const { return files_.count(Bytes(path.begin(), path.end())) != 0; }

ov_core::Result<bool> HostFiles::open(ByteView path, ByteView mode) {
  // Reading in binary is the one mode served: the mode must be exactly the two bytes "rb". Others
  // are an error and not a missing file, and they leave a file that was already open as it is.
  if (mode.size() != 2 || mode[0] != 'r' || mode[1] != 'b') {
    return ov_core::fail(ov_core::EngineError::unported_callee("shell host file mode", kFileSite));
  }
  // One file is open at a time. Dropping the old one before the lookup means that a miss leaves
  // nothing open, so a later read fails instead of returning bytes of the previous file.
  open_.reset();
  const auto found = files_.find(Bytes(path.begin(), path.end()));
  // A missing file is an ordinary answer, false, and not an error.
  if (found == files_.end()) return false;
  open_ = Open{found->second, 0};
  return true;
}

ov_core::Result<Bytes> HostFiles::read(u32 count) {
  if (!open_) return ov_core::fail(ov_core::EngineError::unported_callee("shell host read without open", kFileSite));
  const std::size_t start = open_->position;
  // The count is cut to what remains. With 10 bytes, position 8 and a count of 5, two bytes are
  // returned and the position becomes 10; the next read returns none. The position never passes
  // the size, so the subtraction cannot wrap.
  const std::size_t end = start + std::min<std::size_t>(count, open_->contents.size() - start);
  open_->position = end;
  return Bytes(open_->contents.begin() + static_cast<std::ptrdiff_t>(start),
               open_->contents.begin() + static_cast<std::ptrdiff_t>(end));
}

ov_core::Status HostFiles::close() {
  // Closing twice is an error at this level; ScreenFiles::close discards it for the engine's
  // screens.
  if (!open_) return ov_core::fail(ov_core::EngineError::unported_callee("shell host close without open", kFileSite));
  open_.reset();
  return {};
}

// --- The screens ------------------------------------------------------------------------

render::Result<Request> input(MemoriaJogo& image, const Keys& keys) {
  ov_core::menu_input::Keys engine_keys;
  // The session's key names differ from the engine's: activate becomes enter, and back becomes
  // escape.
  engine_keys.enter = keys.activate;
  engine_keys.previous = keys.previous;
  engine_keys.next = keys.next;
  engine_keys.escape = keys.back;
  const auto raised = ov_core::campaign_flow::input(image, engine_keys);
  if (!raised) return ov_core::Unexpected<render::Error>(render::Error(raised.error()));
  using Kind = ov_core::host_requests::Request;
  Request out;
  out.tag = raised->kind;
  // Only the fields belonging to the kind are copied; the rest keep their defaults. The engine's
  // mode and slot share the field first, so its meaning depends on the tag.
  switch (raised->kind) {
    case Kind::kOpenScreen:
    case Kind::kCampaign:
    case Kind::kOpenSlotList:
      out.first = raised->mode;
      break;
    case Kind::kSlot:
      out.first = raised->slot;
      out.second = raised->list;
      out.text = raised->path;
      break;
    case Kind::kSlotResume:
      out.first = raised->slot;
      out.text = raised->path;
      break;
    case Kind::kIntroduction:
    case Kind::kDefeatMovie:
    case Kind::kCampaignEndMovie:
      out.text = raised->path;
      break;
    default:
      break;
  }
  return out;
}

render::Status draw(MemoriaJogo& image, render::Renderer& renderer, const Banks& banks, u32 clock) {
  // The clock and the drawing's writes in one transaction of the image; the
  // renderer drawn on a copy.
  render::Renderer copy = renderer.clone();
  // From here the transaction must end in either rollback or commit. The drawing sits in a lambda
  // so that an early return from OV_TRY leaves only the lambda and still reaches the test below.
  image.begin();
  const auto drawn = [&]() -> render::Status {
    // draw_current receives no clock argument, so the clock goes into the image before the call. A
    // failed drawing rolls this write back too.
    OV_TRY(done(image.set_u32(mm::kFrameCounter3, clock)));
    return ov_core::screen_animations::draw_current(copy, image, banks.presenter);
  }();
  if (!drawn) {
    image.rollback();
    return drawn;
  }
  image.commit();
  renderer = std::move(copy);
  return {};
}

namespace {

// The prepared screen painted over `background` into the renderer's
// surface, with no copies of its own; `scratch` takes the painting's writes
// to the memory image, which are not kept.
render::Status paint_into(MemoriaJogo& scratch, render::Renderer& renderer, ByteView background) {
  // Replaces the whole surface, including its size, so callers must check the background's size
  // first.
  renderer.surface_mut().assign(background.begin(), background.end());
  return paint_items(scratch, renderer);
}

}  // namespace

render::Status paint_prepared(const MemoriaJogo& image, render::Renderer& renderer, const Banks&, ByteView background) {
  // One byte for each pixel: 800 by 600 makes 480000. A shorter or longer background is refused
  // before anything is cloned.
  if (background.size() != render::kSurfaceWidth * render::kSurfaceHeight) {
    return render::invalid("shell background size");
  }
  render::Renderer copy = renderer.clone();
  // The image is const, but painting needs one it can write to. This scratch copy takes those
  // writes and is thrown away.
  MemoriaJogo scratch = image.clone();
  OV_TRY(paint_into(scratch, copy, background));
  renderer = std::move(copy);
  return {};
}

// Prepares a screen with the engine's MenuInit and paints it over the host's background. The sizes
// and the mode are checked first, the work is done on copies, and image and renderer are replaced
// at the end.
render::Status enter_prepared(MemoriaJogo& image, render::Renderer& renderer, const Banks&, u8 mode,
                              ByteView background, HostFiles& files) {
  if (renderer.surface().size() != render::kSurfaceWidth * render::kSurfaceHeight) {
    return render::invalid("shell engine surface must be800x600");
  }
  if (background.size() != render::kSurfaceWidth * render::kSurfaceHeight) {
    return render::invalid("shell background is not a complete original surface");
  }
  if (entered_through_menu_init(mode)) {
    return render::invalid("save-slot lists and credits are entered through MenuInit preparation");
  }
  MemoriaJogo copy = image.clone();
  OV_ASSIGN(const u8 player, copy.u8(mm::kLocalPlayer));
  ScreenFiles screen_files(files);
  OV_TRY(done(ov_core::campaign_flow::menu_init(copy, player, mode, screen_files)));
  // The screen painted on the one renderer copy (its size checked above).
  render::Renderer painted = renderer.clone();
  // Painting gets a second copy, so the image kept below holds what MenuInit wrote but none of the
  // painting's writes.
  MemoriaJogo scratch = copy.clone();
  OV_TRY(paint_into(scratch, painted, background));
  // Both replacements follow the last step that can fail, so the image and the surface change
  // together or not at all.
  image = std::move(copy);
  renderer = std::move(painted);
  return {};
}

render::Result<CreditsStep> credits_frame(MemoriaJogo& image, u32 elapsed) {
  MemoriaJogo copy = image.clone();
  const auto frame = ov_core::credits::frame(copy, elapsed);
  if (!frame) return ov_core::Unexpected<render::Error>(render::Error(frame.error()));
  // The image is kept for every successful result, including the one that reports no movie.
  image = std::move(copy);
  CreditsStep out;
  using Kind = ov_core::credits::Frame::Kind;
  // No movie means the credits are over, a finished one is past its end, and what remains is a
  // frame to show.
  out.state = frame->kind == Kind::NoMovie    ? CreditsStep::State::Over
              : frame->kind == Kind::Finished ? CreditsStep::State::PastEnd
                                              : CreditsStep::State::FrameDue;
  out.frame = frame->frame;
  out.frames = frame->frames;
  out.width = frame->width;
  out.height = frame->height;
  return out;
}

render::Status menu_init(MemoriaJogo& image, u8 player, u8 target, HostFiles& files) {
  ScreenFiles screen_files(files);
  return done(ov_core::campaign_flow::menu_init(image, player, target, screen_files));
}

render::Status reset_campaign(MemoriaJogo& image, u8 player, u8 target, HostFiles& files) {
  ScreenFiles screen_files(files);
  return done(ov_core::campaign_flow::reset_campaign(image, player, target, screen_files));
}

render::Status next_stage(MemoriaJogo& image, ByteView path, bool passed, HostFiles& files) {
  ScreenFiles screen_files(files);
  // The path and the flag are bound into one test that the campaign flow receives, so the flow
  // does not look into the host's file list for this decision itself.
  const auto accept = ov_core::mission_campaign::same_path_if(std::string(path.begin(), path.end()), passed);
  return done(ov_core::campaign_flow::next(image, accept, screen_files));
}

render::Status introduction(MemoriaJogo& image, u8 player, bool played) {
  return done(ov_core::campaign_flow::introduction(image, player, played));
}

render::Status main_menu(MemoriaJogo& image) { return from(ov_core::campaign_flow::main_menu(image)); }

render::Status resume_game(MemoriaJogo& image, ov_core::frame::FrameInput& input) {
  // The returned events are used only to tell success from failure. The frame input is passed by
  // reference, which is how the caller gets its changes.
  const auto events = ov_core::campaign_flow::resume_game(image, input);
  if (!events) return ov_core::Unexpected<render::Error>(render::Error(events.error()));
  return {};
}

render::Status save_slot_resume(MemoriaJogo& image, ov_core::frame::FrameInput& input) {
  const auto events = ov_core::campaign_flow::save_slot_resume(image, input);
  if (!events) return ov_core::Unexpected<render::Error>(render::Error(events.error()));
  return {};
}

// --- The options screen ----------------------------------------------------------------------

namespace {

namespace os = ov_core::options_screen;

// Zero is allowed in each of the three; the tops are 63, 3 and 2. Both create and set_values test
// this before packing, so packed() can rely on it.
bool in_range(const OptionsValues& v) { return v.available <= 63 && v.speed <= 3 && v.difficulty <= 2; }

ov_core::u64 packed(const OptionsValues& v) {
  // The values are matched by position, so this order must follow the engine's: difficulty before
  // speed, with available last. The engine calls that last field enabled.
  return os::pack(os::Values{v.hotkeys, v.paths, v.difficulty, v.speed, v.available});
}

os::View engine_view(const SessionView& view) { return {view.memory, view.renderer, view.banks.presenter.menu()}; }

OptionsOutcome::Event event_of(os::Event event) {
  using E = OptionsOutcome::Event;
  // There is no default label, so a compiler can warn when the engine gains an event that is not
  // mapped here.
  switch (event) {
    case os::Event::ModernHotkeys:
      return E::HotkeysToggled;
    case os::Event::BetterPaths:
      return E::PathsToggled;
    case os::Event::Difficulty:
      return E::DifficultyChanged;
    case os::Event::Speed:
      return E::SpeedChanged;
    case os::Event::Opened:
      return E::Opened;
    case os::Event::ConfigureKeys:
      return E::KeySetup;
    case os::Event::Closed:
      return E::Closed;
    case os::Event::Nothing:
      break;
  }
  return E::Nothing;
}

}  // namespace

render::Result<Options> Options::create(const OptionsValues& values, u8 language, ByteView background) {
  if (!in_range(values)) return render::invalid("options values outside their ranges");
  if (background.size() != kBackgroundBytes) return render::invalid("options background must have 480000 indices");
  OV_ASSIGN(auto screen, os::Options::create(packed(values), language, background));
  return Options(std::move(screen));
}

render::Status Options::set_values(const OptionsValues& values) {
  // Refused values never reach the screen, which keeps the ones it had.
  if (!in_range(values)) return render::invalid("options values outside their ranges");
  return screen_->set_values(packed(values));
}

OptionsValues Options::values() const noexcept {
  const os::Values& v = screen_->values();
  // The reverse of packed(), going back from the engine's field names to the session's.
  return {v.modern_hotkeys, v.better_paths, v.difficulty, v.speed, v.enabled};
}

render::Status Options::open(const SessionView& view) { return screen_->open(view.memory); }

render::Result<OptionsOutcome> Options::input(const SessionView& view, const OptionsInput& input) {
  os::Input in;
  in.x = static_cast<ov_core::i32>(input.x);
  in.y = static_cast<ov_core::i32>(input.y);
  in.elapsed = input.ticks;
  in.enter = input.activate;
  in.previous = input.previous;
  in.next = input.next;
  in.escape = input.close;
  in.decrease = input.decrease;
  in.increase = input.increase;
  // The button counts as down from the press until the release, even in calls that report neither.
  // Press: button true, held_ becomes true. Idle call: still true. Release: button and release
  // both true, then held_ becomes false. A press and release in one call also ends with held_
  // false.
  in.button = held_ || input.left_down;
  in.release = input.left_up;
  OV_ASSIGN(const os::Outcome outcome, screen_->input(engine_view(view), in));
  // Reached only if the screen accepted the input; after an error the held state stays as it was
  // before the call.
  held_ = in.button && !in.release;
  return OptionsOutcome{outcome.consumed, event_of(outcome.event)};
}

render::Result<ov_core::render_assets::Palette> Options::draw(const SessionView& view, Bytes& surface) const {
  if (!screen_->is_open()) return render::invalid("options screen is closed");
  // The surface must have its full size before the span is made, because a later resize could move
  // the bytes the span points to.
  surface.resize(kBackgroundBytes);
  OV_TRY(screen_->draw(engine_view(view), std::span<u8>(surface.data(), surface.size())));
  return view.palette;
}

render::Result<bool> Options::overlay(const SessionView& view, Bytes& surface) const {
  // Unlike draw, this passes the surface on at its present size and leaves the case of a closed
  // screen to the screen's own overlay.
  return screen_->overlay(engine_view(view), std::span<u8>(surface.data(), surface.size()));
}

render::Result<ButtonRect> Options::button_rect(const SessionView& view) const {
  OV_ASSIGN(const auto box, screen_->button_rect(engine_view(view)));
  return ButtonRect{box.left, box.top, box.right, box.bottom};
}

}  // namespace ostvar_engine::front_end
