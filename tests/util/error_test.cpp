/*
 * Fixes the exact texts, numbers and equality rules of the two error types. An EngineError has a
 * display form and a diagnostic form, and a SaveError can wrap an EngineError, whose diagnostic
 * form then appears inside its own. The expected strings are written out in full, so a change of
 * spelling, spacing or number base in either form fails here.
 */
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <system_error>

namespace error_test {

namespace {

using ov_core::EngineError;
using ov_core::save::SaveError;

// One error with both of its expected texts. They differ just for unported_callee, where display
// gives the name and a hexadecimal address, and diagnostic gives named fields.
struct TextCase {
  EngineError error;
  const char* display;
  const char* diagnostic;
};

TEST(EngineErrorText, EveryKindShowsItsFixedText) {
  // Diagnostic forms print addresses in decimal: 0x4990CC appears as 4821196. For unported_callee
  // the same address reads 0x42c868 in display, in lower case, and 4376680 in diagnostic. The name
  // with quotes and a backslash shows that diagnostic escapes them while display leaves them as
  // they are. The size 18446744073709551615 is the largest 64-bit value, so a size cut to 32 bits
  // would show.
  const TextCase cases[] = {
      {EngineError::empty_region(), "EmptyRegion", "EmptyRegion"},
      {EngineError::address_overflow(), "AddressOverflow", "AddressOverflow"},
      {EngineError::overlapping_regions(), "OverlappingRegions", "OverlappingRegions"},
      {EngineError::undeclared_access(0x4990CC, 4), "UndeclaredAccess { address: 4821196, size: 4 }",
       "UndeclaredAccess { address: 4821196, size: 4 }"},
      {EngineError::undeclared_access(1, 18446744073709551615ULL),
       "UndeclaredAccess { address: 1, size: 18446744073709551615 }",
       "UndeclaredAccess { address: 1, size: 18446744073709551615 }"},
      {EngineError::incomplete_field(0x4E24B0), "IncompleteField(5121200)", "IncompleteField(5121200)"},
      {EngineError::projection_field_mismatch(7), "ProjectionFieldMismatch(7)", "ProjectionFieldMismatch(7)"},
      {EngineError::unsupported_thread_getter(0x48C513, 0), "UnsupportedThreadGetter { address: 4769043, value: 0 }",
       "UnsupportedThreadGetter { address: 4769043, value: 0 }"},
      {EngineError::unknown_routine(0x46994B), "UnknownRoutine(4626763)", "UnknownRoutine(4626763)"},
      {EngineError::invalid_tick_rate(), "InvalidTickRate", "InvalidTickRate"},
      {EngineError::unported_callee("CalculGame game state", 0x42C868), "CalculGame game state at 0x42c868",
       "UnportedCallee { name: \"CalculGame game state\", address: 4376680 }"},
      {EngineError::unported_callee("say \"hi\"\\", 0), "say \"hi\"\\ at 0x0",
       "UnportedCallee { name: \"say \\\"hi\\\"\\\\\", address: 0 }"},
      {EngineError::invalid_frame_phase(1), "InvalidFramePhase(1)", "InvalidFramePhase(1)"},
      {EngineError::invalid_execution_mode(3), "InvalidExecutionMode(3)", "InvalidExecutionMode(3)"},
      {EngineError::execution_replay_mismatch(), "ExecutionReplayMismatch", "ExecutionReplayMismatch"},
      {EngineError::execution_projection_mismatch(), "ExecutionProjectionMismatch", "ExecutionProjectionMismatch"},
      {EngineError::invalid_rules(4), "InvalidRules(4)", "InvalidRules(4)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.diagnostic(), c.diagnostic);
  }
}

// The numbers follow the order of the kinds in the table above, counting from 0 and counting each
// kind once. Inserting a kind before the last one would shift those after it.
TEST(EngineErrorKinds, AreNumberedInOrder) {
  EXPECT_EQ(EngineError::empty_region().kind_number(), 0u);
  EXPECT_EQ(EngineError::undeclared_access(0, 0).kind_number(), 3u);
  EXPECT_EQ(EngineError::unported_callee("x", 0).kind_number(), 9u);
  // The field value 9 has no bearing on the kind number, which stays 14.
  EXPECT_EQ(EngineError::invalid_rules(9).kind_number(), 14u);
}

TEST(EngineErrorEquality, ComparesKindAndFields) {
  EXPECT_EQ(EngineError::invalid_tick_rate(), EngineError::invalid_tick_rate());
  // These two checks change one field at a time, first the name and then the address, so each must
  // count on its own.
  EXPECT_NE(EngineError::unported_callee("a", 1), EngineError::unported_callee("b", 1));
  EXPECT_NE(EngineError::unported_callee("a", 1), EngineError::unported_callee("a", 2));
  // Names compare by their bytes, not by where they are stored.
  static const char kCopy[] = "MissionLoad truncated ETA";
  // The named array has its own address, so comparing pointers would call these two errors
  // different.
  EXPECT_EQ(EngineError::unported_callee("MissionLoad truncated ETA", 0x458461),
            EngineError::unported_callee(kCopy, 0x458461));
  EXPECT_NE(EngineError::undeclared_access(1, 2), EngineError::undeclared_access(1, 4));
  // Both carry the value 1, so the kind alone tells them apart.
  EXPECT_NE(EngineError::invalid_frame_phase(1), EngineError::invalid_execution_mode(1));
  EXPECT_NE(EngineError::invalid_frame_phase(1), EngineError::invalid_frame_phase(2));
}

TEST(SaveErrorText, ShowsDiagnosticForms) {
  EXPECT_EQ(SaveError::invalid("header magic").diagnostic(), "Invalid(\"header magic\")");
  EXPECT_EQ(SaveError::version(2, 7).diagnostic(), "Version { format: 2, schema: 7 }");
  EXPECT_EQ(SaveError::checksum().diagnostic(), "Checksum");
  EXPECT_EQ(SaveError::limit().diagnostic(), "Limit");
  EXPECT_EQ(SaveError::busy().diagnostic(), "Busy");
  // The wrapped engine error shows its diagnostic form, never " at 0x".
  EXPECT_EQ(SaveError::engine(EngineError::unported_callee("CalculGame game state", 0x42C868)).diagnostic(),
            "Engine(UnportedCallee { name: \"CalculGame game state\", address: 4376680 })");
  // A system error in words, naming the file when it is known.
  EXPECT_EQ(SaveError::io(std::make_error_code(std::errc::no_such_file_or_directory)).diagnostic(),
            "Io(No such file or directory)");
  // A given description replaces the system's own words, and the path goes before it with a colon.
  EXPECT_EQ(SaveError::io(std::make_error_code(std::errc::is_a_directory), "a folder stands at this name", "/tmp/s")
                .diagnostic(),
            "Io(/tmp/s: a folder stands at this name)");
}

TEST(SaveErrorEquality, ComparesKindAndFields) {
  EXPECT_EQ(SaveError::checksum(), SaveError::checksum());
  EXPECT_NE(SaveError::version(1, 2), SaveError::version(1, 3));
  EXPECT_NE(SaveError::checksum(), SaveError::limit());
  // Wrapped errors are compared by their content: two built separately from rule 5 are equal,
  // while 5 and 6 differ.
  EXPECT_EQ(SaveError::engine(EngineError::invalid_rules(5)), SaveError::engine(EngineError::invalid_rules(5)));
  EXPECT_NE(SaveError::engine(EngineError::invalid_rules(5)), SaveError::engine(EngineError::invalid_rules(6)));
}

}  // namespace

}  // namespace error_test
