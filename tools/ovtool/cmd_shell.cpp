// ovtool shell: the legacy front end from the main menu, driven by a script
// of mouse and key events, printing each screen change and each choice.
#include <cstdio>
#include <string>

#include "command.hpp"
#include "frontend/menu_input.hpp"
#include "frontend/menus.hpp"
#include "mission/campaign_flow.hpp"
#include "mission/from_folder.hpp"
#include "mission/mission_entry.hpp"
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
    "usage: ovtool shell DIR [--input SCRIPT] [--frames N]\n"
    "  runs the legacy front end from the main menu with the script's mouse and key events (the format of\n"
    "  `step --input`): the arrow keys, Enter, Escape and the left button; prints each screen change and\n"
    "  each choice\n";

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

int shell(const Args& args) {
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir(args[0]);
  std::string script_path;
  u32 frames = 0;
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
    MemoriaJogo before = image.clone();
    const auto outcome = mi::menu(image, in.keys);
    if (!outcome) {
      image = std::move(before);
      std::printf("frame %u: stopped: %s\n", frame, outcome.error().display().c_str());
      return 0;
    }
    using Kind = mi::Outcome::Kind;
    if (outcome->kind == Kind::Screen) {
      if (!open_screen(image, frame, outcome->screen)) return 0;
    } else if (outcome->kind == Kind::Choice) {
      const auto& c = outcome->choice;
      std::printf("frame %u: choice kind %u value %u\n", frame, unsigned{c.kind}, unsigned{c.value});
      constexpr u8 kScreenChange = 2;
      if (c.kind == kScreenChange) {
        if (!open_screen(image, frame, c.value)) return 0;
      } else {
        std::fprintf(stderr, "ovtool shell: frame %u: not built yet: choices of kind %u (value %u)\n", frame,
                     unsigned{c.kind}, unsigned{c.value});
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace ovtool::shell_walk

OVTOOL_COMMAND(shell, "shell DIR [--input SCRIPT] [--frames N]",
               "run the legacy front end from the main menu with a script of mouse and key events; print each "
               "screen change and each choice",
               ovtool::shell_walk::shell);
