// A fresh temporary folder for a test, removed with everything in it.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "util/bytes.hpp"

namespace ov_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // The path of a file inside the folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // The names of the folder's entries.
  std::set<std::string> names() const;
  // Writes a file under the folder, making its folders.
  void put(const std::string& relative, const ov_core::Bytes& bytes) const;
  // A sparse file of `size` bytes (no block written), making its folders; its path.
  std::string sparse(const std::string& relative, ov_core::u64 size) const;
  // A named pipe without a writer, making its folders; its path.
  std::string fifo(const std::string& relative) const;
  // A Unix socket bound at the name and left in place (the kind of file a
  // read answers with "No such device or address"), making its folders; its path.
  std::string socket(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// The number of a process that has ended (a child that exited and was reaped).
ov_core::u64 ended_process();

}  // namespace ov_test
