// Where the player's CD comes from: a raw image of 2,352-byte sectors (".BIN"),
// the cue sheet that names one (".CUE"), an image of 2,048-byte sectors
// (".ISO"), or a folder into which the CD's files were copied. A source names
// itself for the import report, hands out the raw image when there is one
// (the music tracks are cut from it) and returns any file of the CD by its
// "/"-separated path, letter case ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Ostvar/import/import_error.hpp"
#include "media/iso9660.hpp"

namespace ostvar::import {

using Bytes = std::vector<std::uint8_t>;
// One piece of a file read in order.
using Piece = std::function<void(std::span<const std::uint8_t>)>;

// No file of a CD is larger than this.
inline constexpr std::uint64_t kCdFileLimit = std::uint64_t{1} << 30;

class Source {
 public:
  virtual ~Source() = default;
  // The image's file name, or the folder's last component.
  virtual std::string label() const = 0;
  // The image file when its sectors are 2,352 bytes long.
  virtual std::optional<std::string> raw_image() const = 0;
  // The whole file at a CD path.
  virtual Result<Bytes, Error> file(const std::string& cd_path) = 0;
  // The size of the file at a CD path when it is known without reading the
  // file; none otherwise (or when file() would fail).
  virtual std::optional<std::uint64_t> size(const std::string& cd_path);
  // The file at a CD path handed to `piece` in order, with the errors of
  // file(); a source that can read in pieces of a fixed buffer does, the
  // others hand the whole file on at once.
  virtual Result<void, Error> stream(const std::string& cd_path, const Piece& piece);
};

// An ISO 9660 image in any of the three sector layouts.
class ImageSource final : public Source {
 public:
  // Refused (unrecognized, naming the file) when it cannot be opened or holds
  // no ISO 9660 volume.
  static Result<std::unique_ptr<ImageSource>, Error> open(const std::string& path);
  // An image in memory, named `label`, for tests and fuzzing.
  static Result<std::unique_ptr<ImageSource>, Error> over(std::span<const std::uint8_t> bytes, std::string label);

  std::string label() const override { return label_; }
  std::optional<std::string> raw_image() const override;
  Result<Bytes, Error> file(const std::string& cd_path) override;
  std::optional<std::uint64_t> size(const std::string& cd_path) override;
  Result<void, Error> stream(const std::string& cd_path, const Piece& piece) override;
  const ov_media::iso9660::Image& image() const { return image_; }

  // An image already recognised, read from `path` ("" for one in memory).
  ImageSource(ov_media::iso9660::Image image, std::string path, std::string label)
      : image_(std::move(image)), path_(std::move(path)), label_(std::move(label)) {}

 private:
  // The error of a file that could not be read whole or in pieces.
  Error failure(const std::string& cd_path, ov_media::iso9660::Error error);

  ov_media::iso9660::Image image_;
  std::string path_;  // empty for an image in memory
  std::string label_;
};

// A folder holding the CD's files; it must hold INSTALHD (a file or folder,
// any letter case) at its top. It never has a raw image.
class FolderSource final : public Source {
 public:
  static Result<std::unique_ptr<FolderSource>, Error> open(const std::string& path);

  std::string label() const override { return label_; }
  std::optional<std::string> raw_image() const override { return std::nullopt; }
  Result<Bytes, Error> file(const std::string& cd_path) override;
  std::optional<std::uint64_t> size(const std::string& cd_path) override;
  Result<void, Error> stream(const std::string& cd_path, const Piece& piece) override;

 private:
  FolderSource(std::string root, std::string label) : root_(std::move(root)), label_(std::move(label)) {}
  std::string root_;
  std::string label_;
};

// The entry below `base` that a CD path names, each part compared as the
// ISO 9660 walk compares names (symbolic links are never followed out of
// the folder); missing when a part is absent.
Result<std::string, Error> resolve(const std::string& base, const std::string& cd_path);

// Opens what the player chose: a folder, a cue sheet (by its ".cue"
// extension, any case) or an image of any other name.
Result<std::unique_ptr<Source>, Error> open_source(const std::string& path);

}  // namespace ostvar::import
