// The files the front end reads while it changes screens (the briefing text,
// the saved games' headers, the credits movie's header) come through a file
// source the host supplies: the game names them with strings of its own
// image, and the host decides what, if anything, such a name is.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::host_files {

using memory::MemoriaJogo;

// Where a file is opened with no file source behind it.
inline constexpr u32 kOpenSite = 0x458420;

class Files {
 public:
  virtual ~Files() = default;
  // Opens the file of legacy name `name` in fopen mode `mode`: false when
  // there is none. An open file before it is dropped.
  virtual Result<bool> open(ByteView name, ByteView mode) = 0;
  // Up to `n` bytes from the open file's position, which advances by them.
  virtual Result<Bytes> read(u32 n) = 0;
  virtual void close() = 0;
};

// A source with no file: opening one is refused ("MenuInit target opens no file").
class NoFiles final : public Files {
 public:
  Result<bool> open(ByteView name, ByteView mode) override;
  Result<Bytes> read(u32 n) override;
  void close() override {}
};

}  // namespace ov_core::host_files
