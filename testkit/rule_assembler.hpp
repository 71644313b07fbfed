// The rule assembler of the synthetic CD: computer-player rules written as
// text and assembled into the rule file OSTVAR.RUL and its byte-inverted
// symbol file OSTVAR.SBL, in the form the start-up's rule loader reads.
//
// One statement per line; `#` starts a comment.
//
//   symbol NAME ADDRESS        the routine NAME lies at ADDRESS in the executable
//   kind K LABEL               problem kind K (1 to 63) starts at rule LABEL
//   [LABEL:] OPERATION ARG... [-> rN] [? SUCCESS [: FAILURE]]
//
// OPERATION is a routine name (relocated through the symbol file; the names
// of the rule operation table and of the three synthetic inline operations
// are known without a `symbol` line), `NULL`, `task K` (a sub-task of
// problem kind K) or a number (a code address written as is). An ARG is a
// task register `r1` to `r15` or a number; the numbers of one rule must agree,
// since a rule holds one immediate value. `-> rN` stores the value in
// register N. SUCCESS and FAILURE are labels or the end marks `end` (rule 0),
// `succeed` (1), `fail` (2) and `stop` (3); a missing link (`? : FAILURE`
// leaves out the success link) goes on to the next rule of the text (`end`
// after the last one). Rules are numbered from 4
// in the order of the text.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "state/memory.hpp"
#include "testkit/legacy_files.hpp"

namespace ov_test {

struct AssembledRules {
  RuleFile rul;
  SymbolFile sbl;
  std::map<std::string, u16> labels;  // rule index of each label
  std::string error;                  // "line N: ..." when the text is malformed
  bool ok() const { return error.empty(); }
};

// Assembles `text`; on a malformed statement `error` names the line.
AssembledRules assemble_rules(std::string_view text);

// Assembles `text` and loads it into `image` with the start-up's rule loader;
// the label table, or aborts the test binary when the text or the load fails
// (rule fixtures are known to be valid).
std::map<std::string, u16> load_rules(ov_core::memory::MemoriaJogo& image, std::string_view text);

}  // namespace ov_test
