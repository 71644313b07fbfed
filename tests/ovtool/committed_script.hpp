// A host input script of the repository (scripts/input/NAME), read and parsed
// as `ovtool --input` reads it; a missing file or a line that does not parse
// fails the test that asked for it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ovtool_support/input_script.hpp"

namespace ov_test {

inline ovtool::InputScript committed_script(const std::string& name) {
  std::ifstream file(std::string(OV_SOURCE_DIR) + "/scripts/input/" + name);
  EXPECT_TRUE(file) << "the script file " << name;
  std::stringstream text;
  text << file.rdbuf();
  auto script = ovtool::parse_input_script(text.str());
  EXPECT_TRUE(script) << name << " line " << script.error().line << ": " << script.error().text;
  return script ? *script : ovtool::InputScript{};
}

}  // namespace ov_test
