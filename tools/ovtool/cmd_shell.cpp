// ovtool shell: the legacy front end from the main menu, driven by a script
// of mouse and key events, printing each screen change and each choice, and
// drawing the screen (with the options screen the engine adds) into PNGs.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "command.hpp"
#include "data/game_files.hpp"
#include "frontend/bounded_strings.hpp"
#include "frontend/campaign_session.hpp"
#include "frontend/host_requests.hpp"
#include "frontend/menu_input.hpp"
#include "frontend/menus.hpp"
#include "frontend/options_screen.hpp"
#include "frontend/save_names.hpp"
#include "frontend/screen_animations.hpp"
#include "frontend/screen_pictures.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/from_folder.hpp"
#include "mission/mission_entry.hpp"
#include "mission/mission_load.hpp"
#include "mission/play_start.hpp"
#include "ovtool_support/asset_folder.hpp"
#include "ovtool_support/error_words.hpp"
#include "ovtool_support/run_frames.hpp"
#include "ovtool_support/startup_image.hpp"
#include "png_file.hpp"
#include "shell_files.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "world/world.hpp"

namespace ovtool::shell_walk {
namespace {

namespace mm = ov_core::memory_map;
namespace mi = ov_core::menu_input;
namespace hr = ov_core::host_requests;
using ov_core::Bytes;
using ov_core::ByteView;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::world::World;

constexpr const char* kUsage =
    "usage: ovtool shell DIR [--input SCRIPT] [--frames N] [--every K] [--saves SAVEDIR] [--mode M] [OUT.png|OUTDIR]\n"
    "  runs the legacy front end from the main menu with the script's mouse and key events (the format of\n"
    "  `step --input`): the arrow keys, Enter, Escape and the left button; prints each screen change and\n"
    "  each request to the host. A started mission is loaded into play, where the frames run with the\n"
    "  script's input (in execution mode M, 0 to 2, default 0) until a screen opens over play, and the\n"
    "  game's image digest is printed. The files the front end reads come from DIR (after\n"
    "  the data path prefix) and from SAVEDIR (default DIR/SAVE), never from anywhere else. The options\n"
    "  button under the main and pause menus opens the options screen (arrows left and right change a\n"
    "  value). With OUT.png the front-end screen after the last frame is written as an 800 x 600 PNG; with\n"
    "  --every K one PNG every K frames (and after the last) into the folder OUTDIR\n";

// Key codes as the script's key events carry them; the numbers are the Windows virtual-key codes.
// Keys outside this list have no effect on the front end, since apply_events tests for these six
// alone.
constexpr u32 kEnter = 13;
constexpr u32 kEscape = 27;
constexpr u32 kLeft = 37;
constexpr u32 kUp = 38;
constexpr u32 kRight = 39;
constexpr u32 kDown = 40;

// Label for the printed lines. Both briefing modes share one label and a mode without a case
// becomes "screen", so callers print the number beside it to tell them apart.
const char* screen_name(u8 mode) {
  switch (mode) {
    case 1:
      return "introduction";
    case ov_core::game_mode::kMainMenu:
      return "main menu";
    case ov_core::game_mode::kCampaignMenu:
      return "campaign menu";
    case ov_core::game_mode::kCredits:
      return "credits";
    case ov_core::game_mode::kPauseLoadList:
      return "save list";
    case ov_core::game_mode::kLoadList:
      return "load list";
    case ov_core::game_mode::kSaveList:
      return "save slots";
    case ov_core::game_mode::kPauseMenu:
      return "pause menu";
    case ov_core::game_mode::kBriefing:
    case ov_core::game_mode::kMenuBriefing:
      return "briefing";
    case ov_core::game_mode::kPlay:
      return "play";
    case ov_core::game_mode::kStageResult:
      return "result";
    default:
      return "screen";
  }
}

// The host's events of one frame, as the menu and the options screen take
// them (the pointer goes into the image).
struct FrameKeys {
  // Enter, Escape and the up and down arrows land in here, as `previous` and `next` for the
  // arrows; the four flags below hold the rest.
  mi::Keys keys;
  // The left and right arrow keys, which change a value on the options screen;
  // campaign_flow::input is not given them.
  bool left = false;
  bool right = false;
  // `down` and `up` are the press and release of the left mouse button, not arrow keys. Both are
  // true when the button goes down and up within one frame.
  bool down = false;
  bool up = false;
};

// Folds one frame's events into flags and writes the pointer into the image. Flags are set and
// never cleared here, so two presses of one key in a frame count once. A failed pointer write
// leaves its text in `error` and the loop goes on, so the caller has to test `error` before using
// the result.
FrameKeys apply_events(MemoriaJogo& image, const std::vector<ScriptEvent>& events, std::string& error) {
  FrameKeys out;
  using K = ScriptEvent::Kind;
  for (const ScriptEvent& e : events) {
    // Button events carry a position too, so a click lands at its own coordinates without a Move
    // before it. With several such events in one frame the last position stays in the image, even
    // if the click came earlier.
    if (e.kind == K::Move || e.kind == K::LeftDown || e.kind == K::LeftUp) {
      if (!image.set_u16(mm::kMouseX, static_cast<ov_core::u16>(e.x)) ||
          !image.set_u16(mm::kMouseY, static_cast<ov_core::u16>(e.y))) {
        error = "the mouse words are not in the image";
      }
    }
    if (e.kind == K::LeftDown) out.down = true;
    if (e.kind == K::LeftUp) out.up = true;
    if (e.kind != K::KeyDown) continue;
    if (e.key == kEnter) out.keys.enter = true;
    if (e.key == kEscape) out.keys.escape = true;
    if (e.key == kUp) out.keys.previous = true;
    if (e.key == kDown) out.keys.next = true;
    if (e.key == kLeft) out.left = true;
    if (e.key == kRight) out.right = true;
  }
  return out;
}

// The host of the walk: the front end's image, or the world in play, and
// the files the front end reads.
struct Screens;

// Holds the state on both sides of the switch between menus and play. `in_play_` decides which
// side runs a frame: front_end works on `image_`, play on `world_`. Starting a mission or going
// back to the game copies the image into the world, and a screen opening over play brings the
// world's image back. The script is held by reference and the screens by pointer, so both must
// outlive the walk and stay in place.
class Walk {
 public:
  // With `screens`, the options screen takes each frame's input first.
  Walk(MemoriaJogo image, FolderFiles files, const InputScript& script, Bytes monstre, Screens* screens, u32 mode)
      : image_(std::move(image)),
        files_(std::move(files)),
        script_(script),
        monstre_(std::move(monstre)),
        screens_(screens),
        mode_(mode) {}

  bool in_play() const { return in_play_; }
  // The front end's image (the last one while in play).
  MemoriaJogo& image() { return image_; }

  // One frame; false when the walk stops (printed), with `code` its exit code.
  bool frame(u32 f, int& code);

 private:
  bool front_end(u32 f, int& code);
  bool play(u32 f, int& code);
  bool serve(u32 f, const hr::Request& r, int& code);
  bool opened(u32 f, u8 target, const ov_core::Result<bool>& result);
  void show(u32 f, u8 mode);
  bool start_mission(u32 f, int& code);
  bool movie(u32 f, const hr::Request& r);
  u8 local() const { return image_.u8(mm::kLocalPlayer).value_or(0); }

  // Current while a front-end screen is up. In play it is stale, still the image from before the
  // switch, until play() replaces it with the world's.
  MemoriaJogo image_;
  // Empty until the first mission starts. It stays filled when a screen opens over play, because
  // kBackToGame puts the image back into this same world.
  std::optional<World> world_;
  bool in_play_ = false;
  // Carried from one run_frames call to the next; its input part also goes through load_prepared
  // and resume_game, so that the game's input state survives the visits to the front end.
  ov_core::save::ResumeState resume_;
  FolderFiles files_;
  const InputScript& script_;
  Bytes monstre_;
  Screens* screens_;
  u32 mode_;  // the execution mode of play
};

// Prints the screen change, with the slot names or the briefing's first text where the mode has
// them. These details come from `image_`, so a caller coming out of play must replace `image_`
// first.
void Walk::show(u32 f, u8 mode) {
  std::printf("frame %u: screen %u (%s)\n", f, unsigned{mode}, screen_name(mode));
  // A range test on the mode numbers: it holds only while the three list screens keep neighbouring
  // values between these two ends. Slots are counted from 0 in the image and printed from 1.
  if (mode >= ov_core::game_mode::kPauseLoadList && mode <= ov_core::game_mode::kSaveList) {
    for (u32 k = 0; k < ov_core::save_names::kSlots; ++k) {
      const auto name = ov_core::save_names::item(image_, k);
      std::printf("  slot %u: %s\n", k + 1, name ? std::string(name->begin(), name->end()).c_str() : "?");
    }
  }
  if (ov_core::menus::is_briefing(mode)) {
    const u16 lines = image_.u16(mm::kBriefingLastLine).value_or(0);
    const u32 first = image_.u32(mm::kBriefingLines).value_or(0);
    const auto text = ov_core::bounded_strings::read(image_, first, ov_core::bounded_strings::kPathBound);
    std::printf("  mission %u, %u lines: %s\n", unsigned{image_.u8(mm::kMissionNumber).value_or(0)}, unsigned{lines},
                text ? std::string(text->begin(), text->end()).c_str() : "?");
  }
}

// Turns the result of opening a screen into the walk's go-on flag. An error is printed and stops
// the walk; false means no screen change, so nothing is printed and the walk goes on; true prints
// the mode now in the image, which need not be `target`.
bool Walk::opened(u32 f, u8 target, const ov_core::Result<bool>& result) {
  if (!result) {
    std::printf("frame %u: stopped opening screen %u (%s): %s\n", f, unsigned{target}, screen_name(target),
                result.error().display().c_str());
    return false;
  }
  if (*result) show(f, image_.u8(mm::kGameMode).value_or(0));
  return true;
}

// --- Drawing the screens ------------------------------------------------------------------------

// The clock of the front end's animations steps once every third frame.
constexpr u32 kFramesPerClockStep = 3;

// The picture a screen is drawn over, as the host chooses it.
const char* background_file(u8 mode, u8 mission) {
  namespace menus = ov_core::menus;
  // Tested before the briefings, so the final briefing gets the title picture whatever is_briefing
  // answers for it.
  if (menus::is_menu_screen(mode) || mode == ov_core::game_mode::kFinalBriefing) return "TITRE.PIE";
  // Missions 0 to 6 take the first page and those from 7 on the second.
  if (menus::is_briefing(mode)) return mission < 7 ? "PAGEMIS2.PIE" : "PAGEMIS.PIE";
  if (mode == ov_core::game_mode::kStageResult) return "ECRANFIN.LZS";
  return "CREDITS.PIE";
}

// Reads and decodes one picture. A decoding error gets the file's name put before it; a reading
// error is passed on as read_asset_file wrote it.
std::optional<ov_core::Bytes> read_picture(const std::string& dir, const std::string& name, std::string& error) {
  const auto file = read_asset_file(dir, name, error);
  if (!file) return std::nullopt;
  auto picture = ov_core::screen_pictures::decode_shell_file(*file);
  if (!picture) {
    error = name + ": " + picture.error().display();
    return std::nullopt;
  }
  return std::move(*picture);
}

// The host's side of the drawing: the renderer, the two sprite banks, the
// options screen and the PNGs written.
struct Screens {
  std::string dir;
  // Its surface is the one buffer the screens are drawn into, and its palette goes into the PNG.
  ov_core::render::Renderer renderer;
  ov_core::campaign_session::Presenter banks;
  ov_core::options_screen::Options options;
  bool held = false;  // the left button is down
  // The pictures drawn under the screens, decoded once.
  std::map<std::string, Bytes> pictures = {};

  // Loads what the drawing and the options screen need, stopping at the first failure with the
  // reason in `error`. The result is all or nothing: without the title picture, for example, there
  // is no options screen either.
  static std::optional<Screens> load(const std::string& dir, std::string& error) {
    auto renderer = make_renderer(dir, error);
    if (!renderer) return std::nullopt;
    const auto menu = read_asset_file(dir, ov_core::render_assets::kMenuBankFile, error);
    // Skipped when the menu bank failed, so `error` still speaks of the first file that could not
    // be read and one test below covers both.
    const auto invente = menu ? read_asset_file(dir, ov_core::render_assets::kInventeBankFile, error) : std::nullopt;
    if (!invente) return std::nullopt;
    // The banks need the renderer's assets, so they are loaded before the renderer is moved into
    // the result.
    auto banks = ov_core::campaign_session::Presenter::load(*menu, *invente, renderer->assets());
    if (!banks) {
      error = "front-end banks: " + error_words(banks.error());
      return std::nullopt;
    }
    const auto title = read_picture(dir, "TITRE.PIE", error);
    if (!title) return std::nullopt;
    namespace os = ov_core::options_screen;
    // Every row but "configure keys" (which needs a key editor of the host).
    const os::Values values{0, 0, 1, 1, 0x1D};
    auto options = os::Options::create(os::pack(values), os::kPortuguese, *title);
    if (!options) {
      error = "options screen: " + error_words(options.error());
      return std::nullopt;
    }
    Screens screens{dir, std::move(*renderer), std::move(*banks), std::move(*options)};
    // The title was already decoded for the options screen; seeding the map with it spares
    // picture() a second read.
    screens.pictures.emplace("TITRE.PIE", *title);
    return screens;
  }

  ov_core::options_screen::View view(const MemoriaJogo& image) const { return {image, renderer, banks.menu()}; }

  // The frame's events as the options screen takes them; true when they
  // were its own and must not reach the game's menu.
  bool options_input(MemoriaJogo& image, u32 frame, const FrameKeys& keys, std::string& error) {
    namespace os = ov_core::options_screen;
    os::Input in;
    // The pointer comes from the image, so apply_events must have run for this frame first.
    in.x = image.u16(mm::kMouseX).value_or(0);
    in.y = image.u16(mm::kMouseY).value_or(0);
    // One clock step on each frame divisible by three: 0 for frames 1 and 2, 1 for frame 3.
    // front_end's third-frame counter, f / 3, goes up on the same frames, so both clocks move
    // together.
    in.elapsed = frame % kFramesPerClockStep == 0 ? 1 : 0;
    in.release = keys.up;
    in.enter = keys.keys.enter;
    in.escape = keys.keys.escape;
    in.previous = keys.keys.previous;
    in.next = keys.keys.next;
    in.decrease = keys.left;
    in.increase = keys.right;
    // The button counts as down from the press through the frame of its release. Pressed in frame
    // 5 and released in frame 8, it is true for 5, 6, 7 and 8, and `held` is false after 8. A
    // press and release within one frame still give one frame with the button down.
    in.button = held || keys.down;
    held = in.button && !in.release;
    // A copy from before the input, compared afterwards so that the values are printed only in
    // frames that change them.
    const os::Values before = options.values();
    const auto out = options.input(view(image), in);
    if (!out) {
      error = "options screen: " + error_words(out.error());
      // True together with a text in `error` means failure, not consumed input; front_end tells
      // the two apart by testing `error`.
      return true;
    }
    const os::Values& v = options.values();
    if (out->event == os::Event::Opened) std::printf("frame %u: options screen opened\n", frame);
    if (out->event == os::Event::Closed) std::printf("frame %u: options screen closed\n", frame);
    if (out->event == os::Event::ConfigureKeys) std::printf("frame %u: options: configure keys asked\n", frame);
    if (!(v == before)) {
      std::printf("frame %u: options: modern hotkeys %u, better paths %u, difficulty %u, speed %u\n", frame,
                  unsigned{v.modern_hotkeys}, unsigned{v.better_paths}, unsigned{v.difficulty}, unsigned{v.speed});
    }
    return out->consumed;
  }

  // The picture `name`, read and decoded on its first use.
  const Bytes* picture(const std::string& name, std::string& error) {
    // The returned pointer stays valid while further pictures are added, because std::map does not
    // move its elements. A failed read is not remembered and is tried again on the next call.
    if (const auto found = pictures.find(name); found != pictures.end()) return &found->second;
    auto read = read_picture(dir, name, error);
    if (!read) return nullptr;
    return &pictures.emplace(name, std::move(*read)).first->second;
  }

  // Draws the current screen and writes it to `path`. The drawing leaves
  // the image as it was: a walk runs the same with and without pictures.
  bool write(MemoriaJogo& image, const std::string& path, std::string& error) {
    // `error` must be empty on entry: the test after the drawing takes any text in it as a failure
    // of this call and writes no PNG.
    ov_core::Bytes& surface = renderer.surface_mut();
    // An open options screen is drawn alone; the game's screen and its background are skipped.
    if (options.is_open()) {
      const auto drawn = options.draw(view(image), surface);
      if (!drawn) error = "options screen: " + error_words(drawn.error());
    } else {
      const u8 mode = image.u8(mm::kGameMode).value_or(0);
      const Bytes* background = picture(background_file(mode, image.u8(mm::kMissionNumber).value_or(0)), error);
      if (!background) return false;
      // Copies the whole background over the surface, so nothing of the picture drawn before shows
      // through, and the cached picture itself stays unchanged.
      surface = *background;
      // The credits' movie frames are the host's: only their background is drawn.
      if (mode != ov_core::game_mode::kCredits) {
        // Drawing may change the image, so it runs between begin and rollback. Without the pair, a
        // walk that writes PNGs could drift from one that does not.
        image.begin();
        const auto drawn = ov_core::screen_animations::draw_current(renderer, image, banks);
        // When the first step failed, its error is handed on in place of a second result, so the
        // one test below reports whichever step failed. The options button is drawn last, over the
        // finished screen.
        const auto items = drawn ? ov_core::screen_animations::host_items(renderer, image) : drawn;
        if (!items) {
          error = "drawing screen " + std::to_string(mode) + ": " + error_words(items.error());
        } else if (const auto button = options.overlay(view(image), surface); !button) {
          error = "options button: " + error_words(button.error());
        }
        // Reached after a drawing error too, so the image is restored before the function returns
        // false.
        image.rollback();
      }
    }
    if (!error.empty()) return false;
    // write_indexed_png answers with an error text, empty on success; the path is put before it
    // only when there is one.
    error = write_indexed_png(path, static_cast<int>(ov_core::render::kSurfaceWidth),
                              static_cast<int>(ov_core::render::kSurfaceHeight), surface, renderer.assets().palette());
    if (!error.empty()) error = path + ": " + error;
    return error.empty();
  }
};

// Finds and prints the movie a request names, without playing it. It returns true on both ways
// out, and serve ignores the value: a refused or absent movie still leads on to the next screen.
bool Walk::movie(u32 f, const hr::Request& r) {
  // The front end names a movie from the game's folder ("\\events\\Over_fr.avi");
  // as the window plays it, the file is its last component, upper-cased, in
  // the data folder's movies/.
  const std::string& prefix = files_.prefix();
  const std::string path(r.path.begin(), r.path.end());
  std::string name;
  // A path that does not begin with the prefix leaves `name` empty and is refused below.
  if (path.compare(0, prefix.size(), prefix) == 0) {
    // Drops trailing separators, then walks back to the separator before the last component. For
    // the prefix followed by \events\Over_fr.avi this leaves Over_fr.avi, upper-cased to
    // OVER_FR.AVI. Both scans stop at the end of the prefix, so no part of the prefix can become
    // the name.
    std::size_t end = path.size();
    while (end > prefix.size() && (path[end - 1] == '\\' || path[end - 1] == '/')) --end;
    std::size_t start = end;
    while (start > prefix.size() && path[start - 1] != '\\' && path[start - 1] != '/') --start;
    name = path.substr(start, end - start);
    // Changes the ASCII letters a to z alone, so the result does not depend on the locale.
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (name.empty() || name == "." || name == "..") {
    // Outside the game's folder, or no file: refused as the request's kind says.
    const auto refused = hr::folder_file(r, ByteView(reinterpret_cast<const u8*>(prefix.data()), prefix.size()));
    std::printf("frame %u: refused: %s\n", f, refused ? "no movie file" : refused.error().display().c_str());
    return true;
  }
  // A name that is no plain file name is in no folder.
  const auto file = files_.data_file("\\movies\\" + name);
  std::printf("frame %u: movie %s%s\n", f, name.c_str(), file ? "" : " (not in the data folder: nothing to play)");
  return true;
}

// Takes the front end's image into play in this order: find and read the stage file, put a copy of
// the image into the world, load the stage there, run the start phase. `in_play_` is set after all
// of it has succeeded, so a failure on the way never leaves the walk marked as in play.
bool Walk::start_mission(u32 f, int& code) {
  namespace me = ov_core::mission_entry;
  const u8 mission = image_.u8(mm::kMissionNumber).value_or(0);
  const auto name = ov_core::mission_load::mission_name(image_, mission);
  // An unreadable mission name and a stage that data_file does not find end in the same message.
  const auto stage = name ? files_.data_file(*name) : std::nullopt;
  if (!stage) {
    std::printf("frame %u: stopped: the stage of mission %u is not in the data folder\n", f, unsigned{mission});
    code = 1;
    return false;
  }
  const auto bytes = ov_core::game_files::read_file(*stage);
  if (!bytes) {
    std::printf("frame %u: stopped: %s\n", f, bytes.error().message().c_str());
    code = 1;
    return false;
  }
  // The first mission builds the world and sets its execution mode, the one place where that is
  // done. Later missions put the new image into the world already there. Both take a clone, since
  // `image_` remains the front end's own copy.
  if (!world_) {
    auto w = World::load(image_.clone(), ov_core::world::Clock{0, 0, ov_core::play_start::Play::kTickRate});
    if (!w) {
      std::printf("frame %u: stopped: %s\n", f, w.error().display().c_str());
      return false;
    }
    world_.emplace(std::move(*w));
    if (const auto set = world_->set_execution_mode(mode_); !set) {
      std::printf("frame %u: stopped: %s\n", f, set.error().display().c_str());
      return false;
    }
    resume_.input = ov_core::play_start::host_input();
  } else if (const auto replaced = world_->replace_memory(image_.clone()); !replaced) {
    std::printf("frame %u: stopped: %s\n", f, replaced.error().display().c_str());
    return false;
  }
  // The path as the game knows it, prefix and name, goes to the loader; `stage` is where the same
  // file lies on the host and serves for reading and printing.
  const std::string path = files_.prefix() + *name;
  auto next = me::load_prepared(*world_, ByteView(reinterpret_cast<const u8*>(path.data()), path.size()), *bytes,
                                monstre_, resume_.input);
  if (!next) {
    std::printf("frame %u: stopped loading %s: %s\n", f, path.c_str(), next.error().display().c_str());
    return false;
  }
  // The loader hands back a new world and the input state that goes with it, so the two are
  // replaced together.
  world_.emplace(std::move(next->first));
  resume_.input = next->second;
  std::printf("frame %u: mission %u loaded from %s\n", f, unsigned{mission}, stage->c_str());
  // The stage's start phase takes it into play.
  FrameSink sink;
  // Quiet run: no line per frame and no regular digest, as the walk prints its own lines.
  sink.print = false;
  sink.digest_every = 0;
  // The range 0 to 0 runs the start phase and no frame after it; play() then runs the numbered
  // frames one by one.
  if (!run_frames("shell", *world_, resume_, 0, 0, sink)) {
    code = 1;
    return false;
  }
  in_play_ = true;
  show(f, world_->memory().u8(mm::kGameMode).value_or(0));
  return true;
}

// Does what the host would for one request. True lets the walk go on to the next frame. A `break`
// leads to the message at the end, which stops the walk with exit code 1; that is also the way out
// for a request whose mode or state does not fit its case.
bool Walk::serve(u32 f, const hr::Request& r, int& code) {
  namespace cf = ov_core::campaign_flow;
  using R = hr::Request;
  switch (r.kind) {
    case R::kOpenScreen:
    case R::kOpenSlotList:
    case R::kCredits: {
      const u8 target = r.kind == R::kCredits ? ov_core::game_mode::kCredits : r.mode;
      return opened(f, target, cf::menu_init(image_, local(), target, files_));
    }
    case R::kCampaign:
      if (r.mode != ov_core::game_mode::kBriefing && r.mode != ov_core::game_mode::kLoadList) break;
      return opened(f, r.mode, cf::reset_campaign(image_, local(), r.mode, files_));
    case R::kStartMission:
      return start_mission(f, code);
    case R::kBackToGame: {
      // Without an earlier mission there is no world to go back to.
      if (!world_) break;
      // resume_game works on `image_` and the saved input state, so it has to run before the image
      // is cloned into the world; the other way round the world would miss its changes.
      auto back = cf::resume_game(image_, resume_.input);
      if (!back) {
        std::printf("frame %u: stopped going back to the game: %s\n", f, back.error().display().c_str());
        return false;
      }
      if (const auto replaced = world_->replace_memory(image_.clone()); !replaced) {
        std::printf("frame %u: stopped: %s\n", f, replaced.error().display().c_str());
        return false;
      }
      in_play_ = true;
      show(f, ov_core::game_mode::kPlay);
      return true;
    }
    case R::kVictoryDone: {
      const FolderFiles& files = files_;
      const std::string prefix = files_.prefix();
      // Tells campaign_flow::next whether a path can be used: it must begin with the prefix, and
      // the rest must name a file in the data folder. The prefix is cut off because data_file
      // takes names relative to it.
      auto accept = [&files, prefix](const std::string& path) {
        return path.compare(0, prefix.size(), prefix) == 0 && files.data_file(path.substr(prefix.size()));
      };
      const auto further = cf::next(image_, accept, files_);
      if (!further) {
        std::printf("frame %u: stopped: %s\n", f, further.error().display().c_str());
        return false;
      }
      show(f, image_.u8(mm::kGameMode).value_or(0));
      return true;
    }
    case R::kDefeatMovie:
    case R::kCampaignEndMovie: {
      // The result is not looked at, so the main menu follows even when the movie was refused.
      movie(f, r);
      // After the movie, the main menu.
      const auto reset = cf::main_menu(image_);
      if (!reset) {
        std::printf("frame %u: stopped: %s\n", f, reset.error().display().c_str());
        return false;
      }
      show(f, ov_core::game_mode::kMainMenu);
      return true;
    }
    case R::kIntroduction: {
      movie(f, r);
      return opened(f, ov_core::game_mode::kMainMenu, cf::introduction(image_, local(), false));
    }
    case R::kSlot:
    case R::kSlotResume: {
      const auto name = hr::folder_file(r, {});
      if (!name) {
        std::printf("frame %u: refused: %s\n", f, name.error().display().c_str());
        return true;
      }
      const auto path = files_.save_file(*name);
      std::printf("frame %u: slot file %s%s\n", f, name->c_str(), path ? "" : " (none in the save folder)");
      std::fprintf(stderr, "ovtool shell: frame %u: not built yet: reading and writing legacy slot files\n", f);
      return true;
    }
    default:
      break;
  }
  std::fprintf(stderr, "ovtool shell: frame %u: not built yet: %s\n", f, hr::describe(r).c_str());
  code = 1;
  return false;
}

// Runs one menu frame: events into the image, then button and clock words, then the options
// screen, and last the game's menu. The order matters, as both screens read the pointer that the
// first step writes.
bool Walk::front_end(u32 f, int& code) {
  std::string error;
  const auto found = script_.frames.find(f);
  // A frame without script events gets all flags false but still runs, so the clocks and the
  // options screen keep moving.
  const FrameKeys in = found == script_.frames.end() ? FrameKeys{} : apply_events(image_, found->second, error);
  if (!error.empty()) {
    std::fprintf(stderr, "ovtool shell: frame %u: %s\n", f, error.c_str());
    code = 1;
    return false;
  }
  // Written anew each front-end frame, zeros included, so a press or release shows in the image
  // for one frame. The third word is the slower animation clock: frame 7 gives 7 / 3 = 2.
  if (!image_.set_u8(mm::kLeftDown, in.down ? 1 : 0) || !image_.set_u8(mm::kLeftReleased, in.up ? 1 : 0) ||
      !image_.set_u32(mm::kFrameCounter, f) || !image_.set_u32(mm::kFrameCounter3, f / kFramesPerClockStep)) {
    std::fprintf(stderr, "ovtool shell: the button and clock words are not in the image\n");
    code = 1;
    return false;
  }
  // The options screen (and its button) takes the input first.
  if (screens_ && screens_->options_input(image_, f, in, error)) {
    if (error.empty()) return true;
    std::fprintf(stderr, "ovtool shell: frame %u: %s\n", f, error.c_str());
    code = 1;
    return false;
  }
  // An error here is printed as a stop of the walk and leaves `code` as it was; the failures
  // above, on the host's side, set it to 1.
  const auto request = ov_core::campaign_flow::input(image_, in.keys);
  if (!request) {
    std::printf("frame %u: stopped: %s\n", f, request.error().display().c_str());
    return false;
  }
  if (request->kind == hr::Request::kNothing) return true;
  std::printf("frame %u: request %u: %s\n", f, unsigned{request->kind}, hr::describe(*request).c_str());
  return serve(f, *request, code);
}

// Runs one frame of the world, then looks whether a screen has opened over play.
bool Walk::play(u32 f, int& code) {
  FrameSink sink;
  sink.print = false;
  sink.digest_every = 0;
  sink.script = &script_;
  // First and last frame are both f, so one frame runs under the walk's own number. Script events
  // are thus found by the same count in the menus and in play: those of frame 40 apply in frame
  // 40, whichever side is running.
  if (!run_frames("shell", *world_, resume_, f, f, sink)) {
    code = 1;
    return false;
  }
  const u8 mode = world_->memory().u8(mm::kGameMode).value_or(0);
  if (mode == ov_core::game_mode::kPlay) return true;
  // A screen over play: the front end takes the image.
  auto image = world_->project();
  if (!image) {
    std::printf("frame %u: stopped: %s\n", f, image.error().display().c_str());
    return false;
  }
  // Must come before show, which reads slot names and briefing text from `image_`. The world is
  // kept for a later return to the game.
  image_ = std::move(*image);
  in_play_ = false;
  show(f, mode);
  std::printf("  game image %s\n", image_digest(image_).c_str());
  return true;
}

// The side is chosen at the start of the frame, so a switch made during frame f takes effect in
// frame f + 1.
bool Walk::frame(u32 f, int& code) { return in_play_ ? play(f, code) : front_end(f, code); }

int shell(const Args& args) {
  std::string script_path;
  std::string saves;
  u32 frames = 0;
  u32 every = 0;
  u32 mode = 0;
  Args positionals;
  std::string error;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--input" || a == "--saves") {
      const auto value = take_value(args, i, a == "--input" ? "a script" : "a folder", error);
      if (!value) return refuse("shell", error, kUsage);
      (a == "--input" ? script_path : saves) = std::string(*value);
    } else if (a == "--frames" || a == "--every" || a == "--mode") {
      const bool is_mode = a == "--mode";
      // Frame counts start at 1, which leaves 0 to mean "not given" in the tests below; the mode
      // may be 0 and has 2 as its upper limit.
      const auto value = take_number(args, i, is_mode ? 0 : 1, is_mode ? 2 : 0xFFFFFFFF, error);
      if (!value) return refuse("shell", error, kUsage);
      (a == "--frames" ? frames : a == "--every" ? every : mode) = *value;
    } else {
      positionals.push_back(a);
    }
  }
  if (!check_positionals(positionals, {"DIR", "OUT.png|OUTDIR"}, 1, error)) return refuse("shell", error, kUsage);
  const std::string dir(positionals[0]);
  const std::string out = positionals.size() > 1 ? std::string(positionals[1]) : std::string();
  if (every != 0 && out.empty()) return refuse("shell", "--every needs an output folder (OUTDIR)", kUsage);
  if (every != 0 && !check_folder_to_write("OUTDIR", out, error)) return refuse("shell", error, kUsage);
  if (saves.empty()) saves = ov_core::game_files::join(dir, "SAVE");
  InputScript script;
  if (!script_path.empty()) {
    auto read = read_input_script(script_path, error);
    if (!read) return refuse("shell", error, kUsage);
    script = std::move(*read);
  }
  // Without --frames the walk ends with the last scripted frame: events up to frame 12 give 13
  // frames, 0 to 12. Without a script there is one frame, the main menu as booted.
  if (frames == 0) frames = script.frames.empty() ? 1 : script.frames.rbegin()->first + 1;
  const auto files = read_install(dir, error);
  if (!files) {
    say("shell", error);
    return 1;
  }
  auto booted = ov_core::mission_entry::boot_main_menu(ov_core::from_folder::legacy_files(*files), {},
                                                       files->files[ov_core::game_files::kTextesTxt], nullptr);
  if (!booted) {
    say("shell", booted.error().display());
    return 1;
  }
  MemoriaJogo image = std::move(*booted);
  // The screens (and the options screen over the menus) whenever DIR holds
  // their files, so that a walk takes the same input with and without PNGs;
  // OUT only decides whether they are written.
  std::optional<Screens> screens = Screens::load(dir, error);
  // The screens' files are required only when a PNG was asked for. From here on a non-empty `out`
  // implies that `screens` is filled, and the picture lambda relies on that.
  if (!screens && !out.empty()) {
    say("shell", error);
    return 1;
  }
  if (!screens) {
    std::fprintf(stderr, "ovtool shell: no options screen: %s\n", error.c_str());
    // The text has been reported and must go: Screens::write and front_end both take a non-empty
    // `error` as their own failure.
    error.clear();
  }
  if (!out.empty()) {
    std::error_code ec;
    // Only --every makes OUT a folder; otherwise it is the PNG's own path and nothing is created,
    // so `ec` stays clear.
    if (every != 0) std::filesystem::create_directories(out, ec);
    if (ec) {
      say("shell", out + ": " + ec.message());
      return 1;
    }
  }
  // Read before the image moves into the walk, because FolderFiles needs the prefix to map the
  // game's paths to DIR.
  const auto prefix = ov_core::bounded_strings::read(image, mm::kPathPrefix, ov_core::bounded_strings::kPathBound);
  if (!prefix) {
    say("shell", prefix.error().display());
    return 1;
  }
  std::printf("frame 0: screen %u (%s)\n", unsigned{image.u8(mm::kGameMode).value_or(0)},
              screen_name(image.u8(mm::kGameMode).value_or(0)));
  Walk walk(std::move(image), FolderFiles(dir, saves, std::string(prefix->begin(), prefix->end())), script,
            files->files[ov_core::game_files::kMonstreIni], screens ? &*screens : nullptr, mode);
  // Writes the front end's screen after `frame` (every K frames, and after
  // the last); frames in play are drawn by `ovtool render`, not here.
  const auto picture = [&](u32 frame, bool last) {
    // With --every 10 and 25 frames this lets frames 0, 10, 20 and 24 through; without --every,
    // the last frame alone. True means nothing went wrong, not that a PNG was written.
    if (out.empty() || (!last && (every == 0 || frame % every != 0))) return true;
    if (walk.in_play()) {
      if (last) std::printf("frame %u: in play: no front-end screen to draw\n", frame);
      return true;
    }
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", frame);
    // With --every each PNG gets its own zero-padded name in the folder, such as frame-000010.png,
    // so the names sort in frame order.
    const std::string path = every != 0 ? (std::filesystem::path(out) / name).string() : out;
    if (screens->write(walk.image(), path, error)) return true;
    std::fprintf(stderr, "ovtool shell: frame %u: %s\n", frame, error.c_str());
    return false;
  };
  // Frame 0 is the booted menu, drawn before any input; the loop therefore starts at 1 and ends at
  // frames - 1.
  if (!picture(0, frames == 1)) return 1;
  int code = 0;
  for (u32 f = 1; f < frames; ++f) {
    // A walk that stops early makes f its last frame, so its screen is still written. A failed PNG
    // gives exit code 1; otherwise the walk's own code is returned.
    if (!walk.frame(f, code)) return picture(f, true) ? code : 1;
    if (!picture(f, f + 1 == frames)) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace ovtool::shell_walk

// The option list here and the one in kUsage are separate texts, so a new option has to be added
// to both.
OVTOOL_COMMAND(shell,
               "shell DIR [--input SCRIPT] [--frames N] [--every K] [--saves SAVEDIR] [--mode M] [OUT.png|OUTDIR]",
               "run the legacy front end from the main menu with a script of mouse and key events, into play and "
               "back; print each screen change and each request to the host; draw the screens into 800 x 600 PNGs",
               ovtool::shell_walk::shell,
               "ovtool mkcd front --front-end && ovtool shell front --input scripts/input/shell-menus.txt");
