// The one error of the CD import, with the Portuguese message the player
// reads unchanged: the chosen path does not exist, the chosen file or folder
// is no CD of the game, an image ends too soon, a file is missing from it or
// differs from the original, the application's import manifest is missing
// or invalid, or the imported data could not be written.
#pragma once

#include <cstdint>
#include <string>

#include "common/expected.hpp"

namespace ostvar::import {

using ov_common::fail;
template <class T, class E>
using Result = ov_common::Expected<T, E>;

struct Error {
  enum class Kind {
    unrecognized,
    missing,
    mismatch,
    manifest,
    io,
    unreadable,
    image_size,
    manifest_missing,
    not_found,
    not_cd_folder,
    truncated
  };
  Kind kind;
  std::string detail;  // a file name, a CD path, an output name or a system's description
  std::string cause;   // unreadable: why the CD file cannot be read, in words

  static Error unrecognized(std::string d) { return {Kind::unrecognized, std::move(d), {}}; }
  static Error missing(std::string d) { return {Kind::missing, std::move(d), {}}; }
  // A CD file that stands at its path but cannot be read: a pipe, a folder,
  // a link, one the user may not read, or one above the size limit.
  static Error unreadable(std::string cd_path, std::string cause) {
    return {Kind::unreadable, std::move(cd_path), std::move(cause)};
  }
  static Error mismatch(std::string d) { return {Kind::mismatch, std::move(d), {}}; }
  static Error manifest(std::string d) { return {Kind::manifest, std::move(d), {}}; }
  static Error io(std::string d) { return {Kind::io, std::move(d), {}}; }
  // A raw image whose size is not the CD's: its name and its size in bytes.
  static Error image_size(std::string label, std::uint64_t bytes) {
    return {Kind::image_size, std::move(label), std::to_string(bytes)};
  }

  // No import manifest where the application looked: the path it looked at.
  static Error manifest_missing(std::string path) { return {Kind::manifest_missing, std::move(path), {}}; }
  // Nothing stands at the path the player chose: the path.
  static Error not_found(std::string path) { return {Kind::not_found, std::move(path), {}}; }
  // A folder without the CD's INSTALHD: the folder's name.
  static Error not_cd_folder(std::string label) { return {Kind::not_cd_folder, std::move(label), {}}; }
  // An image that ends before a CD file it holds: the image's name and the CD path.
  static Error truncated(std::string label, std::string cd_path) {
    return {Kind::truncated, std::move(label), std::move(cd_path)};
  }

  std::string description() const;
  friend bool operator==(const Error&, const Error&) = default;
};

// The system's description of an errno value, for io errors.
std::string system_description(int error);

// What a file of this type is, in the player's words: "um link simbólico",
// "um arquivo", "uma pasta", "um pipe nomeado", "um dispositivo", "um socket".
std::string kind_in_words(unsigned mode);

}  // namespace ostvar::import
