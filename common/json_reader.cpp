// JSON texts and files within their depth and size limits.
#include "common/json_reader.hpp"

#include "common/file_io.hpp"

namespace ov_common::json_reader {

// Measures nesting by a flat scan without recursion, skipping brackets inside strings. It stops at
// the first level past the limit, so the result is at most limit + 1: "[[1],{}]" gives 2, and
// "[[[[" with limit 2 gives 3.
std::size_t depth(std::string_view text, std::size_t limit) {
  std::size_t deepest = 0;
  std::size_t level = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++level > deepest) deepest = level;
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && level > 0) {
      // The level check keeps a stray closer from wrapping the unsigned count; mismatched pairs
      // are left for the parser to reject.
      --level;
    }
  }
  return deepest;
}

Parsed parse(std::string_view text, std::size_t depth_limit) {
  Parsed out;
  out.depth_limit = depth_limit;
  // Runs before the parser, so text nested too deeply never reaches it.
  if (depth(text, depth_limit) > depth_limit) {
    out.status = Parsed::Status::too_deep;
    out.value = nlohmann::json(nlohmann::json::value_t::discarded);
    out.problem = "nested deeper than " + std::to_string(depth_limit) + " levels; not read";
    return out;
  }
  // With exceptions turned off, malformed or empty text comes back as a discarded value instead of
  // a throw.
  out.value = nlohmann::json::parse(text, nullptr, false);
  if (out.value.is_discarded()) {
    out.status = Parsed::Status::not_json;
    out.problem = "not JSON";
  }
  return out;
}

Parsed read(const std::string& path, std::uint64_t size_limit, std::string_view kind, std::size_t depth_limit) {
  const auto file = file_io::read_regular(path, size_limit);
  if (!file.ok()) {
    Parsed out;
    out.status = Parsed::Status::unreadable;
    out.value = nlohmann::json(nlohmann::json::value_t::discarded);
    // This text already names the path, unlike the problems parse reports, which get it prefixed
    // below.
    out.problem = file_io::read_error(path, file, size_limit, kind);
    out.file = file;
    out.size_limit = size_limit;
    return out;
  }
  // The view borrows the file's bytes, which stay alive until this function returns.
  Parsed out =
      parse(std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()), depth_limit);
  if (!out.ok()) out.problem = path + ": " + out.problem;
  return out;
}

}  // namespace ov_common::json_reader
