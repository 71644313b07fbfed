// ovtool units DIR OUT.png: a contact sheet of the unit drawers, one row per
// kind of body (standing, walking, flying, striking, working, building,
// dying, with effects and with marks) and one column per owner (0 to 4 and
// 200, no owner), each unit drawn by the renderer as the game screen would
// draw it, with the folder's sprites. A unit whose drawer stops is shown as
// a dark box; the tool prints one legend line per row and every stop.
//
// ovtool units DIR --frames N [--stage S] [--mode M] ...: runs the frames and
// after each one draws every live unit of the world through the unit drawer
// (as seen by the local player), then prints how many were drawn and how
// often each stop was met.
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "command.hpp"
#include "ovtool_support/asset_folder.hpp"
#include "ovtool_support/contact_sheet.hpp"
#include "ovtool_support/error_words.hpp"
#include "ovtool_support/run_frames.hpp"
#include "png_file.hpp"
#include "render/palette_tables.hpp"
#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ovtool::cmd_units {
namespace {

using ov_core::Bytes;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
namespace mm = ov_core::memory_map;

constexpr const char* kUnitsUsage =
    "usage: ovtool units DIR OUT.png\n"
    "       ovtool units DIR --frames N [--stage STAGE] [--mode 0|1|2] [--rules 0-3] [--difficulty 0|1|2]\n";

// Where the sheet's image keeps its tables.
constexpr u32 kUnits = 0x1500000;
// The four blocks sheet_image creates must not overlap: the unit table has to end before kThread,
// 0x300000 bytes after its start.
constexpr u32 kGrey = 0x1900000;
constexpr u32 kThread = 0x1800000;

// Column order of the sheet. The closing legend in sheet() spells this list out by hand, so the
// two must change together.
constexpr u8 kOwners[6] = {0, 1, 2, 3, 4, 200};
constexpr int kCellWidth = 192;
constexpr int kCellHeight = 256;
// With these anchors a cell shows surface columns 304 to 495 and rows 200 to 455, which lies
// inside the 800 x 600 surface. Moving the anchor or enlarging the cell must keep that window
// inside, since copy_sheet_cell does not check it.
constexpr i32 kAnchorX = 400;
constexpr i32 kAnchorY = 400;
constexpr int kAbove = 200;  // rows of the cell above the anchor

// One row of the sheet: a unit record, before its owner is set.
struct Row {
  const char* name;
  Bytes record;
};

// Builds a raw unit record from zeroed bytes. The setters return the record itself so that calls
// chain, and a later write to the same offset wins. Offsets are not checked and must lie below
// kSize.
struct Record {
  Bytes b = Bytes(ov_core::unit::kSize, 0);
  Record& set(u32 at, u32 v) {
    b[at] = static_cast<u8>(v);
    return *this;
  }
  // Writes two bytes, low byte first: 305 at offset 194 puts 0x31 at 194 and 0x01 at 195.
  Record& set16(u32 at, u32 v) {
    ov_core::le::put_u16(b.data() + at, static_cast<u16>(v));
    return *this;
  }
};

// A unit of a type in a state facing down-right, at full health, fed.
Record unit(u8 type, u8 state) {
  Record r;
  r.set(ov_core::unit::kType.offset, type)
      .set(ov_core::unit::kState.offset, state)
      .set(145, 7)
      .set(164, 1)
      .set(165, type == 8 ? 10 : 8);
  // The 100 hit points count as full health only because sheet_image writes 100 as the full value
  // of each type; change both together.
  r.set(166, 8).set16(ov_core::unit::kHitPoints.offset, 100).set16(4, 4).set16(118, 4).set16(116, 200);
  return r;
}

// The position in this list is the row number in the legend and also decides the unit's slot in
// the table. Each temporary record lives until push_back has taken its bytes, so the chained calls
// may end in .b.
std::vector<Row> rows() {
  std::vector<Row> out;
  out.push_back({"standing (type 0, state 2)", unit(0, 2).b});
  out.push_back({"type-8 body (state 2)", unit(8, 2).b});
  out.push_back({"carrying worker (type 5, state 2, bag full)", unit(5, 2).set16(ov_core::unit::kBag.offset, 1).b});
  out.push_back({"movement body (type 2, state 3)", unit(2, 3).b});
  // Replaces the 8 that unit() put at offset 165 with 6.
  out.push_back({"two-part vehicle (type 12, state 2)", unit(12, 2).set(165, 6).set(148, 2).b});
  out.push_back({"flyer (type 16, state 2, height 20)", unit(16, 2).set(171, 20).b});
  out.push_back({"balloon (type 17, state 2)", unit(17, 2).set(171, 10).set(174, 1).b});
  out.push_back({"troop striking (type 0, state 1, phase 2)", unit(0, 1).set(138, 2).set(166, 10).b});
  out.push_back({"creature striking (type 21, state 1, phase 1)", unit(21, 1).set(138, 1).b});
  out.push_back({"vehicle striking (type 3, state 1, phase 1)", unit(3, 1).set(138, 1).b});
  out.push_back({"caster striking with mana (type 4, state 24)", unit(4, 24).set(138, 1).set(218, 3).b});
  out.push_back({"peasant at work (type 5, state 5)", unit(5, 5).b});
  out.push_back({"lumberjack at work (type 7, state 5, phase 3)", unit(7, 5).set(137, 3).b});
  out.push_back({"siege engine at work (type 13, state 5, phase 1)", unit(13, 5).set(137, 1).b});
  out.push_back({"builder at a site (type 6, state 11)", unit(6, 11).b});
  out.push_back({"dying (type 1, counter 305)", unit(1, 4).set(219, 6).set16(194, 305).b});
  out.push_back({"grey (type 2, state 3)", unit(2, 3).set(220, 0x02).b});
  out.push_back({"armour glow (type 2, state 3)", unit(2, 3).set(220, 0x08).b});
  out.push_back({"selected with marks (type 0, state 2, rank 2, bag of 3)",
                 unit(0, 2).set(189, 1).set(175, 64).set16(12, 3).set(76, 1).set(77, 0).set(78, 0).b});
  return out;
}

// An image holding what the unit drawers read: the globals, the unit table,
// the grey table of the palette, full hit points for every type.
std::optional<ov_core::memory::MemoriaJogo> sheet_image(const ov_core::render_assets::Assets& assets,
                                                        std::string& error) {
  std::vector<std::pair<u32, Bytes>> blocks;
  // One zeroed block of 0xA0000 bytes for the globals; whatever is not set below reads as zero.
  blocks.emplace_back(0x490000, Bytes(0x530000 - 0x490000, 0));
  blocks.emplace_back(kUnits, Bytes(mm::kUnitSlots * ov_core::unit::kSize, 0));
  blocks.emplace_back(kThread, Bytes(64, 0));
  const auto grey = ov_core::palette_tables::gris(assets.palette());
  blocks.emplace_back(kGrey, Bytes(grey.begin(), grey.end()));
  auto image = ov_core::memory::MemoriaJogo::from_blocks(std::move(blocks));
  if (!image) {
    error = "sheet image: " + image.error().display();
    return std::nullopt;
  }
  auto& m = *image;
  // The chain ends at the first write that fails, and the loops below then do nothing, so a single
  // check of ok covers them all. The hovered unit is 0xFFFF and not 0 because index 0 is a real
  // unit here, the first cell's. The clip edges are the last visible pixels, hence 799 and 599
  // beside the sizes 800 and 600.
  bool ok = m.set_u32(mm::kUnitTablePtr, kUnits) && m.set_u32(mm::kGreyTable, kGrey) &&
            m.set_u32(mm::kThreadGetter, mm::kThreadGetterValue) && m.set_u32(mm::kThreadDataPointer, kThread) &&
            m.set_u16(mm::kUnitHovered, 0xFFFF) && m.set_u16(mm::kClipRight, 799) && m.set_u16(mm::kClipBottom, 599) &&
            m.set_u16(mm::kViewWidth, 25) && m.set_u16(mm::kViewHeight, 17) && m.set_u16(mm::kScreenWidth, 800) &&
            m.set_u16(mm::kScreenHeight, 600);
  for (u32 t = 0; ok && t < ov_core::unit_type::kTypes; ++t)
    ok = static_cast<bool>(m.put(mm::unit_type_record(t), ov_core::unit_type::kFullHitPoints, 100));
  // As 7 is odd, i * 7 cut to a byte takes each value from 0 to 255 exactly once, so the table is
  // a true permutation: entry 37 is 259 - 256 = 3.
  for (u32 i = 0; ok && i < 256; ++i) ok = static_cast<bool>(m.set_u8(mm::kPermutation + i, static_cast<u8>(i * 7)));
  if (!ok) {
    error = "sheet image: a global could not be written";
    return std::nullopt;
  }
  return std::move(*image);
}

int sheet(const std::string& dir, const std::string& out) {
  std::string error;
  const auto assets = read_assets(dir, error);
  if (!assets) {
    say("units", error);
    return 1;
  }
  auto cache = assets->initial_cache();
  // A failed cache is turned into a failed renderer result, so the check below reports both
  // failures in the same words.
  auto renderer =
      cache ? ov_core::render::Renderer::create(assets, Bytes(ov_core::render::kSurfaceSize, 0), std::move(*cache))
            : ov_core::render::Result<ov_core::render::Renderer>(
                  ov_core::Unexpected<ov_core::render::Error>(cache.error()));
  if (!renderer) {
    std::fprintf(stderr, "ovtool units: renderer: %s\n", error_words(renderer.error()).c_str());
    return 1;
  }
  auto image = sheet_image(*assets, error);
  if (!image) {
    say("units", error);
    return 1;
  }
  // The 19 rows and 6 owners make a picture of 1152 x 4864 pixels.
  const std::vector<Row> all = rows();
  const int width = kCellWidth * static_cast<int>(std::size(kOwners));
  const int height = kCellHeight * static_cast<int>(all.size());
  Bytes picture(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  // Both colours are packed with their first component in the lowest byte, and nearest gives the
  // palette index to fill with: a green ground behind the units, a dark box for a stop.
  const u8 ground = ov_core::palette_tables::nearest(assets->palette(), 70 | 110 << 8 | 50 << 16, {});
  const u8 refused = ov_core::palette_tables::nearest(assets->palette(), 40 | 20 << 8 | 20 << 16, {});
  int stops = 0;
  for (std::size_t r = 0; r < all.size(); ++r) {
    std::printf("row %zu: %s\n", r, all[r].name);
    for (std::size_t c = 0; c < std::size(kOwners); ++c) {
      // A copy, so that setting the owner leaves the row's own record as it was for the next
      // column.
      Bytes record = all[r].record;
      record[ov_core::unit::kOwner.offset] = kOwners[c];
      ov_core::Bytes& surface = renderer->surface_mut();
      // The renderer's surface is shared by all cells; without this fill the previous unit would
      // still be in the picture.
      std::fill(surface.begin(), surface.end(), ground);
      // Each cell has a slot of its own: row 2 with owner 200 (column 5) is 2 * 6 + 5 = 17.
      // Records of earlier cells stay in the image, so the table needs at least rows times owners
      // slots.
      const u32 index = static_cast<u32>(r * std::size(kOwners) + c);
      // The record goes into the image before the context is taken from it, and the same bytes are
      // then passed to the drawer, so table and argument agree.
      if (!image->write(kUnits + ov_core::unit::kSize * index, record)) return 1;
      auto context = renderer->fixture_context(*image);
      if (!context) return 1;
      const auto drawn = context->unit(kAnchorX, kAnchorY, index, record);
      u8 fill = 0;
      if (!drawn) {
        // Only a stop is a result worth showing in the sheet. Another kind of error ends the
        // command before the PNG is written.
        if (drawn.error().kind() != ov_core::render::Error::Kind::Stop) {
          std::fprintf(stderr, "ovtool units: row %zu owner %u: %s\n", r, kOwners[c],
                       error_words(drawn.error()).c_str());
          return 1;
        }
        // The text is printed by its length, so it need not end in a zero byte.
        std::printf("  owner %u stops at 0x%x: %.*s\n", kOwners[c], drawn.error().address(),
                    static_cast<int>(drawn.error().text().size()), drawn.error().text().data());
        fill = refused;
        ++stops;
      }
      // The window starts at (304, 200), which puts the anchor at column 96 and row 200 of the
      // cell, leaving 56 rows from the anchor down.
      copy_sheet_cell(picture, width, r, c, kCellWidth, kCellHeight, surface, kAnchorX - kCellWidth / 2,
                      kAnchorY - kAbove, static_cast<bool>(drawn), fill);
    }
  }
  std::printf("columns: owners 0 1 2 3 4 200; %zu rows, %d stops\n", all.size(), stops);
  // An empty string means the file was written. Stops do not change the exit code: a sheet with
  // dark boxes still returns 0.
  const std::string written = write_indexed_png(out, width, height, picture, assets->palette());
  if (!written.empty()) {
    say("units", out + ": " + written);
    return 1;
  }
  return 0;
}

int census(const Args& args) {
  std::string error;
  const auto options = parse_run_options(args, false, error);
  if (!options) return refuse("units", error, kUnitsUsage);
  const auto assets = read_assets(options->dir, error);
  if (!assets) {
    say("units", error);
    return 1;
  }
  auto cache = assets->initial_cache();
  if (!cache) return 1;
  auto renderer = ov_core::render::Renderer::create(assets, Bytes(ov_core::render::kSurfaceSize, 0), std::move(*cache));
  if (!renderer) return 1;
  renderer->set_recording(false);
  auto world = start_world("units", *options);
  if (!world) return 1;
  // Both maps are ordered by key, so the printed lines come in the same order for the same counts.
  std::map<std::string, u32> stops;
  std::map<std::tuple<u32, u32, u32>, u32> kinds;  // (owner, type, state) of the units drawn
  u32 drawn = 0;
  // The tally has no return value, so it reports a failure through this flag. Later frames then
  // skip their units, and the flag is checked once run_frames is back.
  bool failed = false;
  // Works on the world as the frame left it. It captures the locals by reference, so they must
  // outlive the run.
  auto tally = [&](u32 frame) {
    const auto& image = world->memory();
    // The table's address is read again each frame. A frame in which it cannot be read adds
    // nothing to the counts.
    const auto table = image.u32(mm::kUnitTablePtr);
    if (!table) return;
    for (u32 i = 0; i < mm::kUnitSlots && !failed; ++i) {
      const auto state = image.get(*table + ov_core::unit::kSize * i, ov_core::unit::kState);
      // State 0 marks a slot without a live unit; a slot that cannot be read is passed over too.
      if (!state || *state == 0) continue;
      // The drawer's fixture takes its arguments in registers: x in eax, y in ecx and the unit's
      // slot in edx.
      ov_core::state::Registers regs{};
      regs.eax = kAnchorX;
      regs.ecx = kAnchorY;
      regs.edx = i;
      const auto out = renderer->unit_wiring_fixture(image, regs);
      if (!out) {
        std::fprintf(stderr, "ovtool units: frame %u unit %u: %s\n", frame, i, error_words(out.error()).c_str());
        failed = true;
        return;
      }
      if (out->stop_text) {
        char at[16];
        std::snprintf(at, sizeof at, "0x%x ", out->stop_address);
        // The address is part of the key, so the same text met at two addresses is counted apart.
        // A stopped unit enters neither drawn nor kinds.
        ++stops[at + *out->stop_text];
      } else {
        // Counts drawings, not units: one unit alive through 10 frames adds 10.
        ++drawn;
        const u32 at = *table + ov_core::unit::kSize * i;
        const auto owner = image.get(at, ov_core::unit::kOwner);
        const auto type = image.get(at, ov_core::unit::kType);
        // A unit whose owner or type cannot be read is still in the drawn total, which may
        // therefore exceed the sum of the kinds.
        if (owner && type) ++kinds[{*owner, *type, *state}];
      }
    }
  };
  ov_core::save::ResumeState run;
  run.input = ov_core::play_start::host_input();
  FrameSink sink;
  sink.print = false;
  sink.digest_every = 0;  // no frame lines: no digests to take
  sink.after_frame = tally;
  // The sink keeps only a pointer, so options must stay alive until run_frames returns.
  if (options->script) sink.script = &*options->script;
  if (!run_frames("units", *world, run, 0, options->frames, sink) || failed) return 1;
  std::printf("units drawn %u\n", drawn);
  for (const auto& [kind, count] : kinds)
    std::printf("drawn %u owner %u type %u state %u\n", count, std::get<0>(kind), std::get<1>(kind), std::get<2>(kind));
  for (const auto& [text, count] : stops) std::printf("stop %u %s\n", count, text.c_str());
  return 0;
}

// The option --frames anywhere among the arguments selects the census. Otherwise the positionals
// are checked first, since sheet() is given args[0] and args[1] without another look.
int units(const Args& args) {
  bool frames = false;
  for (const auto& a : args) frames = frames || a == "--frames";
  if (frames) return census(args);
  std::string error;
  if (!check_positionals(args, {"DIR", "OUT.png"}, error)) return refuse("units", error, kUnitsUsage);
  return sheet(std::string(args[0]), std::string(args[1]));
}

}  // namespace
}  // namespace ovtool::cmd_units

// The first argument is also turned into the text "units", the command's key in the registry. The
// entry is added by a static object's constructor; a second command of the same name would not
// replace it.
OVTOOL_COMMAND(units, "units DIR OUT.png | units DIR --frames N [--stage S] [--mode M]",
               "a contact sheet of the unit drawers (one row per kind of body, one column per owner), or how "
               "often the live units of N frames are drawn and where they stop",
               ovtool::cmd_units::units, "ovtool units cd units.png");
