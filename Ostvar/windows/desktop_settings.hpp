// The player's settings kept between runs with the desktop's settings: an
// INI file "Ostvar.conf" in "Ostvar-ptbr" of the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config), written as each value changes.
#pragma once

#include <QSettings>

#include "Ostvar/settings/settings_store.hpp"

namespace ostvar::windows {

class DesktopSettingsStore final : public settings::SettingsStore {
 public:
  DesktopSettingsStore();
  // A store in the given INI file (the tests').
  explicit DesktopSettingsStore(const QString& file);

  std::optional<settings::SettingValue> value(std::string_view key) const override;
  void set(std::string_view key, settings::SettingValue value) override;

 private:
  mutable QSettings settings_;
};

}  // namespace ostvar::windows
