// The table of the computer players' rule operations and its two entries: by
// code address from the task solver, and by legacy name in the register form.
#include <algorithm>
#include <array>
#include <utility>

#include "ai/field_search.hpp"
#include "ai/kernels.hpp"
#include "ai/raids.hpp"
#include "ai/resource_orders.hpp"
#include "ai/rule_operations.hpp"
#include "ai/rule_operations_groups.hpp"
#include "ai/rule_operations_internal.hpp"
#include "ai/structure_with_room.hpp"
#include "ai/war_positions.hpp"
#include "ai/war_units.hpp"
#include "state/codes.hpp"
#include "structures/population.hpp"

namespace ov_core::rule_operations {

namespace {

using namespace detail;

// "I_CommandeForceDefense": starts the defence builds; -1 when none started.
Result<u32> defence_units(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  // Indexing `a` directly relies on `operation` having checked the entry's minimum; a body that
  // reads a[i] needs a minimum of at least i + 1 in the table.
  OV_ASSIGN(const u32 first, war_units::start_build_units(m, player, a[0]));
  // The build routine has its own "none" value, which must become kFail for the rules to see a
  // failure instead of a unit type.
  return first == kNoUnitType ? kFail : first;
}

// "B_TestMaxChampsExploites": whether the player's list of fields is full.
Result<u32> field_list_full(MemoriaJogo& m, const Operation&, Args, u8 player) {
  OV_ASSIGN(const bool full, field_search::list_full(m, player));
  return truth(full);
}

// Address, legacy name (empty: no register form), the fewest arguments the
// operation accepts, whether the register form reads the player, and what the
// operation does.
constexpr std::array<Operation, 91> kTable = {{
    {0x46030A, "", 1, false, either_allied},
    {0x47FC58, "I_DonneForceGroupe", 2, true, group_strength},
    {0x47FE4B, "I_DonneForceNation", 1, true, nation_strength},
    {0x47FEAD, "I_DonneForceGroupeDansZone", 3, true, zone_strength},
    {raids::kAttachToBattle, "B_InitConflit", 3, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return raids::attach_to_battle(m, p, a[0], a[1], a[2]); }},
    {0x47FF34, "I_CommandeForceDefense", 1, true, defence_units},
    {war_positions::kDanger, "B_TestUniteDanger", 2, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return war_positions::danger(m, p, a[0], a[1]); }},
    {0x47FFA4, "V_AttacheConflitGroupe", 2, true, attach_group_to_war},
    {0x47FFD8, "B_AiJeConnaissanceBatiment", 1, true, knows_structure_type},
    {0x47FFFB, "B_AiJeConnaissanceUnitee", 1, true, knows_unit_type},
    {kResearchLookAhead, "", 1, false, research_ahead},
    {0x4801A2, "I_DonneCaseLibreZoneProche", 1, true, free_cell_in_zone},
    {0x4801D2, "I_DonneBatimentDansZone", 2, true, foreign_structure_in_zone},
    {0x4802FB, "I_ChercheWayPoint", 3, true, find_waypoint},
    {0x4804A1, "I_ChercheCivilProche", 2, true, find_civilian},
    {0x480644, "I_AiJeBatiment", 1, true, usable_structure},
    {0x48068F, "B_EtatBatiment", 2, false, structure_state},
    {detail::kUnitBuildingType, "I_DonneTypeBatiment", 1, false, serving_structure_type},
    {0x4806ED, "B_OccupationColonMinBatiment", 2, false, colonists_in_structure},
    {0x480731, "V_BatimentRecruteUnite", 2, true, recruit_unit},
    {0x480803, "I_DonnePositionBatiment", 1, false, structure_position},
    {0x480859, "I_DonnePositionMaVille", 0, true, own_city_cell},
    {0x4808B4, "I_DonneBatimentProche", 2, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return field_search::nearest_building(m, a[0], a[1], p); }},
    {0x48094A, "I_DonneBatimentOuEstUnite", 1, true, structure_of_unit},
    {0x480951, "I_DonneBatimentPasPlein", 0, true,
     [](MemoriaJogo& m, const Operation&, Args, u8 p) { return structure_with_room::not_full(m, p); }},
    {0x480AED, "I_DonneBatimentAAttaquer", 3, false,
     [](MemoriaJogo& m, const Operation&, Args a, u8) { return attack_building(m, a); }},
    {0x480CEE, "I_DonneBatimentMarchandage", 3, true, trade_structure},
    {0x480D56, "I_DonneNationBatiment", 1, true, structure_owner},
    {0x480D97, "V_FixeAlliance", 2, true, make_alliance},
    {0x480E1F, "V_RefuseAlliance", 1, true, refuse_alliance},
    {0x480E4F, "B_Allie", 1, true, ally},
    {0x480E72, "V_DeclareGuerre", 1, true, declare_war},
    {0x480EA6, "I_DonneNationPlusHaute", 0, true, most_liked},
    {0x480EE2, "I_DonneNationPlusBasse", 0, true, least_liked},
    {0x480F16, "I_CombienDAlliances", 0, true, own_alliances},
    {0x481034, "I_RecupereSympathie", 1, true, sympathy_toward},
    {0x481049, "V_ModifieSympathie", 2, true, change_sympathy},
    {0x481075, "I_NombreAlliances", 1, true, alliances_of},
    {0x4810AA, "I_ChercheNationPasAllie", 0, true, liked_non_ally},
    {0x481133, "I_DonneTypeUnite", 1, true, type_of_unit},
    {0x481146, "V_DeplacerUnite", 2, true, move_unit},
    {0x481372, "I_CombienCouteUnite", 2, false, unit_cost},
    {0x481399, "I_CombienCouteBatiment", 2, false, structure_cost},
    {0x481400, "B_TestRessource", 2, true, enough_resource},
    {field_search::kFieldSearch, "I_ChercheChampNonExploite", 0, true,
     [](MemoriaJogo& m, const Operation&, Args, u8 p) { return field_search::search(m, p); }},
    {0x481738, "I_DonneCaveAssocieeChamp", 1, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return field_search::nearest_cave(m, a[0], p); }},
    {0x48179E, "I_DonneCaveAssocieeMine", 1, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return field_search::nearest_cave(m, a[0], p); }},
    {0x4817F2, "I_DonneValeurChamp", 1, false,
     [](MemoriaJogo& m, const Operation&, Args a, u8) { return field_search::field_value(m, a[0]); }},
    {0x481806, "I_DonneMaxExploitantsDansChamp", 1, false,
     [](MemoriaJogo& m, const Operation&, Args a, u8) { return field_search::max_workers(m, a[0]); }},
    {field_search::kFieldOfGroup, "I_DonneChampAssocieGroupe", 1, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return field_search::field_of_group(m, a[0], p); }},
    {0x481833, "I_ChercheMine", 0, true,
     [](MemoriaJogo& m, const Operation&, Args, u8 p) { return field_search::search_mine(m, p); }},
    {0x4819D7, "I_CherchePiece", 0, true, find_sack},
    {0x481B46, "I_DonneCaveProchePiece", 1, true, cave_near_sack},
    {0x481B9E, "I_DonneValeurPiece", 1, true, sack_value},
    {0x481BB1, "B_EncorePiece", 1, true, sack_left},
    {0x481BCF, "I_DonneValeurMine", 1, true, mine_value},
    {0x481BE8, "V_InterditCaseMine", 1, true, forbid_mine},
    {0x481C03, "V_RestoreCaseMine", 1, true, restore_mine},
    {0x481C28, "I_DonneNoGroupe", 1, true, new_group_of_kind},
    {0x481C38, "V_LibereGroupeVide", 1, true, free_group},
    {0x481C4A, "B_TransfertUnite", 2, true, transfer_one},
    {0x481C75, "B_CompleteGroupe", 2, true, complete},
    {kReturnToPool, "B_AjusteNbUnitesGroupe", 1, true, trim_group},
    {0x481E07, "V_EntreBatiment", 2, true, enter_structure},
    {0x481E88, "V_VideEngin", 1, true, empty_carriers},
    {0x481ECE, "V_EntreDansEngin", 2, true, board_carrier},
    {0x481FB4, "I_RecupereNoGroupe", 1, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return kernels::first_group(m, p, a[0]); }},
    {0x482010, "V_SetMaxUnites", 2, false, set_capacity},
    {resource_orders::kHarvest, "V_Recolter", 3, false,
     [](MemoriaJogo& m, const Operation&, Args a, u8) { return resource_orders::issue(m, a, false); }},
    {0x482085, "V_CueillirChamp", 3, true, gather_field},
    {resource_orders::kShuttle, "V_SetNavetteCaveToCulture", 3, false,
     [](MemoriaJogo& m, const Operation&, Args a, u8) { return resource_orders::shuttle(m, a); }},
    {resource_orders::kMine, "V_ExploiteMine", 3, false,
     [](MemoriaJogo& m, const Operation&, Args a, u8) { return resource_orders::issue(m, a, true); }},
    {0x48219E, "V_RienFaire", 1, true, go_home},
    {0x4821F0, "V_ExploitePiece", 3, true, carry_sacks},
    {0x482265, "", 1, false, put_down},
    {0x4822AB, "", 2, false, pick_up_at},
    {0x482433, "B_TransfertUniteFastest", 2, true, transfer_fastest},
    {0x482501, "V_TricheToutLeMondeMange", 1, true, everyone_eats},
    {population::kCheatSite, "V_TricheColon", 1, true, colonist_cheat},
    {0x48264A, "B_AiJeBatimentEnCoursConstruction", 1, true, under_construction},
    {0x482667, "V_MiseAJourBatimentEnCoursConstruction", 1, true, one_more_under_construction},
    {field_search::kSetExploited, "V_SetChampExploite", 2, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return field_search::set_exploited(m, a[0], a[1], p); }},
    {field_search::kClearExploited, "V_SetChampNonExploite", 1, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return field_search::clear_exploited(m, a[0], p); }},
    {0x485E53, "V_SetProductionColonsOn", 0, true, colonists_on},
    {0x485E66, "V_SetProductionColonsOff", 0, true, colonists_off},
    {0x485E7C, "B_TesteProductionColons", 0, true, colonists_produced},
    {field_search::kSetMine, "V_SetMineExploitee", 2, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return field_search::set_mine(m, a[0], a[1], p); }},
    {field_search::kMineOfGroup, "I_DonneMineAssocieeGroupe", 1, true,
     [](MemoriaJogo& m, const Operation&, Args a, u8 p) { return field_search::mine_of_group(m, a[0], p); }},
    {field_search::kListFull, "B_TestMaxChampsExploites", 0, true, field_list_full},
    {0x485F20, "B_TestMaxRocheDansStock", 0, true, stone_stock_full},
    {0x4897A5, "V_AffecteComportement", 2, false, set_behaviour},
}};

// Word i of the legacy argument block at `block`.
Result<u32> block_word(const MemoriaJogo& m, u32 block, u32 i) {
  // Worked out in 64 bits so that a block near the top of memory is refused instead of wrapping to
  // address 0. The limit 0xFFFFFFFC is the last address where a whole 4-byte word fits.
  const u64 at = u64{block} + 4u * u64{i};
  if (at > 0xFFFFFFFCu) return fail(EngineError::address_overflow());
  return m.u32(static_cast<u32>(at));
}

// The register form of operation `kTable[I]`.
template <std::size_t I>
Result<Registers> block_form(MemoriaJogo& m, const Registers& given) {
  // The entry is a compile-time constant, so each instance keeps only the branch its operation
  // needs, and the function has the plain signature a register row stores.
  constexpr const Operation& o = kTable[I];
  // Starts from a copy of the incoming registers; apart from EAX and ESP, they are handed back
  // unchanged.
  Registers r = given;
  if constexpr (o.address == kUnitBuildingType) {
    // Answered here: the first argument's low byte is the unit type, and a
    // type that no structure serves leaves DL.
    OV_ASSIGN(const u8 unit_type, m.u8(r.eax));
    // Calls the lookup directly instead of going through `operation`, whose body for this address
    // stops on a type without a structure. The register form has an answer for that case, since
    // the incoming EDX is at hand.
    const std::optional<u8> t = unit_building_type(unit_type);
    r.eax = t ? u32{*t} : (r.edx & 0xFFu);
    // Drops the 4-byte return address from the stack, as a plain x86 return does; the argument
    // block in EAX is left alone.
    r.esp += 4;
    return r;
  } else {
    // Eight words bound the minimum an entry may have. The loop below fills one word for each
    // required argument, so a larger minimum in the table would write past the array.
    std::array<u32, 8> words{};
    // EAX holds the block's address, and only the required words are read. For B_CompleteGroupe,
    // with a minimum of 2, these are the words at byte 0 and byte 4.
    for (u32 i = 0; i < o.minimum; ++i) {
      OV_ASSIGN(words[i], block_word(m, r.eax, i));
    }
    // Stays 0 for entries that do not take the player from the block; their bodies must not depend
    // on it in this form.
    u32 player = 0;
    if (o.player_from_block) {
      // Word 7 lies 28 bytes into the block, apart from the arguments. Only its low byte is passed
      // on as the player.
      OV_ASSIGN(player, block_word(m, r.eax, kBlockPlayer));
    }
    // Goes through the same entry as the solver, so both forms share the checks and the body. The
    // span covers exactly the required words; a body that asks `arg` for more gets 0.
    OV_ASSIGN(const u32 value,
              operation(m, o.address, std::span<const u32>(words.data(), o.minimum), static_cast<u8>(player)));
    r.eax = value;
    r.esp += 4;
    return r;
  }
}

// One register row for each operation with a legacy name, in table order.
constexpr std::size_t kNamed = static_cast<std::size_t>(
    std::count_if(kTable.begin(), kTable.end(), [](const Operation& o) { return !o.name.empty(); }));

// Builds the rows at compile time, with one block_form instance for each table index. An entry
// with an empty name adds no row, so it can be reached by address only.
template <std::size_t... I>
constexpr std::array<frame::RegisterRow, kNamed> named_rows(std::index_sequence<I...>) {
  std::array<frame::RegisterRow, kNamed> rows{};
  // Next free row, advanced only for named entries. kNamed counts by the same test, so the array
  // is filled exactly; changing one test without the other would leave blank rows or overrun it.
  std::size_t n = 0;
  ((kTable[I].name.empty() ? void() : void(rows[n++] = frame::RegisterRow{kTable[I].name, &block_form<I>})), ...);
  return rows;
}

// The index sequence follows the table's size, so a new named entry gets its register row without
// a change here.
constexpr std::array<frame::RegisterRow, kNamed> kRows = named_rows(std::make_index_sequence<kTable.size()>{});

}  // namespace

// A view of the constant table, valid for the whole run; nothing is copied.
std::span<const Operation> table() { return kTable; }

// Finds an entry by binary search, so the table must stay in ascending order of address. An entry
// added out of order could be missed, or hide others, without any error at compile time. An
// unknown address gives null.
const Operation* find(u32 address) {
  const auto* at =
      std::lower_bound(kTable.begin(), kTable.end(), address, [](const Operation& o, u32 a) { return o.address < a; });
  // lower_bound answers the first entry not below the address, which may be a later operation or
  // the end of the table, so both cases are tested. Looking for 0x480E50, for example, lands on
  // 0x480E72 and gives null.
  return at != kTable.end() && at->address == address ? at : nullptr;
}

// The common way to every body: looks up the address, checks the number of arguments, then runs
// the body. The player comes from the caller and is not checked here; bodies that index tables by
// player do that themselves.
Result<u32> operation(MemoriaJogo& m, u32 address, std::span<const u32> arguments, u8 player) {
  const Operation* o = find(address);
  if (o == nullptr) return unported(kUnknownText, address);
  // This check lets bodies read their required arguments by index. Too few stop the operation
  // before it changes anything; extra arguments are accepted and passed along.
  if (arguments.size() < o->minimum) return unported(kIncompleteText, address);
  // The entry itself is handed to the body, so helpers that serve several operations can name the
  // right address when they stop.
  return o->body(m, *o, arguments, player);
}

// Rows pair a legacy name with its register form; the unnamed operations are absent from this list
// but present in `table`.
std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::rule_operations
