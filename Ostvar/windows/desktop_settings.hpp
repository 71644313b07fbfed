// The player's settings kept between runs with the desktop's settings: an
// INI file "Ostvar.conf" in "Ostvar-ptbr" of the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config), written as each value changes. The file
// is read and written only while it is a regular file within its size limit:
// a link, folder, pipe or device at its name, or a file too large, is left as
// it is, the settings keep their defaults for the run (held in memory), and
// the store says why.
#pragma once

#include <QSettings>

#include <cstdint>
#include <memory>
#include <string>

#include "Ostvar/settings/settings_store.hpp"

namespace ostvar::windows {

// The largest settings file read: a few dozen keys take a few hundred bytes.
inline constexpr std::uint64_t kSettingsFileLimit = 1 << 20;

class DesktopSettingsStore final : public settings::SettingsStore {
 public:
  DesktopSettingsStore();
  // A store in the given INI file (the tests').
  explicit DesktopSettingsStore(const QString& file);

  std::optional<settings::SettingValue> value(std::string_view key) const override;
  void set(std::string_view key, settings::SettingValue value) override;
  std::string problem() const override { return problem_; }

  // The settings file of the user's configuration folder.
  static QString default_file();

 private:
  std::unique_ptr<QSettings> settings_;  // none when the file is not used
  settings::MemorySettingsStore memory_;
  std::string problem_;
};

}  // namespace ostvar::windows
