// The frame every export stands on: the error kinds with their status codes
// and texts, the per-thread last-error text, the status wrapper that turns a
// body's outcome (or a fatal failure inside it) into a status code, and the
// process-wide registry of engine objects behind one lock, poisoned for good
// when a body fails fatally while holding it.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/status_codes.hpp"
#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "util/bytes.hpp"
#include "util/error.hpp"
#include "util/expected.hpp"
#include "world/render_request.hpp"
#include "world/save.hpp"
#include "world/world.hpp"

namespace ostvar_engine {

using ov_core::u16;
using ov_core::u32;
using ov_core::u64;
using ov_core::u8;

// Status codes of the exports.
using ov_common::StatusCode;

// The picture the exports hand over: 800 x 600 palette indices and 256
// colours of three bytes.
inline constexpr u32 kSurfaceBytes = ov_core::render::kSurfaceSize;
inline constexpr u32 kPaletteBytes = 768;

// Why an export failed.
class AbiError {
 public:
  enum class Kind : u8 {
    InvalidArgument,
    InvalidHandle,
    Memory,
    UnknownRoutine,
    UnsupportedPath,
    BufferTooSmall,
    Panic,
    Poisoned,
    ResourceLimit,
    VersionMismatch,
    StaleGeneration,
    RenderInput,
    Save,
    NoAutosave,
  };

  static AbiError of(Kind kind) { return AbiError(kind); }
  // An engine error as every export reports it: the invalid-number kinds as
  // InvalidArgument, unported paths as UnsupportedPath, UnknownRoutine as
  // itself, every other kind as Memory.
  static AbiError engine(const ov_core::EngineError& error);
  // A saved-game error: Limit as ResourceLimit, Engine as its engine error,
  // the others as Save.
  static AbiError save(const ov_core::save::SaveError& error);
  static AbiError render_input(std::string text);
  // A renderer error: with an engine error by the engine rule, with a text
  // as RenderInput, a stop as UnsupportedPath with its text and legacy
  // address ("<text> at 0x<address>").
  static AbiError render(const ov_core::render::Error& error);

  Kind kind() const noexcept { return kind_; }
  u32 code() const noexcept;
  // The last-error text the failure leaves.
  std::string message() const;

 private:
  explicit AbiError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::optional<ov_core::EngineError> engine_;
  std::optional<ov_core::save::SaveError> save_;
  std::string text_;
};

using Outcome = ov_core::Expected<void, AbiError>;
template <class T>
using AbiResult = ov_core::Expected<T, AbiError>;

inline ov_core::Unexpected<AbiError> refuse(AbiError::Kind kind) {
  return ov_core::Unexpected<AbiError>(AbiError::of(kind));
}
inline ov_core::Unexpected<AbiError> refuse(AbiError error) { return ov_core::Unexpected<AbiError>(std::move(error)); }
inline ov_core::Unexpected<AbiError> invalid_argument() { return refuse(AbiError::Kind::InvalidArgument); }

// An engine status as an export's outcome.
Outcome from_engine(const ov_core::Status& status);

// --- Objects behind handles --------------------------------------------------

// A renderer registered under its own handle, bound to one world handle.
struct BoundRenderer {
  ov_core::render_request::Slot slot;
  u64 world = 0;
};

// The save side of one world: inputs queued for later steps and the stage's
// autosave.
struct SaveSession {
  std::deque<ov_core::save::PendingInput> pending;
  std::optional<ov_core::Bytes> autosave;
  std::size_t pending_bytes = 0;  // the budget sizes of the pending inputs together
  // What the world's saves and projection reads are built in, kept from one
  // call to the next so that each refills memory already in use.
  ov_core::save::EncodeBuffers buffers;
};

struct Registry {
  u64 next = 1;
  std::map<u64, ov_core::world::World> worlds;
  std::map<u64, BoundRenderer> renderers;
  std::map<u64, SaveSession> saves;
  // The render assets' digests the host installed; none until then.
  std::optional<ov_core::render_assets::AssetDigests> asset_digests;

  // The next handle number; ResourceLimit when the counter is exhausted.
  AbiResult<u64> take_handle();
  // A world moved in under the next handle.
  AbiResult<u64> add_world(ov_core::world::World world);
  // The world of a handle; InvalidHandle when there is none.
  AbiResult<ov_core::world::World*> world(u64 handle);
  AbiResult<BoundRenderer*> renderer(u64 handle);
  // The world's save session, made empty when it has none.
  SaveSession& session(u64 world) { return saves[world]; }
};

// --- The wrapper and the registry lock -----------------------------------------

// The registry, its lock and whether a fatal failure under the lock poisoned it.
struct Guarded {
  std::mutex lock;
  Registry registry;
  bool poisoned = false;
};
Guarded& guarded();

// Runs a body with the registry under its lock: Poisoned without running it
// when the lock is poisoned; a fatal failure in the body poisons the lock and
// goes on to the status wrapper.
template <class Body>
auto with_registry(Body&& body) -> decltype(body(std::declval<Registry&>())) {
  Guarded& g = guarded();
  std::lock_guard<std::mutex> held(g.lock);
  if (g.poisoned) return refuse(AbiError::Kind::Poisoned);
  try {
    return body(g.registry);
  } catch (...) {
    g.poisoned = true;
    throw;
  }
}

// with_registry, then the body on the world of that handle.
template <class Body>
auto with_world(u64 handle, Body&& body)
    -> decltype(body(std::declval<ov_core::world::World&>(), std::declval<Registry&>())) {
  return with_registry([&](Registry& r) -> decltype(body(std::declval<ov_core::world::World&>(), r)) {
    auto world = r.world(handle);
    if (!world) return ov_core::Unexpected<AbiError>(std::move(world).error());
    return body(**world, r);
  });
}

// Registry::add_world with the registry lock taken here.
AbiResult<u64> register_world(ov_core::world::World world);

// The render assets' digests the host installed (the registry lock taken
// here); RenderInput "render assets manifest not installed" until then.
AbiResult<ov_core::render_assets::AssetDigests> installed_digests();

// The calling thread's last-error text.
std::string& last_error();

// Runs one export body: success empties the thread's last-error text and
// gives 0; a failure sets the text and gives its code; a fatal failure of the
// body (an internal check, an exhausted allocation) gives Panic with the text
// "Panic". Nothing thrown leaves the wrapper.
template <class Body>
u32 status(Body&& body) noexcept {
  try {
    const Outcome outcome = body();
    if (outcome) {
      last_error().clear();
      return ov_common::code(StatusCode::Ok);
    }
    last_error() = outcome.error().message();
    return outcome.error().code();
  } catch (...) {
    last_error() = "Panic";
    return ov_common::code(StatusCode::Panic);
  }
}

// --- Shared argument rules --------------------------------------------------------

// Copies a caller's 72-byte frame input in and out.
ov_core::frame::FrameInput frame_input_in(const void* input);
void frame_input_out(const ov_core::frame::FrameInput& input, void* destination);

// A path argument: 1 to 32,768 bytes of valid UTF-8 without NUL.
AbiResult<std::string> path_argument(const char* path, u32 length);

// The copy-out of a caller buffer: the needed size written first, then
// BufferTooSmall for a short capacity, InvalidArgument for a null destination
// with a non-empty result, else the bytes copied.
Outcome copy_out(ov_core::ByteView bytes, u8* destination, u32 capacity, u32* needed);
// The checks of copy_out alone, for a result of `size` bytes that the caller
// writes into the destination itself once they pass.
Outcome fits_out(std::size_t size, const u8* destination, u32 capacity, u32* needed);

// The copy-out of a log of fixed-size records: the count written first,
// then BufferTooSmall for a short capacity, InvalidArgument for a null
// destination with records to copy, else the records copied.
template <class Record, class Entry>
Outcome copy_log(const std::vector<Entry>& log, Record* destination, u32 capacity, u32* count) {
  static_assert(sizeof(Record) == sizeof(Entry));
  if (log.size() > std::numeric_limits<u32>::max()) return refuse(AbiError::Kind::ResourceLimit);
  *count = static_cast<u32>(log.size());
  if (capacity < log.size()) return refuse(AbiError::Kind::BufferTooSmall);
  if (!log.empty() && destination == nullptr) return invalid_argument();
  if (!log.empty()) std::memcpy(destination, log.data(), log.size() * sizeof(Record));
  return {};
}

// A text in a fixed field of `size` bytes: at most size - 1 bytes, cut so
// that it never ends inside a UTF-8 sequence, the rest zero.
void fixed_text(std::string_view text, char* field, std::size_t size);

}  // namespace ostvar_engine
