/*
 * Gives a test a directory of its own, removed with its contents on destruction, and fills it with
 * regular files, sparse files, FIFOs and socket files. Paths are relative to that directory, and
 * missing parent directories are created. Also yields the id of a process that has already ended.
 */
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace ov_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the X's in this buffer, so the path is taken only after the call.
  std::string pattern = (fs::temp_directory_path() / "ov-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::set<std::string> TempDir::names() const {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
  return out;
}

void TempDir::put(const std::string& relative, const ov_core::Bytes& bytes) const {
  const fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::sparse(const std::string& relative, ov_core::u64 size) const {
  const fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Extending by ftruncate writes no data, so a huge size need not take disk space.
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
  ::close(fd);
  return p.string();
}

std::string TempDir::fifo(const std::string& relative) const {
  const fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  if (::mkfifo(p.c_str(), 0644) != 0) std::abort();
  return p.string();
}

std::string TempDir::socket(const std::string& relative) const {
  const fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating null: with the 108-byte sun_path of Linux, 107
  // characters is the limit.
  if (p.native().size() >= sizeof address.sun_path) std::abort();
  std::memcpy(address.sun_path, p.c_str(), p.native().size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
  ::close(fd);
  return p.string();
}

ov_core::u64 ended_process() {
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  // _exit skips the exit handlers and the flush of stdio buffers copied from the parent.
  if (child == 0) ::_exit(0);
  // Waiting reaps the child, so its id no longer names even a zombie.
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<ov_core::u64>(child);
}

}  // namespace ov_test
