// ovtool shell: the legacy front end from the main menu, driven by a script
// of mouse and key events, printing each screen change and each choice, and
// drawing the screen (with the options screen the engine adds) into PNGs.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "asset_folder.hpp"
#include "command.hpp"
#include "frontend/campaign_session.hpp"
#include "frontend/menu_input.hpp"
#include "frontend/menus.hpp"
#include "frontend/options_screen.hpp"
#include "frontend/screen_animations.hpp"
#include "frontend/screen_pictures.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/from_folder.hpp"
#include "mission/mission_entry.hpp"
#include "png_file.hpp"
#include "run_frames.hpp"
#include "startup_image.hpp"
#include "state/memory_map.hpp"

namespace ovtool::shell_walk {
namespace {

namespace mm = ov_core::memory_map;
namespace mi = ov_core::menu_input;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr const char* kUsage =
    "usage: ovtool shell DIR [--input SCRIPT] [--frames N] [--every K] [OUT.png|OUTDIR]\n"
    "  runs the legacy front end from the main menu with the script's mouse and key events (the format of\n"
    "  `step --input`): the arrow keys, Enter, Escape and the left button; prints each screen change and\n"
    "  each choice. The options button under the main and pause menus opens the options screen (arrows\n"
    "  left and right change a value). With OUT.png the screen after the last frame is written as an\n"
    "  800 x 600 PNG; with --every K one PNG every K frames (and after the last) into the folder OUTDIR\n";

constexpr u32 kEnter = 13;
constexpr u32 kEscape = 27;
constexpr u32 kUp = 38;
constexpr u32 kDown = 40;

const char* screen_name(u8 mode) {
  switch (mode) {
    case 1:
      return "introduction";
    case ov_core::menus::kModeMainMenu:
      return "main menu";
    case ov_core::menus::kModeCampaignMenu:
      return "campaign menu";
    case ov_core::menus::kModeCredits:
      return "credits";
    case ov_core::menus::kModeSaveList:
      return "save list";
    case ov_core::menus::kModeLoadList:
      return "load list";
    case ov_core::menus::kModeSaveSlots:
      return "save slots";
    case ov_core::menus::kModePauseMenu:
      return "pause menu";
    case ov_core::menus::kModeBriefing:
    case ov_core::menus::kModeBriefingInPlay:
      return "briefing";
    case ov_core::menus::kModePlay:
      return "play";
    case ov_core::menus::kModeResult:
      return "result";
    default:
      return "screen";
  }
}

// The host's events of one frame, as the menu reads them from the image.
struct FrameKeys {
  mi::Keys keys;
  bool down = false;
  bool up = false;
};

FrameKeys apply_events(MemoriaJogo& image, const std::vector<ScriptEvent>& events, std::string& error) {
  FrameKeys out;
  using K = ScriptEvent::Kind;
  for (const ScriptEvent& e : events) {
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
  }
  return out;
}

// Opens screen `target` over the main menu's image; false when it stopped.
bool open_screen(MemoriaJogo& image, u32 frame, u8 target) {
  const u8 local = image.u8(mm::kLocalPlayer).value_or(0);
  MemoriaJogo before = image.clone();
  const auto opened = ov_core::campaign_flow::menu_init(image, local, target, ov_core::campaign_flow::NoFiles{});
  if (!opened) {
    image = std::move(before);
    std::printf("frame %u: stopped opening screen %u (%s): %s\n", frame, unsigned{target}, screen_name(target),
                opened.error().display().c_str());
    return false;
  }
  if (*opened) std::printf("frame %u: screen %u (%s)\n", frame, unsigned{target}, screen_name(target));
  return true;
}

// --- Drawing the screens ------------------------------------------------------------------------

constexpr u32 kLeft = 37;
constexpr u32 kRight = 39;
// The clock of the front end's animations steps once every third frame.
constexpr u32 kFramesPerClockStep = 3;

// The picture a screen is drawn over, as the host chooses it.
const char* background_file(u8 mode, u8 mission) {
  namespace menus = ov_core::menus;
  switch (mode) {
    case menus::kModeMainMenu:
    case menus::kModeCampaignMenu:
    case menus::kModeSaveList:
    case menus::kModeLoadList:
    case menus::kModeSaveSlots:
    case menus::kModePauseMenu:
    case menus::kModeCampaignEnd:
      return "TITRE.PIE";
    case menus::kModeBriefing:
    case menus::kModeBriefingInPlay:
      return mission < 7 ? "PAGEMIS2.PIE" : "PAGEMIS.PIE";
    case menus::kModeResult:
      return "ECRANFIN.LZS";
    default:
      return "CREDITS.PIE";
  }
}

std::optional<ov_core::Bytes> read_picture(const std::string& dir, const char* name, std::string& error) {
  const auto file = read_asset_file(dir, name, error);
  if (!file) return std::nullopt;
  auto picture = ov_core::screen_pictures::decode_shell_file(*file);
  if (!picture) {
    error = std::string(name) + ": " + picture.error().display();
    return std::nullopt;
  }
  return std::move(*picture);
}

// The host's side of the drawing: the renderer, the two sprite banks, the
// options screen and the PNGs written.
struct Screens {
  std::string dir;
  ov_core::render::Renderer renderer;
  ov_core::campaign_session::Presenter banks;
  ov_core::options_screen::Options options;
  bool held = false;  // the left button is down

  static std::optional<Screens> load(const std::string& dir, std::string& error) {
    auto renderer = make_renderer(dir, error);
    if (!renderer) return std::nullopt;
    const auto menu = read_asset_file(dir, ov_core::render_assets::kMenuBankFile, error);
    const auto invente = menu ? read_asset_file(dir, ov_core::render_assets::kInventeBankFile, error) : std::nullopt;
    if (!invente) return std::nullopt;
    auto banks = ov_core::campaign_session::Presenter::load(*menu, *invente, renderer->assets());
    if (!banks) {
      error = "front-end banks: " + banks.error().debug();
      return std::nullopt;
    }
    const auto title = read_picture(dir, "TITRE.PIE", error);
    if (!title) return std::nullopt;
    namespace os = ov_core::options_screen;
    // Every row but "configure keys" (which needs a key editor of the host).
    const os::Values values{0, 0, 1, 1, 0x1D};
    auto options = os::Options::create(os::pack(values), os::kPortuguese, *title);
    if (!options) {
      error = "options screen: " + options.error().debug();
      return std::nullopt;
    }
    return Screens{dir, std::move(*renderer), std::move(*banks), std::move(*options)};
  }

  ov_core::options_screen::View view(const MemoriaJogo& image) const { return {image, renderer, banks.menu()}; }

  // The frame's events as the options screen takes them; true when they
  // were its own and must not reach the game's menu.
  bool options_input(MemoriaJogo& image, u32 frame, const std::vector<ScriptEvent>* events, std::string& error) {
    namespace os = ov_core::options_screen;
    os::Input in;
    in.x = image.u16(mm::kMouseX).value_or(0);
    in.y = image.u16(mm::kMouseY).value_or(0);
    in.elapsed = frame % kFramesPerClockStep == 0 ? 1 : 0;
    bool down = false;
    using K = ScriptEvent::Kind;
    for (const ScriptEvent& e : events ? *events : std::vector<ScriptEvent>{}) {
      down = down || e.kind == K::LeftDown;
      in.release = in.release || e.kind == K::LeftUp;
      if (e.kind != K::KeyDown) continue;
      in.enter = in.enter || e.key == kEnter;
      in.escape = in.escape || e.key == kEscape;
      in.previous = in.previous || e.key == kUp;
      in.next = in.next || e.key == kDown;
      in.decrease = in.decrease || e.key == kLeft;
      in.increase = in.increase || e.key == kRight;
    }
    in.button = held || down;
    held = in.button && !in.release;
    const os::Values before = options.values();
    const auto out = options.input(view(image), in);
    if (!out) {
      error = "options screen: " + out.error().debug();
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

  // Draws the current screen and writes it to `path`.
  bool write(MemoriaJogo& image, u32 frame, const std::string& path, std::string& error) {
    if (!image.set_u32(mm::kFrameCounter3, frame / kFramesPerClockStep)) {
      error = "the time word is not in the image";
      return false;
    }
    ov_core::Bytes& surface = renderer.surface_mut();
    if (options.is_open()) {
      const auto drawn = options.draw(view(image), surface);
      if (!drawn) error = "options screen: " + drawn.error().debug();
    } else {
      const u8 mode = image.u8(mm::kGameMode).value_or(0);
      const auto picture = read_picture(dir, background_file(mode, image.u8(mm::kMissionNumber).value_or(0)), error);
      if (!picture) return false;
      surface = *picture;
      // A failed drawing leaves the memory as it was.
      MemoriaJogo before = image.clone();
      const auto drawn = ov_core::screen_animations::draw_current(renderer, image, banks);
      if (!drawn) {
        image = std::move(before);
        error = "drawing screen " + std::to_string(mode) + ": " + drawn.error().debug();
      } else if (const auto button = options.overlay(view(image), surface); !button) {
        error = "options button: " + button.error().debug();
      }
    }
    if (!error.empty()) return false;
    error = write_indexed_png(path, static_cast<int>(ov_core::render::kSurfaceWidth),
                              static_cast<int>(ov_core::render::kSurfaceHeight), surface, renderer.assets().palette());
    if (!error.empty()) error = path + ": " + error;
    return error.empty();
  }
};

int shell(const Args& args) {
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir(args[0]);
  std::string script_path;
  std::string out;
  u32 frames = 0;
  u32 every = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--input" && i + 1 < args.size()) {
      script_path = std::string(args[++i]);
    } else if (args[i] == "--frames" && i + 1 < args.size()) {
      try {
        frames = static_cast<u32>(std::stoul(std::string(args[++i])));
      } catch (...) {
        std::fprintf(stderr, "ovtool shell: --frames takes a number\n");
        return 2;
      }
    } else if (args[i] == "--every" && i + 1 < args.size()) {
      const auto value = parse_u32(args[++i]);
      if (!value || *value == 0) {
        std::fprintf(stderr, "ovtool shell: --every needs a frame count above 0\n");
        return 2;
      }
      every = *value;
    } else if (out.empty() && !args[i].starts_with("--")) {
      out = std::string(args[i]);
    } else {
      std::fprintf(stderr, "ovtool shell: unknown argument %.*s\n%s", static_cast<int>(args[i].size()), args[i].data(),
                   kUsage);
      return 2;
    }
  }
  std::string error;
  InputScript script;
  if (!script_path.empty()) {
    auto read = read_input_script(script_path, error);
    if (!read) {
      std::fprintf(stderr, "ovtool shell: %s\n", error.c_str());
      return 1;
    }
    script = std::move(*read);
  }
  if (frames == 0) frames = script.frames.empty() ? 1 : script.frames.rbegin()->first + 1;
  const auto files = read_install(dir, error);
  if (!files) {
    std::fprintf(stderr, "ovtool shell: %s\n", error.c_str());
    return 1;
  }
  auto booted = ov_core::mission_entry::boot_main_menu(ov_core::from_folder::legacy_files(*files), {},
                                                       files->files[ov_core::game_files::kTextesTxt], nullptr);
  if (!booted) {
    std::fprintf(stderr, "ovtool shell: %s\n", booted.error().display().c_str());
    return 1;
  }
  MemoriaJogo image = std::move(*booted);
  std::optional<Screens> screens;
  if (!out.empty()) {
    screens = Screens::load(dir, error);
    if (!screens) {
      std::fprintf(stderr, "ovtool shell: %s\n", error.c_str());
      return 1;
    }
    std::error_code ec;
    if (every != 0) std::filesystem::create_directories(out, ec);
    if (ec) {
      std::fprintf(stderr, "ovtool shell: %s: %s\n", out.c_str(), ec.message().c_str());
      return 1;
    }
  } else if (every != 0) {
    std::fprintf(stderr, "ovtool shell: --every needs an output folder\n%s", kUsage);
    return 2;
  }
  // Writes the screen after `frame` (every K frames, and after the last).
  const auto picture = [&](u32 frame, bool last) {
    if (!screens || (!last && (every == 0 || frame % every != 0))) return true;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", frame);
    const std::string path = every != 0 ? (std::filesystem::path(out) / name).string() : out;
    if (screens->write(image, frame, path, error)) return true;
    std::fprintf(stderr, "ovtool shell: frame %u: %s\n", frame, error.c_str());
    return false;
  };
  if (!picture(0, frames == 1)) return 1;
  std::printf("frame 0: screen %u (%s)\n", unsigned{image.u8(mm::kGameMode).value_or(0)},
              screen_name(image.u8(mm::kGameMode).value_or(0)));
  for (u32 frame = 1; frame < frames; ++frame) {
    const auto found = script.frames.find(frame);
    const FrameKeys in = found == script.frames.end() ? FrameKeys{} : apply_events(image, found->second, error);
    if (!error.empty()) {
      std::fprintf(stderr, "ovtool shell: frame %u: %s\n", frame, error.c_str());
      return 1;
    }
    if (!image.set_u8(mm::kLeftDown, in.down ? 1 : 0) || !image.set_u8(mm::kLeftReleased, in.up ? 1 : 0)) {
      std::fprintf(stderr, "ovtool shell: the button bytes are not in the image\n");
      return 1;
    }
    // The options screen (and its button) takes the input first.
    if (screens &&
        screens->options_input(image, frame, found == script.frames.end() ? nullptr : &found->second, error)) {
      if (!error.empty()) {
        std::fprintf(stderr, "ovtool shell: frame %u: %s\n", frame, error.c_str());
        return 1;
      }
      if (!picture(frame, frame + 1 == frames)) return 1;
      continue;
    }
    MemoriaJogo before = image.clone();
    const auto outcome = mi::menu(image, in.keys);
    if (!outcome) {
      image = std::move(before);
      std::printf("frame %u: stopped: %s\n", frame, outcome.error().display().c_str());
      return picture(frame, true) ? 0 : 1;
    }
    using Kind = mi::Outcome::Kind;
    if (outcome->kind == Kind::Screen) {
      if (!open_screen(image, frame, outcome->screen)) return picture(frame, true) ? 0 : 1;
    } else if (outcome->kind == Kind::Choice) {
      const auto& c = outcome->choice;
      std::printf("frame %u: choice kind %u value %u\n", frame, unsigned{c.kind}, unsigned{c.value});
      constexpr u8 kScreenChange = 2;
      if (c.kind == kScreenChange) {
        if (!open_screen(image, frame, c.value)) return picture(frame, true) ? 0 : 1;
      } else {
        std::fprintf(stderr, "ovtool shell: frame %u: not built yet: choices of kind %u (value %u)\n", frame,
                     unsigned{c.kind}, unsigned{c.value});
        picture(frame, true);
        return 1;
      }
    }
    if (!picture(frame, frame + 1 == frames)) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace ovtool::shell_walk

OVTOOL_COMMAND(shell, "shell DIR [--input SCRIPT] [--frames N] [--every K] [OUT.png|OUTDIR]",
               "run the legacy front end from the main menu with a script of mouse and key events; print each "
               "screen change and each choice; draw the screen into 800 x 600 PNGs",
               ovtool::shell_walk::shell);
