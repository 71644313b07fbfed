// The front-end exports that drive and show the current screen: one input at
// a time answered by the screen's request, the plan of what a screen needs
// before it is entered, entering it, painting and drawing it into the
// session's surface, copying surface and palette out, and the credits steps.
#include <array>
#include <cstring>
#include <span>

#include "frontend/host_requests.hpp"
#include "ostvar_engine.h"
#include "shell_session.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ostvar_engine::shell {
namespace {

namespace mm = ov_core::memory_map;
namespace game_mode = ov_core::game_mode;
using front_end::CreditsStep;

// The bound that event() tests before it copies a request's text into the event's fixed payload. A
// longer text is refused, never cut short.
constexpr u32 kMaxPayload = 512;
// Both coordinates go into each credits record, whatever state the step ended in.
constexpr u32 kCreditsX = 464;
constexpr u32 kCreditsY = 155;

// The legacy calls a host completes before it enters a screen.
struct RequiredCall {
  const char* name;
  // The part of an entry that ov_shell_plan hands to the host.
  u32 address;
};
// The order counts: ov_shell_plan copies the addresses in this order and bit i of the mask stands
// for entry i, so moving an entry changes what the host is told.
constexpr RequiredCall kMainMenuCalls[] = {{"mpClose", mm::kNetworkCloseAddress},
                                           {"RechercheReset", mm::kResearchResetAddress},
                                           {"Engin_ResetExperience", mm::kExperienceResetAddress},
                                           {"InitPlayer", mm::kPlayerInitAddress}};
constexpr RequiredCall kBriefingCalls[] = {{"RechercheCalculNew", mm::kResearchRecalculateAddress}};

// A mode without a list gives an empty span, which makes its mask 0, so ov_shell_enter then takes
// only 0 as `completed`.
std::span<const RequiredCall> required_calls(u32 mode) {
  if (mode == game_mode::kMainMenu) return kMainMenuCalls;
  if (mode == game_mode::kBriefing) return kBriefingCalls;
  return {};
}

// One low bit for each call: the main menu's four give (1 << 4) - 1 = 15, the briefing's single
// one gives 1, and no calls give 0. A list must stay below 32 entries for the shift to be defined.
u32 required_mask(u32 mode) { return (1u << required_calls(mode).size()) - 1; }

// The briefings of the first six missions have a background of their own.
constexpr u8 kLastEarlyBriefing = 6;

// The mission number matters only to the two briefing modes: mission 6 still gets pagemis2,
// mission 7 gets pagemis. Modes without a case of their own share the title picture.
const char* background(u32 mode, u8 mission) {
  switch (mode) {
    case game_mode::kCredits:
      return "\\credits.pie";
    case game_mode::kBriefing:
    case game_mode::kMenuBriefing:
      return mission <= kLastEarlyBriefing ? "\\pagemis2.pie" : "\\pagemis.pie";
    case game_mode::kStageResult:
      return "\\ecranfin.lzs";
    default:
      return "\\titre.pie";
  }
}

}  // namespace

// The event record of a request.
AbiResult<OvShellEvent> event(const Request& request, u64 generation) {
  // Zeroed as a whole, so the fields a tag does not use and the payload behind the text reach the
  // caller as zeros.
  OvShellEvent e{};
  e.generation = generation;
  e.kind = request.tag;
  switch (request.tag) {
    case front_end::RequestKind::kOpenScreen:
    case front_end::RequestKind::kCampaign:
    case front_end::RequestKind::kOpenSlotList:
      e.value = request.first;
      break;
    case front_end::RequestKind::kIntroduction:
      e.value = game_mode::kIntroduction;
      break;
    case front_end::RequestKind::kSlot:
      // The selection kind picks the list the item belongs to: 0 is the pause menu's load list,
      // any other value the load list. The item itself travels in `extra`.
      e.value = request.second == 0 ? game_mode::kPauseLoadList : game_mode::kLoadList;
      e.extra = request.first;
      break;
    case front_end::RequestKind::kSlotResume:
      e.value = game_mode::kSaveList;
      e.extra = request.first;
      break;
    case front_end::RequestKind::kCampaignEndMovie:
      e.value = game_mode::kFinalBriefing;
      break;
    // The other tags leave `value` and `extra` at 0; the kind and the text, if there is one, say
    // it all.
    default:
      break;
  }
  // Tested before the copy, which would otherwise run past the payload. 512 bytes still pass, 513
  // do not.
  if (request.text.size() > kMaxPayload) return refuse(AbiError::Kind::ResourceLimit);
  e.length = static_cast<u32>(request.text.size());
  if (!request.text.empty()) std::memcpy(e.payload, request.text.data(), request.text.size());
  return e;
}

}  // namespace ostvar_engine::shell

using namespace ostvar_engine;         // NOLINT(google-build-using-namespace): the exports are global C functions
using namespace ostvar_engine::shell;  // NOLINT(google-build-using-namespace)

extern "C" {

// Writes the pointer, buttons and clocks into the session's image, lets the current screen answer,
// and returns the answer as an event. The session's request and generation change only once the
// event has been built without error.
uint32_t ov_shell_input(uint64_t session, uint64_t generation, const OvShellInput* input, OvShellEvent* event_out) {
  return status([&]() -> Outcome {
    OV_ASSIGN(const Range in, record(input, sizeof(OvShellInput), 4));
    OV_ASSIGN(const Range out, record(event_out, sizeof(OvShellEvent), 8));
    // The event is written at the end over the caller's memory, so it must not share bytes with
    // the input record.
    OV_TRY(disjoint({in, out}));
    OvShellInput r;
    // Copied once, so the checks below and the later writes work on the same values.
    std::memcpy(&r, input, sizeof r);
    if (r.version != 1) return refuse(AbiError::Kind::VersionMismatch);
    // Flags has four known bits, hence 15. The other limits match the widths written below, so the
    // casts lose nothing: x = 65535 passes, 65536 is refused.
    if (r.flags > 15 || r.x > 0xFFFF || r.y > 0xFFFF || r.left_down > 0xFF || r.left_up > 0xFF ||
        r.double_click > 0xFF || r.reserved != 0) {
      return invalid_argument();
    }
    return with_session(session, [&](Session& s) -> Outcome {
      OV_TRY(check_generation(s, generation));
      // Has to come before the transaction, because the event is built with generation + 1, which
      // must not wrap.
      OV_TRY(check_raise(s));
      // The writes and the engine's input in one transaction of the
      // session's image, rolled back when any step fails.
      ov_core::memory::MemoriaJogo& image = s.memory;
      image.begin();
      // The steps sit in a lambda so that an early return from any of them lands at the one
      // rollback below. Returning straight from the export would leave the transaction open.
      auto served = [&]() -> AbiResult<std::pair<Request, OvShellEvent>> {
        OV_TRY(from_engine(image.set_u16(mm::kMouseX, static_cast<u16>(r.x))));
        OV_TRY(from_engine(image.set_u16(mm::kMouseY, static_cast<u16>(r.y))));
        OV_TRY(from_engine(image.set_u8(mm::kLeftDown, static_cast<u8>(r.left_down))));
        OV_TRY(from_engine(image.set_u8(mm::kLeftReleased, static_cast<u8>(r.left_up))));
        OV_TRY(from_engine(image.set_u8(mm::kDoubleClick, static_cast<u8>(r.double_click))));
        OV_TRY(from_engine(image.set_u32(mm::kFrameCounter, r.frame_counter)));
        OV_TRY(from_engine(image.set_u32(mm::kFrameCounter3, r.clock)));
        const front_end::Keys keys{(r.flags & OV_SHELL_ATIVAR) != 0, (r.flags & OV_SHELL_ANTERIOR) != 0,
                                   (r.flags & OV_SHELL_PROXIMO) != 0, (r.flags & OV_SHELL_VOLTAR) != 0};
        auto request = front_end::input(image, keys);
        if (!request) return refuse(AbiError::render(request.error()));
        // Built while the transaction is still open: a text too long for the payload also undoes
        // the input. The event carries the generation the session is about to get.
        OV_ASSIGN(const OvShellEvent e, shell::event(*request, s.generation + 1));
        return std::pair<Request, OvShellEvent>{std::move(*request), e};
      }();
      if (!served) {
        image.rollback();
        return refuse(std::move(served).error());
      }
      image.commit();
      auto& [request, e] = *served;
      s.generation += 1;
      // Replaces whatever request was pending, also when the new one is empty.
      s.request = std::move(request);
      std::memcpy(event_out, &e, sizeof e);
      return {};
    });
  });
}

// Only reads the session: it neither asks for a generation nor raises it, but reports the current
// one, which ov_shell_enter then expects.
uint32_t ov_shell_plan(uint64_t session, uint32_t mode, OvShellPlan* plan) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(plan, 8));
    if (!ov_core::host_requests::serves(mode)) return invalid_argument();
    return with_session(session, [&](Session& s) -> Outcome {
      OV_ASSIGN(const u8 shown, read_u8(s.memory, mm::kGameMode));
      OvShellPlan p{};
      p.generation = s.generation;
      p.mode = mode;
      // 1 means the image already shows this mode, the case in which ov_shell_enter succeeds
      // without doing anything.
      p.current = shown == static_cast<u8>(mode) ? 1 : 0;
      const auto calls = required_calls(mode);
      p.required_count = static_cast<u32>(calls.size());
      p.required_mask = required_mask(mode);
      for (std::size_t i = 0; i < calls.size(); ++i) p.required_calls[i] = calls[i].address;
      OV_ASSIGN(const u8 mission, read_u8(s.memory, mm::kMissionNumber));
      const char* name = background(mode, mission);
      // Copied without its terminating zero; the zeroed record supplies that as long as the name
      // is shorter than the field.
      std::memcpy(p.background, name, std::strlen(name));
      std::memcpy(plan, &p, sizeof p);
      return {};
    });
  });
}

// Second half of a screen change: the host takes the plan, completes its calls, then passes the
// mask, the background and the files here. Pointers and files are checked and the files copied
// before the session table is locked.
uint32_t ov_shell_enter(uint64_t session, uint64_t generation, uint32_t mode, uint32_t completed,
                        const uint8_t* background, uint32_t background_length, const OvShellFile* file_list,
                        uint32_t file_count, uint64_t* generation_out) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(generation_out, 8));
    if (!ov_core::host_requests::serves(mode)) return invalid_argument();
    OV_ASSIGN(const Range picture, bytes(background, background_length, kSurfaceBytes));
    OV_ASSIGN(HostFiles host, files(file_list, file_count));
    return with_session(session, [&](Session& s) -> Outcome {
      OV_TRY(check_generation(s, generation));
      OV_ASSIGN(const u8 shown, read_u8(s.memory, mm::kGameMode));
      // Already on that screen: success with the generation and the pending request unchanged.
      // This comes before the test of `completed`, which is therefore not looked at.
      if (shown == static_cast<u8>(mode)) {
        *generation_out = s.generation;
        return {};
      }
      // The mask must match exactly. For the main menu only 15 passes; 7 lacks a call and 31
      // claims one too many.
      if (completed != required_mask(mode)) {
        return refuse(AbiError::engine(ov_core::EngineError::unported_callee(
            "shell host must complete plan.required_calls in order", front_end::kScreenChangeSite)));
      }
      // Checked before the screen is entered, so a template that is too short leaves the session
      // as it was.
      if (mode == game_mode::kBriefing || mode == game_mode::kMenuBriefing) {
        OV_TRY(validate_briefing_template(s.memory));
      }
      OV_TRY(check_raise(s));
      OV_TRY(from(front_end::enter_prepared(
          s.memory, s.renderer, s.banks, static_cast<u8>(mode),
          ov_core::ByteView(reinterpret_cast<const u8*>(picture.begin), picture.length), host)));
      s.generation += 1;
      // Entering a screen settles the pending request. Left in place, it would make
      // ov_shell_credits_frame refuse its steps.
      s.request = Request{};
      *generation_out = s.generation;
      return {};
    });
  });
}

// Repaints the prepared screen over another picture. The generation rises because the surface
// changes, while a pending request stays.
uint32_t ov_shell_paint_prepared(uint64_t session, uint64_t generation, const uint8_t* picture, uint32_t picture_length,
                                 uint64_t* generation_out) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(generation_out, 8));
    OV_ASSIGN(const Range pixels, span(picture, picture_length));
    OV_ASSIGN(const Range out, span(generation_out, sizeof *generation_out));
    OV_TRY(disjoint({pixels, out}));
    if (picture_length > kSurfaceBytes) return refuse(AbiError::Kind::ResourceLimit);
    return with_session(session, [&](Session& s) -> Outcome {
      OV_TRY(check_generation(s, generation));
      OV_TRY(check_raise(s));
      OV_TRY(from(front_end::paint_prepared(
          s.memory, s.renderer, s.banks, ov_core::ByteView(reinterpret_cast<const u8*>(pixels.begin), pixels.length))));
      s.generation += 1;
      *generation_out = s.generation;
      return {};
    });
  });
}

// Draws into the session's own surface. The host needs the generation returned here to fetch the
// result with ov_shell_copy.
uint32_t ov_shell_draw(uint64_t session, uint64_t generation, uint32_t clock, uint64_t* generation_out) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(generation_out, 8));
    return with_session(session, [&](Session& s) -> Outcome {
      OV_TRY(check_generation(s, generation));
      OV_TRY(check_raise(s));
      // A failed drawing leaves the clock word and the image as they were.
      const auto drawn = front_end::draw(s.memory, s.renderer, s.banks, clock);
      if (!drawn) return refuse(AbiError::render(drawn.error()));
      s.generation += 1;
      *generation_out = s.generation;
      return {};
    });
  });
}

uint32_t ov_shell_copy(uint64_t session, uint64_t generation, uint8_t* surface, uint32_t surface_capacity,
                       uint8_t* palette, uint32_t palette_capacity) {
  return status([&]() -> Outcome {
    return with_session(session, [&](Session& s) -> Outcome {
      OV_TRY(check_generation(s, generation));
      // Capacities come before pointers, so a null buffer with capacity 0 is answered with
      // BufferTooSmall, not InvalidArgument.
      if (surface_capacity < kSurfaceBytes || palette_capacity < kPaletteBytes) {
        return refuse(AbiError::Kind::BufferTooSmall);
      }
      if (surface == nullptr || palette == nullptr) return invalid_argument();
      // The ranges cover the bytes actually written, not the stated capacities, so spare room
      // behind one buffer may overlap the other.
      OV_ASSIGN(const Range pixels, span(surface, kSurfaceBytes));
      OV_ASSIGN(const Range colours, span(palette, kPaletteBytes));
      OV_TRY(disjoint({pixels, colours}));
      const auto& picture = s.renderer.surface();
      // The copy below takes a fixed number of bytes, so a surface of another size would be read
      // past its end or only in part.
      if (picture.size() != kSurfaceBytes) return refuse(AbiError::Kind::Panic);
      std::memcpy(surface, picture.data(), kSurfaceBytes);
      std::memcpy(palette, s.renderer.assets().palette().data(), kPaletteBytes);
      return {};
    });
  });
}

uint32_t ov_shell_credits_frame(uint64_t session, uint64_t generation, uint32_t elapsed, OvShellCredits* credits) {
  return status([&]() -> Outcome {
    OV_TRY(aligned(credits, 8));
    return with_session(session, [&](Session& s) -> Outcome {
      OV_TRY(check_generation(s, generation));
      // A step is refused while a request waits. After the credits are over, that holds until
      // entering a screen or a new input replaces the request.
      if (!s.request.empty()) return invalid_argument();
      OV_TRY(check_raise(s));
      // The front end's credits frame replaces the image only on success.
      const auto step = front_end::credits_frame(s.memory, elapsed);
      if (!step) return refuse(AbiError::render(step.error()));
      s.generation += 1;
      OvShellCredits c{};
      c.generation = s.generation;
      c.x = kCreditsX;
      c.y = kCreditsY;
      switch (step->state) {
        case CreditsStep::State::Over:
          // The end of the credits raises a request for the main menu in the session. The caller's
          // record shows it only as state 0.
          s.request = Request{front_end::RequestKind::kOpenScreen, game_mode::kMainMenu, 0, {}};
          c.state = 0;
          break;
        case CreditsStep::State::FrameDue:
          c.state = 1;
          c.frame = step->frame;
          c.frames = step->frames;
          c.width = step->width;
          c.height = step->height;
          break;
        // Width and height stay 0 here; only a frame that is due carries its size.
        case CreditsStep::State::PastEnd:
          c.state = 2;
          c.frame = step->frame;
          c.frames = step->frames;
          break;
      }
      std::memcpy(credits, &c, sizeof c);
      return {};
    });
  });
}

}  // extern "C"
