// The EVENTS host input: the install directory the game believes it runs from
// and the bytes of EVENTS.INI, which the host hands over instead of letting the
// game open the file. Binding writes both into a fresh memory image; checking
// proves that a loaded saved game was bound to the same input.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::events_host {

inline constexpr std::size_t kDirectoryMin = 4;
inline constexpr std::size_t kDirectoryMax = 244;
inline constexpr std::size_t kFileMax = 0x100000;

struct Input {
  Bytes directory;  // e.g. "C:\OSTVAR"
  Bytes file;       // EVENTS.INI

  // Checks the directory's shape and the file's bounds; touches no memory.
  Status validate() const;
  // Binds the input into a fresh image: install directory, EVENTS file name
  // and the EVENTS host region.
  Status initialize(memory::MemoriaJogo& mem) const;
  // Checks a loaded image against the input; writes nothing.
  Status verify(const memory::MemoriaJogo& mem) const;
};

}  // namespace ov_core::events_host
