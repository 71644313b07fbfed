/*
 * Checks a JSON reader that measures bracket depth before parsing, so that deep text is refused
 * without recursion. The tests go from the depth count alone, to parsing text, to reading files.
 * At each level a refusal has a status of its own, and for files the problem text starts with the
 * path.
 */
#include "common/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace json_reader_test {

namespace {

namespace json_reader = ov_common::json_reader;
using Status = json_reader::Parsed::Status;

// Builds matched brackets, so nested(2) is "[[]]". With '{' and '}' the result is not valid JSON,
// which does not matter where depth is refused before parsing.
std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

// The count is the deepest level reached, not the number of brackets: the object, its array, the
// inner object and the empty array make 4. For 100 levels it gives kDepthLimit + 1, enough to know
// that the limit is passed.
TEST(JsonReader, DepthCountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  const std::vector<Case> cases = {
      {"1", 0},
      {"[]", 1},
      {R"({"a": [1, {"b": []}]})", 4},
      {R"(["[[[[", "{{{"])", 1},       // brackets in a string
      {R"(["\"[[[", "\\", [2]])", 2},  // an escaped quote does not end the string; an escaped backslash does
      {"]]]][", 1},                    // closers without openers never go below the top
      {nested(100), json_reader::kDepthLimit + 1},  // the count stops past the limit
  };
  for (const Case& c : cases) EXPECT_EQ(json_reader::depth(c.text), c.depth) << c.text;
}

TEST(JsonReader, TextsNestedPastTheLimitAreRefusedBeforeTheyAreParsed) {
  struct Case {
    std::string text;
    Status status;
  };
  const std::vector<Case> cases = {
      {nested(json_reader::kDepthLimit), Status::parsed},
      {nested(json_reader::kDepthLimit + 1), Status::too_deep},
      {nested(1000000), Status::too_deep},  // a million deep: refused, no stack overflow
      {R"({"a": )" + nested(1000000, '{', '}'), Status::too_deep},
      {"[1,", Status::not_json},
  };
  for (const Case& c : cases) {
    const auto parsed = json_reader::parse(c.text);
    // The text is cut to 40 characters so that a failure does not print a million brackets.
    EXPECT_EQ(parsed.status, c.status) << c.text.substr(0, 40);
    if (c.status == Status::too_deep) {
      EXPECT_EQ(parsed.problem, "nested deeper than 64 levels; not read");
      // A refused text leaves a discarded value, which callers can tell apart from a JSON null.
      EXPECT_TRUE(parsed.value.is_discarded());
    }
  }
  // A value within the limit is whole: copied and printed like any other.
  const auto parsed = json_reader::parse(nested(json_reader::kDepthLimit));
  ASSERT_TRUE(parsed.ok());
  const nlohmann::json copy = parsed.value;
  EXPECT_EQ(copy.dump(), nested(json_reader::kDepthLimit));
}

// Each refusal must name its file and its cause, including causes found before the contents are
// looked at, such as a pipe or a missing file.
TEST(JsonReader, AFileIsReadWithinItsSizeAndDepthAndNamedWhenRefused) {
  ov_test::TempDir dir;
  const std::string deep = nested(100000);
  dir.put("deep.json", ov_core::Bytes(deep.begin(), deep.end()));
  dir.put("good.json", ov_core::Bytes{'{', '}'});
  dir.put("bad.json", ov_core::Bytes{'{'});
  const std::string pipe = dir.fifo("pipe.json");
  struct Case {
    std::string path;
    Status status;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {dir / "good.json", Status::parsed, ""},
      {dir / "deep.json", Status::too_deep, dir / "deep.json" + ": nested deeper than 64 levels; not read"},
      {dir / "bad.json", Status::not_json, dir / "bad.json" + ": not JSON"},
      {pipe, Status::unreadable, pipe + ": a named pipe, not a regular file; not opened"},
      {dir / "none.json", Status::unreadable, dir / "none.json" + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const auto parsed = json_reader::read(c.path, 1 << 20, "a test file");
    EXPECT_EQ(parsed.status, c.status) << c.path;
    EXPECT_EQ(parsed.problem, c.problem) << c.path;
  }
  // The same file now fails for another reason. Its 100000 levels take 200000 bytes, which fits in
  // 1 << 20 and reaches the depth check above, but not in 1000, so here the size refuses it first.
  const auto large = json_reader::read(dir / "deep.json", 1000, "a test file");
  EXPECT_EQ(large.status, Status::unreadable);
  EXPECT_EQ(large.problem,
            dir / "deep.json" + ": 200000 bytes, above the limit of 1000 bytes for a test file; not read");
}

}  // namespace

}  // namespace json_reader_test
