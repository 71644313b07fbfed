#include "Ostvar/windows/desktop_settings.hpp"

#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>

#include "common/file_io.hpp"
#include "common/player_words.hpp"

namespace ostvar::windows {

namespace {

QString key_of(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

// Why the settings file at `path` is not used, empty when it is (nothing
// there yet, or a regular file within the limit). A link is never followed.
std::string refusal(const std::string& path) {
  struct stat st {};
  namespace words = ov_common::player_words;
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? std::string() : path + ": " + words::system_error(errno);
  if (S_ISLNK(st.st_mode)) return path + ": é um link simbólico, não um arquivo comum";
  if (const auto what = ov_common::file_io::not_regular(st.st_mode); !what.empty())
    return path + ": é " + words::not_regular(what) + ", não um arquivo comum";
  if (static_cast<std::uint64_t>(st.st_size) > kSettingsFileLimit)
    return path + ": " + std::to_string(st.st_size) + " bytes, acima do limite de " +
           std::to_string(kSettingsFileLimit) + " bytes das configurações";
  return {};
}

}  // namespace

QString DesktopSettingsStore::default_file() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Ostvar-ptbr/Ostvar.conf");
}

DesktopSettingsStore::DesktopSettingsStore() : DesktopSettingsStore(default_file()) {}

DesktopSettingsStore::DesktopSettingsStore(const QString& file) {
  if (const std::string why = refusal(file.toStdString()); !why.empty()) {
    problem_ = "Configurações padrão nesta sessão, sem gravar · " + why;
    return;
  }
  settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

std::optional<settings::SettingValue> DesktopSettingsStore::value(std::string_view key) const {
  // Values set since the file could no longer be written come first.
  if (auto held = memory_.value(key); held || !settings_) return held;
  const QVariant stored = settings_->value(key_of(key));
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
  if (!settings_) {
    memory_.set(key, std::move(value));
    return;
  }
  // Written only while a regular file (or nothing) stands at the name.
  if (const std::string why = refusal(settings_->fileName().toStdString()); !why.empty()) {
    problem_ = "Configurações não gravadas · " + why;
    memory_.set(key, std::move(value));
    return;
  }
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
  settings_->setValue(key_of(key), stored);
  settings_->sync();
}

}  // namespace ostvar::windows
