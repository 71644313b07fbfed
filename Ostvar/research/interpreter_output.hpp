// What the research session keeps of its interpreter's two output streams:
// standard output framed into lines, of which only the JSON objects and
// arrays go on to the page, and the tail of standard error kept for reports.
// Pure logic: the bytes come from the interpreter process, which calls these
// on its own queue.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostvar::research {

// Whether a line goes to the page: valid UTF-8 whose JSON is an object or an
// array (an empty line, plain text or a lone number is dropped).
bool forwardable_line(std::string_view line);

// Standard output split at line feeds (0x0A). Each fed read returns the
// complete lines it finished that are forwardable, in order; a trailing
// partial line waits for the next read. A partial line that grows past
// kPendingLimit is dropped up to its line feed, so an interpreter that never
// ends its line cannot take the application's memory.
class LineFramer {
 public:
  static constexpr std::size_t kPendingLimit = 64u << 20;

  std::vector<std::string> feed(std::string_view bytes);
  // Bytes of a line not yet ended.
  std::size_t pending() const { return pending_.size(); }
  // Lines dropped for their length so far.
  std::size_t overlong() const { return overlong_; }

 private:
  std::string pending_;
  bool skipping_ = false;  // inside an overlong line, until its line feed
  std::size_t overlong_ = 0;
};

// The text of standard error and of the page's evaluation errors, cut to its
// last kLimit characters (Unicode characters, not bytes) at every append.
// Standard error arrives in reads that may split a character: an unfinished
// sequence at the end of a read waits for the next one, and bytes that are
// not UTF-8 become U+FFFD, so no read loses the text around them.
class ErrorTail {
 public:
  static constexpr std::size_t kLimit = 24000;

  // A read of standard error.
  void append_output(std::string_view bytes);
  // Text of the application's own ("\nUI: ..."), whole UTF-8.
  void append_text(std::string_view text);
  const std::string& text() const { return text_; }
  std::size_t characters() const { return characters_; }

 private:
  void add(std::string_view utf8);
  void cut();

  std::string text_;
  std::size_t characters_ = 0;
  std::string carry_;  // the start of a character split by the read
};

}  // namespace ostvar::research
