/*
 * Turns the raw reads of the interpreter's two output streams into what the session keeps:
 * standard output becomes complete JSON lines, standard error a bounded tail of valid UTF-8. A
 * read may end inside a line or a character, so both classes carry the unfinished end over to the
 * next call. Reads must therefore be fed in the order they came, and nothing here locks, so calls
 * on one object must not overlap.
 */
#include "Ostvar/research/interpreter_output.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>

#include "common/text_encoding.hpp"

namespace ostvar::research {

namespace {

constexpr char kLineFeed = '\n';
constexpr char32_t kReplacement = 0xFFFD;

// The length of the UTF-8 sequence a lead byte begins; 0 for a byte that
// begins none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool forwardable_line(std::string_view line) {
  // Leading JSON white space is skipped so that one character can turn plain prints and lone
  // numbers away before the costlier UTF-8 check and parse.
  std::size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r')) ++first;
  if (first == line.size() || (line[first] != '{' && line[first] != '[')) return false;
  return ov_common::text::valid_utf8(line) && nlohmann::json::accept(line);
}

std::vector<std::string> LineFramer::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find(kLineFeed);
    const std::string_view piece = bytes.substr(0, end);
    if (skipping_) {
      // No line feed in what is left, so all of it still belongs to the overlong line.
      if (end == std::string_view::npos) return lines;
      skipping_ = false;
    } else if (end == std::string_view::npos) {
      if (pending_.size() + piece.size() > kPendingLimit) {
        pending_.clear();
        pending_.shrink_to_fit();
        skipping_ = true;
        ++overlong_;
      } else {
        pending_.append(piece);
      }
      return lines;
    } else {
      std::string line;
      // The swap takes the start held from earlier reads and leaves pending_ empty for the next
      // line.
      line.swap(pending_);
      line.append(piece);
      if (line.size() > kPendingLimit) {
        ++overlong_;
      } else if (forwardable_line(line)) {
        lines.push_back(std::move(line));
      }
    }
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

void ErrorTail::append_output(std::string_view bytes) {
  std::string data = carry_;
  data.append(bytes);
  carry_.clear();
  std::string text;
  text.reserve(data.size());
  for (std::size_t at = 0; at < data.size();) {
    if (const auto decoded = ov_common::text::decode_utf8(data, at)) {
      text.append(data, at, decoded->length);
      at += decoded->length;
      continue;
    }
    // A sequence cut by the end of the read waits for its next bytes.
    const auto lead = static_cast<unsigned char>(data[at]);
    const std::size_t wanted = sequence_length(lead);
    // With E2 82 at the end of a read, three bytes are wanted and two are there, so both are
    // carried; an AC opening the next read completes the character.
    if (wanted > 1 && data.size() - at < wanted) {
      bool prefix = true;
      for (std::size_t i = at + 1; i < data.size(); ++i)
        prefix = prefix && continuation(static_cast<unsigned char>(data[i]));
      if (prefix) {
        carry_.assign(data, at, std::string::npos);
        break;
      }
    }
    // Only one byte is given up, so decoding resumes at the very next byte and a valid character
    // there is kept.
    ov_common::text::append_utf8(text, kReplacement);
    ++at;
  }
  add(text);
}

void ErrorTail::append_text(std::string_view text) { add(text); }

void ErrorTail::add(std::string_view utf8) {
  text_.append(utf8);
  for (const char c : utf8) {
    if (!continuation(static_cast<unsigned char>(c))) ++characters_;
  }
  cut();
}

void ErrorTail::cut() {
  if (characters_ <= kLimit) return;
  // With 24,010 characters held, drop is 10 and the loop steps over ten whole characters, whatever
  // their byte lengths.
  std::size_t drop = characters_ - kLimit;
  std::size_t at = 0;
  // Past `drop` character starts; the next start is where the kept text begins.
  while (at < text_.size() && drop > 0) {
    ++at;
    while (at < text_.size() && continuation(static_cast<unsigned char>(text_[at]))) ++at;
    --drop;
  }
  text_.erase(0, at);
  characters_ = kLimit;
}

}  // namespace ostvar::research
