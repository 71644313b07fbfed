/*
 * Reads and writes the property list that maps slot keys to player labels. Reading goes from
 * `read_slot_names` through `parse_slot_names` to a `Reader`, which walks the text once it has
 * checked every character, and yields either the complete list or an error, never part of a list.
 * Writing builds and checks the whole document in memory before the disk is touched. A missing
 * file counts as an empty list, while a damaged or unreadable one is an error, so callers can
 * avoid replacing labels they could not read.
 */
#include "Ostvar/saves/slot_names.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "Ostvar/saves/label_text.hpp"
#include "common/file_io.hpp"
#include "common/player_words.hpp"

namespace ostvar::saves {

namespace {

namespace file_io = ov_common::file_io;
using ov_common::fail;

// Reads the subset of XML a property list of texts needs, refusing the rest.
class Reader {
 public:
  // Both the text and the file name are borrowed, so they must outlive the reader;
  // `parse_slot_names` uses it up within one expression.
  Reader(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  ov_common::Expected<SlotNames, std::string> document() {
    // This runs first because the later steps cut the text at ASCII marks such as '<' and '&',
    // which in valid UTF-8 cannot fall inside a longer character.
    if (const auto bad = check_characters(); !bad.empty()) return fail(bad);
    // The byte order mark is 3 bytes long and must be skipped, or the XML declaration would not be
    // found at the current offset.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    if (looking_at("<?xml")) {
      const std::size_t end = text_.find("?>", at_);
      if (end == std::string_view::npos) return fail(error("an unterminated XML declaration"));
      if (!utf8_declaration(text_.substr(at_, end - at_))) return fail(error("an encoding other than UTF-8"));
      at_ = end + 2;
    }
    if (!misc()) return fail(error_);
    if (looking_at("<!DOCTYPE")) {
      if (!doctype()) return fail(error_);
      if (!misc()) return fail(error_);
    }
    bool empty = false;
    if (open_tag(empty) != "plist") return fail(error("no <plist> element at the top"));
    if (empty) return fail(error("an empty <plist>, not a dictionary"));
    if (!misc()) return fail(error_);
    if (open_tag(empty) != "dict") return fail(error("a top level that is not a dictionary"));
    SlotNames names;
    // `<dict/>` is a valid empty list and has no closing tag, so `dictionary` must not run for it;
    // otherwise that call also consumes `</dict>`.
    if (!empty && !dictionary(names)) return fail(error_);
    if (!misc()) return fail(error_);
    if (!close_tag("plist")) return fail(error("more than one value in <plist>"));
    if (!misc()) return fail(error_);
    if (at_ != text_.size()) return fail(error("text after </plist>"));
    return names;
  }

 private:
  // The line is found by counting line feeds before `at_`, so `at_` has to point at the trouble
  // when this is called. The message is also kept in `error_`, which lets the parsing steps return
  // a plain bool while `document` picks up the reason.
  std::string error(const std::string& what) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) line += text_[i] == '\n';
    error_ = file_ + ": not a list of slot names: " + what + " (line " + std::to_string(line) + "); left as it is";
    return error_;
  }

  bool refuse(const std::string& what) {
    error(what);
    return false;
  }

  // Every byte UTF-8 and every character one XML allows.
  std::string check_characters() {
    for (std::size_t i = 0; i < text_.size();) {
      const auto d = decode_utf8(text_, i);
      // Moved along with the scan only so that an error names the right line; it goes back to 0
      // before parsing starts.
      at_ = i;
      if (!d) return error("bytes that are not UTF-8");
      if (!is_xml_char(d->character)) return error("a control character");
      i += d->length;
    }
    at_ = 0;
    return {};
  }

  // A declaration without an encoding passes, since XML then defaults to UTF-8. The name is
  // compared without regard to case, so "utf-8" is accepted, and either quote mark may surround
  // it.
  static bool utf8_declaration(std::string_view decl) {
    const std::size_t key = decl.find("encoding");
    if (key == std::string_view::npos) return true;
    const std::size_t quote = decl.find_first_of("\"'", key);
    if (quote == std::string_view::npos) return false;
    const std::size_t end = decl.find(decl[quote], quote + 1);
    if (end == std::string_view::npos) return false;
    std::string name(decl.substr(quote + 1, end - quote - 1));
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return name == "UTF-8" || name == "UTF8";
  }

  // `substr` shortens the count near the end of the text, so a partial match is simply false. It
  // throws if the offset is past the end, which is why `at_` may equal the text size but not
  // exceed it.
  bool looking_at(std::string_view s) const { return text_.substr(at_, s.size()) == s; }
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skip_space() {
    while (at_ < text_.size() && space(text_[at_])) ++at_;
  }

  // White space, comments and processing instructions.
  bool misc() {
    for (;;) {
      skip_space();
      if (looking_at("<!--")) {
        const std::size_t end = text_.find("-->", at_ + 4);
        if (end == std::string_view::npos) return refuse("an unterminated comment");
        at_ = end + 3;
      } else if (looking_at("<?")) {
        const std::size_t end = text_.find("?>", at_ + 2);
        if (end == std::string_view::npos) return refuse("an unterminated processing instruction");
        at_ = end + 2;
      } else {
        return true;
      }
    }
  }

  // A document type declaration naming an external DTD; an internal subset
  // (which could declare entities) is refused.
  bool doctype() {
    // Quotes are tracked so that a '>' or '[' inside a quoted identifier neither ends the
    // declaration nor counts as an internal subset.
    char quote = 0;
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        error("a document type with an internal subset");
        return false;
      } else if (c == '>') {
        ++at_;
        return true;
      }
    }
    error("an unterminated document type");
    return false;
  }

  // An opening tag: its name ("" when there is none here), attributes
  // skipped; `empty` for "<name/>".
  std::string open_tag(bool& empty) {
    // `at_` moves only when a complete tag was read; on an empty result it stays where it was.
    // Attribute values may hold '<' or '>' because quotes are tracked, but a bare '<' before the
    // closing '>' means the tag is broken.
    empty = false;
    if (at_ >= text_.size() || text_[at_] != '<' || looking_at("</")) return {};
    std::size_t i = at_ + 1;
    while (i < text_.size() && !space(text_[i]) && text_[i] != '>' && text_[i] != '/') ++i;
    std::string name(text_.substr(at_ + 1, i - at_ - 1));
    char quote = 0;
    for (; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '<') {
        break;
      } else if (c == '>') {
        // In `<string/>` the character before '>' is the slash. The index cannot underflow, as `i`
        // is at least one past the '<'.
        empty = text_[i - 1] == '/';
        at_ = i + 1;
        return name;
      }
    }
    return {};
  }

  // Spaces may stand between the name and '>', but nothing else, so `</dictx>` does not close
  // "dict". `at_` is left alone on failure, which lets callers use this as a test.
  bool close_tag(std::string_view name) {
    if (!looking_at("</") || text_.substr(at_ + 2, name.size()) != name) return false;
    std::size_t i = at_ + 2 + name.size();
    while (i < text_.size() && space(text_[i])) ++i;
    if (i >= text_.size() || text_[i] != '>') return false;
    at_ = i + 1;
    return true;
  }

  // Character data up to the closing tag of `name`, references resolved and
  // line ends normalised as XML does.
  bool content(std::string_view name, std::string& out) {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // CDATA must be tested before the plain '<' case, which would refuse it as markup. Its
      // contents are taken literally, so "&amp;" inside stays five characters, though line ends
      // are still normalised.
      if (looking_at("<![CDATA[")) {
        const std::size_t end = text_.find("]]>", at_ + 9);
        if (end == std::string_view::npos) return refuse("an unterminated CDATA section");
        append_text(out, text_.substr(at_ + 9, end - at_ - 9));
        at_ = end + 3;
      } else if (c == '<') {
        if (close_tag(name)) return true;
        error("markup inside <" + std::string(name) + ">");
        return false;
      } else if (c == '&') {
        if (!reference(out)) return false;
      } else {
        // Plain text is copied in one run up to the next '<' or '&'. The current character is
        // neither, so each pass moves forward and the loop ends.
        const std::size_t next = text_.find_first_of("<&", at_);
        append_text(out, text_.substr(at_, (next == std::string_view::npos ? text_.size() : next) - at_));
        at_ = next == std::string_view::npos ? text_.size() : next;
      }
    }
    error("an unterminated <" + std::string(name) + ">");
    return false;
  }

  static void append_text(std::string& out, std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\r') {
        out.push_back(raw[i]);
        continue;
      }
      out.push_back('\n');
      // "\r\n" and a lone "\r" both become one "\n"; skipping the second character keeps a pair
      // from counting twice.
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    }
  }

  bool reference(std::string& out) {
    const std::size_t end = text_.find(';', at_);
    // The ';' must come within 12 bytes of the '&', so a stray ampersand is not paired with a
    // semicolon far down the text. The longest usual form, "&#x10FFFF;", has it at offset 9.
    if (end == std::string_view::npos || end - at_ > 12) return refuse("a stray '&'");
    const std::string_view name = text_.substr(at_ + 1, end - at_ - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : kNamed)
      if (name == entity) {
        // Resolved characters go straight to the output without passing through `append_text`, so
        // a "&lt;" is not read as markup.
        out.push_back(c);
        at_ = end + 1;
        return true;
      }
    if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      char32_t value = 0;
      bool ok = !digits.empty();
      for (const char d : digits) {
        const int v = d >= '0' && d <= '9'          ? d - '0'
                      : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                      : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                    : -1;
        // The value is tested before it is multiplied, so a number still marked good cannot
        // overflow 32 bits. Once `ok` is false it stays false, whatever the later digits do. For
        // "&#xE9;" the value goes 14, then 14 * 16 + 9 = 233.
        ok = ok && v >= 0 && value <= 0x10FFFF;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(v < 0 ? 0 : v);
      }
      // The last digit can still carry the value out of range, so the finished number is checked
      // again; surrogates are refused because UTF-8 cannot encode them. "&#13;" goes in as a real
      // carriage return, which is how one written by `escape` survives.
      if (ok && is_xml_char(value) && !(value >= 0xD800 && value <= 0xDFFF)) {
        append_utf8(out, value);
        at_ = end + 1;
        return true;
      }
      error("a character reference to no XML character");
      return false;
    }
    error("an unknown entity '&" + std::string(name) + ";'");
    return false;
  }

  // Pairs of <key> and <string> up to </dict>.
  bool dictionary(SlotNames& names) {
    for (;;) {
      if (!misc()) return false;
      if (close_tag("dict")) return true;
      bool empty = false;
      // Kept so that a refusal can go back to the start of the unexpected tag, since a successful
      // `open_tag` has already moved past it and the reported line could be wrong.
      const std::size_t tag_at = at_;
      const std::string tag = open_tag(empty);
      if (tag != "key") {
        at_ = tag_at;
        error(tag.empty() ? "text or markup where a <key> belongs" : "a <" + tag + "> where a <key> belongs");
        return false;
      }
      std::string key;
      if (!empty && !content("key", key)) return false;
      if (!misc()) return false;
      const std::size_t value_at = at_;
      const std::string value_tag = open_tag(empty);
      if (value_tag != "string") {
        at_ = value_at;
        error("the value of key \"" + key + "\" is " + (value_tag.empty() ? "missing" : "a <" + value_tag + ">") +
              ", not a text");
        return false;
      }
      std::string value;
      // `<string/>` has no content or closing tag to read and gives an empty label; the same holds
      // for `<key/>` above.
      if (!empty && !content("string", value)) return false;
      // `emplace` does not overwrite an existing key. A repeated key makes the whole document
      // invalid, as there is no telling which label was meant.
      if (!names.emplace(key, value).second) {
        error("the key \"" + key + "\" twice");
        return false;
      }
    }
  }

  std::string_view text_;
  const std::string& file_;
  // The byte offset of the next unread character, shared by all the parsing steps.
  std::size_t at_ = 0;
  std::string error_;
};

// The text escaped for XML character data; false for a character XML cannot
// carry.
bool escape(std::string_view text, std::string& out) {
  // On failure `out` already holds part of the text, so the caller must discard it. Escaping '>'
  // also keeps "]]>" out of the document, where XML forbids it in character data. Quotes can stay
  // as they are, because the text is only placed between tags and not in attributes.
  for (std::size_t i = 0; i < text.size();) {
    const auto d = decode_utf8(text, i);
    if (!d || !is_xml_char(d->character)) return false;
    switch (d->character) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";  // a bare CR would read back as a line feed
        break;
      default:
        out.append(text.substr(i, d->length));
    }
    i += d->length;
  }
  return true;
}

}  // namespace

ov_common::Expected<SlotNames, std::string> parse_slot_names(std::string_view document, const std::string& file) {
  return Reader(document, file).document();
}

ov_common::Expected<std::string, std::string> slot_names_document(const SlotNames& names) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [key, label] : names) {
    out += "\t<key>";
    if (!escape(key, out)) return fail("the key \"" + key + "\" holds a character a property list cannot carry");
    out += "</key>\n\t<string>";
    if (!escape(label, out))
      return fail("the label of key \"" + key + "\" holds a character a property list cannot carry");
    out += "</string>\n";
  }
  out += "</dict>\n</plist>\n";
  return out;
}

ov_common::Expected<SlotNames, std::string> read_slot_names(const std::string& path) {
  const auto read = file_io::read_regular(path, kSlotNamesLimit);
  if (!read.ok()) {
    // Only "no such file" counts as an empty list. Other failures, such as a denied permission or
    // a file over the limit, must stay errors, or a later save could replace labels that still
    // exist.
    if (read.status == file_io::ReadOutcome::Status::System && read.error == ENOENT) return SlotNames{};
    return fail(ov_common::player_words::read_error(path, read, kSlotNamesLimit));
  }
  // The view points into `read.bytes`, which lives until the return; the parser copies keys and
  // labels into strings of their own.
  return parse_slot_names(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()), path);
}

ov_common::Expected<void, std::string> write_slot_names(const std::string& path, const SlotNames& names) {
  auto document = slot_names_document(names);
  // The document is complete before any folder or file is touched, so a label that cannot be
  // written leaves the existing list as it was.
  if (!document) return fail(path + ": " + document.error() + "; nothing written");
  std::string folder, name;
  if (!file_io::split(path, folder, name)) return fail(ov_common::player_words::write_error(path, EINVAL));
  std::error_code ec;
  // An existing folder is not an error here, so this is harmless on every save after the first.
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(folder + ": " + ov_common::player_words::system_error(ec.value()) + "; a pasta não foi criada");
  const auto* bytes = reinterpret_cast<const file_io::u8*>(document->data());
  if (const int rc = file_io::write(path, file_io::ByteView(bytes, document->size())); rc != 0)
    return fail(ov_common::player_words::write_error(path, rc));
  return {};
}

// The pointer refers into `names`: it holds only while that list lives and the entry is not
// removed, so a temporary list must not be passed. Null means the position has no label, which
// differs from a stored empty one.
const std::string* position_label(const SlotNames& names, std::uint32_t position) {
  const auto found = names.find(std::to_string(position));
  return found == names.end() ? nullptr : &found->second;
}

}  // namespace ostvar::saves
