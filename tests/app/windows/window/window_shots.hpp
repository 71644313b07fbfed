// Pictures of the windows under test, for a person to look at: written when
// OV_WINDOW_SHOTS names a folder, skipped otherwise.
#pragma once

#include <QDir>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace window_shots {

inline void take(QWidget& window, const char* name) {
  const char* folder = std::getenv("OV_WINDOW_SHOTS");
  if (folder == nullptr || *folder == '\0') return;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  window.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name) + ".png"), "PNG");
}

}  // namespace window_shots
