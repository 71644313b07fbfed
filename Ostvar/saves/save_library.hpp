// The application's view of the save folder: which saved games exist, in a
// fixed order (positions 1 to 10, the quick save, the stage-start autosave,
// the periodic autosave), what each is called and which stage it holds; the
// renaming of a named position, the move of a saved game and its view
// companions to the Trash, and the 330-byte slot table of the legacy save and
// load lists. It never reads or writes a saved game itself (the bridge does),
// only file names, dates, the trailer of each companion and "nomes.plist".
// Every call reads the folder afresh; nothing it is given leads outside it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/saves/saved_game.hpp"
#include "Ostvar/saves/slot_names.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/saved_games.hpp"
#include "bridge/slot_table.hpp"
#include "common/expected.hpp"

namespace ostvar::saves {

// The byte offset of a companion's mission name: its header and the
// presentation; the difficulty follows the 16-byte name.
inline constexpr std::uint64_t kCompanionStageOffset = ov_bridge::kCompanionHeaderBytes + ov_bridge::kPresentationBytes;

// Why a library operation failed; `description` is the text the player reads.
struct LibraryError {
  enum class Kind {
    missing,        // the game is no longer in the folder
    trash,          // an item could not be moved to the Trash
    empty_name,     // the label is empty
    not_renamable,  // only positions 1 to 10 have labels
    outside,        // a path the caller gave is not a saved game of this folder
    names_file,     // "nomes.plist" could not be read or written (the reason names it)
  };
  Kind kind;
  std::string description;

  // "A partida “NAME” não está mais na pasta de partidas salvas."
  static LibraryError missing(const std::string& name);
  // "Não foi possível mover “FILE” para a Lixeira: REASON"
  static LibraryError trash(const std::string& file_name, const std::string& reason);
  static LibraryError empty_name();
  static LibraryError not_renamable();
  static LibraryError outside(const std::string& path);
  static LibraryError names_file(std::string reason) { return {Kind::names_file, std::move(reason)}; }
};

template <class T>
using LibraryResult = ov_common::Expected<T, LibraryError>;

// The stage a view companion records: mission name and difficulty.
struct CompanionStage {
  std::string mission;
  u32 difficulty = 0;
  friend bool operator==(const CompanionStage&, const CompanionStage&) = default;
};

class SaveLibrary {
 public:
  // Moves one item to the Trash: its new path when known, or the reason.
  using TrashItem =
      std::function<ov_common::Expected<std::optional<std::string>, std::string>(const std::string& path)>;

  // A library over the folder, moving items to the user's Trash.
  explicit SaveLibrary(std::string directory);
  SaveLibrary(std::string directory, TrashItem trash_item);

  const std::string& directory() const { return directory_; }
  // The path of a slot stem's saved game, and of "nomes.plist".
  std::string url(std::string_view stem) const;
  std::string names_url() const;

  // The slot-name list; empty when it is missing, unreadable or damaged.
  SlotNames names() const;
  // The same, telling a damaged or unreadable list (named in the reason)
  // from a missing one (empty).
  LibraryResult<SlotNames> read_names() const;
  // Writes the list whole and durably, making the folder when needed.
  LibraryResult<void> write_names(const SlotNames& names) const;

  // The saved games that exist, in listing order.
  std::vector<SavedGame> games() const;

  // The mission and difficulty recorded in a view companion ("OVVIEW3\n" or
  // "OVVIEW4\n"), or nothing for a file that is not one or holds no stage.
  static std::optional<CompanionStage> stage(const std::string& companion);
  // The label rule: the label the text gives, or `empty_name`.
  static LibraryResult<std::string> valid_name(std::string_view text);

  // Stores a label for a named position; the stored label. A damaged
  // "nomes.plist" is refused and left as it is.
  LibraryResult<std::string> rename(const SavedGame& game, std::string_view text) const;
  // Moves the saved game, then its companions, to the Trash and drops the
  // label of a named position; the items' paths in the Trash. The saved game
  // goes first: the folder never lists a game whose companion has gone, and
  // when a companion cannot follow, putting the game back from the Trash
  // finds it where it was.
  LibraryResult<std::vector<std::string>> trash(const SavedGame& game) const;

  // The legacy lists' 330-byte slot table, labels from "nomes.plist".
  std::array<std::uint8_t, ov_bridge::kSlotTableBytes> front_end_slot_table(
      ov_bridge::SlotCaptionDate date = ov_bridge::slot_caption_date) const;

  TrashItem trash_item;

 private:
  // The folder's entries that are view companions of a saved game's file
  // name, sorted.
  static std::vector<std::string> companions(const std::vector<std::string>& entries, const std::string& file_name);
  std::vector<std::string> entries() const;
  // Refuses a game whose paths are not its slot's in this folder.
  std::optional<LibraryError> foreign(const SavedGame& game) const;

  std::string directory_;
};

}  // namespace ostvar::saves
