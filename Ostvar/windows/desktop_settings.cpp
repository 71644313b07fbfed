#include "Ostvar/windows/desktop_settings.hpp"

namespace ostvar::windows {

namespace {

QString key_of(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

}  // namespace

DesktopSettingsStore::DesktopSettingsStore()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostvar-ptbr"),
                QStringLiteral("Ostvar")) {}

DesktopSettingsStore::DesktopSettingsStore(const QString& file) : settings_(file, QSettings::IniFormat) {}

std::optional<settings::SettingValue> DesktopSettingsStore::value(std::string_view key) const {
  const QVariant stored = settings_.value(key_of(key));
  if (!stored.isValid()) return std::nullopt;
  // Read back from the file every value is text; the store's readers take it.
  switch (stored.typeId()) {
    case QMetaType::Bool:
      return stored.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
      return static_cast<std::int64_t>(stored.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return stored.toDouble();
    default:
      return stored.toString().toStdString();
  }
}

void DesktopSettingsStore::set(std::string_view key, settings::SettingValue value) {
  QVariant stored;
  std::visit(
      [&stored](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          stored = QString::fromStdString(v);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          stored = static_cast<qlonglong>(v);
        } else {
          stored = v;
        }
      },
      value);
  settings_.setValue(key_of(key), stored);
  settings_.sync();
}

}  // namespace ostvar::windows
