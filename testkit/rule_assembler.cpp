/*
 * Turns a small line-based rule language into the bytes of a rule file and a symbol file, and can
 * load both into a memory image. Reading goes line by line: rules, kind entries and symbol
 * addresses are collected first, and labels and routine names are resolved only after the last
 * line, so a rule may refer to something defined further down. The first error stops the work and
 * is kept with its line number. Rule numbers follow the order of writing, which the labels, the
 * default links and the output all depend on.
 */
#include "testkit/rule_assembler.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <tuple>
#include <vector>

#include "ai/rule_operations.hpp"
#include "data/rule_file.hpp"

namespace ov_test {

namespace {

// Numbers 0 to 3 are the end marks, so the first written rule is number 4 and a link can hold
// either without confusion.
constexpr u32 kFirstRule = 4;
// Register numbers fill a 4-bit field in which 0 as an argument source means the immediate value,
// leaving 1 to 15.
constexpr u32 kRegisters = 15;
constexpr u32 kMaxArguments = 6;  // the argument sources that fit above the count field
constexpr u32 kProblemKinds = 64;

// A rule as written, before its links are resolved.
struct Written {
  std::size_t line = 0;
  Rule rule;
  std::string success;
  std::string failure;
  std::optional<std::string> name;  // a routine named through the symbol file
};

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Base 0 lets strtoull read decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. The
// sign is taken off first and applied modulo 2^32: "-1" gives 0xFFFFFFFF. Trailing characters or a
// magnitude above 32 bits give no value.
std::optional<u32> number(const std::string& w) {
  if (w.empty()) return std::nullopt;
  const bool negative = w[0] == '-';
  const std::string digits = negative ? w.substr(1) : w;
  if (digits.empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(digits.c_str(), &end, 0);
  if (end == nullptr || *end != 0 || v > 0xFFFFFFFFull) return std::nullopt;
  const u32 value = static_cast<u32>(v);
  return negative ? 0u - value : value;
}

std::optional<u32> register_of(const std::string& w) {
  if (w.size() < 2 || w[0] != 'r') return std::nullopt;
  const std::optional<u32> k = number(w.substr(1));
  if (!k || *k < 1 || *k > kRegisters) return std::nullopt;
  return k;
}

std::optional<u32> end_mark(const std::string& w) {
  if (w == "end") return 0u;
  if (w == "succeed") return 1u;
  if (w == "fail") return 2u;
  if (w == "stop") return 3u;
  return std::nullopt;
}

// The names known without a `symbol` statement.
std::map<std::string, u32> known_symbols() {
  std::map<std::string, u32> known;
  // emplace keeps the first entry, so a name that occurs twice in the table keeps its earlier
  // address, and the three names added below do not replace a table entry.
  for (const ov_core::rule_operations::Operation& o : ov_core::rule_operations::table()) {
    if (!o.name.empty()) known.emplace(std::string(o.name), o.address);
  }
  known.emplace(kRuleTrue, 0x47F31C);
  known.emplace(kRuleFalse, 0x47F322);
  known.emplace(kRuleSleep, 0x47DA7A);
  return known;
}

class Assembler {
 public:
  AssembledRules run(std::string_view text) {
    std::size_t line_number = 0;
    std::size_t at = 0;
    // The <= lets a last line without a newline be read; after a final newline it costs one empty
    // line, which statement ignores.
    while (at <= text.size() && out_.ok()) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      ++line_number;
      std::string_view line = text.substr(at, end - at);
      if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
      statement(line_number, line);
      at = end + 1;
    }
    if (out_.ok()) finish();
    return std::move(out_);
  }

 private:
  // Keeps only the first error, since ok() is false afterwards.
  void error(std::size_t line, const std::string& what) {
    if (out_.ok()) out_.error = "line " + std::to_string(line) + ": " + what;
  }

  void statement(std::size_t line, std::string_view text) {
    std::vector<std::string> w = words_of(text);
    if (w.empty()) return;
    if (w[0] == "symbol") {
      const std::optional<u32> address = w.size() == 3 ? number(w[2]) : std::nullopt;
      if (!address) return error(line, "symbol NAME ADDRESS expected");
      symbols_[w[1]] = *address;
      return;
    }
    if (w[0] == "kind") {
      const std::optional<u32> k = w.size() == 3 ? number(w[1]) : std::nullopt;
      if (!k || *k == 0 || *k >= kProblemKinds) return error(line, "kind K LABEL expected, K from 1 to 63");
      kinds_.emplace_back(line, *k, w[2]);
      return;
    }
    if (w[0].back() != ':') return rule(line, w);
    const std::string label = w[0].substr(0, w[0].size() - 1);
    // An end mark cannot be a label because link tries the marks first and would never reach it.
    if (label.empty() || end_mark(label) || out_.labels.count(label) != 0) {
      return error(line, "label " + label + " empty, an end mark or used twice");
    }
    // The rule on this line is not yet stored, so the current count gives its number: with two
    // rules written, the label is 6. A label therefore needs its rule on the same line.
    out_.labels[label] = static_cast<u16>(kFirstRule + written_.size());
    rule(line, std::vector<std::string>(w.begin() + 1, w.end()));
  }

  // Parses an operation, its arguments, an optional result register and optional links, in that
  // order. The links stay as text for finish to resolve.
  void rule(std::size_t line, const std::vector<std::string>& w) {
    if (w.empty()) return error(line, "operation expected");
    Written r;
    r.line = line;
    std::size_t i = 1;
    // The operation.
    if (w[0] == "task") {
      const std::optional<u32> k = w.size() > 1 ? number(w[1]) : std::nullopt;
      if (!k || *k == 0 || *k >= kProblemKinds) return error(line, "task K expected, K from 1 to 63");
      r.rule.operation = *k;
      i = 2;
    } else if (const std::optional<u32> address = number(w[0])) {
      r.rule.operation = *address;
    } else {
      r.name = w[0];
    }
    // Arguments, result register and links.
    u32 count = 0;
    std::optional<u32> immediate;
    for (; i < w.size() && w[i] != "->" && w[i] != "?"; ++i) {
      if (count == kMaxArguments) return error(line, "at most six arguments");
      u32 source = 0;
      if (const std::optional<u32> k = register_of(w[i])) {
        source = *k;
      } else if (const std::optional<u32> v = number(w[i])) {
        // A rule has a single immediate field, so "5 5" is accepted and shares it, while "5 6" is
        // an error.
        if (immediate && *immediate != *v) return error(line, "one immediate value per rule");
        immediate = *v;
      } else {
        return error(line, "argument " + w[i] + " is neither a register nor a number");
      }
      // Flags hold the result register in bits 0 to 3, the argument count in bits 4 to 7 and one
      // 4-bit source per argument from bit 8. For "r1 5 -> r2" the sources are 1 and 0, giving
      // 0x100 + 0x20 + 2 = 0x122, with 5 as the immediate.
      r.rule.flags |= source << (8 + 4 * count);
      ++count;
    }
    r.rule.flags |= count << 4;
    r.rule.immediate = immediate.value_or(0);
    if (i < w.size() && w[i] == "->") {
      const std::optional<u32> k = i + 1 < w.size() ? register_of(w[i + 1]) : std::nullopt;
      if (!k) return error(line, "-> rN expected");
      r.rule.flags |= *k;
      i += 2;
    }
    if (i < w.size() && w[i] == "?") {
      if (i + 1 >= w.size()) return error(line, "? SUCCESS expected");
      // "? : FAILURE" goes on to the next rule on success.
      if (w[i + 1] != ":") {
        r.success = w[i + 1];
        ++i;
      }
      // Steps past the success target, or past the "?" when there is none, so that i stands on the
      // ":" in both forms.
      ++i;
      if (i < w.size() && w[i] == ":") {
        if (i + 1 >= w.size()) return error(line, ": FAILURE expected");
        r.failure = w[i + 1];
        i += 2;
      }
    }
    if (i != w.size()) return error(line, "unexpected " + w[i]);
    written_.push_back(std::move(r));
  }

  std::optional<u32> link(std::size_t line, const std::string& target, std::size_t index) {
    // A link left out goes to the next rule, and from the last rule to 0, the "end" mark. Index 0
    // of two rules gives 5; index 1 gives 0.
    if (target.empty()) return index + 1 < written_.size() ? static_cast<u32>(kFirstRule + index + 1) : 0u;
    if (const std::optional<u32> mark = end_mark(target)) return mark;
    const auto found = out_.labels.find(target);
    if (found == out_.labels.end()) {
      error(line, "unknown label " + target);
      return std::nullopt;
    }
    return found->second;
  }

  void finish() {
    std::map<std::string, u32> symbols = known_symbols();
    // Statements in the text override the built-in names, and apply to the whole text wherever
    // they stand.
    for (const auto& [name, address] : symbols_) symbols[name] = address;
    std::map<std::string, u32> used;
    for (std::size_t k = 0; k < written_.size(); ++k) {
      Written& r = written_[k];
      const std::optional<u32> success = link(r.line, r.success, k);
      const std::optional<u32> failure = link(r.line, r.failure, k);
      if (!success || !failure) return;
      r.rule.success = *success;
      r.rule.failure = *failure;
      if (r.name) {
        // "NULL" is passed on by name without needing an address, and gets no entry in the symbol
        // file.
        if (*r.name != "NULL") {
          const auto symbol = symbols.find(*r.name);
          if (symbol == symbols.end()) return error(r.line, "unknown routine " + *r.name);
          used[*r.name] = symbol->second;
        }
        const Rule& rule = r.rule;
        out_.rul.add_named(*r.name, rule.flags, rule.success, rule.failure, rule.immediate);
      } else {
        out_.rul.add(r.rule);
      }
    }
    std::vector<u16> entries;
    for (const auto& [line, kind, label] : kinds_) {
      const auto found = out_.labels.find(label);
      if (found == out_.labels.end()) return error(line, "unknown label " + label);
      // The table is indexed by kind, with 0 for kinds not mentioned: a lone kind 2 gives three
      // entries, the first two 0. If a kind is repeated, the later statement wins.
      if (entries.size() <= kind) entries.resize(kind + 1, 0);
      entries[kind] = found->second;
    }
    out_.rul.entries(std::move(entries));
    // The symbol file: the relocation base and every routine the rules name,
    // linked below the executable as the real link map is.
    out_.sbl.symbol("_debugGetPC", kSymbolLinkBase);
    for (const auto& [name, address] : used) out_.sbl.symbol(name, address - kSymbolDelta);
  }

  AssembledRules out_;
  std::vector<Written> written_;
  std::vector<std::tuple<std::size_t, u32, std::string>> kinds_;
  std::map<std::string, u32> symbols_;
};

}  // namespace

// A fresh Assembler for each text, because run moves its result out.
AssembledRules assemble_rules(std::string_view text) { return Assembler().run(text); }

// Aborts with a message on stderr if the text does not assemble or the loader refuses it, so a
// caller that gets control back has loaded rules. The result maps each label to its rule number.
std::map<std::string, u16> load_rules(ov_core::memory::MemoriaJogo& image, std::string_view text) {
  AssembledRules rules = assemble_rules(text);
  if (!rules.ok()) {
    std::fprintf(stderr, "rule fixture: %s\n", rules.error.c_str());
    std::abort();
  }
  const Bytes rul = rules.rul.bytes();
  const Bytes sbl = rules.sbl.bytes();
  if (!ov_core::rule_file::load(image, rul, sbl)) {
    std::fprintf(stderr, "rule fixture: the rule loader refused the assembled rules\n");
    std::abort();
  }
  return rules.labels;
}

}  // namespace ov_test
