#include "structures/hospital.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/production.hpp"
#include "support/entry_fixture.hpp"

namespace hospital_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
namespace hsc = ov_core::hospital;
using ov_core::EngineError;

constexpr u16 kHospital = 12;
constexpr u8 kOwner = 1;
constexpr u16 kFirstPatient = 60;

u32 hp(u16 u) { return unit(u) + ov_core::unit::kHitPoints.offset; }
u32 unpaid() { return mm::kHealingUnpaid + kOwner; }

// A hospital of player 1 at (20, 20) with `staff` colonists, then patients of
// the given types and hit points (units 60, 61, ...); resource 1 in stock.
MemoriaJogo hospital(u32 staff, const std::vector<std::pair<u8, u16>>& patients, u16 food = 50) {
  MemoriaJogo m = world();
  put_structure(m, kHospital, kOwner, 19, cell(20, 20));
  for (u16 k = 0; k < staff; ++k) {
    put_unit(m, static_cast<u16>(40 + k), kOwner, 9, cell(21, 21), 14);
    hold(m, structure_bag(kHospital), static_cast<u16>(40 + k), 1);
  }
  for (u16 k = 0; k < patients.size(); ++k) {
    const u16 u = static_cast<u16>(kFirstPatient + k);
    put_unit(m, u, kOwner, patients[k].first, cell(21, 21), 14);
    sw(m, hp(u), patients[k].second);
    hold(m, structure_bag(kHospital), u, 1);
  }
  sw(m, stock(kOwner, 1, 0), food);
  sw(m, stock(kOwner, 1, 1), food);
  sd(m, mm::kFrameCounter, 150);
  return m;
}

// Every point of unit type `type` costs one unit of resource 1.
void dear(MemoriaJogo& m, u8 type) { sw(m, mm::unit_type_record(type) + ov_core::unit_type::kCosts.offset, 200); }

TEST(Hospital, OnlyAStaffedHospitalTreatsAndOnlyEvery75thFrame) {
  struct Case {
    u32 staff;
    u32 frame;
    u16 after;
  };
  for (const Case c : {Case{0, 150, 50}, Case{1, 151, 50}, Case{1, 150, 51}, Case{2, 0, 51}}) {
    MemoriaJogo m = hospital(c.staff, {{1, 50}});
    sd(m, mm::kFrameCounter, c.frame);
    ASSERT_TRUE(hsc::next(m, kHospital)) << c.staff << " " << c.frame;
    EXPECT_EQ(w(m, hp(kFirstPatient)), c.after) << c.staff << " " << c.frame;
  }
}

TEST(Hospital, VehiclesAreNeverTreatedNorDischarged) {
  for (const u8 type : {u8{3}, u8{11}, u8{12}, u8{17}, u8{25}}) {
    MemoriaJogo m = hospital(1, {{type, 10}});
    ASSERT_TRUE(hsc::next(m, kHospital));
    EXPECT_EQ(w(m, hp(kFirstPatient)), 10) << int{type};
    EXPECT_EQ(held(m, structure_bag(kHospital)), (std::vector<u16>{40, kFirstPatient})) << int{type};
  }
}

TEST(Hospital, ThePointIsChargedWhenTheAmountDueRises) {
  struct Case {
    const char* what;
    u16 first_cost;
    u16 before;
    u16 food_after;
  };
  const Case cases[] = {
      {"cost 1: free", 1, 50, 50},
      {"cost 2: due 0 until full health", 2, 50, 50},
      {"cost 2: the last point is due", 2, 99, 49},
      {"cost 200: every point", 200, 50, 49},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = hospital(1, {{1, c.before}});
    sw(m, mm::unit_type_record(1) + ov_core::unit_type::kCosts.offset, c.first_cost);
    ASSERT_TRUE(hsc::next(m, kHospital)) << c.what;
    EXPECT_EQ(w(m, hp(kFirstPatient)), c.before + 1) << c.what;
    EXPECT_EQ(w(m, stock(kOwner, 1, 0)), c.food_after) << c.what;
    EXPECT_EQ(w(m, stock(kOwner, 1, 1)), c.food_after) << c.what;
  }
}

TEST(Hospital, AHealedPatientIsDischargedBesideTheHospital) {
  MemoriaJogo m = hospital(1, {{1, 99}, {1, 50}});
  ASSERT_TRUE(hsc::next(m, kHospital));
  EXPECT_EQ(w(m, hp(kFirstPatient)), 100);
  EXPECT_EQ(held(m, structure_bag(kHospital)), (std::vector<u16>{40, kFirstPatient + 1}));
  // Set down and sent to the free cell kept in the order parameter.
  const u16 to = w(m, structure(kHospital) + ov_core::structure::kOrderParameter.offset);
  EXPECT_NE(to, 0);
  EXPECT_EQ(w(m, unit(kFirstPatient) + ov_core::unit::kDestination.offset), to);
  EXPECT_NE(b(m, unit(kFirstPatient) + ov_core::unit::kState.offset), 14);
  // Legacy: the patient moved into the freed slot waits for the next treatment.
  EXPECT_EQ(w(m, hp(kFirstPatient + 1)), 50);
}

TEST(Hospital, AnOwnerWhoCannotPayHasThePatientDischargedAtOnce) {
  MemoriaJogo m = hospital(1, {{1, 40}, {2, 40}, {2, 40}}, 0);
  dear(m, 1);
  ASSERT_TRUE(hsc::next(m, kHospital));
  // The first is healed (the point is added before it is charged) and sent
  // out; the flag is cleared with it.
  EXPECT_EQ(w(m, hp(kFirstPatient)), 41);
  EXPECT_EQ(b(m, unpaid()), 0);
  // The third, in the second's old slot, was free and stays; the second
  // waited for the next treatment.
  EXPECT_EQ(held(m, structure_bag(kHospital)), (std::vector<u16>{40, kFirstPatient + 1, kFirstPatient + 2}));
  EXPECT_EQ(w(m, hp(kFirstPatient + 1)), 40);
  EXPECT_EQ(w(m, hp(kFirstPatient + 2)), 41);
  EXPECT_EQ(w(m, stock(kOwner, 1, 0)), 0);
}

TEST(Hospital, RefusesWhatWouldLeaveItsTables) {
  MemoriaJogo other = hospital(1, {{1, 50}});
  sb(other, structure(kHospital) + ov_core::structure::kType.offset, 18);
  EXPECT_EQ(hsc::next(other, kHospital).error(), EngineError::unported_callee("Hospital structure type", 0x42803C));
  // Caves of capacity 0 cannot give a stock level.
  MemoriaJogo caveless = hospital(1, {{1, 50}});
  dear(caveless, 1);
  caves(caveless, kOwner, 2, 0);
  EXPECT_EQ(hsc::next(caveless, kHospital).error(),
            EngineError::unported_callee("Hospi stock indicator division", 0x41B46B));
  // A patient index naming no unit.
  MemoriaJogo nobody = hospital(1, {});
  EXPECT_EQ(hsc::heal_cost(nobody, kHospital, 0xFFFF).error(),
            EngineError::unported_callee("Hospital patient index", 0x42803C));
}

}  // namespace

}  // namespace hospital_test
