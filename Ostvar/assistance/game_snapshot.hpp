// A small picture of the running game for the modern commands: whether a
// mission is played, who plays at this machine, where the map view and the
// minimap lie on the 800 × 600 legacy screen, the mouse zones, the selection,
// the units and the local player's main structures. It is read from the
// engine's memory image, by legacy addresses, through a batch reader the
// caller supplies (at most three batches), and answers where on the legacy
// screen a cell may be clicked. A map cell is 32 × 32 pixels; a cell number
// is column + 256 × row.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ostvar::assistance {

struct ScreenPixel {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPixel&, const ScreenPixel&) = default;
};

// One range of the memory image to read.
struct Region {
  std::uint32_t address = 0;
  std::uint32_t length = 0;
};

// Answers one byte list per region, in request order, or none.
using BatchReader = std::function<std::optional<std::vector<std::vector<std::uint8_t>>>(const std::vector<Region>&)>;
// Answers the regions concatenated in request order, or none.
using ConcatenatedReader = std::function<std::optional<std::vector<std::uint8_t>>(
    const std::vector<std::uint32_t>& addresses, const std::vector<std::uint32_t>& lengths)>;

struct GameSnapshot {
  // A declared mouse zone, both corners inclusive.
  struct Zone {
    int id = 0;
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool contains(int x, int y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
    friend bool operator==(const Zone&, const Zone&) = default;
  };
  // An occupied unit slot.
  struct Unit {
    int index = 0;
    int owner = 0;
    int kind = 0;
    int state = 0;
    int cell = 0;
    bool on_map = false;
    friend bool operator==(const Unit&, const Unit&) = default;
  };
  // A main structure of the local player with the cells the cell map gives it.
  struct Structure {
    int index = 0;
    int owner = 0;
    int type = 0;
    int state = 0;
    std::vector<int> cells;
    friend bool operator==(const Structure&, const Structure&) = default;
  };

  bool in_mission = true;
  int local_player = 0;
  int view_x = 0;
  int view_y = 0;
  int view_w = 25;
  int view_h = 17;
  int map_w = 128;
  int map_h = 128;
  int margin = 0;  // cells of the view's border that must not be clicked
  bool minimap_visible = true;
  int minimap_x = 0;
  int minimap_y = 0;
  int minimap_w = 128;
  int minimap_h = 128;
  std::vector<Zone> zones;  // in index order
  int selected_units = 0;
  int selected_structure = 0xFFFF;  // 0xFFFF when none
  std::vector<Unit> units;          // in slot order
  std::vector<Structure> structures;

  friend bool operator==(const GameSnapshot&, const GameSnapshot&) = default;

  // None when a batch is not answered whole, or when the mission's values
  // are out of range (player, zone indices, map height).
  static std::optional<GameSnapshot> read(const BatchReader& reader);
  static std::optional<GameSnapshot> read(const ConcatenatedReader& reader);

  bool has_selection() const { return selected_units != 0 || selected_structure != 0xFFFF; }
  // The id of the first zone holding the point; 0 when none does.
  int zone_at(int x, int y) const;
  // The centre pixel of a cell when it may be clicked: inside the view less
  // its margin, on the screen and clear of mouse zones.
  std::optional<ScreenPixel> click_pixel(int cell) const;
  // A pixel of the map view that may be right-clicked to drop the selection.
  std::optional<ScreenPixel> deselect_pixel() const;
  // The view origin a press at (dx, dy) inside the minimap gives.
  ScreenPixel minimap_origin(int dx, int dy) const;
  // A pixel of the minimap whose press brings the cell into the view's middle.
  std::optional<ScreenPixel> minimap_press(int cell) const;

 private:
  bool clear_of_zones(int x, int y) const;
};

}  // namespace ostvar::assistance
