// The status codes of the engine interface's exports, which the bridge passes
// on and answers its own calls with, and the application tells apart: one
// enum that keeps their numbers (the interface's C header restates them for C
// hosts, and the interface checks both agree), the few the bridge answers
// besides, and their names. One name per meaning: Busy is the world that
// cannot be saved now, FolderHeld the save folder another program holds.
#pragma once

#include <cstdint>
#include <string_view>

namespace ov_common {

enum class StatusCode : std::uint32_t {
  Ok = 0,
  InvalidArgument = 1,  // a refused argument, or a render input error
  InvalidHandle = 2,    // 0, released, never issued or of another kind
  Memory = 3,           // an engine error of the memory image
  UnknownRoutine = 4,   // a routine that is not in the tables
  UnsupportedPath = 5,  // a legacy path the engine does not reproduce
  BufferTooSmall = 6,   // the caller's buffer is too small
  Panic = 7,            // an internal check failed
  Poisoned = 8,         // the registry is unusable after an internal failure
  ResourceLimit = 9,    // a size or count limit
  VersionMismatch = 10,
  StaleGeneration = 11,
  SaveInvalid = 12,   // a malformed saved game
  SaveChecksum = 13,  // a saved game whose digest does not match
  SaveVersion = 14,   // a saved game of another format or schema
  Io = 15,            // a file that cannot be read or written
  Busy = 16,          // the world cannot be saved now
  NoAutosave = 17,    // the world has no stage autosave
  // The bridge's own, which no export of the engine answers.
  FolderHeld = 18,  // another program holds the save folder: nothing was written, the save may be tried again
};

// The last number a status has.
inline constexpr std::uint32_t kLastStatus = 18;

// The number of a status, as the exports return it and as the bridge does.
constexpr std::uint32_t code(StatusCode status) { return static_cast<std::uint32_t>(status); }
constexpr int as_int(StatusCode status) { return static_cast<int>(status); }
// The status of a number the exports or the bridge answered; Panic for a
// number no status has.
constexpr StatusCode status_of(long long number) {
  return number >= 0 && number <= kLastStatus ? static_cast<StatusCode>(number) : StatusCode::Panic;
}

// The name of a status ("InvalidHandle" ...), the text the interface gives
// for the statuses that carry no text of their own.
constexpr std::string_view status_name(StatusCode status) {
  switch (status) {
    case StatusCode::Ok:
      return "Ok";
    case StatusCode::InvalidArgument:
      return "InvalidArgument";
    case StatusCode::InvalidHandle:
      return "InvalidHandle";
    case StatusCode::Memory:
      return "Memory";
    case StatusCode::UnknownRoutine:
      return "UnknownRoutine";
    case StatusCode::UnsupportedPath:
      return "UnsupportedPath";
    case StatusCode::BufferTooSmall:
      return "BufferTooSmall";
    case StatusCode::Panic:
      return "Panic";
    case StatusCode::Poisoned:
      return "Poisoned";
    case StatusCode::ResourceLimit:
      return "ResourceLimit";
    case StatusCode::VersionMismatch:
      return "VersionMismatch";
    case StatusCode::StaleGeneration:
      return "StaleGeneration";
    case StatusCode::SaveInvalid:
      return "SaveInvalid";
    case StatusCode::SaveChecksum:
      return "SaveChecksum";
    case StatusCode::SaveVersion:
      return "SaveVersion";
    case StatusCode::Io:
      return "Io";
    case StatusCode::Busy:
      return "Busy";
    case StatusCode::NoAutosave:
      return "NoAutosave";
    case StatusCode::FolderHeld:
      return "FolderHeld";
  }
  return "Panic";
}

}  // namespace ov_common
