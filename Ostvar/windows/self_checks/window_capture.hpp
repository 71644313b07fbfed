// The capture of one of the application's own windows as a PNG file: Qt's
// grab of the window (the game view's picture comes from its framebuffer),
// scaled to exactly twice the window's logical size whatever the screen, no
// pointer, written through the durable writer (a failed write leaves any
// earlier file whole). The answer, whether the file was written or why not,
// comes once, later, on the main thread.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace ostvar::windows::self_checks {

// The window's picture at twice its logical size; none when the window is
// not shown or has no size.
std::optional<QImage> window_picture(QWidget& window);

// Writes `picture` as PNG at `path` durably: none, or what failed, naming the file.
std::optional<std::string> write_png(const QImage& picture, const std::string& path);

// Main thread. Captures `window` to `path`; `completion` is called exactly
// once, on a later turn of the main thread's event loop (never inside this
// call), with none once the file is written, else what failed, naming the
// file (no window, one that is not shown, or a write that failed; then no
// file is written, and the program's end is marked failed:
// self_checks::note_unwritten_output).
void capture_window(QWidget* window, const std::string& path,
                    std::function<void(const std::optional<std::string>& failure)> completion);
// The same, answering only whether the file was written.
void capture_own_window(QWidget* window, const std::string& path, std::function<void(bool written)> completion);

}  // namespace ostvar::windows::self_checks
