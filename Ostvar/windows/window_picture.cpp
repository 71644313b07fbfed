/*
 * Grabs a window, encodes the picture as PNG in memory and passes the bytes to the file writer, so
 * that nothing reaches the disk when encoding fails.
 */
#include "Ostvar/windows/window_picture.hpp"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <span>

#include "common/file_io.hpp"

namespace ostvar::windows {

std::optional<std::string> write_window_png(QWidget& window, const std::string& path) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!window.grab().save(&buffer, "PNG")) return path + ": the window's picture could not be written";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                            static_cast<std::size_t>(png.size()));
  // Zero means written; another value is turned into a text that goes to the caller.
  if (const int failure = ov_common::file_io::write(path, bytes); failure != 0) {
    return ov_common::file_io::write_error(path, failure);
  }
  return std::nullopt;
}

}  // namespace ostvar::windows
