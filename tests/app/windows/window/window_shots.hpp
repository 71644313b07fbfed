// Pictures of the windows under test, for a person to look at: written when
// OV_WINDOW_SHOTS names a folder, skipped otherwise.
#pragma once

#include <QDir>
#include <QFile>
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

// Copies a picture a program wrote (a self-check's capture) into the folder.
inline void keep(const std::string& path, const char* name) {
  const char* folder = std::getenv("OV_WINDOW_SHOTS");
  if (folder == nullptr || *folder == '\0') return;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  const QString target = QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name));
  QFile::remove(target);
  QFile::copy(QString::fromStdString(path), target);
}

}  // namespace window_shots
