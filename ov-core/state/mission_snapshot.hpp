// The typed snapshot of a running mission: the frame loop's globals, the 800
// unit records, the 1,000 structure records and the AI runtime. The world
// re-reads it after each commit, writes it back before each step, and in the
// in-place execution modes brings it up to date from the records a step wrote.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "state/ai_snapshot.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::mission_snapshot {

using ai_snapshot::RuntimeState;
using memory::MemoriaJogo;

// --- Unit and structure tables -----------------------------------------------------
static_assert(unit::kSize == structure::kSize, "unit and structure records share one size");
constexpr u32 kUnitTableBytes = memory_map::kUnitSlots * unit::kSize;                 // 220,800
constexpr u32 kStructureTableBytes = memory_map::kStructureSlots * structure::kSize;  // 276,000

// The fields of one unit record that the engine keeps typed.
struct UnitState {
  u8 owner = 0;              // +0
  u8 type = 0;               // +1, 0..25
  u8 state = 0;              // +2, 0 empty slot, 4 dying
  u16 word4 = 0;             // +4
  u16 cell = 0;              // +8
  u8 collision = 0;          // +114
  u16 hunger = 0;            // +116
  u16 word124 = 0;           // +124
  u16 destination = 0;       // +126
  u8 byte134 = 0;            // +134
  u8 byte135 = 0;            // +135
  u8 byte137 = 0;            // +137
  u8 byte138 = 0;            // +138
  u8 byte144 = 0;            // +144
  u8 byte145 = 0;            // +145
  u8 byte171 = 0;            // +171, altitude
  u8 byte176 = 0;            // +176
  u8 byte187 = 0;            // +187
  u8 byte218 = 0;            // +218
  u8 timer_flags = 0;        // +220
  u8 byte248 = 0;            // +248
  u8 sound_playing = 0;      // +249
  u16 word250 = 0;           // +250
  u16 word252 = 0;           // +252
  u16 word254 = 0;           // +254
  u16 word256 = 0;           // +256
  u16 word258 = 0;           // +258
  u32 sound_handle = 0;      // +260, 0xFFFFFFFF none
  u16 next_in_group = 0;     // +264, next unit of the same computer-player group
  u8 byte266 = 0;            // +266
  u8 byte267 = 0;            // +267
  u32 dword268 = 0;          // +268
  u8 path_state = 0;         // +136
  u8 byte139 = 0;            // +139, wait byte
  u8 byte146 = 0;            // +146
  u8 byte147 = 0;            // +147
  u8 byte151 = 0;            // +151
  u8 byte152 = 0;            // +152
  u8 anim_frame = 0;         // +164
  u8 anim_frame_count = 0;   // +165
  u8 anim_period = 0;        // +167
  u8 anim_counter = 0;       // +169
  u16 word178 = 0;           // +178
  u8 byte183 = 0;            // +183
  u16 word184 = 0;           // +184
  u16 target_structure = 0;  // +192

  // Reads the record at `address` in one read and picks the fields.
  static Result<UnitState> load(const MemoriaJogo& memory, u32 address);
  // Writes the fields back into the record at `address`.
  Status project(MemoriaJogo& memory, u32 address) const;

  friend bool operator==(const UnitState&, const UnitState&) = default;
};

// The fields of one structure record that the engine keeps typed.
struct StructureState {
  u16 word2 = 0;            // +2
  u8 owner = 0;             // +4
  u8 status = 0;            // +5
  u8 type = 0;              // +8, 0..21
  u8 byte116 = 0;           // +116
  u8 byte123 = 0;           // +123
  u32 dword140 = 0;         // +140
  std::array<u8, 4> lit{};  // +272..+275, lit for players 0..3

  static Result<StructureState> load(const MemoriaJogo& memory, u32 address);
  Status project(MemoriaJogo& memory, u32 address) const;

  friend bool operator==(const StructureState&, const StructureState&) = default;
};

// The scalar globals of the frame loop and the per-player counters.
struct FrameGlobals {
  std::array<u32, 4> structures_per_player{};    // memory_map::kStructuresByOwner
  std::array<u16, 104> units_per_player_type{};  // memory_map::kUnitsPerPlayerType + 52 × player + 2 × type
  u32 game_tick = 0;                             // memory_map::kGameTick
  u32 ai_seed = 0;                               // memory_map::kAiSeed
  u32 ticks_since_end = 0;                       // memory_map::kTicksSinceEnd
  u32 frame_counter_1 = 0;                       // memory_map::kFrameCounter
  u32 frame_counter_2 = 0;                       // memory_map::kFrameCounter2
  u32 frame_counter_3 = 0;                       // memory_map::kFrameCounter3
  u16 view_x = 0;                                // memory_map::kOriginX
  u16 view_y = 0;                                // memory_map::kOriginY
  u16 view_width = 0;                            // memory_map::kViewWidth
  u16 view_height = 0;                           // memory_map::kViewHeight
  u16 mouse_x = 0;                               // memory_map::kMouseX
  u16 mouse_y = 0;                               // memory_map::kMouseY
  std::array<u16, 5> units_per_owner{};          // memory_map::kUnitsPerOwner, owner 4 the monsters
  u16 local_units = 0;                           // memory_map::kLocalLivingUnits
  u16 other_units = 0;                           // memory_map::kOtherLiving
  u8 mission = 0;                                // memory_map::kMissionNumber
  u8 mission_result = 0;                         // memory_map::kMissionResult
  u8 event_pending = 0;                          // memory_map::kEventPending
  u8 network_game = 0;                           // memory_map::kNetworkByte
  u8 permutation_index = 0;                      // memory_map::kPermutationIndex
  u8 current_player = 0;                         // memory_map::kCurrentPlayer
  u8 cd_music_state = 0;                         // memory_map::kCdAudio0
  u8 game_mode = 0;                              // memory_map::kGameMode, 18 play, 22 event movie
  u8 local_player = 0;                           // memory_map::kLocalPlayer
  u8 double_click = 0;                           // memory_map::kDoubleClick

  static Result<FrameGlobals> load(const MemoriaJogo& memory);
  Status project(MemoriaJogo& memory) const;

  friend bool operator==(const FrameGlobals&, const FrameGlobals&) = default;
};

struct FrameDelta;

struct FrameState {
  std::vector<UnitState> units;            // 800, slot i at unit_table + 276 × i
  std::vector<StructureState> structures;  // 1,000, slot i at memory_map::kStructureTable + 276 × i
  std::optional<RuntimeState> runtime;
  bool runtime_present = false;  // whether runtime held a value when loaded
  FrameGlobals globals;
  u32 unit_table = 0;  // the pointer at memory_map::kUnitTablePtr when loaded

  // The unit table address when every region of the frame state is
  // declared; nothing otherwise. A partly declared pointer is IncompleteField.
  static Result<std::optional<u32>> layout(const MemoriaJogo& memory);
  // The frame state, or nothing when its layout is missing.
  static Result<std::optional<FrameState>> load(const MemoriaJogo& memory);
  // Writes the whole state into an image of the same shape;
  // ProjectionFieldMismatch otherwise.
  Status project(MemoriaJogo& memory) const;

  // Fills the delta from the writes of the transaction open on `memory`:
  // the unit and structure records it touched, the globals, and the runtime
  // when one of its ranges was written.
  static Status prepare_delta(u32 unit_table, const MemoriaJogo& memory, FrameDelta& delta);
  // Moves a prepared delta into the state. A delta whose globals were not
  // prepared is a fatal programming error ("prepared globals").
  void apply_delta(FrameDelta& delta);

  friend bool operator==(const FrameState&, const FrameState&) = default;
};

// The baseline of the incremental update: the records a step wrote, re-read.
struct FrameDelta {
  std::vector<std::pair<u32, UnitState>> units;            // (slot, state), room for 800
  std::vector<std::pair<u32, StructureState>> structures;  // (slot, state), room for 1,000
  std::optional<FrameGlobals> globals;                     // empty until prepared
  std::optional<RuntimeState> runtime;                     // reloaded in place when changed
  bool runtime_changed = false;

  FrameDelta() = default;
  // An empty delta holding a copy of the state's runtime.
  static FrameDelta create(const FrameState& state);

  friend bool operator==(const FrameDelta&, const FrameDelta&) = default;
};

// Brings `state` up to date from the writes of the transaction open on
// `memory`, with `delta` as the scratch of the update: the result is that of
// FrameState::prepare_delta followed by apply_delta. When the state held the
// image's fields as the transaction began, which the in-place execution
// modes keep true, only the unit fields whose bytes were written are read
// again. A failure leaves the state as it was.
Status update_in_place(FrameState& state, const MemoriaJogo& memory, FrameDelta& delta);

}  // namespace ov_core::mission_snapshot
