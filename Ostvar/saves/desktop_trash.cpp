#include "Ostvar/saves/desktop_trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/player_words.hpp"

namespace ostvar::saves {

namespace {

namespace fs = std::filesystem;
using ov_common::fail;

constexpr int kNameAttempts = 1000;

std::string reason(int error) { return ov_common::player_words::system_error(error); }

// Writes the whole text and flushes it; 0 or the errno value.
int write_synced(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) != 0 ? errno : 0;
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A folder of the Trash, made private when it is new; 0 or the errno value.
int make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  }
  return errno;
}

// The folders above the Trash that do not exist yet (a new account's data
// home), made private to the user as the desktop's folder rules ask; the
// first that cannot be made, with its reason, or empty. Something other
// than a folder above it (a data home that is a file) is named as the reason.
std::string make_missing_parents(const fs::path& root) {
  std::vector<fs::path> missing;
  for (fs::path at = root.parent_path(); !at.empty() && at != at.root_path(); at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) break;
      return at.string() + " não é uma pasta, e a Lixeira " + root.string() + " não pode ficar dentro dele";
    }
    if (errno == ENOTDIR) continue;  // a file further up: named there
    if (errno != ENOENT) break;
    missing.push_back(at);
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at)
    if (const int rc = make_folder(at->string()); rc != 0) return at->string() + ": " + reason(rc);
  return {};
}

// The path of `name` (and `suffix`) in `folder`.
std::string joined(const std::string& folder, const std::string& name, std::string_view suffix = {}) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size() + suffix.size());
  path.append(folder).append(1, '/').append(name).append(suffix);
  return path;
}

// The name tried at attempt n: the name itself, then "stem.n.ext".
std::string candidate(const std::string& name, int attempt) {
  if (attempt == 1) return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(attempt);
  return name.substr(0, dot) + "." + std::to_string(attempt) + name.substr(dot);
}

}  // namespace

DesktopTrash::DesktopTrash(std::string root, DeletionDate date) : root_(std::move(root)), date_(std::move(date)) {}

std::string DesktopTrash::default_root() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/Trash";
}

std::string DesktopTrash::local_date_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  char text[32] = "";
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string trash_info(const std::string& absolute_path, const std::string& date) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char ch : absolute_path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      encoded.push_back(ch);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + date + "\n";
}

ov_common::Expected<std::string, std::string> DesktopTrash::move(const std::string& path) const {
  std::error_code ec;
  const fs::path original = fs::absolute(fs::path(path), ec);
  if (ec) return fail(reason(ec.value()));
  const std::string name = original.filename().string();
  if (name.empty() || name == "." || name == "..") return fail(reason(EINVAL));
  struct stat item {};
  if (::lstat(original.c_str(), &item) != 0) return fail(reason(errno));
  const std::string files = root_ + "/files", info = root_ + "/info";
  if (std::string failed = make_missing_parents(root_); !failed.empty()) return fail(std::move(failed));
  for (const std::string& folder : {root_, files, info})
    if (const int rc = make_folder(folder); rc != 0) return fail(folder + ": " + reason(rc));
  const std::string text = trash_info(original.string(), date_());
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    const std::string trashed = candidate(name, attempt);
    const std::string info_path = joined(info, trashed, ".trashinfo");
    // The info file claims the name; one that exists belongs to another item.
    const int fd = ::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(reason(errno));
    }
    const std::string target = joined(files, trashed);
    struct stat taken {};
    if (::lstat(target.c_str(), &taken) == 0) {
      ::close(fd);
      ::unlink(info_path.c_str());
      continue;
    }
    int rc = write_synced(fd, text);
    if (::close(fd) != 0 && rc == 0) rc = errno;
    if (rc == 0 && ::rename(original.c_str(), target.c_str()) != 0) rc = errno;
    if (rc != 0) {
      ::unlink(info_path.c_str());
      return fail(reason(rc));
    }
    sync_folder(info);
    sync_folder(files);
    sync_folder(original.parent_path().string());
    return target;
  }
  return fail(reason(EEXIST));
}

}  // namespace ostvar::saves
