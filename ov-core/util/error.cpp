/*
 * Turns the engine's and the save codec's error values into text and compares them. One error
 * object has room for the fields of several kinds, so its kind decides which of them are printed
 * and which are compared. A save error that wraps an engine error prints and compares it through
 * the engine error's own functions. A kind that gains a field needs its own case in the diagnostic
 * and in the comparison, since a default branch there looks at the kind alone.
 */
#include "util/error.hpp"

#include <cstdio>

namespace ov_core {

std::string_view kind_name(EngineError::Kind kind) {
  switch (kind) {
    case EngineError::Kind::EmptyRegion:
      return "EmptyRegion";
    case EngineError::Kind::AddressOverflow:
      return "AddressOverflow";
    case EngineError::Kind::OverlappingRegions:
      return "OverlappingRegions";
    case EngineError::Kind::UndeclaredAccess:
      return "UndeclaredAccess";
    case EngineError::Kind::IncompleteField:
      return "IncompleteField";
    case EngineError::Kind::ProjectionFieldMismatch:
      return "ProjectionFieldMismatch";
    case EngineError::Kind::UnsupportedThreadGetter:
      return "UnsupportedThreadGetter";
    case EngineError::Kind::UnknownRoutine:
      return "UnknownRoutine";
    case EngineError::Kind::InvalidTickRate:
      return "InvalidTickRate";
    case EngineError::Kind::UnportedCallee:
      return "UnportedCallee";
    case EngineError::Kind::InvalidFramePhase:
      return "InvalidFramePhase";
    case EngineError::Kind::InvalidExecutionMode:
      return "InvalidExecutionMode";
    case EngineError::Kind::ExecutionReplayMismatch:
      return "ExecutionReplayMismatch";
    case EngineError::Kind::ExecutionProjectionMismatch:
      return "ExecutionProjectionMismatch";
    case EngineError::Kind::InvalidRules:
      return "InvalidRules";
    case EngineError::Kind::InvalidInput:
      return "InvalidInput";
  }
  // Reached only by a value that matches no enumerator, such as a number cast to Kind. With no
  // default label above, a compiler can warn when a new kind has no name here.
  return "EngineError";
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Plain char may be signed, and bytes from 0x80 up would then be negative and pass the test
    // below 0x20. As unsigned values they are copied unchanged, so UTF-8 text stays readable.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(u));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string EngineError::diagnostic() const {
  std::string name(kind_name(kind_));
  switch (kind_) {
    case Kind::UndeclaredAccess:
      return name + " { address: " + std::to_string(address_) + ", size: " + std::to_string(size_) + " }";
    case Kind::UnsupportedThreadGetter:
      return name + " { address: " + std::to_string(address_) + ", value: " + std::to_string(value_) + " }";
    case Kind::UnportedCallee:
      return name + " { name: " + quoted(name_) + ", address: " + std::to_string(address_) + " }";
    case Kind::InvalidInput:
      return name + " { what: " + quoted(name_) + ", value: " + std::to_string(value_) + " }";
    // These kinds keep their single number in address_, even when it is a phase, a mode or a rules
    // number. It is printed in decimal: an IncompleteField of 16 gives IncompleteField(16).
    case Kind::IncompleteField:
    case Kind::ProjectionFieldMismatch:
    case Kind::UnknownRoutine:
    case Kind::InvalidFramePhase:
    case Kind::InvalidExecutionMode:
    case Kind::InvalidRules:
      return name + "(" + std::to_string(address_) + ")";
    default:
      return name;
  }
}

std::string EngineError::display() const {
  // The name goes out unquoted and the address in lower-case hexadecimal: 4474586 reads "at
  // 0x4446da" here, while diagnostic() prints the decimal number.
  if (kind_ == Kind::UnportedCallee) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(address_));
    return std::string(name_) + " at 0x" + buf;
  }
  return diagnostic();
}

bool operator==(const EngineError& a, const EngineError& b) noexcept {
  if (a.kind_ != b.kind_) return false;
  using K = EngineError::Kind;
  switch (a.kind_) {
    case K::UndeclaredAccess:
      return a.address_ == b.address_ && a.size_ == b.size_;
    case K::UnsupportedThreadGetter:
      return a.address_ == b.address_ && a.value_ == b.value_;
    case K::UnportedCallee:
      // Names compare by their characters, not by pointer, so the same text from two different
      // literals is equal.
      return a.address_ == b.address_ && a.name_ == b.name_;
    case K::InvalidInput:
      return a.value_ == b.value_ && a.name_ == b.name_;
    case K::IncompleteField:
    case K::ProjectionFieldMismatch:
    case K::UnknownRoutine:
    case K::InvalidFramePhase:
    case K::InvalidExecutionMode:
    case K::InvalidRules:
      return a.address_ == b.address_;
    default:
      return true;
  }
}

namespace save {

std::string SaveError::diagnostic() const {
  switch (kind_) {
    case Kind::Invalid:
      return "Invalid(" + quoted(text_) + ")";
    case Kind::Version:
      return "Version { format: " + std::to_string(format_) + ", schema: " + std::to_string(schema_) + " }";
    case Kind::Checksum:
      return "Checksum";
    case Kind::Limit:
      return "Limit";
    case Kind::Busy:
      return "Busy";
    case Kind::Engine:
      return "Engine(" + engine_.diagnostic() + ")";
    case Kind::Io:
      // The file name and its colon appear only when a file was given; otherwise the cause stands
      // alone in the parentheses.
      return "Io(" + (io_file_.empty() ? std::string() : io_file_ + ": ") + io_cause_ + ")";
  }
  return "SaveError";
}

bool operator==(const SaveError& a, const SaveError& b) noexcept {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case SaveError::Kind::Invalid:
      return a.text_ == b.text_;
    case SaveError::Kind::Version:
      return a.format_ == b.format_ && a.schema_ == b.schema_;
    case SaveError::Kind::Engine:
      return a.engine_ == b.engine_;
    case SaveError::Kind::Io:
      // Only the error code counts: two Io errors with different causes or files are equal when
      // their codes are.
      return a.io_ == b.io_;
    default:
      return true;
  }
}

}  // namespace save
}  // namespace ov_core
