/*
 * Turns a session request into a bridge session or a typed error. The request passes through a
 * fixed chain: bridge version and status size, the imported files against their manifest, the
 * engine's manifests, the opening itself, then validation mode; the first failure ends it with a
 * null handle. Files are hashed and manifests installed before the session opens, so the bridge is
 * not asked for one over data that failed the check. Errors pair a domain, for the report, with a
 * text for the player, and text from the bridge goes through the UTF-8 repair at the end.
 */
#include "Ostvar/session/session_creation.hpp"

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/engine_manifests.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/saved_games.hpp"
#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/player_words.hpp"
#include "common/sha256.hpp"

namespace ostvar::session {

namespace {

namespace fs = std::filesystem;
namespace file_io = ov_common::file_io;
namespace player_words = ov_common::player_words;

// 64 MiB, the size limit given to the JSON reader for the import manifest.
constexpr std::uint64_t kImportManifestLimit = 64u << 20;
constexpr const char* kReadDomain = "NativeInputRead";
constexpr const char* kHashDomain = "NativeInputHashMismatch";

// Why a file of the imported data cannot serve, in the player's words: the
// file, what is wrong with it and that importing the CD again mends it;
// then, for the report, the domain and the detail.
std::string damaged_data(const std::string& path, std::string_view wrong, std::string_view domain,
                         const std::string& detail) {
  std::string why = "O arquivo " + path;
  why += " dos dados importados ";
  why += wrong;
  why += ". ";
  why += kReimportAdvice;
  why += "\n";
  why += domain;
  why += " · ";
  why += detail;
  return why;
}

CreateError error(std::string domain, std::string description = {}) {
  return CreateError{std::move(domain), std::move(description)};
}

// Compares only the part after the last slash, so a table is recognised in whatever subfolder it
// lies; case counts.
bool is_validation_table(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const char* table : kValidationTables) {
    if (name == table) return true;
  }
  return false;
}

// Not empty, not absolute, no empty, "." or ".." part, no backslash or NUL.
bool stays_below(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  std::size_t at = 0;
  for (;;) {
    // Takes the path part by part: "a/../b" gives "a", then "..", and is refused. A doubled or
    // trailing slash leaves an empty part, which is refused too.
    const auto slash = path.find('/', at);
    const std::string_view part =
        path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
}

// The file's digest as lower-case hexadecimal, read in blocks; an error text
// naming the file when it cannot be read.
std::optional<std::string> file_digest(const std::string& path, std::string& problem) {
  int error_number = 0;
  // Folders and other special files are turned away before opening, since some platforms let a
  // stream open a folder and fail only at the read.
  if (const auto what = file_io::examine(path, error_number); error_number != 0 || !what.empty()) {
    problem = path + ": " +
              (error_number != 0 ? player_words::system_error(error_number)
                                 : "é " + player_words::not_regular(what) + ", não um arquivo comum");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A failed open need not set errno; EIO then stands in, so the text still gives a cause.
    problem = path + ": " + player_words::system_error(errno != 0 ? errno : EIO);
    return std::nullopt;
  }
  ov_common::sha256::Hasher hasher;
  // A small block: the data folder's files are hashed at every session's
  // creation, and a large buffer would cost more to clear than to read.
  std::vector<std::uint8_t> block(1 << 16);
  // The last short read sets the fail state but still delivers bytes, so they are hashed before
  // the loop tests the stream again. A file of 100000 bytes comes as 65536 and then 34464; an
  // empty one adds nothing and gets the digest of no bytes.
  while (in) {
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0) hasher.update(std::span<const std::uint8_t>(block.data(), got));
  }
  // An ordinary end of file also leaves the stream failed; only bad() tells a read error. Without
  // this test a half-read file would yield a digest and be reported as damaged, not unreadable.
  if (in.bad()) {
    problem = path + ": " + player_words::system_error(EIO);
    return std::nullopt;
  }
  return ov_common::sha256::hex(hasher.finish());
}

std::optional<CreateError> install_engine_manifests(const std::string& data_folder) {
  const auto problem = ov_bridge::install_engine_manifests(data_folder);
  if (!problem) return std::nullopt;
  if (problem->kind == ov_bridge::ManifestProblem::Kind::unreadable) return error(kReadDomain, problem->text);
  return error("NativeInitialization", problem->path + ": o motor recusou o manifesto (" +
                                           std::to_string(problem->code) + "): " + problem->text);
}

}  // namespace

bool native_mode(const SessionRequest& request) { return request.validation || request.debug_s0; }

// Answers the first problem found, or none when every output it checks matches its digest.
std::optional<CreateError> verify_inputs(const std::string& data_folder, const std::string& manifest_path,
                                         bool native) {
  if (manifest_path.empty()) return error(kReadDomain, "Manifesto de importação não indicado.");
  const auto parsed = ov_common::json_reader::read(manifest_path, kImportManifestLimit, "a manifest");
  using Read = ov_common::json_reader::Parsed::Status;
  // A manifest that cannot be read is a read error; one read but not usable falls to the manifest
  // domain below. The value is not looked at until both tests have passed.
  if (parsed.status == Read::unreadable) return error(kReadDomain, player_words::json_problem(parsed, manifest_path));
  const nlohmann::json& manifest = parsed.value;
  const auto bad = [&](const std::string& what) { return error("NativeInputManifest", manifest_path + ": " + what); };
  if (!parsed.ok()) return error("NativeInputManifest", player_words::json_problem(parsed, manifest_path));
  if (!manifest.is_object() || !manifest.contains("outputs") || !manifest["outputs"].is_array())
    return bad("falta a lista \"outputs\"");
  std::size_t index = 0;
  for (const auto& output : manifest["outputs"]) {
    // Counted from 0 and before any entry is skipped, so the number in a message is the entry's
    // place in the list.
    const std::string where = "a saída " + std::to_string(index++);
    if (!output.is_object() || !output.contains("path") || !output["path"].is_string() || !output.contains("sha256") ||
        !output["sha256"].is_string())
      return bad(where + " precisa de \"path\" e de um texto \"sha256\"");
    const auto& path = output["path"].get_ref<const std::string&>();
    // Tested before the skips below, so music and validation entries must keep inside the data
    // folder as well.
    if (!stays_below(path)) {
      std::string why = where;
      why += ": o caminho ";
      why += path;
      why += " sai da pasta de dados";
      return bad(why);
    }
    // The music tracks are no input of the engine: the CD music player checks
    // each track file itself before it plays it.
    if (output.contains("group") && output["group"] == "music") continue;
    // Play sessions pass over the validation tables, so a missing or damaged one does not keep the
    // player from starting.
    if (!native && is_validation_table(path)) continue;
    std::string problem;
    const auto digest = file_digest((fs::path(data_folder) / path).string(), problem);
    if (!digest) {
      return error(kReadDomain, damaged_data(path, "não pode ser lido", kReadDomain, problem));
    }
    const auto& expected = output["sha256"].get_ref<const std::string&>();
    // An exact text comparison: the digest read is lower-case hexadecimal, and the manifest's must
    // be written the same way.
    if (*digest != expected) {
      std::string detail = path;
      detail += " · SHA-256 esperado ";
      detail += expected;
      detail += ", lido ";
      detail += *digest;
      return error(kHashDomain, damaged_data(path, "está danificado: não é mais o que a importação do CD gravou",
                                             kHashDomain, detail));
    }
  }
  return std::nullopt;
}

// The handle owns the session from the moment the bridge returns it. The parameter `error` hides
// the helper of that name here and is written only on failure. A native session uses neither the
// selection nor the mapping.
SessionHandle open_session(SessionKind kind, const std::string& data_folder, const CampaignSelection& selection,
                           const std::string& events_mapping, std::string& error) {
  std::array<char, kErrorBytes> text{};
  const auto* mapping = reinterpret_cast<const std::uint8_t*>(events_mapping.data());
  const auto length = static_cast<std::uint32_t>(events_mapping.size());
  SessionHandle session(
      kind == SessionKind::menu ? ov_bridge::live_create_menu_host_v1(data_folder.c_str(), selection.difficulty,
                                                                      mapping, length, text.data(), text.size())
      : kind == SessionKind::mission
          ? ov_bridge::live_create_mission_host_v1(data_folder.c_str(), selection.mission.c_str(), selection.difficulty,
                                                   mapping, length, text.data(), text.size())
          : ov_bridge::live_create(data_folder.c_str(), text.data(), text.size()));
  if (session == nullptr) {
    // Ends the text inside the buffer even if the bridge filled it, so at most 511 bytes are
    // taken.
    text.back() = '\0';
    error = text.data();
  }
  return session;
}

Created create_session(const SessionRequest& request) {
  if (request.abi_version != ov_bridge::kBridgeVersion || request.status_size != ov_bridge::kStatusSize)
    return {nullptr, error("NativeDriverVersionMismatch")};
  // Validation takes precedence: with both flags set, the selection is not restricted.
  if (!request.validation && request.debug_s0 &&
      !(request.selection.mission == "MONDE01.ETA" && request.selection.difficulty == 1))
    return {nullptr, error("Depuração S0", "A opção --debug-s0 exige MONDE01 na dificuldade Normal.")};
  const bool native = native_mode(request);
  if (auto e = verify_inputs(request.data_folder, request.manifest_path, native)) return {nullptr, std::move(e)};

  SessionKind kind = SessionKind::native;
  if (!native) {
    if (request.events_mapping.empty())
      return {nullptr,
              error("EVENTSHostContract", "Mapeamento de EVENTS ausente no aplicativo. Recompile esta versão.")};
    // The rules word is process-wide and read when a session is made, so it must be set before the
    // opening below.
    ov_bridge::live_default_rules(request.rules);
    if (auto e = install_engine_manifests(request.data_folder)) return {nullptr, std::move(e)};
    kind = request.selection.is_menu() ? SessionKind::menu : SessionKind::mission;
  } else {
    // The native files of an installed import stand beside the engine's
    // manifests, which its renderer needs; a bare native folder has none.
    std::error_code missing;
    // The error_code form does not throw; a lookup that fails counts as no manifest.
    if (fs::exists(fs::path(request.data_folder) / ov_bridge::kRenderManifest, missing)) {
      if (auto e = install_engine_manifests(request.data_folder)) return {nullptr, std::move(e)};
    }
  }
  std::string text;
  SessionHandle session = open_session(kind, request.data_folder, request.selection, request.events_mapping, text);
  if (session == nullptr) return {nullptr, error("NativeInitialization", repaired_utf8(text))};
  // Called for every kind, with 0 to turn validation off. On a refusal the message is copied out
  // of the status before the return frees the session.
  if (ov_bridge::live_validation(session.get(), request.validation ? 1 : 0) != 0) {
    ov_bridge::LiveStatus status{};
    ov_bridge::live_status(session.get(), &status);
    status.message[sizeof status.message - 1] = '\0';
    return {nullptr, error("NativeValidationModeRejected", repaired_utf8(status.message))};
  }
  return {std::move(session), std::nullopt};
}

// Valid sequences are copied whole; at a bad one a single byte is replaced and reading resumes at
// the next. The cut sequence E2 82 therefore gives two replacement marks.
std::string repaired_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = at(i);
    std::size_t length = 0;
    // The smallest code that needs this length, used below to refuse overlong forms: E0 80 AF
    // decodes to 0x2F, under 0x800. Lead bytes outside the three ranges keep length 0 and are
    // invalid.
    std::uint32_t low = 0;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2, low = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, low = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, low = 0x10000;
    }
    // The length test comes first so that the loop cannot read past the end.
    bool valid = length != 0 && i + length <= bytes.size();
    // Keeps the lead byte's payload bits; each further byte adds six. C3 A9 gives 3, then 3 * 64 +
    // 0x29 = 0xE9.
    std::uint32_t code = length == 2 ? (b & 0x1Fu) : length == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; valid && k < length; ++k) {
      if ((at(i + k) & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (at(i + k) & 0x3Fu);
    }
    // Also refuses surrogates and codes past the Unicode range, such as F4 90 80 80, which is
    // 0x110000.
    if (valid && (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
    if (valid) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

}  // namespace ostvar::session
