// Where the research page may navigate: files inside the session root only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Ostvar/research/session_navigation.hpp"
#include "support/temp_dir.hpp"

namespace session_navigation_test {
namespace {

namespace fs = std::filesystem;
using ostvar::research::navigation_allowed;

// Runs on real files because a link's target can only be found on disk.
TEST(SessionNavigation, FilesInsideTheRootOnly) {
  ov_test::TempDir dir;
  const fs::path root = dir.path() / "preview";
  fs::create_directories(root / "ui");
  // Shares the root's full path as a text prefix, so comparing strings without regard to the
  // folder boundary would let it through.
  fs::create_directories(dir.path() / "preview-other");
  std::ofstream(root / "ui" / "index.html") << "<p>";
  std::ofstream(dir.path() / "preview-other" / "index.html") << "<p>";
  // This file exists, so the cases that climb out to it cannot be refused merely because nothing
  // is there.
  std::ofstream(dir.path() / "secret.html") << "<p>";
  // By name the link lies inside the root, but its target lies outside; the verdict has to follow
  // the target.
  fs::create_symlink(dir.path() / "secret.html", root / "ui" / "out.html");
  const std::string base = root.string();
  struct Case {
    const char* name;
    std::string scheme;
    // An empty host and localhost are both accepted for a file; another host is refused even when
    // the path lies inside the root.
    std::string host;
    // Arrives percent-encoded and is judged by its decoded form: %69 is "i", so %69ndex.html is
    // index.html, and %2e%2e is "..", which climbs like a plain one. A decoded %00 would end a C
    // string early, leaving index.html of a name that ends in .png.
    std::string path;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"a page of the root", "file", "", base + "/ui/index.html", true},
      {"a page not written yet", "file", "", base + "/ui/later.html", true},
      {"on localhost", "file", "localhost", base + "/ui/index.html", true},
      {"percent-encoded", "file", "", base + "/ui/%69ndex.html", true},
      {"the root itself", "file", "", base, false},
      {"the root with its slash", "file", "", base + "/", false},
      {"a sibling folder whose name starts with the root's", "file", "", base + "-other/index.html", false},
      {"out through ..", "file", "", base + "/ui/../../secret.html", false},
      {"out through an encoded ..", "file", "", base + "/ui/%2e%2e/%2e%2e/secret.html", false},
      {"out through a link", "file", "", base + "/ui/out.html", false},
      {"another host", "file", "example.org", base + "/ui/index.html", false},
      {"a web address", "https", "example.org", "/index.html", false},
      {"data is no navigation", "data", "", "text/html,<p>", false},
      {"about:blank is no navigation", "about", "", "blank", false},
      {"a relative path", "file", "", "ui/index.html", false},
      {"an encoded NUL", "file", "", base + "/ui/index.html%00.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_allowed(root, c.scheme, c.host, c.path), c.allowed) << c.name;
}

}  // namespace
}  // namespace session_navigation_test
