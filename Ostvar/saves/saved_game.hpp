// One saved game of the save folder as the library lists it: its slot (a
// named position 1 to 10, the quick save, the stage-start autosave or the
// periodic autosave), its file and view companions, its date, its label and
// the stage its companion records.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostvar::saves {

using u32 = std::uint32_t;

inline constexpr u32 kNamedSlots = 10;  // positions 1 to 10
inline constexpr std::string_view kSaveExtension = ".ovs";

struct SavedGame {
  // The slot a saved game fills; the cases in listing order.
  struct Kind {
    enum class Case : std::uint8_t { named, quick, stage_start, periodic };
    Case value = Case::quick;
    u32 position = 0;  // 1 to 10 for `named`, else 0

    static Kind named(u32 position) { return {Case::named, position}; }
    static Kind quick() { return {Case::quick, 0}; }
    static Kind stage_start() { return {Case::stage_start, 0}; }
    static Kind periodic() { return {Case::periodic, 0}; }

    // Equal cases, and for `named` equal positions.
    friend bool operator==(const Kind& a, const Kind& b) {
      return a.value == b.value && (a.value != Case::named || a.position == b.position);
    }
  };

  Kind kind;
  std::string file;                    // path of the saved game
  std::vector<std::string> views;      // paths of its view companions, by file name
  std::time_t date = 0;                // modification time of `file`
  std::string name;                    // its label
  std::optional<std::string> mission;  // stage file name from a companion ("MONDE01.ETA")
  std::optional<u32> difficulty;       // 0 easy, 1 normal, 2 hard; present with `mission`

  // The slot stem: the file name without ".ovs".
  std::string slot() const;
  bool can_rename() const { return kind.value == Kind::Case::named; }
  bool is_stage_start() const { return kind.value == Kind::Case::stage_start; }
  // "Fase 1 · Normal", "Fase 3A", or "Fase desconhecida".
  std::string stage_title() const;

  friend bool operator==(const SavedGame&, const SavedGame&) = default;
};

// The kinds in listing order: positions 1 to 10, quick, stage start, periodic.
std::vector<SavedGame::Kind> listing_order();

// A kind's slot stem: "posicao-N", "rapido", "inicio-fase", "autosave".
std::string slot_stem(SavedGame::Kind kind);
// A kind's default label: "Posição N", "Salvamento rápido", "Início da fase ·
// salvamento automático", "Salvamento automático".
std::string default_name(SavedGame::Kind kind);

// The stage column's text for a mission name and difficulty.
std::string stage_title(const std::optional<std::string>& mission, const std::optional<u32>& difficulty);

}  // namespace ostvar::saves
