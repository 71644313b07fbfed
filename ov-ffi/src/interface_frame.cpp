/*
 * Turns the results and errors of the engine, the saves and the renderer into the status codes and
 * texts of the C interface, and holds the state and argument checks its exports share. An error
 * enters through one of the AbiError factories, which picks a kind and keeps the payload that kind
 * needs; code() and message() later read that same payload. Worlds and renderers sit in one
 * process-wide registry under numeric handles, while the last error text is separate for each
 * thread. The remaining functions check incoming paths and move frame input and byte results
 * across the boundary.
 */
#include "interface_frame.hpp"

#include <cstdio>
#include <cstring>
#include <limits>

namespace ostvar_engine {

using ov_core::EngineError;
using ov_core::save::SaveError;

// The source error is kept only for the kinds whose message() reads engine_; the others are
// reduced to their code.
AbiError AbiError::engine(const EngineError& error) {
  using K = EngineError::Kind;
  switch (error.kind()) {
    case K::InvalidTickRate:
    case K::InvalidFramePhase:
    case K::InvalidExecutionMode:
    case K::InvalidRules:
    case K::InvalidInput:
      return AbiError(Kind::InvalidArgument);
    case K::UnknownRoutine:
      return AbiError(Kind::UnknownRoutine);
    case K::UnsupportedThreadGetter:
    case K::UnportedCallee: {
      AbiError out(Kind::UnsupportedPath);
      out.engine_ = error;
      return out;
    }
    // Any engine kind not listed above is reported as Memory, so a newly added kind lands here
    // unless it gets its own case.
    default: {
      AbiError out(Kind::Memory);
      out.engine_ = error;
      return out;
    }
  }
}

// Limit and Engine errors leave as other kinds. The rest must set save_, because code() and
// message() dereference it without a check when the kind is Save.
AbiError AbiError::save(const SaveError& error) {
  if (error.kind() == SaveError::Kind::Limit) return AbiError(Kind::ResourceLimit);
  if (error.kind() == SaveError::Kind::Engine) return engine(error.engine_error());
  AbiError out(Kind::Save);
  out.save_ = error;
  return out;
}

AbiError AbiError::render_input(std::string text) {
  AbiError out(Kind::RenderInput);
  out.text_ = std::move(text);
  return out;
}

AbiError AbiError::render(const ov_core::render::Error& error) {
  using K = ov_core::render::Error::Kind;
  switch (error.kind()) {
    case K::Memory:
      return engine(error.engine_error());
    case K::Invalid:
      break;
    case K::Stop: {
      char address[16];
      // At most eight hex digits fit easily in the buffer; address 0x401000 ends the text with "
      // at 0x401000".
      std::snprintf(address, sizeof address, "%x", static_cast<unsigned>(error.address()));
      AbiError out(Kind::UnsupportedPath);
      out.text_ = std::string(error.text()) + " at 0x" + address;
      return out;
    }
  }
  return render_input(std::string(error.text()));
}

u32 AbiError::code() const noexcept {
  switch (kind_) {
    case Kind::InvalidArgument:
    case Kind::RenderInput:
      return ov_common::code(StatusCode::InvalidArgument);
    case Kind::InvalidHandle:
      return ov_common::code(StatusCode::InvalidHandle);
    case Kind::Memory:
      return ov_common::code(StatusCode::Memory);
    case Kind::UnknownRoutine:
      return ov_common::code(StatusCode::UnknownRoutine);
    case Kind::UnsupportedPath:
      return ov_common::code(StatusCode::UnsupportedPath);
    case Kind::BufferTooSmall:
      return ov_common::code(StatusCode::BufferTooSmall);
    case Kind::Panic:
      return ov_common::code(StatusCode::Panic);
    case Kind::Poisoned:
      return ov_common::code(StatusCode::Poisoned);
    case Kind::ResourceLimit:
      return ov_common::code(StatusCode::ResourceLimit);
    case Kind::VersionMismatch:
      return ov_common::code(StatusCode::VersionMismatch);
    case Kind::StaleGeneration:
      return ov_common::code(StatusCode::StaleGeneration);
    case Kind::NoAutosave:
      return ov_common::code(StatusCode::NoAutosave);
    case Kind::Save:
      break;
  }
  // A saved-game error by its kind.
  switch (save_->kind()) {
    case SaveError::Kind::Invalid:
      return ov_common::code(StatusCode::SaveInvalid);
    case SaveError::Kind::Version:
      return ov_common::code(StatusCode::SaveVersion);
    case SaveError::Kind::Checksum:
      return ov_common::code(StatusCode::SaveChecksum);
    case SaveError::Kind::Limit:
      return ov_common::code(StatusCode::ResourceLimit);
    case SaveError::Kind::Busy:
      return ov_common::code(StatusCode::Busy);
    case SaveError::Kind::Engine:
      return ov_common::code(StatusCode::Memory);
    case SaveError::Kind::Io:
      return ov_common::code(StatusCode::Io);
  }
  return ov_common::code(StatusCode::Panic);
}

std::string AbiError::message() const {
  switch (kind_) {
    case Kind::Memory:
      return engine_->display();
    case Kind::UnsupportedPath:
      // This kind has two sources: engine() fills engine_, render() fills only text_.
      return engine_ ? engine_->display() : text_;
    case Kind::RenderInput:
      return text_;
    case Kind::Save:
      return save_->diagnostic();
    default:
      // The others say no more than the name of their status.
      return std::string(ov_common::status_name(static_cast<StatusCode>(code())));
  }
}

Outcome from_engine(const ov_core::Status& status) {
  if (status) return {};
  return refuse(AbiError::engine(status.error()));
}

AbiResult<u64> Registry::take_handle() {
  // The largest value is refused rather than handed out, so next++ cannot wrap to 0 and repeat
  // handles.
  if (next == std::numeric_limits<u64>::max()) return refuse(AbiError::Kind::ResourceLimit);
  return next++;
}

AbiResult<u64> Registry::add_world(ov_core::world::World world) {
  OV_ASSIGN(const u64 handle, take_handle());
  worlds.emplace(handle, std::move(world));
  return handle;
}

// The pointer leads to the registry's own entry, not a copy, so it must not be used once that
// entry is erased.
AbiResult<ov_core::world::World*> Registry::world(u64 handle) {
  const auto found = worlds.find(handle);
  if (found == worlds.end()) return refuse(AbiError::Kind::InvalidHandle);
  return &found->second;
}

AbiResult<BoundRenderer*> Registry::renderer(u64 handle) {
  const auto found = renderers.find(handle);
  if (found == renderers.end()) return refuse(AbiError::Kind::InvalidHandle);
  return &found->second;
}

AbiResult<u64> register_world(ov_core::world::World world) {
  return with_registry([&](Registry& r) { return r.add_world(std::move(world)); });
}

AbiResult<ov_core::render_assets::AssetDigests> installed_digests() {
  return with_registry([](Registry& r) -> AbiResult<ov_core::render_assets::AssetDigests> {
    if (!r.asset_digests) return refuse(AbiError::render_input("render assets manifest not installed"));
    return *r.asset_digests;
  });
}

Guarded& guarded() {
  // Made once, whichever thread comes first; lives until the process ends.
  static Guarded* const g = new Guarded();
  return *g;
}

std::string& last_error() {
  thread_local std::string text;
  return text;
}

// The caller must supply 72 readable bytes; copying them bytewise asks no alignment of the
// pointer.
ov_core::frame::FrameInput frame_input_in(const void* input) {
  ov_core::frame::FrameInput out;
  static_assert(sizeof(out.words) == 72);
  std::memcpy(out.words.data(), input, sizeof(out.words));
  return out;
}

void frame_input_out(const ov_core::frame::FrameInput& input, void* destination) {
  std::memcpy(destination, input.words.data(), sizeof(input.words));
}

namespace {

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates,
// nothing above U+10FFFF).
bool valid_utf8(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    std::size_t extra = 0;
    // These bounds apply to the second byte only, where some lead bytes allow a narrower range;
    // later bytes always take 0x80 to 0xBF.
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Leads 0xC0 and 0xC1 could only encode ASCII in two bytes, so they fall through to the
    // refusal, as does a stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      // E0 80 80 would be an overlong form, and ED A0 80 would be the surrogate U+D800.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      // F0 90 80 80 is U+10000, the first value that needs four bytes; F4 8F BF BF is U+10FFFF,
      // the last one allowed.
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // n - i counts the lead byte too: E2 82 at the end leaves 2 with extra 2, so the cut sequence
    // is refused before p[i + k] reads past the end.
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned b = p[i + k];
      const unsigned low = k == 1 ? lo : 0x80;
      const unsigned high = k == 1 ? hi : 0xBF;
      if (b < low || b > high) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

AbiResult<std::string> path_argument(const char* path, u32 length) {
  constexpr u32 kMaxPath = 32768;
  if (path == nullptr || length == 0 || length > kMaxPath) return invalid_argument();
  // The length is explicit, so an embedded zero byte would otherwise pass and cut the path short
  // wherever it is used as a C string.
  if (std::memchr(path, 0, length) != nullptr) return invalid_argument();
  if (!valid_utf8(reinterpret_cast<const unsigned char*>(path), length)) return invalid_argument();
  return std::string(path, length);
}

// The size is written to needed, which must not be null, before the capacity is judged. A caller
// can thus ask first with capacity 0 and a null destination: for 100 bytes it gets BufferTooSmall
// and needed = 100. A null destination is InvalidArgument only once the capacity suffices, which
// includes a size of 0.
Outcome fits_out(std::size_t size, const u8* destination, u32 capacity, u32* needed) {
  if (size > std::numeric_limits<u32>::max()) return refuse(AbiError::Kind::ResourceLimit);
  *needed = static_cast<u32>(size);
  if (capacity < size) return refuse(AbiError::Kind::BufferTooSmall);
  if (destination == nullptr) return invalid_argument();
  return {};
}

Outcome copy_out(ov_core::ByteView bytes, u8* destination, u32 capacity, u32* needed) {
  OV_TRY(fits_out(bytes.size(), destination, capacity, needed));
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(destination, bytes.data(), bytes.size());
  return {};
}

}  // namespace ostvar_engine
