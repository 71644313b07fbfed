// The front-end exports that serve a screen's request: another screen
// through MenuInit, a new campaign or the load list, the next stage after a
// won one, the end of a movie, the way back to the game, the stage chosen on
// the briefing, and a world made of the front end's current memory. Each runs
// its routine on a copy of the session's image and keeps it only on success;
// the worlds they hand out are registered and share nothing with the session.
#include <cstring>

#include "mission/mission_difficulty.hpp"
#include "mission/mission_entry.hpp"
#include "ostvar_engine.h"
#include "shell_session.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ostvar_engine::shell {
namespace {

namespace mm = ov_core::memory_map;
using front_end::RequestKind;
using ov_core::frame::FrameInput;
using ov_core::memory::MemoriaJogo;
using ov_core::world::World;
namespace game_mode = ov_core::game_mode;

// The length used to check a caller's frame buffers. The overlap test sees just this many bytes of
// each, so it has to cover the whole of what frame_input_in reads and frame_input_out writes.
constexpr u32 kFrameInputBytes = 72;
// The upper bound is inclusive: 0, 1 and 2 pass, 3 is refused.
constexpr u32 kHardest = 2;

// Both briefing screens need the template check before MenuInit may enter them.
bool briefing(u8 screen) { return screen == game_mode::kBriefing || screen == game_mode::kMenuBriefing; }

// The common frame of a screen change: the generation, the export's request
// and screen checks, then the routine on a copy of the image, committed with
// the generation one higher and no request pending.
template <class Check, class Routine>
Outcome screen_change(u64 handle, u64 generation, uint64_t* out, Check check, Routine routine) {
  return with_session(handle, [&](Session& s) -> Outcome {
    // The generation is tested before the request, so a caller holding an outdated number is
    // turned away before its request is looked at.
    OV_TRY(check_generation(s, generation));
    OV_TRY(check(s));
    OV_TRY(check_raise(s));
    // The routine may fail after writing part of its changes. They land in this copy, which is
    // dropped on the early return, so the session's own image never holds half a screen change.
    MemoriaJogo copy = s.memory.clone();
    OV_TRY(routine(s, copy));
    s.memory = std::move(copy);
    // The three session fields change together after the last step that can fail. A session at
    // generation 7 goes to 8, and the caller must pass 8 next time.
    s.generation += 1;
    s.request = Request{};
    *out = s.generation;
    return {};
  });
}

// A copy of the session's world holding a copy of an image.
AbiResult<World> world_of(const Session& s, const MemoriaJogo& image) {
  // Replacing the memory in a copied world leaves s.world as it was, and cloning the image gives
  // the new world its own bytes, so later changes on either side stay apart.
  World world = s.world;
  OV_TRY(from_engine(world.replace_memory(image.clone())));
  return world;
}

// The view borrows the caller's bytes without copying them, so it may be used only while the call
// that supplied the range is running.
ov_core::ByteView view(const Range& r) { return {reinterpret_cast<const u8*>(r.begin), r.length}; }

// The stage chosen on the briefing, loaded into a new world.
Outcome load_stage(u64 session, u64 generation, const uint8_t* path, uint32_t path_length, const uint8_t* stage,
                   uint32_t stage_length, const uint8_t* monsters, uint32_t monsters_length, const OvFrameInput* input,
                   std::optional<u32> difficulty, uint64_t* world_out, OvFrameInput* input_out) {
  // An absent difficulty skips this test; a given one is refused above the limit before any
  // pointer is examined.
  if (difficulty && *difficulty > kHardest) return invalid_argument();
  OV_TRY(aligned(input, 4));
  OV_TRY(aligned(world_out, 8));
  OV_TRY(aligned(input_out, 4));
  OV_ASSIGN(const Range path_range, span(path, path_length));
  OV_ASSIGN(const Range stage_range, span(stage, stage_length));
  OV_ASSIGN(const Range monsters_range, span(monsters, monsters_length));
  OV_ASSIGN(const Range in, span(input, kFrameInputBytes));
  OV_ASSIGN(const Range handle_range, span(world_out, sizeof *world_out));
  OV_ASSIGN(const Range out, span(input_out, kFrameInputBytes));
  // With the six ranges kept apart, writing the handle and the frame at the end cannot overwrite
  // an input or each other.
  OV_TRY(disjoint({path_range, stage_range, monsters_range, in, handle_range, out}));
  if (path_length > kMaxPath || stage_length > kMaxBytes || monsters_length > kMaxBytes) {
    return refuse(AbiError::Kind::ResourceLimit);
  }
  // The frame is copied out of the caller's memory once. The pointer test and the loader below
  // both work on that same copy.
  const FrameInput frame = frame_input_in(input);
  // The lambda writes nothing to the session: the request stays pending and the generation stays
  // the same, so a failed or repeated load can be tried again with the same number.
  OV_ASSIGN(auto loaded, with_session(session, [&](Session& s) -> AbiResult<ov_core::mission_entry::Continued> {
              OV_TRY(check_generation(s, generation));
              if (s.request.tag != RequestKind::kStartMission) return invalid_argument();
              // The stage starts with the pointer where the front end left it.
              const auto x = s.memory.u16(mm::kMouseX);
              const auto y = s.memory.u16(mm::kMouseY);
              if (!x) return refuse(AbiError::engine(x.error()));
              if (!y) return refuse(AbiError::engine(y.error()));
              // Just the low 16 bits of the frame's words count, because the image stores the
              // pointer as u16. A word of 0x00010005 matches a stored 5.
              if (*x != static_cast<u16>(frame.words[0]) || *y != static_cast<u16>(frame.words[1])) {
                return invalid_argument();
              }
              OV_ASSIGN(const World base, world_of(s, s.memory));
              // The test is on whether a difficulty was given, not on its value, so 0 still goes
              // to the difficulty loader. Without one, the plain mission entry loads the stage.
              auto made = difficulty ? ov_core::difficulty::load_prepared(base, view(path_range), view(stage_range),
                                                                          view(monsters_range), frame, *difficulty)
                                     : ov_core::mission_entry::load_prepared(base, view(path_range), view(stage_range),
                                                                             view(monsters_range), frame);
              if (!made) return refuse(AbiError::engine(made.error()));
              return std::move(*made);
            }));
  // Registration comes after the session is released and before the outputs are written, so a
  // failure here leaves both of the caller's output buffers untouched.
  OV_ASSIGN(const u64 handle, register_world(std::move(loaded.first)));
  *world_out = handle;
  frame_input_out(loaded.second, input_out);
  return {};
}

}  // namespace
}  // namespace ostvar_engine::shell

using namespace ostvar_engine;         // NOLINT(google-build-using-namespace): the exports are global C functions
using namespace ostvar_engine::shell;  // NOLINT(google-build-using-namespace)

extern "C" {

uint32_t ov_shell_menu_init(uint64_t session, uint64_t generation, const OvShellFile* file_list, uint32_t file_count,
                            uint64_t* generation_out) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(generation_out, 8));
    // The file list is read before the session is entered, so a bad list is refused without
    // touching the session.
    OV_ASSIGN(HostFiles host, files(file_list, file_count));
    // The check fills this in and the routine reads it. That works because screen_change runs the
    // check first and stops if it fails.
    u8 target = 0;
    const auto check = [&](const Session& s) -> Outcome {
      switch (s.request.tag) {
        case RequestKind::kOpenScreen:
          target = s.request.first;
          break;
        // A slot list's target is held to the screens named below; another value is refused before
        // the image is cloned.
        case RequestKind::kOpenSlotList:
          target = s.request.first;
          switch (target) {
            case game_mode::kMainMenu:
            case game_mode::kCampaignMenu:
            case game_mode::kCredits:
            case game_mode::kPauseLoadList:
            case game_mode::kLoadList:
            case game_mode::kSaveList:
            case game_mode::kPauseMenu:
            case game_mode::kStageResult:
            case game_mode::kFinalBriefing:
            case game_mode::kBriefing:
            case game_mode::kMenuBriefing:
              break;
            default:
              return invalid_argument();
          }
          break;
        // The target is fixed here instead of being taken from the request, and the request counts
        // only while the main menu is the screen shown.
        case RequestKind::kCredits: {
          OV_ASSIGN(const u8 shown, read_u8(s.memory, mm::kGameMode));
          if (shown != game_mode::kMainMenu) return invalid_argument();
          target = game_mode::kCredits;
          break;
        }
        default:
          return invalid_argument();
      }
      // This runs on the session's image inside the check, so an unusable template is refused
      // before a copy is made.
      if (briefing(target)) OV_TRY(validate_briefing_template(s.memory));
      return {};
    };
    return screen_change(session, generation, generation_out, check, [&](Session&, MemoriaJogo& copy) -> Outcome {
      OV_ASSIGN(const u8 player, read_u8(copy, mm::kLocalPlayer));
      return from(front_end::menu_init(copy, player, target, host));
    });
  });
}

// Starts a campaign by way of front_end::reset_campaign. The pending request must be kCampaign and
// the campaign menu must be on screen; the request's first field then names the screen to enter.
uint32_t ov_shell_campaign_reset(uint64_t session, uint64_t generation, const OvShellFile* file_list,
                                 uint32_t file_count, uint64_t* generation_out) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(generation_out, 8));
    OV_ASSIGN(HostFiles host, files(file_list, file_count));
    u8 target = 0;
    const auto check = [&](const Session& s) -> Outcome {
      if (s.request.tag != RequestKind::kCampaign) return invalid_argument();
      OV_ASSIGN(const u8 shown, read_u8(s.memory, mm::kGameMode));
      if (shown != game_mode::kCampaignMenu) return invalid_argument();
      target = s.request.first;
      if (target == game_mode::kBriefing) OV_TRY(validate_briefing_template(s.memory));
      return {};
    };
    return screen_change(session, generation, generation_out, check, [&](Session&, MemoriaJogo& copy) -> Outcome {
      OV_ASSIGN(const u8 player, read_u8(copy, mm::kLocalPlayer));
      return from(front_end::reset_campaign(copy, player, target, host));
    });
  });
}

// The caller names the next stage's path and supplies the files, but does not get to choose the
// stage: the path must equal the one the engine works out from the session's world.
uint32_t ov_shell_campaign_prepare(uint64_t session, uint64_t generation, const uint8_t* path, uint32_t path_length,
                                   const OvShellFile* file_list, uint32_t file_count, uint64_t* generation_out) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(generation_out, 8));
    OV_ASSIGN(const Range path_range, bytes(path, path_length, kMaxPath));
    OV_ASSIGN(HostFiles host, files(file_list, file_count));
    const ov_core::ByteView next(reinterpret_cast<const u8*>(path_range.begin), path_range.length);
    // The empty test comes first, so memchr is never run on a view without bytes. A zero byte
    // anywhere in the path is refused, since the path is compared and looked up by its full
    // length.
    if (next.empty() || std::memchr(next.data(), 0, next.size()) != nullptr) return invalid_argument();
    const auto check = [&](const Session& s) -> Outcome {
      if (s.request.tag != RequestKind::kVictoryDone) return invalid_argument();
      OV_ASSIGN(const u8 shown, read_u8(s.memory, mm::kGameMode));
      OV_ASSIGN(const u8 ended, read_u8(s.memory, mm::kMissionResult));
      OV_ASSIGN(const u8 won, read_u8(s.memory, mm::kWinFlag));
      // All three must hold: the result screen is shown, the mission has ended and it was won. A
      // lost mission leaves through ov_shell_defeat_finish instead.
      if (shown != game_mode::kStageResult || ended == 0 || won == 0) return invalid_argument();
      return validate_briefing_template(s.memory);
    };
    return screen_change(session, generation, generation_out, check, [&](Session& s, MemoriaJogo& copy) -> Outcome {
      // The expected name comes from s.world, while the routine's changes go to the copied image.
      const auto expected = ov_core::mission_entry::next_name(s.world);
      if (!expected) return refuse(AbiError::engine(expected.error()));
      // Sizes are compared first so that memcmp stays inside both buffers. The match is byte for
      // byte, so a path that differs only in letter case is refused, as an engine error and not as
      // an invalid argument.
      if (expected->size() != next.size() || std::memcmp(expected->data(), next.data(), next.size()) != 0) {
        return refuse(AbiError::engine(ov_core::EngineError::unported_callee(
            "Campaign next ETA path mismatch", ov_core::mission_entry::kNextNameAddress)));
      }
      // Whether the host supplied a file under this path is passed on as a flag. Its absence is
      // not refused here; next_stage builds its path test from it.
      return from(front_end::next_stage(copy, next, host.contains(next), host));
    });
  });
}

// Ends one of three movies, told apart by the pending request and the screen it was raised on. The
// introduction has its own follow-up routine; the other two go to the main menu.
uint32_t ov_shell_defeat_finish(uint64_t session, uint64_t generation, uint32_t played, uint64_t* generation_out) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(generation_out, 8));
    // The flag travels as a 32-bit number, so just 0 and 1 are accepted; 2 is refused instead of
    // being read as true.
    if (played > 1) return invalid_argument();
    // Set by the check and read by the routine, which runs after it.
    bool introduction = false;
    const auto check = [&](const Session& s) -> Outcome {
      OV_ASSIGN(const u8 shown, read_u8(s.memory, mm::kGameMode));
      if (s.request.tag == RequestKind::kIntroduction && shown == game_mode::kMainMenu) {
        introduction = true;
        return {};
      }
      if (s.request.tag == RequestKind::kDefeatMovie && shown == game_mode::kStageResult) {
        OV_ASSIGN(const u8 ended, read_u8(s.memory, mm::kMissionResult));
        OV_ASSIGN(const u8 won, read_u8(s.memory, mm::kWinFlag));
        // The reverse of the victory test: the mission has ended and the win flag is zero. Ended 1
        // with won 1 is refused.
        if (ended == 0 || won != 0) return invalid_argument();
        return {};
      }
      if (s.request.tag == RequestKind::kCampaignEndMovie && shown == game_mode::kFinalBriefing) return {};
      return invalid_argument();
    };
    return screen_change(session, generation, generation_out, check, [&](Session&, MemoriaJogo& copy) -> Outcome {
      // Here the played flag has no effect; it matters just to the introduction below.
      if (!introduction) return from(front_end::main_menu(copy));
      OV_ASSIGN(const u8 player, read_u8(copy, mm::kLocalPlayer));
      return from(front_end::introduction(copy, player, played == 1));
    });
  });
}

uint32_t ov_shell_resume(uint64_t session, uint64_t generation, const OvFrameInput* input, uint64_t* world_out,
                         OvFrameInput* input_out) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(input, 4));
    OV_TRY(aligned(world_out, 8));
    OV_TRY(aligned(input_out, 4));
    OV_ASSIGN(const Range in, span(input, kFrameInputBytes));
    OV_ASSIGN(const Range handle_range, span(world_out, sizeof *world_out));
    OV_ASSIGN(const Range out, span(input_out, kFrameInputBytes));
    OV_TRY(disjoint({in, handle_range, out}));
    // Not const, because the resume routines take the frame by reference. Changes they make reach
    // the caller only through input_out, after everything else has succeeded.
    FrameInput frame = frame_input_in(input);
    OV_ASSIGN(
        World resumed, with_session(session, [&](Session& s) -> AbiResult<World> {
          OV_TRY(check_generation(s, generation));
          OV_ASSIGN(const u8 shown, read_u8(s.memory, mm::kGameMode));
          // Each request is tied to the screen that raises it. A slot resume while the pause menu
          // is shown matches neither pair and is refused.
          const bool from_pause = s.request.tag == RequestKind::kBackToGame && shown == game_mode::kPauseMenu;
          const bool from_slots = s.request.tag == RequestKind::kSlotResume && shown == game_mode::kSaveList;
          if (!from_pause && !from_slots) return invalid_argument();
          OV_TRY(check_raise(s));
          MemoriaJogo copy = s.memory.clone();
          OV_TRY(from(from_pause ? front_end::resume_game(copy, frame) : front_end::save_slot_resume(copy, frame)));
          // The world is built before the commit for two reasons: building it can fail, and the
          // next line moves the copy away.
          OV_ASSIGN(World world, world_of(s, copy));
          s.memory = std::move(copy);
          s.generation += 1;
          s.request = Request{};
          return world;
        }));
    // Registered after the session table is released; a failure here leaves
    // the session committed and hands out no world.
    OV_ASSIGN(const u64 handle, register_world(std::move(resumed)));
    *world_out = handle;
    frame_input_out(frame, input_out);
    return {};
  });
}

// Loads the briefing's stage with no difficulty given, so load_stage skips the range test and uses
// the plain mission loader.
uint32_t ov_shell_campaign_load(uint64_t session, uint64_t generation, const uint8_t* stage_path,
                                uint32_t stage_path_length, const uint8_t* stage, uint32_t stage_length,
                                const uint8_t* monsters, uint32_t monsters_length, const OvFrameInput* input,
                                uint64_t* world, OvFrameInput* input_out) {
  return status([&]() -> Outcome {
    return load_stage(session, generation, stage_path, stage_path_length, stage, stage_length, monsters,
                      monsters_length, input, std::nullopt, world, input_out);
  });
}

// Same path as ov_shell_campaign_load, but the difficulty is present even when it is 0, so the
// difficulty loader is used and values above 2 are refused.
uint32_t ov_shell_campaign_load_dificuldade(uint64_t session, uint64_t generation, const uint8_t* stage_path,
                                            uint32_t stage_path_length, const uint8_t* stage, uint32_t stage_length,
                                            const uint8_t* monsters, uint32_t monsters_length,
                                            const OvFrameInput* input, uint32_t difficulty, uint64_t* world,
                                            OvFrameInput* input_out) {
  return status([&]() -> Outcome {
    return load_stage(session, generation, stage_path, stage_path_length, stage, stage_length, monsters,
                      monsters_length, input, difficulty, world, input_out);
  });
}

// Needs no particular request or screen, just a current generation. The session is left as it was,
// so the generation does not move and the call can be repeated.
uint32_t ov_shell_export_world(uint64_t session, uint64_t generation, uint64_t* world) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(world, 8));
    return with_session(session, [&](Session& s) -> Outcome {
      OV_TRY(check_generation(s, generation));
      const u32 phase = s.world.last_phase();
      OV_ASSIGN(World made, world_of(s, s.memory));
      const auto mouse = made.mouse();
      // The phase comes from the session's world, while the revision and mouse position are the
      // copy's own values handed back to it after its memory was replaced.
      made.restore_counters(made.revision(), phase, mouse.first, mouse.second);
      // The registry lock taken while the session table is held.
      OV_ASSIGN(const u64 handle, register_world(std::move(made)));
      *world = handle;
      return {};
    });
  });
}

}  // extern "C"
