// The one error of the CD import, with the Portuguese message the player
// reads unchanged: the chosen file or folder is no CD of the game, a file is
// missing from it or differs from the original, the application's import
// manifest is invalid, or the imported data could not be written.
#pragma once

#include <string>

#include "common/expected.hpp"

namespace ov_import {

using ov_common::fail;
template <class T, class E>
using Result = ov_common::Expected<T, E>;

struct Error {
  enum class Kind { unrecognized, missing, mismatch, manifest, io };
  Kind kind;
  std::string detail;  // a file name, a CD path, an output name or a system's description

  static Error unrecognized(std::string d) { return {Kind::unrecognized, std::move(d)}; }
  static Error missing(std::string d) { return {Kind::missing, std::move(d)}; }
  static Error mismatch(std::string d) { return {Kind::mismatch, std::move(d)}; }
  static Error manifest(std::string d) { return {Kind::manifest, std::move(d)}; }
  static Error io(std::string d) { return {Kind::io, std::move(d)}; }

  std::string description() const;
  friend bool operator==(const Error&, const Error&) = default;
};

// The system's description of an errno value, for io errors.
std::string system_description(int error);

}  // namespace ov_import
