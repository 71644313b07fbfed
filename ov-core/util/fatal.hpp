// Fatal programming errors: conditions that can only come from a bug in the
// engine itself ("nested memory transaction", "undo write", ...). They end the
// step at once and are caught only at the engine interface.
#pragma once

#include <stdexcept>
#include <string>

namespace ov_core {

class Fatal : public std::logic_error {
 public:
  explicit Fatal(const std::string& what) : std::logic_error(what) {}
  explicit Fatal(const char* what) : std::logic_error(what) {}
};

[[noreturn]] inline void fatal(const char* what) { throw Fatal(what); }

}  // namespace ov_core
