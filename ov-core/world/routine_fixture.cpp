/*
 * Runs one routine, chosen by name, on a memory image and reports what it answered as a flag and a
 * word. fixture checks the declared input and attaches it to the image as its runtime before any
 * lookup, because the key and mouse routines take their input from there. The name is then sought
 * in the two order lists, the selection questions and the entry table, in that order, and last
 * behind the frame prefix. Small adapters narrow the argument words and turn each engine body's
 * result or error into the common answer. Routines work on the image in place, so their effects
 * stay in it after the answer.
 */
#include "world/routine_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <utility>

#include "ai/ai_setup.hpp"
#include "ai/ai_turn.hpp"
#include "ai/raids.hpp"
#include "combat/unit_attack.hpp"
#include "economy/market.hpp"
#include "frame/call_by_name.hpp"
#include "frame/routine_registry.hpp"
#include "input/host_input.hpp"
#include "input/player_input.hpp"
#include "input/player_orders.hpp"
#include "input/screen_steps.hpp"
#include "input/selection_questions.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/sight.hpp"
#include "services/sound_library.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "structures/construction_sites.hpp"
#include "structures/footprints.hpp"
#include "structures/ownership.hpp"
#include "structures/placement_check.hpp"
#include "structures/support_structures.hpp"
#include "units/bags.hpp"
#include "units/builder.hpp"
#include "units/delivery.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/spawn.hpp"
#include "units/unit_step.hpp"

namespace ov_core::routine_fixture {

using ov_common::VirtualKey;
using ov_common::WindowMessage;
using player::DeclaredInput;
using player::InputMessage;
using player::Runtime;
namespace {

using memory::MemoriaJogo;
using Words = FixtureWords;
using Answer = Result<FixtureResult>;

// Call sites of the routines with logic of their own.
constexpr u32 kKeyPressedSite = 0x42C348;
constexpr u32 kKeyUnPressedSite = 0x42C37D;
constexpr u32 kKeyTestReleaseSite = 0x42C3A7;
// This site and the next reach no engine call: they only label the unported errors of
// grab_all_input and InitInputPlayer. The three key sites above are handed to player::key along
// with the key.
constexpr u32 kCursorSite = 0x474FEE;
constexpr u32 kInputAllocSite = 0x467EC0;

// Terrain words of grass.
constexpr u16 kGrassFirst = 349;
// Both ends count as grass, so words 349 and 420 answer 1 while 348 and 421 answer 0.
constexpr u16 kGrassLast = 420;
// A press is a drag once the mouse has moved this far from where it went down.
constexpr u32 kDragDistance = 10;

// These three narrow an argument word by dropping its high bits, without an error: 0x00010005
// becomes unit 5, and byte_of(0x1FF) gives 0xFF. Entries that pass a[n] unnarrowed hand the whole
// 32 bits to the body.
constexpr u16 unit_of(u32 word) { return static_cast<u16>(word); }
constexpr u16 cell_of(u32 word) { return static_cast<u16>(word); }
constexpr u8 byte_of(u32 word) { return static_cast<u8>(word); }

// A set flag marks the word as the routine's answer. none() leaves it clear, so it is a different
// result from zero(), which does answer, with the word 0.
FixtureResult none() { return {}; }
FixtureResult value(u32 word) { return {true, word}; }
FixtureResult zero() { return {true, 0}; }

// Maps a routine that answers a value, one that answers nothing, and the
// engine's bodies that keep no result word, to the routine's result.
template <class T>
Answer with_value(Result<T> r) {
  // The error goes on as it is. The cast keeps the bit pattern of a signed value, so -1 answers
  // 0xFFFFFFFF, and a bool answers 0 or 1.
  if (!r) return fail(r.error());
  return value(static_cast<u32>(*r));
}
Answer with_none(const Status& s) {
  if (!s) return fail(s.error());
  return none();
}
template <class T>
Answer dropping(Result<T> r) {
  // The body's value is thrown away but its error is not, so a failed step still fails the
  // fixture.
  if (!r) return fail(r.error());
  return none();
}
// For bodies that report only success or failure where the routine still has to answer: success
// gives a set flag and the word 0, where with_none would leave the flag clear.
Answer with_zero(const Status& s) {
  if (!s) return fail(s.error());
  return zero();
}
template <class T>
Answer then_unit(Result<T> r, MemoriaJogo& m, u32 unit) {
  // The body behind r has already run when this function is entered, so player::unit below reads
  // the image as the body left it. The value in r itself is not used.
  if (!r) return fail(r.error());
  return with_value(player::unit(m, unit_of(unit)));
}

// --- The order routines and the selection questions, answered by name ---------------------

// Order routines whose legacy call site is the fifth word.
constexpr std::string_view kOrdersSiteA4[] = {
    "EnginInZone",       "Deselection",        "SetRecolteEngin",     "DeselectionEngin",
    "SelectionAddEngin", "SetTransporteEngin", "EnginSelectionnable", "RetireSelectionEngin",
};
// Order routines called from no particular site.
constexpr std::string_view kOrdersSiteNone[] = {
    "EnginAsk",
    "SelectionEngin",
    "DeSelectionGroupe",
    "BatimentSelection",
    "EnginAddSelection",
    "SetMineEnginSelect",
    "SetDepotEnginSelect",
    "SetDeplaceEnginSelect",
    "SetAttaqueEnginSelect",
    "SetRecolteEnginSelect",
    "SetRamasseEnginSelect",
    "BatimentDeselectionner",
    "EnginTravailSelectionne",
    "SetTransporteEnginSelect",
    "SetEnginConstruitBatiment",
    "SetConstruitBatimentSelect",
};
// The one order routine whose eax is a result.
constexpr std::string_view kOrderWithResult = "EnginTravailSelectionne";

// fixture passes these to player_input::pages::leaf with the first three words, and the value that
// comes back is the answer.
constexpr std::string_view kSelectionQuestions[] = {
    "PlayerEstAllie",
    "BatimentEstDepot",
    "BatimentEstNeutre",
    "BatimentEstEnnemi",
    "EnginSelectEstEngin",
    "EnginSelectEstTroupe",
    "EnginSelectEstBlesse",
    "BatimentPeutSeVendre",
    "ChercheIndiceBatiment",
    "EnginSelectPeutDeposer",
    "EnginSelectPeutAttaquer",
    "EnginSelectContientMiroir",
    "EnginSelectPeuventTransporter",
};

// Names are compared with frame::same_name here and in the table scan of fixture, so one matching
// rule holds for the lists and the table alike.
bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return frame::same_name(n, name); });
}

// Takes the first four words as the routine's arguments. The site comes from the caller: the fifth
// word for names in kOrdersSiteA4, 0 for those in kOrdersSiteNone. The returned eax is dropped for
// every name but kOrderWithResult, so it does not pass for an answer.
Answer order_routine(MemoriaJogo& m, std::string_view name, const Words& a, u32 site) {
  OV_ASSIGN(const u32 eax, player_orders::call(m, name, {a[0], a[1], a[2], a[3]}, site));
  if (frame::same_name(name, kOrderWithResult)) return value(eax);
  return none();
}

// --- Routines with logic of their own -----------------------------------------------------------

Answer wnd_f11(MemoriaJogo& m) {
  // The message is built here, so no argument word is read. Unlike the WndProc entry, which
  // answers 0 after a successful call, this one answers the a field of the result.
  OV_ASSIGN(const player_input::WndResult r,
            player_input::wnd(m, InputMessage{code(WindowMessage::KeyDown), code(VirtualKey::F11), 0}));
  return value(r.a);
}

// A held key latches and answers 0x0101 in its low half; a key up answers
// its state without the down bit and the low byte.
Answer key_pressed(MemoriaJogo& m, u32 key) {
  // The down bit is the sign bit, which is why a held key shows as a negative number. The state is
  // also kept unsigned so that the masks below work on plain bits.
  OV_ASSIGN(const i32 s, player::key(m, key, kKeyPressedSite));
  const u32 state = static_cast<u32>(s);
  if (s < 0) {
    // The latch is what key_unpressed looks for later; without it a release would go unreported.
    // The key has been cut to a byte by the table entry, so the offset stays within 0 to 255.
    OV_TRY(m.set_u8(memory_map::kKeyLatches + key, 1));
    // A held key with state 0x80000000 answers 0x80000101: the high half is kept and the low half
    // is replaced.
    return value((state & 0xFFFF0000u) | 0x0101u);
  }
  // A key that is up leaves its latch alone, so asking here does not use up a release that
  // key_unpressed has yet to report. A state of 1 answers 0.
  return value(state & 0x7FFFFF00u);
}

// A latched key answers 1 once it is up again, and is unlatched; while it is
// still held it answers its state without the low byte.
Answer key_unpressed(MemoriaJogo& m, u32 key) {
  // Only a latch of exactly 1 counts. Otherwise the answer is 0 and the key is not asked for at
  // all.
  OV_ASSIGN(const u8 latch, m.u8(memory_map::kKeyLatches + key));
  if (latch != 1) return value(0);
  OV_ASSIGN(const i32 s, player::key(m, key, kKeyUnPressedSite));
  const u32 state = static_cast<u32>(s);
  // The latch stays set while the key is down, so a later call can still see the release. State
  // 0x80000000 answers 0x80000000.
  if (s < 0) return value(state & 0xFFFFFF00u);
  // Clearing the latch makes a release count once: a second call finds 0 and answers 0 until
  // key_pressed latches the key again.
  OV_TRY(m.set_u8(memory_map::kKeyLatches + key, 0));
  return value((state & 0x7FFF0000u) | 1u);
}

// The legacy routine waits for the key to go up; a declared input never
// changes while a routine runs, so a held key could only wait forever.
Answer key_test_release(MemoriaJogo& m, u32 key) {
  // No latch is read or written here, and a key that is up answers its whole state with no bits
  // masked off.
  OV_ASSIGN(const i32 s, player::key(m, key, kKeyTestReleaseSite));
  if (s < 0) return unported("KeyTestRelease held declared answer does not release", kKeyTestReleaseSite);
  return value(static_cast<u32>(s));
}

Answer grab_all_input(MemoriaJogo& m) {
  const auto& runtime = m.runtime();
  // Both conditions must hold before the coordinates are read: a runtime is attached, and its
  // input declares a mouse position. Otherwise nothing is written to the image.
  if (!runtime || !runtime->input.mouse_valid) return unported("declared GetCursorPos", kCursorSite);
  const u32 x = runtime->input.x;
  const u32 y = runtime->input.y;
  OV_TRY(m.set_u16(memory_map::kMouseX, static_cast<u16>(x)));
  OV_TRY(m.set_u16(memory_map::kMouseY, static_cast<u16>(y)));
  // The image receives the low 16 bits of each coordinate, but the answer is y at its full width.
  // mouse_moved reads the stored pair, so it sees this position only after this routine has run.
  return value(y);
}

// Whether the mouse has moved from where the left button went down: the
// smaller coordinate's high byte, with 1 in the low byte for a drag.
Answer mouse_moved(MemoriaJogo& m) {
  OV_ASSIGN(const u16 px, m.u16(memory_map::kMouseCopyX));
  OV_ASSIGN(const u16 py, m.u16(memory_map::kMouseCopyY));
  OV_ASSIGN(const u16 mx, m.u16(memory_map::kMouseX));
  OV_ASSIGN(const u16 my, m.u16(memory_map::kMouseY));
  // The 16-bit coordinates are widened to int before subtracting, so a move to the left or upwards
  // gives a proper distance: 5 against 20 is -15, hence 15.
  const u32 dx = static_cast<u32>(std::abs(int{px} - int{mx}));
  const u32 dy = static_cast<u32>(std::abs(int{py} - int{my}));
  // The x distance is tested first and settles the answer without regard to y. With px 517
  // (0x0205) and mx 400 (0x0190) the distance is 117 and the answer is 0x0101, taken from the
  // smaller value 0x0190.
  if (dx > kDragDistance) return value((u32{std::min(px, mx)} & 0xFF00u) | 1u);
  const u32 word = u32{std::min(py, my)} & 0xFF00u;
  // A distance of exactly 10 is not yet a drag. The low byte of word is already clear, so adding 1
  // cannot carry: y values 300 and 305 answer 0x0100, while 300 and 320 answer 0x0101.
  return value(dy > kDragDistance ? word + 1 : word);
}

// Only the low byte of the answer is the code; the upper 24 bits are those of the first argument.
// With a[0] 0x1234 and code 7 the answer is 0x1207.
Answer bag_code(MemoriaJogo& m, const Words& a) {
  OV_ASSIGN(const u8 code, bags::code_at(m, a[0], unit_of(a[1])));
  return value((a[0] & 0xFFFFFF00u) | code);
}

// Here the value fills the low half and the first argument keeps the high half: a[0] 0x00481234
// and value 9 answer 0x00480009.
Answer bag_type(MemoriaJogo& m, const Words& a) {
  OV_ASSIGN(const u16 v, bags::value_at(m, a[0], unit_of(a[1])));
  return value((a[0] & 0xFFFF0000u) | v);
}

// The first argument is not used to find anything; it only supplies the upper 24 bits of the
// answer, so a caller comparing whole words must take it into account.
Answer network(MemoriaJogo& m, const Words& a) {
  OV_ASSIGN(const u8 b, m.u8(memory_map::kNetworkByte));
  return value((a[0] & 0xFFFFFF00u) | b);
}

Answer grass(MemoriaJogo& m, const Words& a) {
  // kTerrainWords holds the address of the terrain table, not the table itself, so it is read
  // first. Each cell takes two bytes: cell 100 lies at map + 200.
  OV_ASSIGN(const u32 map, m.u32(memory_map::kTerrainWords));
  OV_ASSIGN(const u16 w, m.u16(map + 2u * cell_of(a[0])));
  return value(w >= kGrassFirst && w <= kGrassLast ? 1 : 0);
}

Answer minimap_lock(MemoriaJogo& m, const Words& a) {
  OV_ASSIGN(const u16 x, m.u16(memory_map::kMinimapX));
  OV_ASSIGN(const u16 y, m.u16(memory_map::kMinimapY));
  // The offsets wrap at 16 bits: x 10 with a[0] 20 stores 0xFFF6, which is -10 when read as
  // signed.
  OV_TRY(m.set_u16(memory_map::kMinimapOffsetX, static_cast<u16>(x - a[0])));
  OV_TRY(m.set_u16(memory_map::kMinimapOffsetY, static_cast<u16>(y - a[1])));
  // The flag is clear although the word is filled, so the second argument travels along without
  // counting as an answer.
  return FixtureResult{false, a[1]};
}

Answer player_order(MemoriaJogo& m, const Words& a) {
  const u32 p = byte_of(a[0]);
  // The order routine runs before its slot is read, so the answer is the slot as the order left
  // it. Slots are four bytes apart: player 3 is read at kOrderSlots + 12.
  OV_TRY(player::order_word(m, p, a[1], {a[2], a[3], a[4], a[5]}, player::kOrderRoutine));
  return with_value(m.u32(memory_map::kOrderSlots + 4 * p));
}

// The icons of the local player's selection. The word is the one the legacy
// routine leaves when it clears the ten slots; the flag is false whenever it
// filled them from a unit's or a structure's list.
Answer action_icons(MemoriaJogo& m) {
  // The icons are worked out first, and the selection is then read from the image they leave, to
  // tell which word applies.
  OV_TRY(player_input::icons(m));
  OV_ASSIGN(const u8 q, m.u8(memory_map::kLocalPlayer));
  OV_ASSIGN(const u16 n, player::count(m, q));
  // One selected unit gives no answer, nor does a selected structure below, where 0xFFFF stands
  // for none. The slot count is thus answered for zero or several units with no structure
  // selected.
  if (n == 1) return none();
  OV_ASSIGN(const u16 s, player::selected_structure(m, q));
  if (s != 0xFFFF) return none();
  return value(screen_steps::kIconSlotCount);
}

// --- The table -----------------------------------------------------------------------------------

using Run = Answer (*)(MemoriaJogo&, const Words&);
// Captureless lambdas and plain functions both convert to Run, so an entry carries no state of its
// own. Picking and narrowing the argument words is the entry's job, as the bodies differ in the
// widths they take.
struct Entry {
  std::string_view name;
  Run run;
};

using MM = MemoriaJogo;
using W = Words;

// clang-format off
const Entry kEntries[] = {
    // Routines reached directly.
    {"WndProc", [](MM& m, const W& a) -> Answer {
       // The first word is not read; the next three form the message. What wnd returns is dropped,
       // but its error still ends the routine.
       OV_TRY(player_input::wnd(m, InputMessage{a[1], a[2], a[3]}));
       return zero();
     }},
    {"InputGame", [](MM& m, const W& a) { return with_none(player_input::input(m, byte_of(a[0]))); }},
    {"MouseZone", [](MM& m, const W&) { return with_value(player_input::zone(m)); }},
    {"ResetOrdre", [](MM& m, const W& a) { return then_unit(spawn::reset_order(m, unit_of(a[0])), m, a[0]); }},
    {"SetMiniMap", [](MM& m, const W& a) { return with_value(sight::minimap(m, byte_of(a[0]), a[2], a[1])); }},
    {"ValideHerse", [](MM& m, const W& a) { return with_value(footprints::gate(m, cell_of(a[0]))); }},
    {"DeplaceEngin", [](MM& m, const W& a) { return dropping(unit_movement::displace(m, unit_of(a[0]))); }},
    // A row past 65,535 lies below every slot, like the row 65,535 itself.
    {"IconeGetZone", [](MM& m, const W& a) {
       // The row is capped rather than cast, since a cast would turn 65,536 into row 0.
       return with_value(player_input::icon_zone(m, unit_of(a[0]), static_cast<u16>(std::min<u32>(a[1], 0xFFFF))));
     }},
    {"CalculMarche", [](MM& m, const W& a) { return with_none(market::calcul_marche(m, byte_of(a[0]))); }},
    {"MarcheSetPos", [](MM& m, const W& a) { return with_none(market::set_pos(m, a[0], a[1])); }},
    {"AvanceMonstre", [](MM& m, const W&) { return dropping(raids::advance(m)); }},
    {"EnginNextCase", [](MM& m, const W& a) {
       // Bodies called by name take a list of words instead of typed parameters, so the unit is
       // narrowed here; otherwise 0x10005 would reach the body whole instead of as unit 5.
       const u32 args[] = {unit_of(a[0])};
       return with_value(unit_movement::call(m, "EnginNextCase", args));
     }},
    {"GoLastAttaque", [](MM& m, const W& a) { return with_none(player_input::last_attack(m, a[0], a[1])); }},
    {"PlaceBatiment", [](MM& m, const W& a) { return with_none(footprints::place(m, unit_of(a[0]))); }},
    {"CreerBatiment", [](MM& m, const W& a) {
       return with_value(construction_sites::create(m, cell_of(a[0]), byte_of(a[1]), byte_of(a[2])));
     }},
    {"EnginNextEtape", [](MM& m, const W& a) {
       const u32 args[] = {unit_of(a[0])};
       return dropping(unit_step::call(m, "EnginNextEtape", args));
     }},
    {"DisplayEffects", [](MM& m, const W& a) { return with_none(screen_steps::display_effects(m, a[0])); }},
    {"MiniMapGetCase", [](MM& m, const W& a) {
       // The second coordinate is cast and not capped as in IconeGetZone, so 65,536 wraps to 0
       // here.
       return with_value(player_input::minimap_case(m, cell_of(a[0]), static_cast<u16>(a[1])));
     }},
    {"SetDeplaceEngin", [](MM& m, const W& a) {
       return then_unit(spawn::order(m, unit_of(a[0]), cell_of(a[1])), m, a[0]);
     }},
    {"EnginOccupeCase", [](MM& m, const W& a) {
       return with_value(footprints::occupies_mode(m, unit_of(a[0]), cell_of(a[1]), byte_of(a[2])));
     }},
    // The worker's step keeps no result word: it answers 0.
    {"CalculWorkEngin", [](MM& m, const W& a) { return with_zero(harvest::work(m, unit_of(a[0]))); }},
    {"BatimentPosable", [](MM& m, const W& a) {
       return with_value(placement_check::placeable(m, byte_of(a[0]), cell_of(a[1]), unit_of(a[2])));
     }},
    {"DecouvreTerrain", [](MM& m, const W& a) {
       // This entry and the next two call the same body with the same arguments and differ in the
       // mode constant alone. The third word is passed whole.
       return with_none(sight::area(m, cell_of(a[0]), unit_of(a[1]), a[2], sight::kDiscover));
     }},
    {"IllumineTerrain", [](MM& m, const W& a) {
       return with_none(sight::area(m, cell_of(a[0]), unit_of(a[1]), a[2], sight::kAddSight));
     }},
    {"EteintTerrain", [](MM& m, const W& a) {
       return with_none(sight::area(m, cell_of(a[0]), unit_of(a[1]), a[2], sight::kRemoveSight));
     }},
    {"ProcessInputGame", [](MM& m, const W& a) { return with_value(player_orders::process(m, a[0])); }},
    {"EnginGetBagOrdre", [](MM& m, const W& a) { return with_value(player_input::bag(m, unit_of(a[0]))); }},
    {"AnimPorteBatiment", [](MM& m, const W& a) { return with_none(support_structures::animate_door(m, unit_of(a[0]))); }},
    {"PlaySnd_PostSound", [](MM& m, const W& a) {
       // The 1 distinguishes posting a sound from stopping one, which passes 0 below with the same
       // four words.
       return with_value(sound_library::request(m, 1, {a[0], a[1], a[2], a[3]}));
     }},
    {"PlaySnd_StopSound", [](MM& m, const W& a) {
       return with_value(sound_library::request(m, 0, {a[0], a[1], a[2], a[3]}));
     }},
    {"BatimentCollision", [](MM& m, const W& a) {
       // Both words go in whole here, unlike the narrowed arguments of most entries.
       const u32 args[] = {a[0], a[1]};
       return with_value(core_routines::call(m, "BatimentCollision", args));
     }},
    {"BatimentNextEtape", [](MM& m, const W& a) {
       const u32 args[] = {unit_of(a[0])};
       // The same by-name call as in EnginNextEtape, but here the returned word is kept as the
       // answer.
       return with_value(unit_step::call(m, "BatimentNextEtape", args));
     }},
    {"CalculNextReflect", [](MM& m, const W& a) {
       const u32 args[] = {byte_of(a[0]), byte_of(a[1])};
       return dropping(ai_turn::call(m, "CalculNextReflect", args));
     }},
    {"BatimentLogeEngin", [](MM& m, const W& a) {
       return with_value(entering::lodge(m, unit_of(a[0]), unit_of(a[1])));
     }},
    {"MarcheDisplayTick", [](MM& m, const W&) { return with_none(market::display_tick(m)); }},
    {"CalculAttaqueEngin", [](MM& m, const W& a) { return with_zero(unit_attack::approach(m, unit_of(a[0]))); }},
    // a0 is the structure, a1 the player it leaves, which the body reads from ecx.
    {"InitBatimentNeutre", [](MM& m, const W& a) -> Answer {
       // The body takes its arguments and leaves its result in registers, so the two words are
       // placed by hand and the answer is read from the eax of the returned set, not from r.
       state::Registers r;
       r.eax = a[0];
       r.ecx = a[1];
       OV_ASSIGN(const state::Registers out, ownership::init_neutral(m, r));
       return value(out.eax);
     }},
    {"CalculCompteurMarche", [](MM& m, const W& a) { return with_none(market::counter_market(m, byte_of(a[0]))); }},
    {"AffGameDisplayEffects", [](MM& m, const W& a) {
       return with_none(screen_steps::display_effects_for(m, a[0], true));
     }},
    {"EnginCalculTransporte", [](MM& m, const W& a) {
       return with_zero(delivery::worker(m, unit_of(a[0])));
     }},
    {"BatimentConstructible", [](MM& m, const W& a) {
       return with_value(construction_sites::constructible(m, byte_of(a[0]), cell_of(a[1]), unit_of(a[2])));
     }},
    {"ChercheMurCombinaisons", [](MM& m, const W& a) {
       return with_value(footprints::combination(m, cell_of(a[0])));
     }},
    {"iagUnitDeleteAllGroups", [](MM& m, const W& a) { return with_none(ai_setup::delete_all_groups(m, a[0])); }},
    {"MiniMapGetCenterSelect", [](MM& m, const W& a) {
       return with_none(player_input::minimap_center(m, cell_of(a[0]), static_cast<u16>(a[1]), a[2], a[3]));
     }},
    {"EnginNextEtape:state11", [](MM& m, const W& a) { return dropping(builder::step(m, unit_of(a[0]))); }},
    {"CalculConstruireBatiment", [](MM& m, const W& a) { return dropping(builder::step(m, unit_of(a[0]))); }},
    {"CalculDechargeCaveEngin", [](MM& m, const W& a) {
       return with_zero(delivery::cave_unload(m, unit_of(a[0])));
     }},
    // Giving the cells back keeps no result word: it answers 0.
    {"ResetCheminTerrainModify", [](MM& m, const W& a) {
       return with_zero(footprints::reset_terrain(m, unit_of(a[0])));
     }},
    {"CalculCompteurProposition", [](MM& m, const W& a) {
       return with_none(market::counter_proposal(m, byte_of(a[0])));
     }},

    // Routines with logic of their own.
    {"WndProcF11", [](MM& m, const W&) { return wnd_f11(m); }},
    {"KeyPressed", [](MM& m, const W& a) { return key_pressed(m, byte_of(a[0])); }},
    {"KeyUnPressed", [](MM& m, const W& a) { return key_unpressed(m, byte_of(a[0])); }},
    {"KeyTestRelease", [](MM& m, const W& a) { return key_test_release(m, byte_of(a[0])); }},
    {"GrabAllInput", [](MM& m, const W&) { return grab_all_input(m); }},
    {"MouseEstDeplacer", [](MM& m, const W&) { return mouse_moved(m); }},
    {"BagGetCode", bag_code},
    {"BagGetType", bag_type},
    {"ReseauActif", network},
    {"TerrainEstHerbe", grass},
    {"MiniMapSetLock", minimap_lock},
    {"SetPlayerOrdre", player_order},
    {"CalculIconeAction", [](MM& m, const W&) { return action_icons(m); }},
    {"InitInputPlayer", [](MM&, const W&) -> Answer { return unported("GlobalAlloc", kInputAllocSite); }},
};
// clang-format on

// Routine names are 7 to 29 bytes long.
constexpr std::size_t kShortestName = 7;
// WndProc with 7 bytes and EnginSelectPeuventTransporter with 29 set these limits. fixture skips
// the lists and the table for names outside them, so a longer or shorter name added there stays
// out of reach until the limit is changed too.
constexpr std::size_t kLongestName = 29;

Answer frame_routine(MemoriaJogo& m, std::string_view name, const Words& a) {
  // The dispatcher is given two words; a routine that reads more would read
  // words the caller never gave.
  const frame::RoutineRegistry::Answer who = frame::registry().find(frame::Provider::Dispatch, name);
  // A routine with two arguments passes and one with three is refused. A name the registry does
  // not find is not refused here but goes on to frame::call.
  if (who.routine != nullptr && who.routine->args > 2) {
    return unported("player routine fixture frame routine reads more than two words", kFixtureSite);
  }
  const u32 args[] = {a[0], a[1]};
  return with_value(frame::call(m, name, args));
}

}  // namespace

// The image is changed in place. A refused input leaves it untouched, because the check comes
// before the runtime is attached; after that the new runtime stays on the image even if the name
// turns out to be unknown.
Result<FixtureResult> fixture(MemoriaJogo& image, std::string_view name, const FixtureWords& words,
                              DeclaredInput input) {
  // The same input an input step would take.
  OV_TRY(host_input::check(2, input));
  // Only the input is filled in; the rest of the runtime keeps its defaults, so each call starts
  // from a fresh one.
  Runtime runtime;
  runtime.input = std::move(input);
  image.attach_runtime(std::move(runtime));

  if (name.size() >= kShortestName && name.size() <= kLongestName) {
    if (listed(kOrdersSiteA4, name)) return order_routine(image, name, words, words[4]);
    if (listed(kOrdersSiteNone, name)) return order_routine(image, name, words, 0);
    if (listed(kSelectionQuestions, name)) {
      return with_value(player_input::pages::leaf(image, name, words[0], words[1], words[2]));
    }
    // The first match wins, and the lists above are searched earlier still, so a name repeated
    // further down would never be reached.
    for (const Entry& e : kEntries) {
      if (frame::same_name(e.name, name)) return e.run(image, words);
    }
  }
  // A prefixed name of 7 to 29 bytes has already gone through the tables in full. For a name
  // shorter than the prefix, substr gives the shorter text and the comparison simply fails.
  if (name.substr(0, kFramePrefix.size()) == kFramePrefix) {
    return frame_routine(image, name.substr(kFramePrefix.size()), words);
  }
  return unported("unported player routine fixture", kFixtureSite);
}

// Lists the names in the order fixture searches them. The views point at string literals, so they
// stay valid after the vector is gone. Routines reached through the frame prefix are not included.
std::vector<std::string_view> fixture_names() {
  std::vector<std::string_view> out;
  for (std::string_view n : kOrdersSiteA4) out.push_back(n);
  for (std::string_view n : kOrdersSiteNone) out.push_back(n);
  for (std::string_view n : kSelectionQuestions) out.push_back(n);
  for (const Entry& e : kEntries) out.push_back(e.name);
  return out;
}

}  // namespace ov_core::routine_fixture
