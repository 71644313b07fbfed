/*
 * Runs engine routines by string key on a register record, as if they had been called with their
 * arguments in registers. entry() looks the key up in kRows and calls that row's handler, which
 * picks the arguments out of the registers and calls the engine body. Most handlers then pass the
 * result through a form_ function, which settles what eax and esp hold afterwards; the others
 * return the registers the body gives. Game state lives in the MemoriaJogo handed through, and
 * nothing is kept here between calls. A failing body's error is returned in place of registers.
 */
#include "support/routine_dispatch.hpp"

#include <array>
#include <span>
#include <type_traits>

#include "ai/ai_turn.hpp"
#include "ai/raids.hpp"
#include "combat/damage.hpp"
#include "combat/death.hpp"
#include "combat/projectiles.hpp"
#include "combat/structure_attack_shot.hpp"
#include "combat/unit_attack.hpp"
#include "data/text.hpp"
#include "input/player_input.hpp"
#include "input/screen_steps.hpp"
#include "movement/legacy_path.hpp"
#include "movement/unblocking.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "services/message_boxes.hpp"
#include "services/sight.hpp"
#include "state/player.hpp"
#include "structures/cave.hpp"
#include "structures/construction_sites.hpp"
#include "structures/dismantling.hpp"
#include "structures/footprints.hpp"
#include "structures/ownership.hpp"
#include "structures/production.hpp"
#include "structures/turret_orders.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/cell_search.hpp"
#include "units/common_routines.hpp"
#include "units/delivery.hpp"
#include "units/eating.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/hunger.hpp"
#include "units/idle.hpp"
#include "units/machine_step.hpp"
#include "units/queries.hpp"
#include "units/recruitment.hpp"
#include "units/repair.hpp"
#include "units/selection_groups.hpp"
#include "units/spawn.hpp"
#include "units/spy.hpp"
#include "units/unit_step.hpp"

namespace ov_core::routine_dispatch {

namespace {

// The bodies run here have no legacy call site of their own; the ones that
// report failures at the address of their caller get this one.
constexpr u32 kSite = 0;

// Bodies that take 16 or 8 bits must not see what is left in the upper part of a register:
// 0x00030012 passes as 0x0012.
u16 lo16(u32 v) { return static_cast<u16>(v & 0xFFFFu); }
u8 lo8(u32 v) { return static_cast<u8>(v & 0xFFu); }

// Widens a body's result to 32 bits. A negative signed value is sign-extended here, so an 8-bit -1
// becomes 0xFFFFFFFF and relies on the caller's mask to come down to 0xFF.
template <class T>
u32 word(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? 1u : 0u;
  } else {
    return static_cast<u32>(v);
  }
}

// Adds the 4 bytes that a near return takes off the stack with the return address. It works on a
// copy, so the caller's record is untouched.
Registers raised(Registers r) {
  r.esp += 4;
  return r;
}

// Form E: the registers as received, esp + 4; a value the body gives is dropped.
template <class T>
Result<Registers> form_e(const Result<T>& done, const Registers& r) {
  // The body has already run by now, as its result is an argument of this function; an error
  // leaves here before any registers are returned, though memory writes made by the body remain.
  OV_TRY(done);
  return raised(r);
}

// Form S: the registers as received, esp unchanged.
template <class T>
Result<Registers> form_s(const Result<T>& done, const Registers& r) {
  // Differs from form_e by esp alone. Giving a row the wrong one of the two leaves the caller's
  // stack pointer off by 4.
  OV_TRY(done);
  return r;
}

// Forms W, H, B: eax := the body's result, zero-extended from 32, 16 or 8 bits.
template <class T>
Result<Registers> form_value(const Result<T>& done, Registers r, u32 mask) {
  // The whole of eax is replaced, so its old upper bits are lost: a result of 0x12345 under the
  // mask 0xFFFF leaves 0x00002345.
  OV_TRY(done);
  r.eax = word(*done) & mask;
  return raised(r);
}
template <class T>
Result<Registers> form_w(const Result<T>& done, const Registers& r) {
  return form_value(done, r, 0xFFFFFFFFu);
}
template <class T>
Result<Registers> form_h(const Result<T>& done, const Registers& r) {
  return form_value(done, r, 0xFFFFu);
}
template <class T>
Result<Registers> form_b(const Result<T>& done, const Registers& r) {
  return form_value(done, r, 0xFFu);
}

// Form L: only the low byte of eax changes.
template <class T>
Result<Registers> form_l(const Result<T>& done, Registers r) {
  OV_TRY(done);
  // Unlike form_b, this keeps the upper 24 bits: with eax 0x12345678 and a result of true, form_l
  // gives 0x12345601 and form_b gives 1.
  r.eax = (r.eax & 0xFFFFFF00u) | (word(*done) & 0xFFu);
  return raised(r);
}

// Form F: the forwarded entry's registers, esp + 4 on the esp it gives back.
Result<Registers> form_f(const Result<Registers>& done) {
  // The registers the body received are dropped in favour of those it returns, so any register it
  // changed reaches the caller.
  OV_TRY(done);
  return raised(*done);
}

using Handler = Result<Registers> (*)(MemoriaJogo&, std::string_view, const Registers&);

// One line of the table. The keys are string literals and the handlers plain functions without
// captures, which lets the whole table be a compile-time constant.
struct Row {
  std::string_view key;
  Handler run;
};

// Forwarding rows: the key and the register record go on unchanged.
Result<Registers> bags(MemoriaJogo& m, std::string_view k, const Registers& r) { return form_f(bags::body(m, k, r)); }
// Several keys share this handler; harvest::leaf gets the key and picks the routine itself. The
// same holds for the other handlers that pass k on.
Result<Registers> work_leaf(MemoriaJogo& m, std::string_view k, const Registers& r) {
  return form_f(harvest::leaf(m, k, r));
}
Result<Registers> s1(MemoriaJogo& m, std::string_view k, const Registers& r) {
  return form_f(common_routines::entry(m, k, r));
}
Result<Registers> search(MemoriaJogo& m, std::string_view k, const Registers& r) {
  return form_f(cell_search::entry(m, k, r));
}
Result<Registers> vision(MemoriaJogo& m, std::string_view k, const Registers& r) {
  return form_f(discovery::entry(m, k, r));
}
// Kept apart from vision because these keys are served by discovery::extra; a key moved to the
// wrong group would reach a function that is not meant for it.
Result<Registers> vision_extra(MemoriaJogo& m, std::string_view k, const Registers& r) {
  return form_f(discovery::extra(m, k, r));
}
Result<Registers> turret(MemoriaJogo& m, std::string_view k, const Registers& r) {
  // The key is looked up a second time, in the turret module's own table, so a new turret key has
  // to be present both there and in kRows.
  const frame::RegisterRow* row = frame::find_row(turret_orders::register_routines(), k);
  if (row == nullptr) return fail(EngineError::unknown_routine(0));
  return form_f(row->routine(m, r));
}
Result<Registers> groups(MemoriaJogo& m, std::string_view k, const Registers& r) {
  return form_f(selection_groups::entry(m, k, r));
}
Result<Registers> habitation(MemoriaJogo& m, std::string_view k, const Registers& r) {
  const frame::RegisterRow* row = frame::find_row(ownership::register_routines(), k);
  if (row == nullptr) return unported(ownership::kUnknownRoutine, ownership::kOwnAddress);
  // No form_f here: the registers come back just as the routine left them, esp included. Wrapping
  // this in form_f would add 4 once more.
  return row->routine(m, r);
}
Result<Registers> recruit(MemoriaJogo& m, std::string_view k, const Registers& r) {
  // Returned as given, like the ownership rows, with no change to esp on this side.
  return recruitment::entry(m, k, r);
}
// The function shares its name with the namespace it calls. That works because a name in front of
// :: is looked up among namespaces and types, not functions.
Result<Registers> queries(MemoriaJogo& m, std::string_view k, const Registers& r) { return queries::entry(m, k, r); }

// The register-record rows.
Result<Registers> cave(MemoriaJogo& m, std::string_view, const Registers& r) { return cave::step_registers(m, r); }
Result<Registers> text_message(MemoriaJogo& m, std::string_view, const Registers& r) {
  return text::get_registers(m, r);
}
Result<Registers> attack_fixture(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The whole record goes in and the body's record comes out, so the body answers for every
  // register, esp among them.
  return unit_attack::attack_state_registers(m, r);
}
Result<Registers> unit_damage(MemoriaJogo& m, std::string_view, const Registers& r) {
  return damage::consume_registers(m, r);
}
// Two keys differ by their prefix alone: "InfligeDegat:effects" comes here and runs
// impact_registers, while "EnginInfligeDegat:effects" runs consume_registers.
Result<Registers> damage(MemoriaJogo& m, std::string_view, const Registers& r) {
  return damage::impact_registers(m, r);
}

// Unit state steps (word 5 the unit, word 4 its record address).
Result<Registers> state3(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(idle::state3(m, r.edi), r);
}
Result<Registers> state4(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Some steps take the unit as 16 bits and are given the low half of edi; others, such as state3
  // and state5, get edi whole, so its upper half matters to them.
  return form_s(death::dying_step(m, lo16(r.edi)), r);
}
Result<Registers> state5(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(unit_step::work_state(m, r.edi), r);
}
Result<Registers> state6(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(idle::idle(m, lo16(r.edi)), r);
}
// For callers that have the unit number but no record address in esi: the address is worked out
// from the number, and a failure there ends the step before it runs. The key with "state13" in it
// trusts esi instead.
Result<Registers> state13_by_index(MemoriaJogo& m, std::string_view, const Registers& r) {
  const u16 unit = lo16(r.edi);
  OV_ASSIGN(const u32 record, player::unit(m, unit));
  return form_s(entering::state13(m, unit, record), r);
}
Result<Registers> state13(MemoriaJogo& m, std::string_view, const Registers& r) {
  // esi must already hold the record of the unit in edi; nothing here checks that the two agree.
  return form_s(entering::state13(m, r.edi, r.esi), r);
}
Result<Registers> state15(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(repair::state15(m, r.edi), r);
}
Result<Registers> state16(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(harvest::pickup(m, lo16(r.edi)), r);
}
Result<Registers> state17(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(unit_step::balloon_step(m, r.edi), r);
}
Result<Registers> state19(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(eating::hunger(m, lo16(r.edi)), r);
}
Result<Registers> state20(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(delivery::state20(m, lo16(r.edi)), r);
}
Result<Registers> state23(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(spy::state23(m, lo16(r.edi)), r);
}
Result<Registers> arrival(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(unit_step::arrival(m, r.edi), r);
}
Result<Registers> reload(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(unit_step::reload(m, r.edi), r);
}
Result<Registers> rotation_gate(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_s(machine_step::before_state(m, r.edi), r);
}
Result<Registers> automatic(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The one state step that also reads ecx and edx, and of each it takes the low byte.
  return form_s(unit_step::automatic_attack(m, r.edi, r.esi, lo8(r.ecx), lo8(r.edx)), r);
}

// Single bodies on register words.
Result<Registers> attack(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(unit_attack::approach(m, lo16(r.eax)), r);
}
Result<Registers> attack_structure(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(structure_attack_shot::approach(m, lo16(r.eax)), r);
}
Result<Registers> projectile(MemoriaJogo& m, std::string_view, const Registers& r) {
  // eax goes in whole, without the cut to 16 bits that the unit bodies get.
  return form_e(projectiles::advance(m, r.eax), r);
}
Result<Registers> dying(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(death::start_dying(m, lo16(r.eax)), r);
}
Result<Registers> experience(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The unit is cut to 16 bits but ecx is passed at full width, so its upper half must be
  // meaningful.
  return form_e(death::level(m, lo16(r.eax), r.ecx), r);
}
Result<Registers> repair(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(repair::calculate(m, lo16(r.eax)), r);
}
Result<Registers> enter_step(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(entering::calculate(m, lo16(r.eax)), r);
}
Result<Registers> select_enter(MemoriaJogo& m, std::string_view, const Registers& r) {
  // kSite stands in for the caller's address that this body would otherwise report on failure.
  return form_e(entering::select_enter(m, lo8(r.eax), lo16(r.ecx), kSite), r);
}
Result<Registers> set_enter(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(entering::set_enter(m, lo16(r.eax), lo16(r.ecx), kSite), r);
}
Result<Registers> can_enter(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The arguments follow the body's parameters, not one fixed register order: al, dx, then cl.
  return form_b(entering::can_enter(m, lo8(r.eax), lo16(r.edx), lo8(r.ecx)), r);
}
Result<Registers> adjacent(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_b(entering::adjacent(m, lo16(r.eax), lo16(r.ecx)), r);
}
Result<Registers> central(MemoriaJogo& m, std::string_view, const Registers& given) {
  OV_ASSIGN(const u32 cell, entering::central_offset(m, lo16(given.eax)));
  Registers r = given;
  // Built by hand because the upper half comes from edi, neither from eax nor zero: edi 0x00050007
  // and cell 0x0102 give 0x00050102. No other form does this.
  r.eax = (r.edi & 0xFFFF0000u) + cell;
  return raised(r);
}
Result<Registers> place_free(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The body gives back a whole record, from which the result is taken as it stands; esp + 4 is
  // added here.
  return form_f(entering::place_free(m, r));
}
Result<Registers> lodge(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_b(entering::lodge(m, lo16(r.eax), lo16(r.ecx)), r);
}
Result<Registers> credit(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Four arguments in the order al, cx, dl, bx. Edx and ebx come last, so swapping them with ecx
  // would still compile and change the wrong amounts.
  return form_e(entering::credit(m, lo8(r.eax), lo16(r.ecx), lo8(r.edx), lo16(r.ebx)), r);
}
Result<Registers> retire(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(entering::retire(m, lo16(r.eax)), r);
}
Result<Registers> reset_type(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(entering::reset_type(m, lo16(r.eax)), r);
}
Result<Registers> remove_index(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Both inputs keep their 32 bits, while the result is cut to 16 and zero-extended into eax.
  return form_h(cargo::remove_index(m, r.eax, r.ecx), r);
}
Result<Registers> cargo_find(MemoriaJogo& m, std::string_view, const Registers& r) {
  OV_ASSIGN(const cargo::Found found, cargo::find_info(m, lo16(r.eax), lo8(r.ecx)));
  // find_info returns a structure, of which the cell alone goes to the caller. It is wrapped in a
  // Result again because form_h expects one; a failed search has already left at the line above.
  return form_h(Result<u16>(found.cell), r);
}
Result<Registers> cargo_drop(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(cargo::drop_one(m, lo16(r.eax), r.ecx), r);
}
Result<Registers> sack_deposit(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(cargo::deposit(m, lo16(r.eax), lo8(r.ecx)), r);
}
Result<Registers> work(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(harvest::work(m, lo16(r.eax)), r);
}
Result<Registers> transport(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(delivery::transport(m, lo16(r.eax)), r);
}
Result<Registers> cave_unload(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(delivery::cave_unload(m, lo16(r.eax)), r);
}
Result<Registers> free_neighbor(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_h(unblocking::free_neighbor(m, lo16(r.eax), lo16(r.ecx)), r);
}
Result<Registers> unblock(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_b(unblocking::unblock(m, lo16(r.eax)), r);
}
Result<Registers> exit_cell(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Serves the key with the ":AX" ending, which leaves the other registers as received. The key
  // without it goes to vision_extra and returns the registers of that routine.
  return form_h(discovery::exit_cell(m, lo16(r.eax)), r);
}
Result<Registers> structure_map(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The flag is tested on all 32 bits of ecx, so 0x100 counts as set although its low byte is
  // zero.
  return form_e(discovery::structure_minimap(m, r.eax, r.ecx != 0), r);
}
Result<Registers> restore(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(eating::restore(m, lo16(r.eax)), r);
}
Result<Registers> retire_food(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The full 32-bit result goes into eax, with no mask to cut it down.
  return form_w(eating::retire_food(m, lo16(r.eax)), r);
}
Result<Registers> debit(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Same first three registers as credit (al, cx, dl), without the fourth.
  return form_e(eating::debit(m, lo8(r.eax), lo16(r.ecx), lo8(r.edx)), r);
}
Result<Registers> select_unload(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(eating::select_unload(m, lo8(r.eax), lo16(r.ecx), kSite), r);
}
Result<Registers> unload(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(eating::unload(m, lo16(r.eax), lo16(r.ecx), kSite), r);
}
Result<Registers> set_fatigue(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(hunger::set(m, lo16(r.eax)), r);
}
Result<Registers> fatigue(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Takes eax whole, whereas set_fatigue just above passes its low half.
  return form_e(core_routines::fatigue(m, r.eax), r);
}
Result<Registers> sortie(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(recruitment::sortie(m, lo16(r.eax), lo8(r.ecx)), r);
}
Result<Registers> recruit_init(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(recruitment::init(m, lo8(r.eax), lo8(r.ecx)), r);
}
Result<Registers> retire_colonist(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(recruitment::retire_colonist(m, lo16(r.eax)), r);
}
// The caller's own registers come back; the entry's are dropped.
Result<Registers> own_player(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(ownership::init_player(m, r), r);
}
Result<Registers> group_centre(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Comes back with the body's registers, so results it leaves outside eax are kept too.
  return form_f(selection_groups::centre(m, r));
}
Result<Registers> smoke(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(dismantling::smoke(m, r.eax), r);
}
Result<Registers> structure_step(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The routine is reached by name, with its arguments in a list; the array has to outlive the
  // call, which a local does.
  const std::array<u32, 1> args{r.eax};
  return form_e(unit_step::call(m, "BatimentNextEtape", args), r);
}
Result<Registers> structure_step16(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Same routine as structure_step but with eax cut to 16 bits. For eax 0x00010005 this passes 5,
  // and structure_step passes 0x00010005.
  const std::array<u32, 1> args{lo16(r.eax)};
  return form_e(unit_step::call(m, "BatimentNextEtape", args), r);
}
Result<Registers> production(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Both flags are fixed here, so a caller cannot choose them through the registers.
  return form_e(production::production_step(m, lo16(r.eax), false, true), r);
}
Result<Registers> displace(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Although its key ends in ":effects", this row does change eax, to the body's 32-bit result.
  return form_w(unit_movement::displace(m, lo16(r.eax)), r);
}
Result<Registers> advance(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(unit_movement::advance(m, lo16(r.eax), lo8(r.ecx)), r);
}
Result<Registers> balloon(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(unit_movement::balloon_animation(m, lo16(r.eax)), r);
}
Result<Registers> place(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Cut to 16 bits before it enters the list, because list entries are 32 bits wide and would
  // carry the upper half along.
  const std::array<u32, 1> args{lo16(r.eax)};
  return form_e(spawn::call(m, "PlaceEngin", args), r);
}
Result<Registers> build(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(footprints::builder(m, lo16(r.eax)), r);
}
Result<Registers> build_anim(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(footprints::anim(m, lo16(r.eax)), r);
}
Result<Registers> wall_shapes(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(construction_sites::wall_surround(m, lo16(r.eax)), r);
}
Result<Registers> rotate(MemoriaJogo& m, std::string_view, const Registers& r) {
  const std::array<u32, 1> args{lo16(r.eax)};
  return form_e(unit_movement::call(m, "RotateEngin", args), r);
}
Result<Registers> allied(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Both sides are passed at full width; the answer fills eax as 0 or 1 if the body returns a
  // bool.
  return form_b(legacy_path::allied(m, r.eax, r.ecx), r);
}
Result<Registers> passable(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Only al is replaced, so a caller may still rely on the upper bits of the eax it sent.
  return form_l(cell_search::passable(m, lo16(r.eax), lo16(r.ecx)), r);
}
Result<Registers> unit_message(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The list order is eax, ecx, edx, which the routine reads by position; reordering it would
  // compile and swap the arguments.
  const std::array<u32, 3> args{r.eax, r.ecx, r.edx};
  return form_e(ai_turn::call(m, "iagUnitSendMessage", args), r);
}
Result<Registers> stock_action(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Another ":effects" key that does give a value back, in al, with the rest of eax kept.
  return form_l(raids::stock_action(m, r.eax, r.ecx, r.edx, r.ebx), r);
}
Result<Registers> minimap(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Here edx comes before ecx, unlike the order of most handlers with three arguments.
  return form_e(sight::minimap(m, r.eax, r.edx, r.ecx), r);
}
Result<Registers> icon_scroll(MemoriaJogo& m, std::string_view, const Registers& r) {
  // The second argument is signed: ecx 0xFFFFFFFF arrives as -1.
  return form_e(player_input::icon_scroll(m, r.eax, static_cast<i32>(r.ecx)), r);
}
Result<Registers> restore_all(MemoriaJogo& m, std::string_view, const Registers& r) {
  // Reads no register at all; the argument is a constant, and the registers serve only as the
  // record to give back.
  return form_e(screen_steps::display_effects(m, 2), r);
}
Result<Registers> message_box_set(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(message_boxes::set(m, lo8(r.eax), lo16(r.ecx)), r);
}
Result<Registers> reset_allie(MemoriaJogo& m, std::string_view, const Registers& r) {
  return form_e(message_boxes::reset_allie(m, lo8(r.eax), lo8(r.ecx)), r);
}

// A key with a suffix and one without are separate rows and may behave differently:
// "InitBatimentPlayer" returns the routine's registers, "InitBatimentPlayer:effects" the caller's.
// The size is written out: a row too many does not compile, and a row too few leaves an empty key
// that the check below rejects. So a new row needs the number raised as well.
constexpr std::array<Row, 147> kRows = {{
    // Bags.
    {"BagPrend", bags},
    {"BagRetire", bags},
    {"BagGetCode", bags},
    {"BagGetType", bags},
    {"BagAccepte", bags},
    {"EnginGetBag", bags},
    {"BagContient", bags},
    {"BagGetNbContenu", bags},
    {"BagContientTroupe", bags},
    // Mines, fields and sacks.
    {"MineGetIndice", work_leaf},
    {"AjouteMatiere", work_leaf},
    {"TerrainRecolte", work_leaf},
    {"MineSetWork", work_leaf},
    {"MineEndWork", work_leaf},
    {"MineRecolte", work_leaf},
    {"MineEstSurTerrain", work_leaf},
    // Core routines.
    {"BatimentGetDecalageConstruction", s1},
    {"TerrainEstMontagne", s1},
    {"VoixOffAsk", s1},
    {"ChercheCaseBatiment", s1},
    {"EnginEstVivant", s1},
    {"listDeleteElem", s1},
    {"listUnlinkElem", s1},
    {"iaProbReturnTo", s1},
    {"BatimentGetCaseAdjacent", s1},
    {"ChercheBatimentProximiteCaveOuSanctuaire", s1},
    {"GetCaseIndiceBatiment", s1},
    // Passage tests and searches.
    {"IsDirectlyBlocking", search},
    {"TypeEnginPeutEcraser", search},
    {"IsIndirectlyBlocking", search},
    {"ChercheGc", search},
    {"ChercheGcLibre", search},
    {"TerrainEstGc", search},
    {"ChercheVeget", search},
    // Sight and the minimap.
    {"EteintCase", vision},
    {"IllumineCase", vision},
    {"DecouvreCase", vision},
    {"BatimentIllumine", vision},
    {"BatimentDecouvre", vision},
    {"MiniMapRecentre", vision_extra},
    {"MiniMapSetPos", vision_extra},
    {"CalculPosition", vision_extra},
    {"RechercheDecalageSortie", vision_extra},
    // Turret targets.
    {"BatimentPeutAttaquer", turret},
    {"BatimentInitAttaqueSelect", turret},
    // Selection groups.
    {"SauveSelectionGroupe", groups},
    {"RestaureSelectionGroupe", groups},
    // Structure ownership.
    {"InitBatimentPlayer", habitation},
    {"InitBatimentNeutre", habitation},
    {"EnginGetTimeRecrute", habitation},
    {"BatimentGetCapacite", habitation},
    {"BatimentSetTechnologie", habitation},
    {"TypeEnginEstRealisable", habitation},
    {"BatimentHabitable", habitation},
    {"EnginGetRessource", habitation},
    // Recruitment.
    {"EnginSetExperimente", recruit},
    {"EnginAddVie", recruit},
    {"EnginSetType", recruit},
    {"SetSortEngin", recruit},
    {"EnginResetFatigue", recruit},
    // Small queries.
    {"iagVilleSendMessage", queries},
    {"SacGetCapacite", queries},
    {"TuyauEstSortie", queries},
    {"MineGetCapacite", queries},
    // Register-record entries.
    {"BatimentNextEtape", cave},
    {"BatimentNextEtape:cave", cave},
    {"TextGetMessage", text_message},
    {"EnginNextEtape:state1:effects", attack_fixture},
    {"EnginInfligeDegat:effects", unit_damage},
    {"InfligeDegat:effects", damage},
    // Unit state steps.
    {"EnginNextEtape:3:effects", state3},
    {"EnginNextEtape:4:effects", state4},
    {"EnginNextEtape:5:effects", state5},
    {"EnginNextEtape:6:effects", state6},
    {"EnginNextEtape:13:effects", state13_by_index},
    {"EnginNextEtape:state13:effects", state13},
    {"EnginNextEtape:15:effects", state15},
    {"EnginNextEtape:16:effects", state16},
    {"EnginNextEtape:17:effects", state17},
    {"EnginNextEtape:19:effects", state19},
    {"EnginNextEtape:20:effects", state20},
    {"EnginNextEtape:23:effects", state23},
    {"EnginNextEtape:arrival:effects", arrival},
    {"EnginNextEtape:reload:effects", reload},
    {"EnginNextEtape:rotation-gate:effects", rotation_gate},
    {"EnginNextEtape:auto:effects", automatic},
    // Single bodies.
    {"CalculAttaqueEngin:effects", attack},
    {"CalculAttaqueEngin:3:effects", attack_structure},
    {"ProjectileAvance:effects", projectile},
    {"SetDyingEngin:effects", dying},
    {"EnginSetLevelExperience:effects", experience},
    {"CalculRepareEngin:effects", repair},
    {"CalculEntreBatiment:effects", enter_step},
    {"SetEnginSelectRentreBatiment:effects", select_enter},
    {"SetEnginRentreBatiment:effects", set_enter},
    {"EnginSelectPeutEntrer:AL", can_enter},
    {"BatimentAdjacent:AL", adjacent},
    {"GetCaseCentrale", central},
    {"PlaceLibre", place_free},
    {"BatimentLogeEngin:AL", lodge},
    {"BatimentAjouteMatiere:effects", credit},
    {"RetireEngin:effects", retire},
    {"EnginResetType:effects", reset_type},
    {"BagRetireIndice:AX", remove_index},
    {"CargoFind:AX", cargo_find},
    {"CargoDrop:effects", cargo_drop},
    {"SacDepot:effects", sack_deposit},
    {"CalculWorkEngin:effects", work},
    {"CalculTransporteEngin:effects", transport},
    {"CalculDechargeCaveEngin:effects", cave_unload},
    {"UnblockFreeNeighbor:AX", free_neighbor},
    {"EnginDebloqueNextCase:AL", unblock},
    {"RechercheDecalageSortie:AX", exit_cell},
    {"BatimentModifyMap:effects", structure_map},
    {"EnginRestaureEtat:effects", restore},
    {"TerrainRetireMatiere", retire_food},
    {"BatimentEnleveMatiere:effects", debit},
    {"SetDechargeCaveEnginSelect:effects", select_unload},
    {"SetDechargeCaveEngin:effects", unload},
    {"EnginSetFatigue:effects", set_fatigue},
    {"CalculFatigue:effects", fatigue},
    {"SortieTroupe:effects", sortie},
    {"InitRecruteTroupe:effects", recruit_init},
    {"BatimentRetireColon:effects", retire_colonist},
    {"InitBatimentPlayer:effects", own_player},
    {"EnginGetCentreGroupe", group_centre},
    {"BatimentGenereFumee:effects", smoke},
    {"BatimentNextEtape:population:effects", structure_step},
    {"BatimentNextEtape:dispatch:effects", structure_step16},
    {"CalculTroupe:effects", production},
    {"DeplaceEngin:effects", displace},
    {"AvanceEngin:effects", advance},
    {"AnimBallonStatic:effects", balloon},
    {"PlaceEngin:effects", place},
    {"RotateEngin:effects", rotate},
    {"CalculConstruireBatiment:effects", build},
    {"AnimConstruireBatiment:effects", build_anim},
    {"SetMurAllentour:effects", wall_shapes},
    {"Chemin:allied:AL", allied},
    {"EnginPeutPasser:search:AL", passable},
    {"iagUnitSendMessage:effects", unit_message},
    {"StockeAction:effects", stock_action},
    {"SetMiniMap:effects", minimap},
    {"IconeScroll", icon_scroll},
    {"RestoreAllLoad:effects", restore_all},
    {"MessageBoxSet:effects", message_box_set},
    {"PlayerResetAllie:effects", reset_allie},
}};

// Copies the keys out of the rows at compile time, so the list cannot drift from the table.
constexpr std::array<std::string_view, kRows.size()> make_keys() {
  std::array<std::string_view, kRows.size()> out{};
  for (std::size_t i = 0; i < kRows.size(); ++i) out[i] = kRows[i].key;
  return out;
}
// Has static storage, which is why keys() can return a view of it that stays valid.
constexpr auto kKeys = make_keys();

constexpr bool keys_are_distinct_and_sized() {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    // The limits fit the present keys exactly: "BagPrend" has 8 characters and
    // "ChercheBatimentProximiteCaveOuSanctuaire" has 40. A shorter or longer key needs them
    // changed.
    if (kKeys[i].size() < 8 || kKeys[i].size() > 40) return false;
    // Each pair is compared once. A duplicate would be unreachable, since entry() stops at the
    // first match.
    for (std::size_t j = i + 1; j < kKeys.size(); ++j)
      if (kKeys[i] == kKeys[j]) return false;
  }
  return true;
}
// Turns a repeated, missized or missing key into a build error instead of a wrong dispatch in a
// test.
static_assert(keys_are_distinct_and_sized());

}  // namespace

Result<Registers> entry(MemoriaJogo& memory, std::string_view key, Registers registers) {
  for (const Row& row : kRows)
    if (row.key == key) return row.run(memory, row.key, registers);
  // Reached when no row matches; no handler has run, so memory is as it was.
  return fail(EngineError::unknown_routine(0));
}

// Lists the keys in table order, for instance to let a test go through every routine that entry()
// accepts.
std::span<const std::string_view> keys() { return kKeys; }

}  // namespace ov_core::routine_dispatch
