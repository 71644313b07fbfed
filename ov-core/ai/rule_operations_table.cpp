// The table of the computer players' rule operations and its two entries: by
// code address from the task solver, and by legacy name in the register form.
#include <algorithm>
#include <array>

#include "ai/rule_operations.hpp"
#include "ai/rule_operations_internal.hpp"
#include "frame/routine_table.hpp"

namespace ov_core::rule_operations {

namespace {

// Address, legacy name (empty: no register form), the fewest arguments the
// operation accepts, and whether the register form reads the player.
constexpr std::array<Operation, 91> kTable = {{
    {0x46030A, "", 1, false},
    {0x47FC58, "I_DonneForceGroupe", 2, true},
    {0x47FE4B, "I_DonneForceNation", 1, true},
    {0x47FEAD, "I_DonneForceGroupeDansZone", 3, true},
    {0x47FEBF, "B_InitConflit", 3, true},
    {0x47FF34, "I_CommandeForceDefense", 1, true},
    {0x47FF65, "B_TestUniteDanger", 2, true},
    {0x47FFA4, "V_AttacheConflitGroupe", 2, true},
    {0x47FFD8, "B_AiJeConnaissanceBatiment", 1, true},
    {0x47FFFB, "B_AiJeConnaissanceUnitee", 1, true},
    {0x48001E, "", 1, false},
    {0x4801A2, "I_DonneCaseLibreZoneProche", 1, true},
    {0x4801D2, "I_DonneBatimentDansZone", 2, true},
    {0x4802FB, "I_ChercheWayPoint", 3, true},
    {0x4804A1, "I_ChercheCivilProche", 2, true},
    {0x480644, "I_AiJeBatiment", 1, true},
    {0x48068F, "B_EtatBatiment", 2, false},
    {0x4806DB, "I_DonneTypeBatiment", 1, false},
    {0x4806ED, "B_OccupationColonMinBatiment", 2, false},
    {0x480731, "V_BatimentRecruteUnite", 2, true},
    {0x480803, "I_DonnePositionBatiment", 1, false},
    {0x480859, "I_DonnePositionMaVille", 0, true},
    {0x4808B4, "I_DonneBatimentProche", 2, true},
    {0x48094A, "I_DonneBatimentOuEstUnite", 1, true},
    {0x480951, "I_DonneBatimentPasPlein", 0, true},
    {0x480AED, "I_DonneBatimentAAttaquer", 3, false},
    {0x480CEE, "I_DonneBatimentMarchandage", 3, true},
    {0x480D56, "I_DonneNationBatiment", 1, true},
    {0x480D97, "V_FixeAlliance", 2, true},
    {0x480E1F, "V_RefuseAlliance", 1, true},
    {0x480E4F, "B_Allie", 1, true},
    {0x480E72, "V_DeclareGuerre", 1, true},
    {0x480EA6, "I_DonneNationPlusHaute", 0, true},
    {0x480EE2, "I_DonneNationPlusBasse", 0, true},
    {0x480F16, "I_CombienDAlliances", 0, true},
    {0x481034, "I_RecupereSympathie", 1, true},
    {0x481049, "V_ModifieSympathie", 2, true},
    {0x481075, "I_NombreAlliances", 1, true},
    {0x4810AA, "I_ChercheNationPasAllie", 0, true},
    {0x481133, "I_DonneTypeUnite", 1, true},
    {0x481146, "V_DeplacerUnite", 2, true},
    {0x481372, "I_CombienCouteUnite", 2, false},
    {0x481399, "I_CombienCouteBatiment", 2, false},
    {0x481400, "B_TestRessource", 2, true},
    {0x481426, "I_ChercheChampNonExploite", 0, true},
    {0x481738, "I_DonneCaveAssocieeChamp", 1, true},
    {0x48179E, "I_DonneCaveAssocieeMine", 1, true},
    {0x4817F2, "I_DonneValeurChamp", 1, false},
    {0x481806, "I_DonneMaxExploitantsDansChamp", 1, false},
    {0x48181A, "I_DonneChampAssocieGroupe", 1, true},
    {0x481833, "I_ChercheMine", 0, true},
    {0x4819D7, "I_CherchePiece", 0, true},
    {0x481B46, "I_DonneCaveProchePiece", 1, true},
    {0x481B9E, "I_DonneValeurPiece", 1, true},
    {0x481BB1, "B_EncorePiece", 1, true},
    {0x481BCF, "I_DonneValeurMine", 1, true},
    {0x481BE8, "V_InterditCaseMine", 1, true},
    {0x481C03, "V_RestoreCaseMine", 1, true},
    {0x481C28, "I_DonneNoGroupe", 1, true},
    {0x481C38, "V_LibereGroupeVide", 1, true},
    {0x481C4A, "B_TransfertUnite", 2, true},
    {0x481C75, "B_CompleteGroupe", 2, true},
    {0x481C9B, "B_AjusteNbUnitesGroupe", 1, true},
    {0x481E07, "V_EntreBatiment", 2, true},
    {0x481E88, "V_VideEngin", 1, true},
    {0x481ECE, "V_EntreDansEngin", 2, true},
    {0x481FB4, "I_RecupereNoGroupe", 1, true},
    {0x482010, "V_SetMaxUnites", 2, false},
    {0x482020, "V_Recolter", 3, false},
    {0x482085, "V_CueillirChamp", 3, true},
    {0x4820E7, "V_SetNavetteCaveToCulture", 3, false},
    {0x48213C, "V_ExploiteMine", 3, false},
    {0x48219E, "V_RienFaire", 1, true},
    {0x4821F0, "V_ExploitePiece", 3, true},
    {0x482265, "", 1, false},
    {0x4822AB, "", 2, false},
    {0x482433, "B_TransfertUniteFastest", 2, true},
    {0x482501, "V_TricheToutLeMondeMange", 1, true},
    {0x482579, "V_TricheColon", 1, true},
    {0x48264A, "B_AiJeBatimentEnCoursConstruction", 1, true},
    {0x482667, "V_MiseAJourBatimentEnCoursConstruction", 1, true},
    {0x485D7B, "V_SetChampExploite", 2, true},
    {0x485DFC, "V_SetChampNonExploite", 1, true},
    {0x485E53, "V_SetProductionColonsOn", 0, true},
    {0x485E66, "V_SetProductionColonsOff", 0, true},
    {0x485E7C, "B_TesteProductionColons", 0, true},
    {0x485E98, "V_SetMineExploitee", 2, true},
    {0x485EC2, "I_DonneMineAssocieeGroupe", 1, true},
    {0x485EF3, "B_TestMaxChampsExploites", 0, true},
    {0x485F20, "B_TestMaxRocheDansStock", 0, true},
    {0x4897A5, "V_AffecteComportement", 2, false},
}};

// Word i of the legacy argument block at `block`.
Result<u32> block_word(const MemoriaJogo& m, u32 block, u32 i) {
  const u64 at = u64{block} + 4u * u64{i};
  if (at > 0xFFFFFFFCu) return fail(EngineError::address_overflow());
  return m.u32(static_cast<u32>(at));
}

}  // namespace

std::span<const Operation> table() { return kTable; }

const Operation* find(u32 address) {
  const auto* at =
      std::lower_bound(kTable.begin(), kTable.end(), address, [](const Operation& o, u32 a) { return o.address < a; });
  return at != kTable.end() && at->address == address ? at : nullptr;
}

const Operation* find(std::string_view name) {
  for (const Operation& o : kTable) {
    if (!o.name.empty() && frame::same_name(o.name, name)) return &o;
  }
  return nullptr;
}

Result<u32> operation(MemoriaJogo& m, u32 address, std::span<const u32> arguments, u8 player) {
  const Operation* o = find(address);
  if (o == nullptr) return unported(kUnknownText, address);
  if (arguments.size() < o->minimum) return unported(kIncompleteText, address);
  return detail::run(m, *o, arguments, player);
}

Result<Registers> entry(MemoriaJogo& m, std::string_view name, Registers r) {
  const Operation* o = find(name);
  if (o == nullptr) return unported(kUnknownText, kUnknownNameAddress);
  if (o->address == detail::kUnitBuildingType) {
    // Answered here: the first argument's low byte is the unit type, and a
    // type that no structure serves leaves DL.
    OV_ASSIGN(const u8 unit_type, m.u8(r.eax));
    const std::optional<u8> t = unit_building_type(unit_type);
    r.eax = t ? u32{*t} : (r.edx & 0xFFu);
    r.esp += 4;
    return r;
  }
  std::array<u32, 8> words{};
  for (u32 i = 0; i < o->minimum; ++i) {
    OV_ASSIGN(words[i], block_word(m, r.eax, i));
  }
  u32 player = 0;
  if (o->player_from_block) {
    OV_ASSIGN(player, block_word(m, r.eax, detail::kBlockPlayer));
  }
  OV_ASSIGN(const u32 value,
            operation(m, o->address, std::span<const u32>(words.data(), o->minimum), static_cast<u8>(player)));
  r.eax = value;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::rule_operations
