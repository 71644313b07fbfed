// The host's side of the front end for `ovtool shell`: the files the game
// names served from the data folder (names after the data path prefix) and
// the save folder (plain slot file names), never from anywhere else.
#pragma once

#include <optional>
#include <string>

#include "frontend/host_files.hpp"
#include "util/bytes.hpp"

namespace ovtool::shell_walk {

class FolderFiles final : public ov_core::host_files::Files {
 public:
  FolderFiles(std::string data, std::string saves, std::string prefix)
      : data_(std::move(data)), saves_(std::move(saves)), prefix_(std::move(prefix)) {}

  ov_core::Result<bool> open(ov_core::ByteView name, ov_core::ByteView mode) override;
  ov_core::Result<ov_core::Bytes> read(ov_core::u32 n) override;
  void close() override { open_.reset(); }

  // The file under the data folder that a legacy path after the data path
  // prefix names ("\World\monde01.ETA": its folders and name matched without
  // regard to letter case); nothing when there is none or the path leaves
  // the folder.
  std::optional<std::string> data_file(const std::string& legacy) const;
  // The slot file of that plain name in the save folder, if any.
  std::optional<std::string> save_file(const std::string& name) const;
  const std::string& prefix() const { return prefix_; }

 private:
  std::string data_;
  std::string saves_;
  std::string prefix_;
  std::optional<ov_core::Bytes> open_;
  std::size_t at_ = 0;
};

}  // namespace ovtool::shell_walk
