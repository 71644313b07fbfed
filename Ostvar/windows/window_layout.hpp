// What the application's windows share in laying out their widgets: texts
// turned into Qt's, and frames measured, as the windows' layouts give them,
// from the lower-left corner of the content.
#pragma once

#include <QRect>
#include <QString>
#include <string_view>

namespace ostvar::windows {

// A UTF-8 text as Qt's.
inline QString qt_text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The frame (x, y, width, height) given from the lower left of a content
// `content_height` high, as a widget's geometry (from the upper left).
inline QRect from_lower_left(int content_height, int x, int y, int width, int height) {
  return {x, content_height - y - height, width, height};
}

}  // namespace ostvar::windows
