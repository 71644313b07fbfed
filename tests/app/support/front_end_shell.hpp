// The application shell over the front end's CD (its first stage won at
// once) in the window tests: the CD imported once for the whole binary, the
// shell's saved games and settings kept apart for each test, and its
// desktop the tests' double.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/settings/menu_rules.hpp"
#include "Ostvar/settings/settings_store.hpp"
#include "Ostvar/windows/application_shell.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/imported_cd.hpp"

namespace live_fixture {

struct FrontEndShell : DesktopDouble {
  ov_test::TempDir saves;
  ostvar::settings::MemorySettingsStore store;
  std::unique_ptr<ostvar::windows::ApplicationShell> shell;

  // `data_folder`: another data folder than the imported CD's; `extra`: the
  // command line's words after the program's name.
  explicit FrontEndShell(const std::string& data_folder = {}, std::vector<std::string> extra = {}) {
    ImportedCd& cd = ImportedCd::front_end();
    EXPECT_EQ(cd.error, "");
    std::vector<std::string> args{"ostvar"};
    args.insert(args.end(), extra.begin(), extra.end());
    ostvar::windows::ShellPlace place{
        args,
        {(cd.dir.path() / "resources").string(), data_folder.empty() ? (cd.dir.path() / "data").string() : data_folder},
        "0.1.0",
        "0123456789abcdef0123456789abcdef01234567"};
    save_folder = (saves.path() / "Partidas").string();
    shell = std::make_unique<ostvar::windows::ApplicationShell>(std::move(place), &store);
    shell->set_desktop(this);
  }
  ostvar::windows::MenuBar& menus() { return shell->menus(); }
  QAction* item(ostvar::settings::MenuAction action, int tag = 0) { return menus().item(action, tag); }
};

}  // namespace live_fixture
