// The interpreter's output as the research session keeps it: standard output
// framed into the lines the page gets, and the last 24,000 characters of
// standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ostvar/research/interpreter_output.hpp"

namespace interpreter_output_test {
namespace {

using ostvar::research::ErrorTail;
using ostvar::research::forwardable_line;
using ostvar::research::LineFramer;
using Lines = std::vector<std::string>;

// One framer takes all the reads of a case, and the result of each feed is compared on its own, so
// a line handed out one read too early or too late fails. The pending count is checked after the
// last read only.
TEST(LineFramer, ReadsBecomeTheLinesTheyFinishInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Lines> forwarded;  // after each read
    // Bytes of the unfinished line still held: `{"d":` leaves 5, a finished line leaves 0.
    std::size_t pending;
  };
  const std::vector<Case> cases{
      {"an object split over two reads is forwarded once, whole, after the second",
       {"{\"id\":1,\"res", "ult\":[1,2]}\n"},
       {{}, {R"({"id":1,"result":[1,2]})"}},
       0},
      {"three lines in one read, in order; the partial one waits",
       {"{\"a\":1}\n[2]\n{\"c\":3}\n{\"d\":"},
       {{R"({"a":1})", "[2]", R"({"c":3})"}},
       5},
      {"the partial line is finished by the next read", {"{\"d\":", "4}\n"}, {{}, {R"({"d":4})"}}, 0},
      {"an empty line, plain text and a lone number are dropped",
       {"\n", "hello\n", "42\n", "\"text\"\n", "{\"kept\":true}\n"},
       {{}, {}, {}, {}, {R"({"kept":true})"}},
       0},
      {"a line that is not UTF-8 is dropped, the next one kept",
       {"{\"x\":\"\xff\"}\n{\"y\":\"é\"}\n"},
       {{"{\"y\":\"é\"}"}},
       0},
      {"broken JSON is dropped", {"{\"x\":\n", "[1,\n"}, {{}, {}}, 0},
      {"a line feed alone ends nothing more than an empty line", {"\n\n[]\n"}, {{"[]"}}, 0},
  };
  for (const auto& c : cases) {
    LineFramer framer;
    // The loop below indexes forwarded by read, so a case with too few entries must stop here
    // instead of reading past the vector's end.
    ASSERT_EQ(c.forwarded.size(), c.reads.size()) << c.name;
    for (std::size_t i = 0; i < c.reads.size(); ++i)
      EXPECT_EQ(framer.feed(c.reads[i]), c.forwarded[i]) << c.name << " #" << i;
    EXPECT_EQ(framer.pending(), c.pending) << c.name;
  }
}

TEST(LineFramer, AnEndlessLineIsDroppedWithoutKeepingItsBytes) {
  LineFramer framer;
  const std::string block(1u << 20, 'x');
  // With `<=` the total sent always ends above the limit, even when the limit is a whole number of
  // blocks: one more block goes out at that point.
  for (std::size_t sent = 0; sent <= LineFramer::kPendingLimit; sent += block.size()) {
    EXPECT_TRUE(framer.feed(block).empty());
  }
  EXPECT_EQ(framer.pending(), 0u);
  EXPECT_EQ(framer.overlong(), 1u);
  // Its end is dropped too; the next line goes through.
  EXPECT_EQ(framer.feed("xx}\n{\"next\":1}\n"), Lines{R"({"next":1})"});
}

// The outermost value must be an object or an array, so `1`, `null` and the quoted `"{}"` fail
// although they are JSON. Leading spaces and a final carriage return pass as JSON whitespace. In
// the last case the byte C3 opens a two-byte sequence that the quote mark breaks off.
TEST(LineFramer, WhatIsForwarded) {
  struct Case {
    std::string line;
    bool forwarded;
  };
  const std::vector<Case> cases{
      {"{}", true},
      {"[]", true},
      {"  {\"a\":[{}]}", true},
      {"{\"a\":1}\r", true},
      {"", false},
      {"1", false},
      {"null", false},
      {"\"{}\"", false},
      {"{\"a\":1} x", false},
      {"{'a':1}", false},
      {"{\"a\":NaN}", false},
      {std::string("{\"a\":\"\xc3\"}"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(forwardable_line(c.line), c.forwarded) << c.line;
}

TEST(ErrorTail, KeepsTheLast24000CharactersNotBytes) {
  ErrorTail tail;
  // 30,000 two-byte characters in reads of 7,000 bytes: reads split characters.
  std::string text;
  // Two different characters alternate, so a tail that starts one character off cannot compare
  // equal.
  for (int i = 0; i < 30000; ++i) text += (i % 2 == 0) ? "é" : "ü";
  // An odd read size splits two-byte characters: the first read ends after 3,500 characters and
  // one byte.
  for (std::size_t at = 0; at < text.size(); at += 7001) tail.append_output(text.substr(at, 7001));
  EXPECT_EQ(tail.characters(), 24000u);
  // 24,000 characters of two bytes each are the last 48,000 of the 60,000 bytes.
  EXPECT_EQ(tail.text(), text.substr(text.size() - 48000));
}

TEST(ErrorTail, ReadsAndPageErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string text;
  };
  const std::vector<Case> cases{
      {"plain text", {"Traceback\n", "ValueError\n"}, "Traceback\nValueError\n"},
      {"a character split by the read", {"a\xc3", "\xa9z"}, "aéz"},
      {"bytes that are not UTF-8 become U+FFFD, the text around them stays", {"ok\xff\xfeok"}, "ok\uFFFD\uFFFDok"},
      {"a split sequence that turns out wrong", {"a\xe2\x82", "z"}, "a\uFFFD\uFFFDz"},
  };
  for (const auto& c : cases) {
    ErrorTail tail;
    for (const auto& read : c.reads) tail.append_output(read);
    EXPECT_EQ(tail.text(), c.text) << c.name;
  }
  ErrorTail tail;
  // The tail is filled exactly to its limit, so the 14 characters appended next must push out 14
  // from the front, and page text counts against the same limit as interpreter output.
  tail.append_output(std::string(ErrorTail::kLimit, 'e'));
  tail.append_text("\nUI: TypeError");
  EXPECT_EQ(tail.characters(), ErrorTail::kLimit);
  EXPECT_EQ(tail.text().substr(tail.text().size() - 14), "\nUI: TypeError");
}

}  // namespace
}  // namespace interpreter_output_test
