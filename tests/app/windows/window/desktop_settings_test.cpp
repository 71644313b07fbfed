// The settings kept between runs: every kind of value the player's settings
// store comes back, from a fresh store on the same file, as the settings
// read it.
#include "Ostvar/windows/desktop_settings.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "Ostvar/settings/engine_rules.hpp"
#include "Ostvar/settings/user_settings.hpp"
#include "support/temp_dir.hpp"

namespace desktop_settings_test {
namespace {

using namespace ostvar::settings;
using ostvar::windows::DesktopSettingsStore;

TEST(DesktopSettings, EverySettingReadsBackFromTheFileAsItWasStored) {
  const ov_test::TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "Ostvar.conf").string());
  AudioSettings audio;
  audio.effects_volume = 0.25f;
  audio.effects_muted = true;
  audio.music_volume = 0.75f;
  {
    DesktopSettingsStore store(file);
    EXPECT_EQ(load_difficulty(store), Difficulty::normal);
    EXPECT_TRUE(modern_hotkeys_enabled(store));
    store_difficulty(store, Difficulty::hard);
    store_game_speed(store, GameSpeed::double_speed);
    store_audio_settings(store, audio);
    store_modern_hotkeys(store, false);
    store_modern_paths(store, true);
    store_display_options(store, {true, true});
    store_autosave_interval(store, AutosaveInterval::ten);
    // The same run reads its own values.
    EXPECT_EQ(load_audio_settings(store), audio);
  }
  DesktopSettingsStore again(file);
  EXPECT_EQ(load_difficulty(again), Difficulty::hard);
  EXPECT_EQ(load_game_speed(again), GameSpeed::double_speed);
  EXPECT_EQ(load_audio_settings(again), audio);
  EXPECT_FALSE(modern_hotkeys_enabled(again));
  EXPECT_TRUE(modern_paths_enabled(again));
  EXPECT_EQ(load_display_options(again), (DisplayOptions{true, true}));
  EXPECT_EQ(load_autosave_interval(again), AutosaveInterval::ten);
  // A key never stored is absent.
  EXPECT_FALSE(again.value("OstvarNothing").has_value());
}

// Only a regular file within its limit is read and written: a pipe is never
// waited on, a huge sparse file never read, a link never written through.
// The defaults play, values set stay for the run, and the store says why.
TEST(DesktopSettings, ASettingsFileThatIsNoRegularFileKeepsTheDefaultsAndIsLeftAsItIs) {
  const ov_test::TempDir dir;
  const ov_test::TempDir outside;
  outside.put("elsewhere.conf", ov_core::Bytes{'[', 'x', ']', '\n'});
  const std::string elsewhere = outside / "elsewhere.conf";
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string why;
  };
  const Case cases[] = {
      {"a pipe", [&dir](const std::string&) { dir.fifo("Ostvar.conf"); }, ": é um pipe nomeado, não um arquivo comum"},
      {"a huge file", [&dir](const std::string&) { dir.sparse("Ostvar.conf", std::uint64_t{2} << 30); },
       ": 2147483648 bytes, acima do limite de 1048576 bytes das configurações"},
      {"a link", [&elsewhere](const std::string& p) { std::filesystem::create_symlink(elsewhere, p); },
       ": é um link simbólico, não um arquivo comum"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       ": é uma pasta, não um arquivo comum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "Ostvar.conf";
    std::filesystem::remove_all(path);
    c.make(path);
    const auto type = std::filesystem::symlink_status(path).type();
    DesktopSettingsStore store(QString::fromStdString(path));
    EXPECT_EQ(store.problem(), "Configurações padrão nesta sessão, sem gravar · " + path + c.why);
    EXPECT_EQ(load_difficulty(store), Difficulty::normal);
    store_difficulty(store, Difficulty::hard);
    EXPECT_EQ(load_difficulty(store), Difficulty::hard);  // for this run
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
  }
  std::ifstream in(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[x]\n");
  // A link to a device (made where this user may make one: root) is never
  // written through: the device stays a device.
  const std::string device = outside / "zero";
  if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0) {
    const std::string path = dir / "Ostvar.conf";
    std::filesystem::remove_all(path);
    std::filesystem::create_symlink(device, path);
    {
      DesktopSettingsStore store(QString::fromStdString(path));
      EXPECT_EQ(store.problem(), "Configurações padrão nesta sessão, sem gravar · " + path +
                                     ": é um link simbólico, não um arquivo comum");
      store_difficulty(store, Difficulty::hard);
    }
    EXPECT_EQ(std::filesystem::symlink_status(device).type(), std::filesystem::file_type::character);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::symlink);
  }
  // A regular file is used, and says nothing.
  std::filesystem::remove_all(dir / "Ostvar.conf");
  EXPECT_EQ(DesktopSettingsStore(QString::fromStdString(dir / "Ostvar.conf")).problem(), "");
}

}  // namespace
}  // namespace desktop_settings_test
