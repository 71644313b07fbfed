/*
 * Lists the saved games of one folder with their labels and stages, renames them through the
 * folder's label list, and moves them to the trash. The folder and the list are read afresh on
 * each call, so a SavedGame is a snapshot that can go stale. For that reason rename() and trash()
 * first check its paths with foreign() and then that its file is still there. Listing takes an
 * unreadable label list as empty, while changes go through read_names(), whose error keeps them
 * from writing over it.
 */
#include "Ostvar/saves/save_library.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "Ostvar/saves/desktop_trash.hpp"
#include "Ostvar/saves/label_text.hpp"
#include "bridge/saved_games.hpp"
#include "common/file_io.hpp"
#include "common/stage_names.hpp"

namespace ostvar::saves {

namespace {

namespace fs = std::filesystem;
using ov_common::fail;

// Each is 8 bytes, newline included, the same length as the magic stage() reads, so the whole view
// can be compared.
constexpr std::string_view kCompanionMagics[] = {"OVVIEW3\n", "OVVIEW4\n"};
constexpr std::size_t kDigestHex = 64;

// Whether the name contains a temporary file's mark, ours (".tmp-") or the
// one older writers used (".tmp.").
bool temporary(std::string_view name) {
  return name.find(".tmp.") != std::string_view::npos || name.find(".tmp-") != std::string_view::npos;
}

// Lower case only: 'f' gives 15 while 'F' gives -1, so a digest written in capitals is not taken
// for a companion's.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Whether `entry` is the name the bridge gives a companion of `file_name`:
// the digest it carries, read back and named again, gives the same name.
bool companion_of(const std::string& entry, const std::string& file_name) {
  // The entry needs the file name, a dot, 64 digits and at least one character more. For
  // "rapido.ovs" (10 bytes) that is 76 bytes or longer, which also keeps the digit reads below
  // within the string.
  if (temporary(entry) || entry.size() <= file_name.size() + 1 + kDigestHex) return false;
  if (entry.compare(0, file_name.size(), file_name) != 0 || entry[file_name.size()] != '.') return false;
  std::array<std::uint8_t, 32> digest{};
  const std::size_t at = file_name.size() + 1;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hex_value(entry[at + 2 * i]), low = hex_value(entry[at + 2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // Two digits make one byte, the high one first: "a3" gives 10 * 16 + 3 = 163.
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  // Building the name again leaves the rule for what follows the digest to the bridge; a different
  // ending fails the comparison.
  return ov_bridge::companion_path(file_name, digest) == entry;
}

// The modification time of a regular file, when it can be read.
std::optional<std::time_t> modified(const std::string& path) {
  // stat follows links, so a link to a regular file counts, with the time of its target.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mtime;
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat looks at the entry itself, so a link whose target is gone still exists here, although
  // modified() gives nothing for it.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The labels of positions 1 to 10 in a list.
std::map<u32, std::string> position_labels(const SlotNames& names) {
  std::map<u32, std::string> labels;
  for (u32 position = 1; position <= kNamedSlots; ++position)
    if (const std::string* label = position_label(names, position)) labels[position] = *label;
  // The labels are copied out, so the map does not depend on the list the pointers came from.
  return labels;
}

// Reads `length` bytes at `offset` in full.
bool read_at(int fd, std::uint8_t* out, std::size_t length, off_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, out + done, length - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file: one too short for the range fails instead of leaving part of
    // the buffer unread.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

LibraryError LibraryError::missing(const std::string& name) {
  return {Kind::missing, "A partida “" + name + "” não está mais na pasta de partidas salvas."};
}
LibraryError LibraryError::trash(const std::string& file_name, const std::string& reason) {
  return {Kind::trash, "Não foi possível mover “" + file_name + "” para a Lixeira: " + reason};
}
LibraryError LibraryError::empty_name() { return {Kind::empty_name, "Digite um nome para a partida."}; }
LibraryError LibraryError::not_renamable() {
  return {Kind::not_renamable, "Só as partidas das posições 1 a 10 têm nome."};
}
LibraryError LibraryError::outside(const std::string& path) {
  return {Kind::outside, "O arquivo “" + path + "” não é uma partida da pasta de partidas salvas."};
}

// Delegates with a mover that makes a DesktopTrash for each item. Its error text becomes the
// reason trash() shows, and a successful move always carries the new path.
SaveLibrary::SaveLibrary(std::string directory)
    : SaveLibrary(std::move(directory),
                  [](const std::string& path) -> ov_common::Expected<std::optional<std::string>, std::string> {
                    auto moved = DesktopTrash().move(path);
                    if (!moved) return fail(moved.error());
                    return std::optional<std::string>(*moved);
                  }) {}

SaveLibrary::SaveLibrary(std::string directory, TrashItem trash)
    : trash_item(std::move(trash)), directory_(std::move(directory)) {}

std::string SaveLibrary::url(std::string_view stem) const {
  // A stem that could leave the folder gives an empty path. games() then finds no file there and
  // passes over the slot.
  if (stem.empty() || stem.find('/') != std::string_view::npos || stem == "." || stem == "..") return {};
  return directory_ + "/" + std::string(stem) + std::string(kSaveExtension);
}

std::string SaveLibrary::names_url() const { return directory_ + "/" + std::string(kSlotNamesFile); }

SlotNames SaveLibrary::names() const {
  // The error is dropped on purpose of display: an unreadable list shows default names. Code that
  // writes the list back uses read_names() instead, since saving this empty result would lose the
  // labels.
  auto read = read_slot_names(names_url());
  return read ? std::move(*read) : SlotNames{};
}

LibraryResult<SlotNames> SaveLibrary::read_names() const {
  auto read = read_slot_names(names_url());
  if (!read) return fail(LibraryError::names_file(read.error()));
  return std::move(*read);
}

LibraryResult<void> SaveLibrary::write_names(const SlotNames& names) const {
  if (auto written = write_slot_names(names_url(), names); !written)
    return fail(LibraryError::names_file(written.error()));
  return {};
}

std::vector<std::string> SaveLibrary::entries() const {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code forms do not throw. A folder that cannot be opened gives the end iterator at
  // once, and a failed step ends the loop through ec.
  for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  // A listing broken off midway is dropped whole, so callers see either the full folder or
  // nothing.
  if (ec) names.clear();
  return names;
}

std::vector<std::string> SaveLibrary::companions(const std::vector<std::string>& entries,
                                                 const std::string& file_name) {
  std::vector<std::string> found;
  for (const std::string& entry : entries)
    if (companion_of(entry, file_name)) found.push_back(entry);
  // Directory order is unspecified; sorting makes the choice of the first readable companion in
  // games() repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

// The label list and the folder are read once for all slots. The result follows listing_order(),
// not the dates, and holds only slots whose file is a regular one.
std::vector<SavedGame> SaveLibrary::games() const {
  const SlotNames labels = names();
  const std::vector<std::string> folder = entries();
  std::vector<SavedGame> games;
  for (const SavedGame::Kind kind : listing_order()) {
    SavedGame game;
    game.kind = kind;
    game.file = url(slot_stem(kind));
    const auto date = modified(game.file);
    if (!date) continue;
    game.date = *date;
    for (const std::string& view : companions(folder, file_name_of(game.file)))
      game.views.push_back(directory_ + "/" + view);
    // The default name stands unless the slot is a named position with a label in the list.
    game.name = default_name(kind);
    if (kind.value == SavedGame::Kind::Case::named)
      if (const std::string* label = position_label(labels, kind.position)) game.name = *label;
    // The first companion that gives a stage decides; the others are not opened. With none,
    // mission and difficulty keep their initial values.
    for (const std::string& view : game.views)
      if (const auto found = stage(view)) {
        game.mission = found->mission;
        game.difficulty = found->difficulty;
        break;
      }
    games.push_back(std::move(game));
  }
  return games;
}

std::optional<CompanionStage> SaveLibrary::stage(const std::string& companion) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that bears a companion's name; the S_ISREG
  // check then refuses it.
  const int fd = ::open(companion.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::uint8_t magic[8] = {}, trailer[20] = {};
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_at(fd, magic, sizeof magic, 0) &&
                    read_at(fd, trailer, sizeof trailer, static_cast<off_t>(kCompanionStageOffset));
  ::close(fd);
  if (!read) return std::nullopt;
  const std::string_view head(reinterpret_cast<const char*>(magic), sizeof magic);
  if (std::find(std::begin(kCompanionMagics), std::end(kCompanionMagics), head) == std::end(kCompanionMagics))
    return std::nullopt;
  // The name fills up to 16 bytes and need not end in a NUL, so strnlen bounds it before the
  // difficulty's four bytes.
  const std::string mission(reinterpret_cast<const char*>(trailer),
                            strnlen(reinterpret_cast<const char*>(trailer), 16));
  // A stage by the one grammar of stage names.
  if (!ov_common::stage_names::parse(mission)) return std::nullopt;
  // Least significant byte first, whatever the machine's order: bytes 2, 1, 0, 0 give 2 + 256 =
  // 258.
  const u32 difficulty = u32{trailer[16]} | u32{trailer[17]} << 8 | u32{trailer[18]} << 16 | u32{trailer[19]} << 24;
  return CompanionStage{mission, difficulty};
}

LibraryResult<std::string> SaveLibrary::valid_name(std::string_view text) {
  std::string label = label_of(text);
  if (label.empty()) return fail(LibraryError::empty_name());
  return label;
}

std::optional<LibraryError> SaveLibrary::foreign(const SavedGame& game) const {
  const std::string stem = slot_stem(game.kind);
  // The path is derived again from the kind and compared, so a game of another folder, or one
  // whose file does not match its slot, is refused before anything is changed.
  if (stem.empty() || game.file != url(stem)) return LibraryError::outside(game.file);
  const std::string file_name = file_name_of(game.file);
  for (const std::string& view : game.views)
    if (view != directory_ + "/" + file_name_of(view) || !companion_of(file_name_of(view), file_name))
      return LibraryError::outside(view);
  return std::nullopt;
}

LibraryResult<std::string> SaveLibrary::rename(const SavedGame& game, std::string_view text) const {
  // Only the label list changes; the saved game keeps its file name. Every check, the new label's
  // included, comes before the write, so a refusal leaves the list as it was.
  if (!game.can_rename()) return fail(LibraryError::not_renamable());
  if (auto refused = foreign(game)) return fail(std::move(*refused));
  if (!exists(game.file)) return fail(LibraryError::missing(game.name));
  auto label = valid_name(text);
  if (!label) return fail(std::move(label).error());
  // A list that cannot be read is refused, not overwritten: its labels stay.
  auto names = read_names();
  if (!names) return fail(std::move(names).error());
  (*names)[std::to_string(game.kind.position)] = *label;
  if (auto written = write_names(*names); !written) return fail(std::move(written).error());
  return std::move(*label);
}

namespace {

// The folder held, tried at once and then a few more times 0.02 s apart;
// none when it cannot be held.
std::optional<ov_common::file_io::FolderHold> hold_for_a_moment(const std::string& folder) {
  constexpr int kTries = 25;
  for (int tried = 1;; ++tried) {
    int error = 0;
    auto held = ov_common::file_io::FolderHold::take(folder, ov_common::file_io::FolderHold::Wait::no, &error);
    // Only EWOULDBLOCK, a hold by someone else, is worth another try; other errors return at once.
    // With 25 tries there are 24 pauses of 20 ms, so the wait is about 0.48 s at most.
    if (held || error != EWOULDBLOCK || tried >= kTries) return held;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

LibraryResult<std::vector<std::string>> SaveLibrary::trash(const SavedGame& game) const {
  if (auto refused = foreign(game)) return fail(std::move(*refused));
  if (!exists(game.file)) return fail(LibraryError::missing(game.name));
  // The folder is held while the game and its companions move: a save
  // committing meanwhile would find companions whose game is gone and remove
  // them as a killed save's. A hold of another program that lasts longer
  // than a moment is not waited for.
  const std::optional<ov_common::file_io::FolderHold> held = hold_for_a_moment(directory_);
  // The saved game first, then its companions; the first failure stops.
  std::vector<std::string> items{game.file};
  items.insert(items.end(), game.views.begin(), game.views.end());
  std::vector<std::string> moved;
  for (const std::string& item : items) {
    auto result = trash_item(item);
    if (!result) return fail(LibraryError::trash(file_name_of(item), result.error()));
    // A mover may succeed without telling the new place; such an item is moved but adds no path to
    // the result.
    if (*result) moved.push_back(**result);
  }
  // A named position loses its label. A list that cannot be read is left
  // as it is: it shows no label anyway.
  if (game.kind.value == SavedGame::Kind::Case::named) {
    auto names = read_names();
    // erase returns 0 when the position had no label, and the list is then not rewritten.
    if (names && names->erase(std::to_string(game.kind.position)) != 0)
      if (auto written = write_names(*names); !written) return fail(std::move(written).error());
  }
  return moved;
}

// Labels come through names(), so an unreadable list still gives a table, only without the
// player's labels.
std::array<std::uint8_t, ov_bridge::kSlotTableBytes> SaveLibrary::front_end_slot_table(
    ov_bridge::SlotCaptionDate date) const {
  return ov_bridge::front_end_slot_table(directory_, position_labels(names()), date);
}

}  // namespace ostvar::saves
