/*
 * Answers legacy routine calls by name. The entry point finds the name in a constant table, checks
 * that enough argument words came and hands them to a body, which works on the game memory and
 * returns one 32-bit word. Bodies cut player, unit and structure arguments to their low byte or
 * word, so callers may pass raw words. A name without a body is refused like an unknown one.
 * reset_tableau_hangar writes to the game memory; the other bodies only read it.
 */
#include "economy/frame_economy.hpp"

#include <array>

#include "util/fatal.hpp"

namespace ov_core::frame_economy {

namespace {

using memory::MemoriaJogo;
using Args = std::span<const u32>;
using Body = Result<u32> (*)(MemoriaJogo&, Args);

// The table's address is itself read from memory, so it is fetched anew on each call. The player
// is not range-checked; callers bound it first.
Result<u32> player_record(const MemoriaJogo& mem, u32 player) {
  OV_ASSIGN(const u32 records, mem.u32(kPlayerRecordsPtr));
  return records + kPlayerRecordSize * player;
}

// "PlayerGetType": 1 human, 2 computer; players above 3 are computers.
Result<u32> player_get_type(MemoriaJogo& mem, Args a) {
  const u32 p = a[0] & 0xFF;
  if (p > 3) return 2u;
  OV_ASSIGN(const u32 record, player_record(mem, p));
  OV_ASSIGN(const u8 type, mem.u8(record + kPlayerType));
  return u32{type};
}

// "TestRessource": the stocks of resources 1, 2 and 0 against the amounts asked.
Result<u32> test_ressource(MemoriaJogo& mem, Args a) {
  const u32 p = a[0] & 0xFF;
  // The order 1, 2, 0 follows the argument words, and the first short stock ends the test. A stock
  // equal to the amount is enough.
  const std::array<std::pair<u32, u32>, 3> wanted = {{{1, a[1] & 0xFFFF}, {2, a[2] & 0xFFFF}, {0, a[3] & 0xFFFF}}};
  for (const auto& [resource, amount] : wanted) {
    OV_ASSIGN(const u16 stock, mem.u16(kResourceRecords + 32 * p + 8 * resource + kResourceStock));
    if (stock < amount) return 0u;
  }
  return 1u;
}

// "PlayerEstAllie": whether player a counts b as allied.
Result<u32> player_est_allie(MemoriaJogo& mem, Args args) {
  const u32 a = args[0] & 0xFF;
  const u32 b = args[1] & 0xFF;
  if (a == b) return 1u;
  // Equal numbers were answered above, so 200 is its own ally although it fails this bound. Player
  // 4 passes and is looked up.
  if (a > 4 || b > 4) return 0u;
  OV_ASSIGN(const u32 record, player_record(mem, a));
  OV_ASSIGN(const u8 mask, mem.u8(record + kPlayerAllianceMask));
  // Only a's mask counts, so the relation can be one-sided: mask 5 makes a allied with 0 and 2 but
  // not with 1.
  return u32{static_cast<u32>(mask >> b) & 1u};
}

Result<u32> player_get_color(MemoriaJogo& mem, Args a) {
  const u32 p = a[0] & 0xFF;
  if (p == 200) return 30u;
  OV_ASSIGN(const u8 colour, mem.u8(kPlayerColour + p));
  return u32{colour};
}

Result<u32> batiment_get_type(MemoriaJogo& mem, Args a) {
  const u32 s = a[0] & 0xFFFF;
  OV_ASSIGN(const u8 type, mem.u8(kStructureTable + kStructureSize * s + kStructureType));
  return u32{type};
}

Result<u32> bonus_get_val_engin(MemoriaJogo& mem, Args a) {
  return bonus(mem, static_cast<u8>(a[0]), static_cast<u8>(a[1]), static_cast<u8>(a[2]), a[3]);
}

Result<u32> recherche_get_nb_invention(MemoriaJogo& mem, Args a) {
  OV_ASSIGN(const u8 count, mem.u8(kInventionCount + (a[0] & 0xFF)));
  return u32{count};
}

// "BagVide": the count word's high byte and 1 when the bag is empty.
Result<u32> bag_vide(MemoriaJogo& mem, Args a) {
  OV_ASSIGN(const u16 count, mem.u16(a[0]));
  // Counts 0, 5 and 0x0105 give 1, 0 and 0x0100, so the answer lies in the low byte alone.
  return (u32{count} & 0xFF00u) | (count == 0 ? 1u : 0u);
}

// "ResetTableauHangar": empties the hangar lists of players 0 to 3.
Result<u32> reset_tableau_hangar(MemoriaJogo& mem, Args) {
  for (u32 p = 0; p < 4; ++p) {
    for (u32 i = 0; i < 10; ++i) OV_TRY(mem.set_u16(kHangarLists + 20 * p + 2 * i, 0xFFFF));
  }
  return 0u;
}

struct Routine {
  std::string_view name;
  std::size_t args;  // leading argument words the routine reads
  Body body;         // null: not answered by this build yet
};

// The routine table. Names are matched whole, case included.
constexpr std::array<Routine, 23> kRoutines = {{
    {"BagVide", 1, bag_vide},
    {"GetMeteo", 0, nullptr},
    {"UpdateChamp", 0, nullptr},
    {"SetUpdateChamp", 0, nullptr},
    {"MAJSympathie", 3, nullptr},
    {"CalculTroupe", 1, nullptr},
    {"CalculMatiere", 0, nullptr},
    {"PlayerGetType", 1, player_get_type},
    {"TestRessource", 4, test_ressource},
    {"PlayerEstAllie", 2, player_est_allie},
    {"PlayerGetColor", 1, player_get_color},
    {"RechercheCalcul", 0, nullptr},
    {"BatimentGetType", 1, batiment_get_type},
    {"BonusGetValEngin", 4, bonus_get_val_engin},
    {"BagContientTroupe", 1, nullptr},
    {"ResetTableauHangar", 0, reset_tableau_hangar},
    {"CalculCompteurMarche", 1, nullptr},
    {"EnginNextEtape:state7", 1, nullptr},
    {"RechercheGetNbInvention", 1, recherche_get_nb_invention},
    {"PlayerAttaqueCalculSympa", 0, nullptr},
    {"CalculCompteurProposition", 1, nullptr},
    {"PlayerInitAllianceCompteur", 0, nullptr},
    {"BatimentNextEtape:production", 1, nullptr},
}};

// The lengths of BagVide and BatimentNextEtape:production. A shorter or longer name added to the
// table is not matched until these bounds are widened.
constexpr std::size_t kShortestName = 7;
constexpr std::size_t kLongestName = 28;

}  // namespace

Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args) {
  if (name.size() >= kShortestName && name.size() <= kLongestName) {
    for (const Routine& r : kRoutines) {
      if (r.name.size() != name.size() || r.name != name) continue;
      // Bodies index their arguments unchecked, so the count must be tested first. Entries without
      // a body are held to it too.
      if (args.size() < r.args) fatal("economy routine called with too few argument words");
      if (r.body == nullptr) break;
      return r.body(mem, args);
    }
  }
  return unported("Economy frame provider", kProviderAddress);
}

Result<u32> bonus(const memory::MemoriaJogo& mem, u8 player, u8 unit_type, u8 kind, u32 fallback) {
  if (player == 4 || player == 200) return 0u;
  struct Field {
    u8 offset;
    u8 width;  // 1 or 2 bytes; 0: the kind has no field
  };
  static constexpr std::array<Field, 13> kFields = {{
      {0, 2},
      {11, 1},
      {2, 1},
      {4, 2},
      {6, 1},
      {8, 2},
      {10, 1},
      {12, 1},
      {0, 0},
      {14, 1},
      {17, 1},
      {15, 1},
      {16, 1},
  }};
  // Owners 4 and 200 were answered first, so they get 0 even for a kind without a field.
  if (kind >= kFields.size() || kFields[kind].width == 0) return fallback;
  // Player 1, unit type 2 and kind 3 give 468 + 36 + 4 = 508 bytes into the table.
  const u32 address = kBonusTable + kBonusPlayerSize * player + kBonusRecordSize * unit_type + kFields[kind].offset;
  if (kFields[kind].width == 2) {
    OV_ASSIGN(const u16 v, mem.u16(address));
    return u32{v};
  }
  OV_ASSIGN(const u8 v, mem.u8(address));
  return u32{v};
}

}  // namespace ov_core::frame_economy
