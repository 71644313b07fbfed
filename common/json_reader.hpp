// JSON from outside, read within limits. A text whose arrays and objects nest
// deeper than the depth limit is refused before it is parsed (copying,
// printing or comparing a value recurses once per level, so a text nested a
// million deep would overflow the stack), and a file above its size limit is
// refused before a byte is read. Every refusal says what is wrong, and the
// file's refusals name the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/file_io.hpp"

namespace ov_common::json_reader {

// Deeper than any file the application reads or writes.
inline constexpr std::size_t kDepthLimit = 64;

// How deep the text's arrays and objects nest (brackets inside strings do
// not count); the count stops at `limit` + 1.
std::size_t depth(std::string_view text, std::size_t limit = kDepthLimit);

struct Parsed {
  // Why there is no value: none, a text that is not JSON, one nested too
  // deep, or a file that could not be read.
  enum class Status : std::uint8_t { parsed, not_json, too_deep, unreadable };
  Status status = Status::parsed;
  nlohmann::json value;                   // discarded unless parsed
  std::string problem;                    // empty when parsed: "not JSON", "nested deeper than 64 levels; not read"
  std::size_t depth_limit = kDepthLimit;  // the limit a too_deep text passed
  file_io::ReadOutcome file;              // unreadable: why (its bytes are not kept)
  std::uint64_t size_limit = 0;           // unreadable: the size limit of the read
  bool ok() const { return status == Status::parsed; }
};

// The text's value, or why it has none.
Parsed parse(std::string_view text, std::size_t depth_limit = kDepthLimit);

// The file's value: a regular file of at most `size_limit` bytes, parsed
// within the depth limit; the problem names the file ("PATH: not JSON",
// "PATH: nested deeper than 64 levels; not read", "PATH: a named pipe, not a
// regular file; not opened"). `kind` names what the file holds ("a
// recording") for the size refusal.
Parsed read(const std::string& path, std::uint64_t size_limit, std::string_view kind,
            std::size_t depth_limit = kDepthLimit);

}  // namespace ov_common::json_reader
