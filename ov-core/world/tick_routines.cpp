/*
 * Binds the routine interface that the frame phases call to the modules that do the work. The
 * runner from legacy_phase hands frame::phase the one shared table returned by legacy_routines,
 * and its methods forward to those modules. The table has no fields: image, input and log arrive
 * with the call, and errors travel back through the returned Status or Result.
 */
#include "world/tick_routines.hpp"

#include "frame/call_by_name.hpp"
#include "input/between_frames.hpp"
#include "input/display_configuration.hpp"
#include "input/order_queue_steps.hpp"
#include "input/player_input.hpp"
#include "input/player_orders.hpp"
#include "input/screen_steps.hpp"
#include "services/event_movies.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "world/campaign_screens.hpp"

namespace ov_core::tick_routines {

namespace {

using frame::EventLog;
using frame::FrameInput;
using frame::PhaseResult;
using frame::Routines;
using memory::MemoriaJogo;

// Stays in the unnamed namespace, so other code reaches it only as a const Routines through
// legacy_routines.
class LegacyRoutines final : public Routines {
 public:
  Result<u32> call(MemoriaJogo& image, std::string_view name, std::span<const u32> args) const override {
    return frame::call(image, name, args);
  }

  Status stage_flip_effects(MemoriaJogo& image) const override {
    // An error is passed on; any value the call yields on success is dropped, since the interface
    // returns a bare Status.
    OV_TRY(display_configuration::restore_terrain_flip_effects(image));
    return {};
  }
  Status menu(MemoriaJogo& image, const FrameInput& input, EventLog& log, MemoriaJogo& freed) const override {
    return screen_steps::menu(image, input, log, freed);
  }
  Result<PhaseResult> between(MemoriaJogo& image, FrameInput input) const override {
    return between_frames::between(image, input);
  }
  Status event_movie_tick(MemoriaJogo& image) const override { return event_movies::calcul_mode22(image); }

  Status input_game(MemoriaJogo& image, u8 player, EventLog& log) const override {
    return screen_steps::input(image, player, log);
  }
  Status runtime_input(MemoriaJogo& image, u8 player) const override { return player_input::input(image, player); }
  Status runtime_process(MemoriaJogo& image, u8 player) const override {
    OV_TRY(player_orders::process(image, player));
    return {};
  }
  Status runtime_icons(MemoriaJogo& image) const override { return player_input::icons(image); }
  Status order_queue_tick(MemoriaJogo& image) const override { return order_queue::tick(image); }

  // The message box service takes the kind's low byte and the number's low word.
  Status message_box_set(MemoriaJogo& image, u32 kind, u32 number) const override {
    // The casts cut silently: kind 0x102 arrives as 0x02 and number 0x12345 as 0x2345.
    return message_boxes::set(image, static_cast<u8>(kind), static_cast<u16>(number));
  }
  Status result_screen(MemoriaJogo& image) const override { return campaign_screens::result_screen(image); }
};

}  // namespace

const Routines& legacy_routines() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const LegacyRoutines routines;
  return routines;
}

}  // namespace ov_core::tick_routines
