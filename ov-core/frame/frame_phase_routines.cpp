// The engine's routine table for the main loop: calls by name go to
// frame::call, the other operations to the input, display and front-end
// modules that run them.
#include "frame/frame_call.hpp"
#include "frame/frame_tick.hpp"

namespace ov_core::frame {

namespace {

using memory::MemoriaJogo;

// --- Neighbours not built yet -------------------------------------------------------
// Each ends in the UnportedCallee of the legacy routine it stands for, so a
// phase that reaches one fails cleanly and the world keeps its state.
namespace pending {
constexpr u32 kStageDisplay = 0x41068E;   // the stage display's terrain domain
constexpr u32 kMenuInit = 0x4682BB;       // MenuInit's target dispatch
constexpr u32 kWinMainLoop = 0x4601D8;    // the message loop of a player runtime
constexpr u32 kEventMovie = 0x45A640;     // the event-movie routines
constexpr u32 kInputGame = 0x429300;      // InputGame
constexpr u32 kProcessInput = 0x45EDC0;   // ProcessInputGame's order slot step
constexpr u32 kIconeAction = 0x45E962;    // CalculIconeAction
constexpr u32 kOrderQueue = 0x45F2DE;     // the order queue's handler
constexpr u32 kMessageBoxSet = 0x46994B;  // MessageBoxSet
constexpr u32 kResultScreen = 0x468ACF;   // the result screen's MenuInit
}  // namespace pending

class LegacyRoutines final : public Routines {
 public:
  Result<u32> call(MemoriaJogo& image, std::string_view name, std::span<const u32> args) const override {
    return frame::call(image, name, args);
  }

  Status stage_flip_effects(MemoriaJogo&) const override {
    return unported("Stage display terrain flip effects", pending::kStageDisplay);
  }
  Status menu(MemoriaJogo&, const FrameInput&, EventLog&, MemoriaJogo&) const override {
    return unported("MenuInit", pending::kMenuInit);
  }
  Result<PhaseResult> between(MemoriaJogo&, FrameInput) const override {
    return unported("_WinMain@16", pending::kWinMainLoop);
  }
  Status event_movie_tick(MemoriaJogo&) const override {
    return unported("CalculGame event movie", pending::kEventMovie);
  }

  Status input_game(MemoriaJogo&, u8, EventLog&) const override { return unported("InputGame", pending::kInputGame); }
  Status runtime_input(MemoriaJogo&, u8) const override { return unported("InputGame", pending::kInputGame); }
  Status runtime_process(MemoriaJogo&, u8) const override {
    return unported("ProcessInputGame", pending::kProcessInput);
  }
  Status runtime_icons(MemoriaJogo&) const override { return unported("CalculIconeAction", pending::kIconeAction); }
  Status order_queue_tick(MemoriaJogo&) const override { return unported("OrderQueue tick", pending::kOrderQueue); }

  Status message_box_set(MemoriaJogo&, u32, u32) const override {
    return unported("MessageBoxSet", pending::kMessageBoxSet);
  }
  Status result_screen(MemoriaJogo&) const override { return unported("MenuInit result", pending::kResultScreen); }
};

}  // namespace

const Routines& legacy_routines() {
  static const LegacyRoutines routines;
  return routines;
}

}  // namespace ov_core::frame
