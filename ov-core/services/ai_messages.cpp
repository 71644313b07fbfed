/*
 * Keeps one process-wide pair of AI handlers and forwards a unit or city message to its own
 * handler, returning that handler's result unchanged; attach must run before the first send.
 */
#include "services/ai_messages.hpp"

#include "util/error.hpp"

namespace ov_core::ai_messages {

namespace {

// Constant-initialised, so that it stands before any handler is attached.
constinit Handlers attached{};

}  // namespace

// Replaces both handlers together, so a null member detaches that kind.
bool attach(Handlers handlers) {
  attached = handlers;
  return true;
}

Result<u32> unit_message(memory::MemoriaJogo& mem, u32 unit, u32 letter, u32 parameter) {
  if (attached.unit == nullptr) return fail(EngineError::unknown_routine(kUnitMessageAddress));
  return attached.unit(mem, unit, letter, parameter);
}

Result<u32> city_message(memory::MemoriaJogo& mem, std::span<const u32> args) {
  if (attached.city == nullptr) return fail(EngineError::unknown_routine(kCityMessageAddress));
  return attached.city(mem, args);
}

}  // namespace ov_core::ai_messages
