// A routine table for the main loop's tests: every call the phases make is
// written down as one line ("PlayerGetType(1)", "input_game(0)") and answered
// from the test's script, so a test sees the exact order of a tick.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "state/memory.hpp"

namespace ov_test {

// Stands in for the engine's routines and runs no engine code: what comes back is scripted
// beforehand through answer, player_types and fail_at. Calls by name go through call, which can
// give a scripted value; the fixed operations go through note, which can only succeed or fail.
// Both write to the same log, so their order relative to each other is kept. Script the table
// before running the phase, then read calls() afterwards.
class RecordingRoutines final : public ov_core::frame::Routines {
 public:
  using MemoriaJogo = ov_core::memory::MemoriaJogo;
  using Answer = std::function<ov_core::Result<ov_core::u32>(MemoriaJogo&, std::span<const ov_core::u32>)>;

  // The answer to a call by name; names without one answer 0.
  void answer(std::string name, Answer fn) { answers_[std::move(name)] = std::move(fn); }
  // Wraps the constant and stores it in the same map, so the last answer given for a name wins,
  // whichever overload set it.
  void answer(std::string name, ov_core::u32 value) {
    answer(std::move(name),
           [value](MemoriaJogo&, std::span<const ov_core::u32>) -> ov_core::Result<ov_core::u32> { return value; });
  }
  // "PlayerGetType" by player: one type per player (players beyond answer 0).
  void player_types(std::vector<ov_core::u32> types) {
    // The list is captured by copy. With types {0, 2}, player 1 gets 2 and player 2 gets 0. The
    // call must carry at least one argument, since a[0] is read unchecked.
    answer("PlayerGetType", [types](MemoriaJogo&, std::span<const ov_core::u32> a) -> ov_core::Result<ov_core::u32> {
      return a[0] < types.size() ? types[a[0]] : 0u;
    });
  }
  // Makes the named operation (a line without its arguments) fail.
  void fail_at(std::string line, ov_core::EngineError error) { failures_.insert_or_assign(std::move(line), error); }

  const std::vector<std::string>& calls() const noexcept { return calls_; }
  // Empties only the log; scripted answers and failures stay in force for the next tick.
  void clear() { calls_.clear(); }

  ov_core::Result<ov_core::u32> call(MemoriaJogo& image, std::string_view name,
                                     std::span<const ov_core::u32> args) const override {
    std::string line(name);
    if (!args.empty()) {
      line += '(';
      for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + std::to_string(args[i]);
      line += ')';
    }
    // Logged before the failure check, so a call that fails is still in the log.
    calls_.push_back(line);
    // Looked up without arguments: a failure set for "PlayerGetType" hits every player, and the
    // scripted answer then does not run.
    OV_TRY(failure(std::string(name)));
    const auto it = answers_.find(std::string(name));
    if (it == answers_.end()) return 0u;
    // The answer gets the mutable image, so a script can also change game memory.
    return it->second(image, args);
  }

  ov_core::Status stage_flip_effects(MemoriaJogo&) const override { return note("stage_flip_effects"); }
  ov_core::Status menu(MemoriaJogo&, const ov_core::frame::FrameInput&, ov_core::frame::EventLog&,
                       MemoriaJogo&) const override {
    return note("menu");
  }
  ov_core::Result<ov_core::frame::PhaseResult> between(MemoriaJogo&, ov_core::frame::FrameInput input) const override {
    OV_TRY(note("between"));
    // The input goes back unchanged, beside a default-built image rather than the caller's.
    return ov_core::frame::PhaseResult{{}, input, MemoriaJogo{}};
  }
  ov_core::Status event_movie_tick(MemoriaJogo&) const override { return note("event_movie_tick"); }
  ov_core::Status input_game(MemoriaJogo&, ov_core::u8 player, ov_core::frame::EventLog&) const override {
    return note("input_game", player);
  }
  ov_core::Status runtime_input(MemoriaJogo&, ov_core::u8 player) const override {
    return note("runtime_input", player);
  }
  ov_core::Status runtime_process(MemoriaJogo&, ov_core::u8 player) const override {
    return note("runtime_process", player);
  }
  ov_core::Status runtime_icons(MemoriaJogo&) const override { return note("runtime_icons"); }
  ov_core::Status order_queue_tick(MemoriaJogo&) const override { return note("order_queue_tick"); }
  ov_core::Status message_box_set(MemoriaJogo&, ov_core::u32 kind, ov_core::u32 number) const override {
    return note("message_box_set", kind, number);
  }
  ov_core::Status result_screen(MemoriaJogo&) const override { return note("result_screen"); }

 private:
  // A failure is not used up when it fires; it repeats on each later call of that name.
  ov_core::Status failure(const std::string& name) const {
    const auto it = failures_.find(name);
    if (it != failures_.end()) return ov_core::fail(it->second);
    return {};
  }
  // Builds the line from the arguments in order: message_box_set with 3 and 12 logs
  // "message_box_set(3,12)".
  template <class... A>
  ov_core::Status note(const char* name, A... args) const {
    std::string line = name;
    // Without arguments the line is the bare name, with no parentheses, as in call.
    if constexpr (sizeof...(A) > 0) {
      line += '(';
      bool first = true;
      ((line += (first ? "" : ","), line += std::to_string(static_cast<unsigned>(args)), first = false), ...);
      line += ')';
    }
    calls_.push_back(line);
    return failure(name);
  }

  std::map<std::string, Answer> answers_;
  std::map<std::string, ov_core::EngineError> failures_;
  // Mutable because the overrides that record are const.
  mutable std::vector<std::string> calls_;
};

// Runs the legacy loop's phases with a routine table, as a world step's phase.
class RoutinesPhase final : public ov_core::frame::PhaseRunner {
 public:
  explicit RoutinesPhase(const ov_core::frame::Routines& routines) : routines_(routines) {}
  ov_core::Result<ov_core::frame::PhaseResult> run(ov_core::memory::MemoriaJogo& image, ov_core::u32 phase,
                                                   ov_core::frame::FrameInput input) const override {
    return ov_core::frame::phase(image, phase, input, routines_);
  }

 private:
  // Held by reference, so the table must outlive this phase.
  const ov_core::frame::Routines& routines_;
};

}  // namespace ov_test
