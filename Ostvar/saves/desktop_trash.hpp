// The desktop's Trash as freedesktop.org describes it: an item moves into
// TRASH/files under a name free there, and TRASH/info/NAME.trashinfo records
// where it came from and when, so that a file manager can put it back. The
// info file is created first (claiming the name), then the item is renamed
// into place; a failed rename removes the info file again. The Trash is
// $XDG_DATA_HOME/Trash (else ~/.local/share/Trash); its folders, and a data
// home that does not exist yet, are made private to the user. An item on
// another file system than the Trash is refused rather than copied.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "common/expected.hpp"

namespace ostvar::saves {

class DesktopTrash {
 public:
  // The deletion date as the info file records it ("2026-12-14T18:02:00").
  using DeletionDate = std::function<std::string()>;

  explicit DesktopTrash(std::string root = default_root(), DeletionDate date = local_date_now);

  // The user's Trash folder.
  static std::string default_root();
  // The local date and time now, "YYYY-MM-DDThh:mm:ss".
  static std::string local_date_now();

  const std::string& root() const { return root_; }

  // Moves the item at `path` into the Trash: its new path, or the system's
  // reason.
  ov_common::Expected<std::string, std::string> move(const std::string& path) const;

 private:
  std::string root_;
  DeletionDate date_;
};

// The text of an info file: "[Trash Info]", "Path=" the absolute original
// path with every byte but letters, digits, "-._~/" percent-encoded, and
// "DeletionDate=".
std::string trash_info(const std::string& absolute_path, const std::string& date);

}  // namespace ostvar::saves
