// A window's picture as a PNG file, written through the durable writer so
// that a failed write leaves any earlier file whole.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

namespace ostvar::windows {

// Writes what the window shows (its game view included) to `path`; none on
// success, else the reason, naming the file.
std::optional<std::string> write_window_png(QWidget& window, const std::string& path);

}  // namespace ostvar::windows
