/*
 * Turns the scenario table's text into rows, then looks up and compares the census values those
 * rows expect. The reader works line by line, adding each item to the latest row, and gathers
 * error messages instead of stopping, so one run can report several mistakes. Checks that need a
 * whole row wait until all lines are read. For a fact, `field` walks its path to a value in the
 * census, and `differences` then sets that value against the expected one.
 */
#include "scenario_table.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <sstream>

namespace ov_scenarios {

namespace {

// Returns a view into the same characters, so it lives no longer than their buffer. The cast
// matters because `std::isspace` is undefined for negative `char` values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
  return s;
}

// The first word of `rest`, taken off it.
std::string_view word(std::string_view& rest) {
  rest = trim(rest);
  const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
  const std::string_view w = rest.substr(0, end);
  // Trimming what is left lets callers test `rest.empty()` to find surplus words on the line.
  rest = trim(rest.substr(end));
  return w;
}

// The whole text must be one decimal number that fits 32 bits: "12" gives 12, while "", "-1",
// "12a" and "4294967296" give nothing.
std::optional<ov_core::u32> number(std::string_view text) {
  ov_core::u32 n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool name_like(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; });
}

// The options a row may not give: its own items set them.
constexpr std::string_view kRowOwned[] = {"--frames", "--mode", "--input"};

}  // namespace

Table read_table(std::string_view text) {
  Table t;
  std::set<std::string> names;
  std::istringstream lines{std::string(text)};
  std::string raw;
  ov_core::u32 n = 0;
  // Captures `n` by reference, so each message carries the line being read at that moment.
  const auto error = [&t, &n](const std::string& what) {
    t.errors.push_back("line " + std::to_string(n) + ": " + what);
  };
  while (std::getline(lines, raw)) {
    ++n;
    std::string_view rest = raw;
    // The cut comes before any parsing, so a `#` inside a JSON string ends the line too.
    rest = trim(rest.substr(0, rest.find('#')));
    if (rest.empty()) continue;
    const std::string_view key = word(rest);
    if (key == "scenario") {
      const std::string_view name = word(rest);
      if (!name_like(name) || !rest.empty()) {
        // The test suite uses the name as its gtest parameter name, which must be unique and made
        // of these characters.
        error("a scenario's name is one word of letters, digits and _");
      } else if (!names.insert(std::string(name)).second) {
        error("a second scenario named " + std::string(name));
      }
      // The row is added even when its name is refused, so the items below it don't land on the
      // previous scenario.
      t.rows.push_back({});
      t.rows.back().name = std::string(name);
      continue;
    }
    if (t.rows.empty()) {
      error("\"" + std::string(key) + "\" before the first scenario");
      continue;
    }
    Scenario& row = t.rows.back();
    if (key == "stage") {
      row.stage = std::string(word(rest));
      while (!rest.empty()) {
        const std::string option(word(rest));
        if (std::find(std::begin(kRowOwned), std::end(kRowOwned), option) != std::end(kRowOwned)) {
          error(option + " is the row's own: use frames and input");
        }
        row.options.push_back(option);
      }
    } else if (key == "cd") {
      row.market_cd = word(rest) == "market";
      if (!row.market_cd || !rest.empty()) error("cd takes market");
    } else if (key == "input") {
      row.input = std::string(word(rest));
      if (row.input.empty() || !rest.empty()) error("input takes one script name");
    } else if (key == "frames" || key == "resume") {
      const auto value = number(word(rest));
      if (!value || !rest.empty()) {
        error(std::string(key) + " takes one frame number");
      } else if (key == "frames") {
        row.frames = *value;
      } else {
        row.resume_after = *value;
      }
    } else if (key == "at") {
      Fact fact;
      fact.line = n;
      const auto frame = number(word(rest));
      fact.path = std::string(word(rest));
      if (!frame || fact.path.empty() || rest.empty()) {
        error("at takes a frame, a census field and its value");
        continue;
      }
      fact.frame = *frame;
      // `rest` is everything after the path, so a value may contain spaces, as in `[300, 512, 400,
      // 0]`. With exceptions turned off, bad JSON comes back as a discarded value.
      fact.value = nlohmann::json::parse(rest, nullptr, false);
      if (fact.value.is_discarded()) {
        error("the value of " + fact.path + " is no JSON: " + std::string(rest));
        continue;
      }
      row.facts.push_back(std::move(fact));
    } else {
      error("unknown item \"" + std::string(key) + "\"");
    }
  }
  // Items may come in any order within a row, so `frames` is only certain here.
  for (Scenario& row : t.rows) {
    const std::string of = "scenario " + row.name + ": ";
    if (row.stage.empty()) t.errors.push_back(of + "no stage");
    if (row.frames == 0) t.errors.push_back(of + "no frames");
    // At least one frame must follow the save: with 30 frames, resuming after 29 passes and after
    // 30 is an error.
    if (row.resume_after && *row.resume_after >= row.frames) t.errors.push_back(of + "resumes after its last frame");
    for (const Fact& f : row.facts) {
      if (f.frame > row.frames) {
        t.errors.push_back(of + "line " + std::to_string(f.line) + " looks past the last frame");
      }
    }
    // The test checks facts with one index that only moves forward, so they must be in frame
    // order. The stable sort keeps table order within a frame.
    std::stable_sort(row.facts.begin(), row.facts.end(),
                     [](const Fact& a, const Fact& b) { return a.frame < b.frame; });
  }
  return t;
}

std::optional<nlohmann::json> field(const nlohmann::json& census, std::string_view path, std::string& error) {
  // Steps by pointer through the census and copies only the value reached. For
  // `players[0].stock[1]` the steps are `players`, 0, `stock`, 1.
  const nlohmann::json* at = &census;
  std::string_view rest = path;
  bool first = true;
  while (!rest.empty()) {
    if (rest.front() == '[') {
      const std::size_t close = rest.find(']');
      const auto index = close == std::string_view::npos ? std::nullopt : number(rest.substr(1, close - 1));
      if (!index || !at->is_array() || *index >= at->size()) {
        // Without a `]`, `close + 1` wraps to 0 and the message quotes no element.
        error = std::string(path) + ": no element " + std::string(rest.substr(0, close + 1));
        return std::nullopt;
      }
      at = &(*at)[*index];
      rest.remove_prefix(close + 1);
      first = false;
      continue;
    }
    if (!first) {
      if (rest.front() != '.') {
        error = std::string(path) + ": a step is .KEY or [INDEX]";
        return std::nullopt;
      }
      rest.remove_prefix(1);
    }
    first = false;
    const std::size_t end = std::min(rest.find_first_of(".["), rest.size());
    const std::string key(rest.substr(0, end));
    rest.remove_prefix(end);
    if (!at->is_object()) {
      error = std::string(path) + ": no field " + key;
      return std::nullopt;
    }
    const auto found = at->find(key);
    // Only a last step made of digits may be absent: `units_by_state.14` gives 0, but a further
    // step after the 14 is an error.
    if (found == at->end()) {
      // A count map lists only the numbers present.
      if (digits(key) && rest.empty()) return nlohmann::json(0);
      error = std::string(path) + ": no field " + key;
      return std::nullopt;
    }
    at = &*found;
  }
  return *at;
}

std::vector<Difference> differences(const nlohmann::json& expected, const nlohmann::json& got,
                                    const std::string& path) {
  std::vector<Difference> out;
  const auto add = [&out](const std::vector<Difference>& more) { out.insert(out.end(), more.begin(), more.end()); };
  // Arrays of unequal length skip this branch and are reported whole by the last one.
  if (expected.is_array() && got.is_array() && expected.size() == got.size()) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      add(differences(expected[i], got[i], path + "[" + std::to_string(i) + "]"));
    }
  } else if (expected.is_object() && got.is_object()) {
    // The union of both key sets also catches keys that only `got` has, and the set reports them
    // in sorted order.
    std::set<std::string> keys;
    for (const auto& [k, v] : expected.items()) keys.insert(k);
    for (const auto& [k, v] : got.items()) keys.insert(k);
    for (const std::string& k : keys) {
      // With 0 standing in for a missing key, `{"7": 3, "14": 0}` equals `{"7": 3}`.
      add(differences(expected.value(k, nlohmann::json(0)), got.value(k, nlohmann::json(0)), path + "." + k));
    }
  } else if (expected != got) {
    out.push_back({path, expected.dump(), got.dump()});
  }
  return out;
}

}  // namespace ov_scenarios
