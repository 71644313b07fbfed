// Front-end sessions: the legacy screens run on a memory image of their own,
// made from a copy of a world, with their own renderer and sprite banks.
// Sessions live in a table behind a lock of its own; the exports find them
// by handle and check the caller's generation.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "shell_engine.hpp"

namespace ostvar_engine::shell {

using front_end::Banks;
using front_end::HostFiles;
using front_end::Request;

inline constexpr u64 kLargestGeneration = std::numeric_limits<u64>::max();
using ostvar_engine::kPaletteBytes;
using ostvar_engine::kSurfaceBytes;
inline constexpr u32 kMaxBytes = 64u << 20;  // one host file, and all spans of one call together
inline constexpr u32 kMaxPath = 512;
inline constexpr u32 kMaxFiles = 64;

struct Session {
  ov_core::world::World world;          // a copy, never stepped
  ov_core::memory::MemoriaJogo memory;  // what the screens read and write
  ov_core::render::Renderer renderer;   // its own surface
  Banks banks;                          // MENU, INVENTE
  Request request;                      // pending for the host
  u64 generation = 0;
};

// A table of objects behind a lock of its own, poisoned for good when a body
// fails fatally under it: every later body is refused with Poisoned.
template <class Table>
struct LockedTable {
  std::mutex lock;
  Table table;
  bool poisoned = false;

  template <class Body>
  auto with(Body&& body) -> decltype(body(std::declval<Table&>())) {
    std::lock_guard<std::mutex> held(lock);
    if (poisoned) return refuse(AbiError::Kind::Poisoned);
    try {
      return body(table);
    } catch (...) {
      poisoned = true;
      throw;
    }
  }
};

using Sessions = LockedTable<std::map<u64, Session>>;
Sessions& sessions_table();

// Runs a body with the session table under its lock. A body may take the
// registry's lock inside (sessions, then registry), never the other way
// round; the options screens' lock comes before both.
template <class Body>
auto with_sessions(Body&& body) -> decltype(body(std::declval<std::map<u64, Session>&>())) {
  return sessions_table().with(std::forward<Body>(body));
}

// with_sessions, then the body on the session of that handle.
template <class Body>
auto with_session(u64 handle, Body&& body) -> decltype(body(std::declval<Session&>())) {
  return with_sessions([&](std::map<u64, Session>& table) -> decltype(body(std::declval<Session&>())) {
    const auto found = table.find(handle);
    if (found == table.end()) return refuse(AbiError::Kind::InvalidHandle);
    return body(found->second);
  });
}

// A front-end status as an export's outcome: its error by the interface's
// renderer rule (a stop as UnsupportedPath with the screen's own text).
Outcome from(const ov_core::render::Status& status);

// A caller's byte range.
struct Range {
  std::uintptr_t begin = 0;
  std::size_t length = 0;
};
// Null with a non-zero length, or past the top of the address space:
// InvalidArgument. Length 0: an empty range.
AbiResult<Range> span(const void* pointer, std::size_t length);
// A length above the limit: ResourceLimit; then as span.
AbiResult<Range> bytes(const void* pointer, std::size_t length, std::size_t limit);
// Any two non-empty ranges overlapping: InvalidArgument.
Outcome disjoint(std::initializer_list<Range> ranges);
// A pointer that must be non-null and aligned, else InvalidArgument.
Outcome aligned(const void* pointer, std::size_t alignment);
// A fixed-size record at a pointer that must be non-null and aligned.
AbiResult<Range> record(const void* pointer, std::size_t length, std::size_t alignment);

// The host files of one call.
AbiResult<HostFiles> files(const OvShellFile* list, u32 count);

// The legacy briefing file name pattern must be at least 14 bytes long.
Outcome validate_briefing_template(const ov_core::memory::MemoriaJogo& image);

// Reads of the session's image, their errors by the interface's rule.
AbiResult<u8> read_u8(const ov_core::memory::MemoriaJogo& image, u32 address);

// The generation checks: StaleGeneration for another value.
Outcome check_generation(const Session& session, u64 generation);
// ... and ResourceLimit when it cannot grow.
Outcome check_raise(const Session& session);

// The event record of a request after which the session has `generation`;
// ResourceLimit for a text above 512 bytes.
AbiResult<OvShellEvent> event(const Request& request, u64 generation);

}  // namespace ostvar_engine::shell
