// Where the player's settings are kept between runs: one value per key, in a
// store the application supplies (its platform part keeps them with the
// desktop's settings; the tests keep them in memory). Reading a setting asks
// the store for the key's value and takes it only when it has the expected
// kind; anything else reads as absent, so the setting's default applies.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ostvar::settings {

// A stored value as a store hands it back. Stores that keep text only (an
// INI file) hand back text; the readers below understand it.
using SettingValue = std::variant<bool, std::int64_t, double, std::string>;

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The value stored under the key, or none when the key is absent.
  virtual std::optional<SettingValue> value(std::string_view key) const = 0;
  virtual void set(std::string_view key, SettingValue value) = 0;
  // Why the values are not kept between runs (the store's file cannot be
  // used), for the status line; empty when they are.
  virtual std::string problem() const { return {}; }
};

// A store held in memory, for the tests and for runs that must not touch the
// player's settings.
class MemorySettingsStore final : public SettingsStore {
 public:
  std::optional<SettingValue> value(std::string_view key) const override;
  void set(std::string_view key, SettingValue value) override;
  void remove(std::string_view key);
  const std::map<std::string, SettingValue, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, SettingValue, std::less<>> values_;
};

// Typed reads: none when the key is absent or its value is not of the kind
// asked for. An integer is an integer value, a double with a whole value, or
// decimal text; a Boolean is a Boolean, 0 or 1, or "true"/"false"; a number
// is any integer or double, or decimal text ("nan" and "inf" included).
std::optional<std::int64_t> read_integer(const SettingsStore& store, std::string_view key);
std::optional<bool> read_bool(const SettingsStore& store, std::string_view key);
std::optional<double> read_number(const SettingsStore& store, std::string_view key);

}  // namespace ostvar::settings
