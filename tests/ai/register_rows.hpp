// Runs a module's register row by its legacy name, as a caller that holds
// the name does: a name no row answers is a failure of the test.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/memory.hpp"
#include "state/registers.hpp"
#include "util/result.hpp"

namespace ai_test {

inline ov_core::Result<ov_core::state::Registers> run_row(std::span<const ov_core::frame::RegisterRow> rows,
                                                          std::string_view name, ov_core::memory::MemoriaJogo& m,
                                                          const ov_core::state::Registers& regs) {
  const ov_core::frame::RegisterRow* row = ov_core::frame::find_row(rows, name);
  if (row == nullptr) {
    ADD_FAILURE() << "no register row answers " << name;
    return ov_core::unported(name, 0);
  }
  return row->routine(m, regs);
}

}  // namespace ai_test
