/*
 * Chooses the data folder, installs an import into it and judges whether an installed one is
 * complete. install() clears leftovers, lets run_into() fill a staging folder, and puts that in
 * place by renames, so "Dados" is not touched until the import has succeeded. The staging prefix,
 * the aside suffix and the folder holds are the shared protocol between install() and
 * remove_interrupted_imports(), which may run in different processes. installed() compares the
 * manifest with the report and the files on disk, and headless() runs an import and then that
 * check at full depth.
 */
#include "Ostvar/import/data_folder.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Ostvar/import/first_use.hpp"
#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/player_words.hpp"
#include "common/sha256.hpp"

namespace ostvar::import {
namespace {

namespace fs = std::filesystem;
namespace file_io = ov_common::file_io;
using nlohmann::json;

// A running import holds its staging folder, and the clean-up of another
// process leaves a held folder alone.
using file_io::FolderHold;

std::optional<json> read_json(const fs::path& path) {
  // A file that is absent, malformed, refused by the limit or not a JSON object gives none, so
  // callers treat all of these as no receipt.
  auto parsed = ov_common::json_reader::read(path.string(), kManifestLimit, "a receipt");
  if (!parsed.ok() || !parsed.value.is_object()) return std::nullopt;
  return std::move(parsed.value);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What stands at a path that is no folder, in the player's words; empty for
// a folder (or nothing at all).
std::string not_a_folder(const fs::path& path) {
  struct stat st {};
  // lstat does not follow links, so a link to a folder is described as a link and not accepted as
  // a folder.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
  std::string what = "é " + kind_in_words(st.st_mode);
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    if (!ec) what += " para " + target.string();
  }
  return what;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Whether an installed output is present at its size (and digest).
bool output_present(const json& output, const fs::path& dados, bool music, Depth depth) {
  const auto path = output.find("path");
  const auto bytes = output.find("bytes");
  if (path == output.end() || !path->is_string() || bytes == output.end() || !bytes->is_number_integer()) {
    return false;
  }
  const auto group = output.find("group");
  // When the report says that the import had no music, a music output counts as present without a
  // look at the disk.
  if (group != output.end() && group->is_string() && *group == "music" && !music) return true;
  const std::string relative = path->get<std::string>();
  if (!stays_below(relative)) return false;
  const fs::path file = dados / relative;
  std::error_code ec;
  // symlink_status does not follow a link, so a link standing in for an output fails the regular
  // file test.
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return false;
  const auto size = fs::file_size(file, ec);
  if (ec) return false;
  // The sign is tested first because converting to unsigned would wrap: -1 would become
  // 18446744073709551615 instead of being refused.
  const bool negative = !bytes->is_number_unsigned() && bytes->get<std::int64_t>() < 0;
  if (negative || size != bytes->get<std::uint64_t>()) return false;
  if (depth == Depth::sizes) return true;
  // The digest is required only at this depth; an output without one still passes a check of
  // sizes. The comparison is between texts, so the manifest must write its digests in the form and
  // letter case that hex() gives.
  const auto sha = output.find("sha256");
  if (sha == output.end() || !sha->is_string()) return false;
  ov_common::sha256::Digest digest{};
  return file_io::digest_regular(file.string(), size, digest).ok() &&
         ov_common::sha256::hex(digest) == sha->get<std::string>();
}

}  // namespace

std::optional<std::string> data_folder(const std::optional<std::string>& named) {
  if (named) {
    // An empty name gives none instead of falling back to the environment, so a folder named by
    // mistake as "" does not send the import elsewhere.
    if (named->empty()) return std::nullopt;
    std::error_code ec;
    const fs::path absolute = fs::absolute(*named, ec);
    return ec ? *named : absolute.string();
  }
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and HOME is tried
  // next.
  if (xdg != nullptr && xdg[0] == '/') return (fs::path(xdg) / kDataFolderName).string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return (fs::path(home) / ".local" / "share" / kDataFolderName).string();
  return std::nullopt;
}

std::string installed_folder(const std::string& folder) { return (fs::path(folder) / kInstalledName).string(); }

std::string new_uuid() {
  std::random_device device;
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 4) {
    const auto word = device();
    // Each 32-bit word from the device fills four bytes, low byte first, so four words make the
    // 16.
    for (std::size_t k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  // The high four bits become 4: 0xAB turns into 0x4B. On the next line the top two bits become
  // 10, so 0xFF turns into 0xBF and that digit is 8, 9, A or B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // the variant of RFC 4122
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[b[i] >> 4]);
    out.push_back(kDigits[b[i] & 0x0F]);
  }
  return out;
}

Result<Report, Error> install(const std::string& manifest_path, const std::string& resources, Source& source,
                              const std::string& folder, const RunOptions& options) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(Error::io(folder + ": " + system_description(ec.value())));
  // What interrupted imports left: their staging folders go, a previous
  // "Dados" left aside between the swap's two renames comes back.
  remove_interrupted_imports(folder);
  // Only a folder (or nothing) is replaced: a link, file or pipe in its
  // place is named and left as it is, before anything is read.
  const fs::path dados = installed_folder(folder);
  // The description is used twice: as the message, and further down for its opening "é um link",
  // which adds the --data-dir advice. That test depends on the wording of kind_in_words() for
  // links.
  if (const std::string what = not_a_folder(dados); !what.empty()) {
    return fail(
        Error::io(dados.string() + " " + what +
                  ", não uma pasta; a importação não o substitui. Mova-o ou "
                  "apague-o" +
                  (what.rfind("é um link", 0) == 0 ? " (ou importe com --data-dir para a pasta onde ficam os dados)"
                                                   : std::string()) +
                  " e importe de novo."));
  }
  const fs::path staging = fs::path(folder) / (std::string(kStagingPrefix) + new_uuid());
  // mkdir fails on a name that already exists, so two imports cannot share a staging folder. The
  // folder sits beside "Dados" because rename() works only within one file system.
  if (::mkdir(staging.c_str(), 0777) != 0) return fail(Error::io(system_description(errno)));
  // The hold lasts until install() returns, so it covers both the import and the swap.
  auto held = FolderHold::take(staging.string(), FolderHold::Wait::no);
  const auto drop_staging = [&staging] {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  };
  if (!held) {
    // Another process's clean-up took the folder before it could be held.
    drop_staging();
    return fail(Error::io("a pasta de importação foi removida por outro processo"));
  }
  auto report = run_into(manifest_path, resources, source, staging.string(), options);
  if (!report) {
    drop_staging();
    return report;
  }

  // The swap: the old "Dados" aside (locked, so no clean-up takes it), the
  // new one into its name, then the old one removed.
  const fs::path aside = staging.string() + kAsideSuffix;
  std::optional<FolderHold> old_held;
  const bool had_old = fs::exists(fs::symlink_status(dados, ec));
  if (had_old) {
    // The old folder must be held before it is moved, since under its aside name it matches what a
    // clean-up in another process looks for.
    old_held = FolderHold::take(dados.string(), FolderHold::Wait::no);
    if (!old_held) {
      drop_staging();
      return fail(Error::io("a pasta " + dados.string() + " está em uso por outra importação"));
    }
    // The aside name starts with the staging prefix, so if the process stops after this rename,
    // the next clean-up finds the folder and its suffix marks it as one to put back.
    if (::rename(dados.c_str(), aside.c_str()) != 0) {
      // errno is copied first because removing the staging folder can overwrite it.
      const int e = errno;
      drop_staging();
      return fail(Error::io(system_description(e)));
    }
  }
  if (::rename(staging.c_str(), dados.c_str()) != 0) {
    const int e = errno;
    // Without this the player would be left with no "Dados". The result is ignored: if the rename
    // back fails too, the folder keeps its aside name for the next clean-up to restore.
    if (had_old) (void)::rename(aside.c_str(), dados.c_str());
    drop_staging();
    return fail(Error::io(system_description(e)));
  }
  if (had_old) fs::remove_all(aside, ec);  // a failure leaves it for the next clean-up
  return report;
}

bool installed(const std::string& manifest_path, const std::string& folder, Depth depth) {
  const fs::path dados = installed_folder(folder);
  const auto manifest = read_json(manifest_path);
  const auto report = read_json(dados / kReportName);
  if (!manifest || !report) return false;
  const auto id = manifest->find("id");
  const auto reported = report->find("manifestId");
  const bool has_id = id != manifest->end() && id->is_string();
  const bool has_reported = reported != report->end() && reported->is_string();
  // Ids missing on both sides count as a match; an id on one side only does not.
  if (has_id != has_reported) return false;
  if (has_id && *id != *reported) return false;
  const auto outputs = manifest->find("outputs");
  if (outputs == manifest->end() || !outputs->is_array()) return false;
  const auto music_entry = report->find("music");
  // A report whose "music" is absent or not a boolean counts as one without music.
  const bool music = music_entry != report->end() && music_entry->is_boolean() && music_entry->get<bool>();
  for (const auto& output : *outputs) {
    if (!output.is_object() || !output_present(output, dados, music, depth)) return false;
  }
  return true;
}

int remove_interrupted_imports(const std::string& folder) {
  std::vector<fs::path> names;
  std::error_code ec;
  // The names are gathered before anything is changed, because what a directory iterator shows of
  // entries removed or renamed during the walk is unspecified.
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (starts_with(it->path().filename().string(), kStagingPrefix)) names.push_back(it->path());
  }
  const fs::path dados = installed_folder(folder);
  int removed = 0;
  for (const auto& path : names) {
    const auto status = fs::symlink_status(path, ec);
    if (ec) continue;
    std::optional<FolderHold> held;
    if (fs::is_directory(status)) {
      // The hold lives until the end of this round of the loop, so the folder stays held while it
      // is restored or removed.
      held = FolderHold::take(path.string(), FolderHold::Wait::no);
      if (!held) continue;  // an import of a running process holds it
      // A previous "Dados" moved aside by an import that stopped before its swap.
      if (ends_with(path.filename().string(), kAsideSuffix) && !fs::exists(fs::symlink_status(dados, ec)) &&
          ::rename(path.c_str(), dados.c_str()) == 0) {
        // A restored folder is not counted as removed. If several were left aside, the first one
        // listed is put back; "Dados" then exists, so the others go on to be removed.
        continue;
      }
    }
    // On an error remove_all returns the largest unsigned value, which is above zero, so ec has to
    // be tested as well. Zero means that the path was already gone.
    if (fs::remove_all(path, ec) > 0 && !ec) ++removed;
  }
  return removed;
}

int headless(const std::string& source, const std::string& folder, const std::string& resources, std::ostream& out,
             std::ostream& err) {
  const ImportPlace place{resources, folder};
  auto report = import_from(source, place);
  if (!report) {
    err << report.error().description() << "\n";
    return 1;
  }
  // The files are read back from disk and their digests compared, so the exit code rests on what
  // was really installed and not only on the import's own report.
  const bool ready = installed(place.manifest(), folder, Depth::digests);
  // dump() adds the quotes and escapes the id; the replace handler puts a substitute character for
  // invalid UTF-8, where the default would throw. The line is printed even when ready is false.
  out << "{\"imported\":" << report->written << ",\"music\":" << (report->music ? "true" : "false")
      << ",\"manifestId\":" << json(report->manifest_id).dump(-1, ' ', false, json::error_handler_t::replace)
      << ",\"ready\":" << (ready ? "true" : "false") << "}\n";
  out.flush();
  return ready ? 0 : 1;
}

}  // namespace ostvar::import
