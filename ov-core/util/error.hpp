// The engine's error values. Every fallible engine operation returns its value
// or an EngineError; the saved-game codec has its own SaveError that can wrap
// one. Their kinds, fields and texts travel to the player as status messages,
// so the texts are fixed character for character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace ov_core {

class EngineError {
 public:
  enum class Kind : std::uint8_t {
    EmptyRegion = 0,
    AddressOverflow = 1,
    OverlappingRegions = 2,
    UndeclaredAccess = 3,
    IncompleteField = 4,
    ProjectionFieldMismatch = 5,
    UnsupportedThreadGetter = 6,
    UnknownRoutine = 7,
    InvalidTickRate = 8,
    UnportedCallee = 9,
    InvalidFramePhase = 10,
    InvalidExecutionMode = 11,
    ExecutionReplayMismatch = 12,
    ExecutionProjectionMismatch = 13,
    InvalidRules = 14,
    InvalidInput = 15,
  };

  static EngineError empty_region() { return EngineError(Kind::EmptyRegion); }
  static EngineError address_overflow() { return EngineError(Kind::AddressOverflow); }
  static EngineError overlapping_regions() { return EngineError(Kind::OverlappingRegions); }
  static EngineError undeclared_access(std::uint32_t address, std::size_t size) {
    EngineError e(Kind::UndeclaredAccess);
    e.address_ = address;
    e.size_ = size;
    return e;
  }
  static EngineError incomplete_field(std::uint32_t address) { return numbered(Kind::IncompleteField, address); }
  static EngineError projection_field_mismatch(std::uint32_t address) {
    return numbered(Kind::ProjectionFieldMismatch, address);
  }
  static EngineError unsupported_thread_getter(std::uint32_t address, std::uint32_t value) {
    EngineError e(Kind::UnsupportedThreadGetter);
    e.address_ = address;
    e.value_ = value;
    return e;
  }
  static EngineError unknown_routine(std::uint32_t address) { return numbered(Kind::UnknownRoutine, address); }
  static EngineError invalid_tick_rate() { return EngineError(Kind::InvalidTickRate); }
  // `name` must be a static text (a string literal): the error keeps a view of it.
  static EngineError unported_callee(std::string_view name, std::uint32_t address) {
    EngineError e(Kind::UnportedCallee);
    e.name_ = name;
    e.address_ = address;
    return e;
  }
  static EngineError invalid_frame_phase(std::uint32_t phase) { return numbered(Kind::InvalidFramePhase, phase); }
  static EngineError invalid_execution_mode(std::uint32_t mode) { return numbered(Kind::InvalidExecutionMode, mode); }
  static EngineError execution_replay_mismatch() { return EngineError(Kind::ExecutionReplayMismatch); }
  static EngineError execution_projection_mismatch() { return EngineError(Kind::ExecutionProjectionMismatch); }
  static EngineError invalid_rules(std::uint32_t rules) { return numbered(Kind::InvalidRules, rules); }
  // Host input refused before a step: `what` (a static text) names the rule
  // broken, `value` the offending number.
  static EngineError invalid_input(std::string_view what, std::uint32_t value) {
    EngineError e(Kind::InvalidInput);
    e.name_ = what;
    e.value_ = value;
    return e;
  }

  Kind kind() const noexcept { return kind_; }
  // The kind's number, 0 to 15.
  std::uint32_t kind_number() const noexcept { return static_cast<std::uint32_t>(kind_); }
  // UndeclaredAccess, IncompleteField, ProjectionFieldMismatch,
  // UnsupportedThreadGetter, UnportedCallee: the legacy address.
  std::uint32_t address() const noexcept { return address_; }
  // UndeclaredAccess: the access size.
  std::size_t size() const noexcept { return size_; }
  // UnsupportedThreadGetter: the value read; InvalidInput: the offending value.
  std::uint32_t value() const noexcept { return value_; }
  // The one number of IncompleteField, ProjectionFieldMismatch, UnknownRoutine,
  // InvalidFramePhase, InvalidExecutionMode and InvalidRules.
  std::uint32_t number() const noexcept { return address_; }
  // UnportedCallee: the routine or path it names; InvalidInput: the rule broken.
  std::string_view name() const noexcept { return name_; }

  // The text shown to the user: for UnportedCallee "<name> at 0x<hex>", for
  // every other kind its diagnostic form.
  std::string display() const;
  // The diagnostic form ("UndeclaredAccess { address: 4821196, size: 4 }").
  std::string diagnostic() const;

  friend bool operator==(const EngineError& a, const EngineError& b) noexcept;

 private:
  explicit EngineError(Kind k) : kind_(k) {}
  static EngineError numbered(Kind k, std::uint32_t n) {
    EngineError e(k);
    e.address_ = n;
    return e;
  }

  Kind kind_;
  std::uint32_t address_ = 0;
  std::uint32_t value_ = 0;
  std::size_t size_ = 0;
  std::string_view name_;
};

// The kind's name as the texts show it ("UndeclaredAccess").
std::string_view kind_name(EngineError::Kind kind);

namespace save {

class SaveError {
 public:
  enum class Kind : std::uint8_t { Invalid = 0, Version = 1, Checksum = 2, Limit = 3, Busy = 4, Engine = 5, Io = 6 };

  // `what` must be a static text naming what is wrong in the file.
  static SaveError invalid(std::string_view what) {
    SaveError e(Kind::Invalid);
    e.text_ = what;
    return e;
  }
  static SaveError version(std::uint32_t format, std::uint32_t schema) {
    SaveError e(Kind::Version);
    e.format_ = format;
    e.schema_ = schema;
    return e;
  }
  static SaveError checksum() { return SaveError(Kind::Checksum); }
  static SaveError limit() { return SaveError(Kind::Limit); }
  static SaveError busy() { return SaveError(Kind::Busy); }
  static SaveError engine(const EngineError& error) {
    SaveError e(Kind::Engine);
    e.engine_ = error;
    return e;
  }
  // A system error on the file at `file` (may be empty); `cause` says what
  // is wrong in words, by default the system's own description of the code.
  static SaveError io(std::error_code code, std::string cause = {}, std::string file = {}) {
    SaveError e(Kind::Io);
    e.io_ = code;
    e.io_cause_ = cause.empty() ? code.message() : std::move(cause);
    e.io_file_ = std::move(file);
    return e;
  }

  Kind kind() const noexcept { return kind_; }
  std::uint32_t kind_number() const noexcept { return static_cast<std::uint32_t>(kind_); }
  std::string_view text() const noexcept { return text_; }
  std::uint32_t format() const noexcept { return format_; }
  std::uint32_t schema() const noexcept { return schema_; }
  const EngineError& engine_error() const noexcept { return engine_; }
  std::error_code io_error() const noexcept { return io_; }
  // Io: what is wrong in words, and the file it concerns (may be empty).
  const std::string& io_cause() const noexcept { return io_cause_; }
  const std::string& io_file() const noexcept { return io_file_; }

  // The diagnostic form, which is also the text shown to the user.
  std::string diagnostic() const;
  std::string display() const { return diagnostic(); }

  friend bool operator==(const SaveError& a, const SaveError& b) noexcept;

 private:
  explicit SaveError(Kind k) : kind_(k) {}

  Kind kind_;
  std::uint32_t format_ = 0;
  std::uint32_t schema_ = 0;
  std::string_view text_;
  EngineError engine_ = EngineError::empty_region();
  std::error_code io_;
  std::string io_cause_;
  std::string io_file_;
};

}  // namespace save

// Double-quoted with backslash escapes, as the diagnostic forms show texts.
std::string quoted(std::string_view text);

}  // namespace ov_core
