// The renderer's error: a failed memory access, input or state the renderer
// refuses (a fixed text), or a stop where drawing meets a legacy path it does
// not reproduce (the legacy address and a text). The front end's drawing and
// the asset loading report the same kinds.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "util/bytes.hpp"
#include "util/error.hpp"
#include "util/expected.hpp"

namespace ov_core::render {

class Error {
 public:
  enum class Kind : u8 { Memory = 0, Invalid = 1, Stop = 2 };

  // A failed memory access; implicit, so that OV_TRY passes an engine error
  // of a memory read straight on.
  Error(const EngineError& engine) : kind_(Kind::Memory), engine_(engine) {}  // NOLINT(google-explicit-constructor)
  // The error keeps its own copy of the text (a stop may name numbers).
  static Error invalid(std::string_view text) { return Error(Kind::Invalid, std::string(text), 0); }
  static Error stop(u32 address, std::string text) { return Error(Kind::Stop, std::move(text), address); }

  Kind kind() const noexcept { return kind_; }
  // Memory: the engine error.
  const EngineError& engine_error() const noexcept { return engine_; }
  // Invalid and Stop: the text.
  std::string_view text() const noexcept { return text_; }
  // Stop: the legacy address.
  u32 address() const noexcept { return address_; }

  // The variant's name with its fields in parentheses:
  // Memory(UndeclaredAccess { address: 4821196, size: 4 }), Invalid("CMP count"),
  // Stop(4288168, "AffGame mode: only 0x12 and 0x16 are composed").
  std::string debug() const;

  friend bool operator==(const Error& a, const Error& b) noexcept {
    return a.kind_ == b.kind_ && a.engine_ == b.engine_ && a.text_ == b.text_ && a.address_ == b.address_;
  }

 private:
  Error(Kind kind, std::string text, u32 address)
      : kind_(kind), engine_(EngineError::empty_region()), text_(std::move(text)), address_(address) {}

  Kind kind_;
  EngineError engine_;
  std::string text_;
  u32 address_ = 0;
};

template <class T>
using Result = Expected<T, Error>;
using Status = Result<void>;

inline Unexpected<Error> invalid(std::string_view text) { return Unexpected<Error>(Error::invalid(text)); }
inline Unexpected<Error> stop(u32 address, std::string text) {
  return Unexpected<Error>(Error::stop(address, std::move(text)));
}

}  // namespace ov_core::render
