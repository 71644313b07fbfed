#include "state/memory_map.hpp"

#include "state/bag_record.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"

namespace ov_core::memory_map {

// The plain offsets of the map are the record headers' fields.
static_assert(kBagCount == bag::kCount.offset && kBagCapacity == bag::kCapacity.offset &&
              kBagWord4 == bag::kFirstShown.offset && kBagValues == bag::kValues.offset &&
              kBagCodes == bag::kCodes.offset && kBagLoad == bag::kLoad.offset && kBagEntries == bag::kEntries &&
              kBagSize == bag::kSize);
static_assert(kPlayerRecordSize == alliance::kSize && kPlayerAlliance == alliance::kAllies.offset &&
              kPlayerSympathies == alliance::kSympathies.offset);
static_assert(kUnitSize == unit::kSize && kUnitOwner == unit::kOwner.offset && kUnitType == unit::kType.offset &&
              kUnitState == unit::kState.offset && kUnitCell == unit::kCell.offset && kUnitBag == unit::kBag.offset &&
              kUnitPlaced == unit::kPlaced.offset && kUnitHitPoints == unit::kHitPoints.offset &&
              kUnitExperience == unit::kExperience.offset && kUnitRange == unit::kRange.offset &&
              kUnitSight == unit::kSightRadius.offset && kUnitByte188 == unit::kSelectionGroup.offset &&
              kUnitByte189 == unit::kSelected.offset && kUnitQueuedWorks == unit::kQueued.offset &&
              kUnitTypeValue == unit::kCharge.offset && kUnitEffects == unit::kEffects.offset &&
              kUnitSightBonus == unit::kSightBonus.offset && kUnitByte246 == unit::kDefenceBonus.offset &&
              kUnitByte247 == unit::kAttackBonus.offset && kUnitFatigueExtra == unit::kHungerBonus.offset &&
              kUnitReload == unit::kReload.offset && kUnitSound == unit::kSound.offset &&
              kUnitGroup == unit::kGroup.offset && kUnitWord272 == unit::kOrderFrame.offset &&
              kUnitTypeCount == unit_type::kTypes);
static_assert(kUnitTypeSize == unit_type::kSize && kUnitTypeSightRadius == unit_type::kSightRadius.offset &&
              kUnitTypeRange == unit_type::kRange.offset && kUnitTypeHungerPeriod == unit_type::kHungerPeriod.offset &&
              kUnitTypeReload == unit_type::kReload.offset && kUnitTypeRecruitTime == unit_type::kRecruitTime.offset &&
              kUnitTypeFirstCost == unit_type::kCosts.offset && kUnitTypeSacks == unit_type::kCosts.entry<1>().offset &&
              kUnitTypeFullHitPoints == unit_type::kFullHitPoints.offset && kUnitTypeName == unit_type::kName);
static_assert(kStructureSize == structure::kSize && kStructureCell == structure::kCell.offset &&
              kStructureOwner == structure::kOwner.offset && kStructureStatus == structure::kStatus.offset &&
              kStructureDamage == structure::kDamage.offset && kStructureType == structure::kType.offset &&
              kStructureProgress == structure::kProgress.offset && kStructureBag == structure::kBag.offset &&
              kStructureNoSale == structure::kClaim.offset && kStructureOrderType == structure::kOrderType.offset &&
              kStructureOrderProgress == structure::kOrderProgress.offset &&
              kStructureSound == structure::kSound.offset && kStructureWord120 == structure::kDeliveries.offset &&
              kStructureWord132 == structure::kRuinPoints.offset && kStructureLit == structure::kLit.offset &&
              kStructureTypeCount == structure_type::kTypes);
static_assert(kStructureTypeSize == structure_type::kSize && kStructureTypeWidth == structure_type::kWidth.offset &&
              kStructureTypeHeight == structure_type::kHeight.offset &&
              kStructureTypeFullProgress == structure_type::kFullProgress.offset &&
              kStructureTypeCosts == structure_type::kCosts.offset && kStructureTypeName == structure_type::kName);

Status fill(memory::MemoriaJogo& mem, std::uint32_t address, std::uint32_t n, std::uint8_t byte) {
  return mem.fill(address, n, byte);
}

Status copy(memory::MemoriaJogo& mem, std::uint32_t destination, std::uint32_t source, std::uint32_t n) {
  OV_ASSIGN(const Bytes bytes, mem.read_copy(source, n));
  return mem.write(destination, bytes);
}

Status bag_reset(memory::MemoriaJogo& mem, std::uint32_t record) {
  OV_TRY(mem.put(record, bag::kCount, 0));
  OV_TRY(mem.put(record, bag::kLoad, 0));
  OV_TRY(mem.put(record, bag::kFirstShown, 0));
  OV_TRY(mem.put(record, bag::kCapacity, 0));
  for (std::uint32_t k = 0; k < bag::kEntries; ++k) {
    OV_TRY(mem.put(record, bag::kValues, k, 0));
    OV_TRY(mem.put(record, bag::kCodes, k, 0));
  }
  return {};
}

Result<std::uint32_t> unit_record(const memory::MemoriaJogo& mem, std::uint32_t index) {
  OV_ASSIGN(const std::uint32_t table, mem.u32(kUnitTablePtr));
  const std::uint64_t address = std::uint64_t{table} + std::uint64_t{kUnitSize} * (index & 0xFFFF);
  if (address > kLastUnitAddress) return fail(EngineError::address_overflow());
  return static_cast<std::uint32_t>(address);
}

UnitTableView unit_table_view(const memory::MemoriaJogo& mem) {
  const auto first = unit_record(mem, 0);
  const auto last = unit_record(mem, kUnitSlots - 1);
  if (!first || !last) return {};
  const auto table = mem.read(*first, std::size_t{kUnitSlots} * kUnitSize);
  if (!table) return {};
  return {*first, *table};
}

Result<std::uint8_t> layer_u8(const memory::MemoriaJogo& mem, std::uint32_t layer, std::uint32_t cell) {
  OV_ASSIGN(const std::uint32_t base, mem.u32(layer));
  return mem.u8(base + cell);
}

Status set_layer_u8(memory::MemoriaJogo& mem, std::uint32_t layer, std::uint32_t cell, std::uint8_t value) {
  OV_ASSIGN(const std::uint32_t base, mem.u32(layer));
  return mem.set_u8(base + cell, value);
}

}  // namespace ov_core::memory_map
