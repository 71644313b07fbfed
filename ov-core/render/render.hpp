// The software renderer: one frame of the game screen drawn from a memory
// image into an 800 x 600 surface of palette indices. The renderer keeps the
// surface, the terrain cache and the few legacy writes that outlive a frame;
// the drawing context of one frame sees the frame's own legacy writes in an
// overlay, never writes the memory image, and records what it does.
#pragma once

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/render_assets.hpp"
#include "render/render_error.hpp"
#include "render/render_outcome.hpp"
#include "state/memory.hpp"
#include "state/record_field.hpp"
#include "state/registers.hpp"
#include "util/bytes.hpp"

namespace ov_core::render {

inline constexpr u32 kSurfaceWidth = 800;
inline constexpr u32 kSurfaceHeight = 600;
inline constexpr u32 kSurfaceSize = kSurfaceWidth * kSurfaceHeight;  // 480,000
inline constexpr u32 kCacheSlots = render_assets::kCacheSlots;
inline constexpr u32 kRawBlockSize = render_assets::kBlockBytes;  // 32 rows of a 0xE0 command and 32 pixels

using TerrainCache = render_assets::TerrainCache;
using Overlay = std::map<u32, u8>;

// The saved pixels the tooltip keeps, with the legacy address they lie at.
struct SavedBackground {
  u32 base = 0;
  Bytes bytes;
};

// One entry of the text-probe queue that the tooltip's text probe consumes:
// a text request recorded elsewhere, with the surface it was drawn over.
struct RecordedTextBoundary {
  Bytes text;
  std::array<i32, 4> box{};  // left, top, right, bottom
  u32 zero = 0;              // must be 0
  std::array<u8, 32> surface_sha256{};
  u32 font = 0;

  friend bool operator==(const RecordedTextBoundary&, const RecordedTextBoundary&) = default;
};

// The last frame published for a renderer.
struct CachedFrame {
  u64 revision = 0;
  u32 hud = 0;
  Outcome outcome;
};

// An inclusive clip rectangle in surface pixels.
struct Clip {
  u32 left = 0;
  u32 top = 0;
  u32 right = kSurfaceWidth - 1;
  u32 bottom = kSurfaceHeight - 1;
};

class Renderer;

// The drawing context of one frame or one fixture run.
class Context {
 public:
  Context(Renderer& renderer, const memory::MemoriaJogo& image, Overlay overlay);

  // --- Legacy memory as the frame sees it ---------------------------------
  Result<ov_core::u8> u8(ov_core::u32 address) const;
  Result<ov_core::u16> u16(ov_core::u32 address) const;
  Result<ov_core::u32> u32(ov_core::u32 address) const;
  Result<Bytes> read(ov_core::u32 address, std::size_t length) const;
  // The field of the record at `base` (state/record_field.hpp), as u8(),
  // u16() or u32() reads it; entry `index` of an array field, the index kept
  // below the field's count by the caller.
  template <class T>
  Result<T> get(ov_core::u32 base, record::Field<T> field) const;
  template <class T, ov_core::u32 N>
  Result<T> get(ov_core::u32 base, record::Array<T, N> field, ov_core::u32 index) const {
    return get(base, record::Field<T>{field.offset + index * field.kSize});
  }
  // A write into the frame overlay, recorded when the bytes change.
  Status put(std::string_view label, ov_core::u32 address, ByteView bytes);
  Status put_u8(std::string_view label, ov_core::u32 address, ov_core::u8 value);
  Status put_u16(std::string_view label, ov_core::u32 address, ov_core::u16 value);
  Status put_u32(std::string_view label, ov_core::u32 address, ov_core::u32 value);
  // A routine call, recorded.
  void observe(std::string_view name, ov_core::u32 address, std::initializer_list<ov_core::u32> args);

  // --- Primitives ----------------------------------------------------------
  Status set_clip(ov_core::u32 left, ov_core::u32 top, ov_core::u32 right, ov_core::u32 bottom);
  // "PasteBobCmp" (player-colour flag 0) or "PastePlayerCmp" (flag 1).
  Status bob(i32 x, i32 y, ov_core::u32 sprite, ov_core::u32 clipped, ov_core::u32 player_colour, ov_core::u32 player);
  // Mode 0 colour, 1 shadow table, 2 lighting table, 3 player colours.
  Status raster(ov_core::u32 sprite, i32 x, i32 y, ov_core::u32 mode, ov_core::u32 player, const Clip& clip);
  // "PasteOmbreCmp" (light flag bit 0 clear) or "PasteEclairCmp".
  Status shadow(i32 x, i32 y, ov_core::u32 sprite, ov_core::u32 light);
  Status filled(i32 x0, i32 y0, i32 x1, i32 y1, ov_core::u32 colour);
  Status outline(i32 x0, i32 y0, i32 x1, i32 y1, ov_core::u32 colour, ov_core::u32 clipped);
  Status remap_sprite(i32 x, i32 y, ov_core::u32 sprite);
  Status restore_background();
  Result<ov_core::u32> crt_rand();

  // --- Terrain, objects and projectiles ------------------------------------
  Status block(i32 x, i32 y, ov_core::u32 block_id, ov_core::u8 discovery, ov_core::u8 visibility);
  Status object(i32 x, i32 y, ov_core::u8 code, ov_core::u8 phase, ov_core::u8 discovery, ov_core::u8 visibility,
                ov_core::u32 pass);
  Status projectile(ByteView record, ov_core::u16 view_x, ov_core::u16 view_y, ov_core::u8 visibility);

  // --- Drawers whose bodies come later: they stop where they would draw ----
  // The structure on one cell of the view, with its overlay or gauge.
  Status building(i32 x, i32 y, ov_core::u16 cell, ov_core::u16 word, ov_core::u8 code, ov_core::u8 discovery);

  // --- Panel pieces ----------------------------------------------------------
  // "MessageBoxAffiche": the oldest pending message in one or two lines over
  // the bottom of the view, with its mouse zones and the event icon.
  Status message_box();
  // The event movie's window, or the grey screen once the movie has ended.
  Status event_affiche();
  // "FilledBoxGris" from (0, 0) to (x2, y2), 16-bit signed corners.
  Status event_grey_box(i32 x2, i32 y2);
  // The first line of a shown tooltip: its length and the byte that ended it
  // (0 when it ran to the end of the text).
  struct TooltipLine {
    ov_core::u32 length = 0;
    ov_core::u8 end = 0;

    friend bool operator==(const TooltipLine&, const TooltipLine&) = default;
  };
  // The framed text next to a pointer that has rested; saves the background
  // under its box for the next frame. Nothing when no box is shown.
  Result<std::optional<TooltipLine>> tooltip();
  // The greyed footprint of the building being placed with its forbidden
  // cells; the word the panel pass carries on.
  Result<ov_core::u16> placement();
  // "FilledBoxOmbre" (table 1) or "FilledBoxGris" (table 0) over the inclusive
  // box; clip 1 the clip rectangle, 0 the whole host screen.
  Status shaded_box(i32 x1, i32 y1, i32 x2, i32 y2, ov_core::u32 table, ov_core::u32 clip);

  // --- The panel ------------------------------------------------------------------
  // The whole panel pass over the view and the bottom panel; `draw_event`
  // draws the event panel before the message box.
  Status hud(bool draw_event);
  // Its first half: counters, action icons, placement ghost, target marker,
  // market panel, minimap and chrono dials.
  Status hud_to_chrono();
  // What the first half hands the chrono dials: a word the research dial
  // takes as its offset when the minimap is hidden, and whether the panel is
  // visible.
  struct PanelCarry {
    ov_core::u16 word = 0;
    bool visible = true;
  };
  // The first half up to the market panel: counters, action icons, ghost and
  // target marker, then the market state's say on the carry.
  Result<PanelCarry> hud_carry();
  // The first half up to the chrono dials (market panel and minimap
  // included): what it hands them.
  Result<PanelCarry> hud_to_minimap();
  // One row of the cost of the hovered action: icon, separator and value.
  Status info_row(ov_core::u16 value, ov_core::u32 icon, i32 y);
  // The recruitment and research dials of the shown structure.
  Status chrono(bool panel_visible, ov_core::u16 carried);
  // The minimap picture, its frame and the visible part of the map.
  Status minimap();
  // The four action icon slots and their scroll arrows.
  Status action_icons();

  // --- The market ----------------------------------------------------------------
  // "AffMarche": the local player p's trade, by its state.
  Status market(ov_core::u32 p);
  // A sprite at half size: the opaque pixels, in raster order, laid on the
  // even rows and columns of the sprite's box; lit maps them through the
  // lighting table.
  Status half(i32 x, i32 y, ov_core::u32 sprite, ov_core::u32 lit);
  // A sprite darkening (light bit 0 clear) or lighting what lies under it;
  // clipped (bit 0) to the clip rectangle, else to the whole screen.
  Status shade(i32 x, i32 y, ov_core::u32 sprite, ov_core::u32 light, ov_core::u32 clipped);
  // The framed number of the item just placed; saves the pixels under it.
  Status number_box(i32 x, i32 y, ov_core::u32 number);

  // --- Units ------------------------------------------------------------------
  // "AffEngin": one unit of the painter's order at its cell's view pixel.
  Status unit(i32 x, i32 y, ov_core::u32 index, ByteView record);
  // "AffCorpsEngin": a body sprite with the owner's colours and the unit's
  // grey, flicker, armour and mana effects; one pass of it; one paste of a
  // kind (0 plain, 1 player colours, other grey remap).
  Status corps_unit(i32 x, i32 y, ov_core::u32 sprite, ByteView record);
  Status corps_pass(ov_core::u32 kind, ov_core::u32 player, i32 x, i32 y, ov_core::u32 sprite, ByteView record);
  Status paint(ov_core::u32 kind, ov_core::u32 player, i32 x, i32 y, ov_core::u32 sprite);
  // The marks around a body: health, food, experience, bag dots, charge pips.
  Status unit_tail(ByteView record, i32 x, i32 y, ov_core::u32 index, ov_core::u32 mode);
  Status tail_at(ByteView record, i32 x, i32 y, ov_core::u32 mode, bool details);
  Status experience(ByteView record, i32 x, i32 y, ov_core::u32 mode);
  Status unit_bag_dots(ByteView record, i32 x, i32 y);
  Status selection_marker(ByteView record, i32 x, i32 y);
  Status work_selection(ByteView record, i32 x, i32 y);
  Status order_markers(ByteView record);
  Status bomb_queue(ByteView record, ov_core::u32 index);
  // Bodies in attack, in movement, at work.
  Status attack_body(ByteView record, i32 x, i32 y, ov_core::u32 index, ov_core::u32 mode);
  Status vehicle_attack_body(ByteView record, i32 x, i32 y, ov_core::u32 index, ov_core::u32 mode);
  Status unit_display_extra(i32 x, i32 y, ov_core::u32 index, ByteView record);
  Status deplace_body(i32 x, i32 y, ov_core::u32 index, ByteView record);
  Status work_body(ByteView record, i32 x, i32 y, ov_core::u32 index, ov_core::u32 mode);
  // An inhabited cave (structure record s) at its reference cell's view pixel.
  Status inhabited_cave(ByteView structure, i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s);
  // Whether the unit's marks and overlay are shown: highlighted, selected,
  // under the pointer, or the details key held.
  Result<bool> unit_shown(ByteView record, ov_core::u32 index) const;

  // --- Buildings ---------------------------------------------------------------
  // The building passes' shared operations: whether a unit of the kind that
  // brings a structure to life is inside, the fire of a damaged structure, one
  // step of the random permutation (0, 1 or 2) and the sinking jitter.
  Result<bool> inhabited(ov_core::u32 s) const;
  Status aff_flamme(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ov_core::u32 set);
  Result<ov_core::u32> permutation_third();
  struct SinkPoint {
    i32 x;
    i32 y;
  };
  Result<SinkPoint> facade37a_collapse(i32 x, i32 y, ByteView record);
  // The selection brackets and the gauge panel of a structure.
  Status structure_overlay(ByteView record, ov_core::u16 cell, ov_core::u16 word, bool selected, bool detail);
  Status gauge_at(ByteView record, i32 x, i32 y);
  struct SlotEnd {
    i32 x;
    i32 y;
  };
  Result<SlotEnd> bag_slots(ByteView record, i32 x, i32 y);
  Status contenance_hospi(ByteView record, i32 x, i32 y);
  Status contenance_hangar(ByteView record, i32 x, i32 y);
  // The two-sprite building of word 0x398 and its pieces.
  Status two_sprite_facade(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record);
  Status two_sprite_clip(i32 left, i32 top, i32 right, i32 bottom);
  Status two_sprite_grey(i32 x, i32 y);
  Result<ov_core::u32> two_sprite_jitter();
  // Gates, walls, the type-1 facade and the construction facade.
  Status gate_facade(i32 x, i32 y, ByteView record);
  Status wall_facade(i32 x, i32 y, ByteView record);
  Status type1_facade(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record);
  Status construction_facade(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record);
  // The built and inhabited structure of word 0x2ED.
  Status facade2ed(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record);
  // Vehicles in their workshop or under repair.
  Status vehicle_sprite(ov_core::u32 type, i32 x, i32 y, ov_core::u32 direction, ByteView record, bool counter);
  Status vehicle_atelier(i32 x, i32 y, ov_core::u16 cell);
  Status vehicle_repair(i32 x, i32 y, ByteView record);
  // The facade drawers, one per building word.
  Status facade(ov_core::u16 word, i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record);
  Status grey_out(i32 x, i32 y, ov_core::u32 sprite);
  // The unit handled inside a hangar and the monastery's upgrade.
  Status rentrer_hangar(ByteView record);
  Status upgrade_monastere(i32 x, i32 y, ov_core::u16 cell, ov_core::u32 s, ByteView record);

  // --- Text ------------------------------------------------------------------
  Status afftext(ByteView text, i32 left, i32 top, i32 right, i32 bottom, ov_core::u32 font,
                 ov_core::u32 colour_substitution, ov_core::u32 clip_flag);
  Status afftext_shadow(ByteView text, i32 left, i32 top, i32 right, i32 bottom, ov_core::u32 font);

  // --- State -----------------------------------------------------------------
  const Clip& clip() const noexcept { return clip_; }
  void set_clip_rect(const Clip& clip) noexcept { clip_ = clip; }
  ov_core::u32 camera() const noexcept { return camera_; }
  void set_camera(ov_core::u32 player) noexcept { camera_ = player; }
  // Sprites pasted by ID come from `sprites` (1-based) in place of the
  // renderer's catalogue, until set back to nullptr: the front end's banks.
  void use_sprites(const sprite_bank::Sprites* sprites) noexcept { sprites_ = sprites; }
  const Overlay& overlay() const noexcept { return overlay_; }
  std::vector<Observation>& observations() noexcept { return observations_; }
  const memory::MemoriaJogo& image() const noexcept { return *image_; }
  Renderer& renderer() noexcept { return *renderer_; }
  const render_assets::Assets& assets() const noexcept { return *assets_; }
  ov_core::u32 consumed_text_probes() const noexcept { return consumed_text_probes_; }
  std::optional<ov_core::u32> clock_override() const noexcept { return clock_override_; }

 private:
  // Whether the range holds a byte of the overlay or of the saved background.
  bool shadowed(ov_core::u32 address, std::size_t length) const;
  ov_core::u8 byte_at(ov_core::u32 address, const ov_core::u8* fallback) const;
  Result<ov_core::u8> slow_u8(ov_core::u32 address) const;
  Result<const render_assets::Sprite*> sprite(ov_core::u32 id) const;
  // The surface pixels of a rectangle that lies on the surface, row by row.
  Bytes surface_rect(i32 left, i32 top, i32 width, i32 height) const;
  void record_write(std::string_view label, ov_core::u32 address, ByteView old, ByteView bytes);
  // The block-store slot of a composed (block, fog, edge) key, composing it
  // on a miss.
  Result<ov_core::u32> compose(ov_core::u32 block_id, ov_core::u8 fog, ov_core::u8 edge);

  std::vector<Observation> observations_;
  std::optional<ov_core::u32> clock_override_;
  Renderer* renderer_;
  const memory::MemoriaJogo* image_;
  const render_assets::Assets* assets_;
  const sprite_bank::Sprites* sprites_ = nullptr;
  Overlay overlay_;
  Clip clip_;
  ov_core::u32 consumed_text_probes_ = 0;
  ov_core::u32 camera_ = 0;
  bool recording_ = true;
};

// The register record of a fixture (eax, edx, ebx, ecx, word 4, 5, 6, esp).
using Registers = state::Registers;
// A fixture's legacy writes: (address, byte) in ascending address order.
using Writes = std::vector<std::pair<u32, u8>>;

template <class T>
Result<T> Context::get(ov_core::u32 base, record::Field<T> field) const {
  const ov_core::u32 address = base + field.offset;
  if constexpr (sizeof(T) == 1) {
    OV_ASSIGN(const ov_core::u8 value, u8(address));
    return static_cast<T>(value);
  } else if constexpr (sizeof(T) == 2) {
    OV_ASSIGN(const ov_core::u16 value, u16(address));
    return static_cast<T>(value);
  } else {
    OV_ASSIGN(const ov_core::u32 value, u32(address));
    return static_cast<T>(value);
  }
}

class Renderer {
 public:
  // A renderer over shared assets, an initial surface and a terrain cache.
  static Result<Renderer> create(std::shared_ptr<const render_assets::Assets> assets, ByteView surface,
                                 TerrainCache cache);
  // A fresh surface and cache; generation + 1.
  Status reset(ByteView surface, TerrainCache cache);
  // Draws one frame of the image into the surface.
  Result<Outcome> render(const memory::MemoriaJogo& image, bool with_hud);
  // Makes this renderer an exact copy of `source`, reusing its buffers.
  void prepare_from(const Renderer& source);
  Renderer clone() const { return *this; }

  // --- Probes: one drawer on an image, outside a frame ----------------------
  // ovtool and the tests run single drawers this way (drawer_probes.cpp,
  // panel_probes.cpp); the game's frames never do.
  // A context over the image with an empty overlay, the image's clip block
  // and camera player 0.
  Result<Context> fixture_context(const memory::MemoriaJogo& image);
  // A fixture's outcome from its context and the drawer's result; a stop
  // becomes disposition 2, other errors are returned.
  Result<Outcome> fixture_outcome(Context& context, Status drawn);
  Result<Registers> afftext_fixture(const memory::MemoriaJogo& image, u32 text_address, u32 font,
                                    u32 colour_substitution, u32 clip_flag, Registers registers);
  Status object_fixture(const memory::MemoriaJogo& image, const Registers& registers, u32 pass);
  Status projectile_fixture(const memory::MemoriaJogo& image, u32 record);
  Result<Outcome> unit_wiring_fixture(const memory::MemoriaJogo& image, const Registers& registers);
  Result<Outcome> render_building_fixture(const memory::MemoriaJogo& image, i32 x, i32 y, u16 cell);
  Status overlay_fixture(const memory::MemoriaJogo& image, const Registers& registers, u32 selector);
  // The tooltip, the placement ghost and the message box, with the registers
  // the panel pass's code leaves behind them.
  struct TooltipFixture {
    Registers registers;
    Writes writes;
  };
  Result<TooltipFixture> tooltip_fixture(const memory::MemoriaJogo& image, Registers registers);
  Result<Registers> placement_fixture(const memory::MemoriaJogo& image, Registers registers);
  Result<Writes> message_box_fixture(const memory::MemoriaJogo& image);
  // The chrono dials, the action icons and the market panel alone, in the
  // local player's view; the first half of the panel pass followed by the
  // market screen's tick, with what it handed the chrono dials.
  Status chrono_fixture(const memory::MemoriaJogo& image);
  Result<Outcome> action_icons_fixture(const memory::MemoriaJogo& image);
  struct MarketFixture {
    Outcome outcome;
    Writes writes;
  };
  Result<MarketFixture> market_fixture(const memory::MemoriaJogo& image, u32 player);
  struct HudChronoFixture {
    bool visible = true;
    u16 word = 0;
    Writes writes;
  };
  Result<HudChronoFixture> hud_chrono_fixture(const memory::MemoriaJogo& image);

  // --- State -----------------------------------------------------------------
  const Bytes& surface() const noexcept { return surface_; }
  Bytes& surface_mut() noexcept { return surface_; }
  const TerrainCache& cache() const noexcept { return cache_; }
  TerrainCache& cache_mut() noexcept { return cache_; }
  const std::optional<SavedBackground>& saved_background() const noexcept { return saved_background_; }
  std::optional<SavedBackground>& saved_background_mut() noexcept { return saved_background_; }
  const std::optional<std::vector<RecordedTextBoundary>>& text_probes() const noexcept { return text_probes_; }
  std::optional<std::vector<RecordedTextBoundary>>& text_probes_mut() noexcept { return text_probes_; }
  const std::optional<CachedFrame>& cached_frame() const noexcept { return cached_frame_; }
  std::optional<CachedFrame>& cached_frame_mut() noexcept { return cached_frame_; }
  std::optional<u32> clock_override() const noexcept { return clock_override_; }
  void set_clock_override(std::optional<u32> tick) noexcept { clock_override_ = tick; }
  const render_assets::Assets& assets() const noexcept { return *assets_; }
  const std::shared_ptr<const render_assets::Assets>& shared_assets() const noexcept { return assets_; }
  const Overlay& persistent_overlay() const noexcept { return persistent_; }
  u64 generation() const noexcept { return generation_; }
  bool recording() const noexcept { return recording_; }
  void set_recording(bool on) noexcept { recording_ = on; }

 private:
  friend class Context;
  Renderer() = default;
  // The frame's outcome from its context: random index, rand effect, the
  // stop, the disposition; also carries the overlay entries that outlive it.
  Outcome finish(Context& context, u32 disposition, std::optional<Error> stop, bool with_hud);
  // The game frame's steps after the frame-rate counter.
  Result<u32> game_frame(Context& context, const memory::MemoriaJogo& image, bool with_hud);

  Bytes surface_;
  TerrainCache cache_;
  std::optional<SavedBackground> saved_background_;
  std::optional<std::vector<RecordedTextBoundary>> text_probes_;
  std::optional<CachedFrame> cached_frame_;
  std::optional<u32> clock_override_;
  std::shared_ptr<const render_assets::Assets> assets_;
  Overlay persistent_;
  u64 generation_ = 0;
  bool recording_ = true;
};

// The frame's effect on the runtime library's rand seed, from its overlay.
Result<std::optional<RandEffect>> crt_effect(const memory::MemoriaJogo& image, const Overlay& overlay);

}  // namespace ov_core::render
