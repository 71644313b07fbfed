/*
 * Pins the numbers behind the unit, structure and order enums and the names code_name gives them.
 * Records hold these codes as plain bytes, so a shifted enumerator would change the meaning of
 * existing data without a compile error.
 */
#include "state/codes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace codes_test {

namespace {

using ov_core::code_name;
using ov_core::OrderTag;
using ov_core::StructureType;
using ov_core::to_u8;
using ov_core::UnitState;
using ov_core::UnitType;

TEST(Codes, KeepTheLegacyNumbers) {
  struct Case {
    std::uint8_t code;
    // Typed in by hand, apart from the enum, so that it can disagree with it.
    std::uint8_t legacy;
    std::string_view name;
    std::string_view expected;
  };
  // A sample from each enum. An enumerator inserted without its own number would shift those after
  // it: one put in before Colonist would turn its 9 into 10.
  const Case cases[] = {
      {to_u8(UnitState::Moving), 2, code_name(UnitState::Moving), "Moving"},
      {to_u8(UnitState::OffMap), 14, code_name(UnitState::OffMap), "OffMap"},
      {to_u8(UnitState::Delivering), 18, code_name(UnitState::Delivering), "Delivering"},
      {to_u8(UnitState::Casting), 24, code_name(UnitState::Casting), "Casting"},
      {to_u8(UnitState::BalloonFlying), 30, code_name(UnitState::BalloonFlying), "BalloonFlying"},
      {to_u8(UnitType::Builder), 7, code_name(UnitType::Builder), "Builder"},
      {to_u8(UnitType::Colonist), 9, code_name(UnitType::Colonist), "Colonist"},
      {to_u8(UnitType::Type25), 25, code_name(UnitType::Type25), "Type25"},
      {to_u8(StructureType::Cave), 3, code_name(StructureType::Cave), "Cave"},
      {to_u8(StructureType::Hospital), 19, code_name(StructureType::Hospital), "Hospital"},
      {to_u8(StructureType::Barracks), 21, code_name(StructureType::Barracks), "Barracks"},
      {to_u8(OrderTag::Move), 5, code_name(OrderTag::Move), "Move"},
      {to_u8(OrderTag::Queue), 40, code_name(OrderTag::Queue), "Queue"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, c.legacy) << c.expected;
    EXPECT_EQ(c.name, c.expected);
  }
}

TEST(Codes, EveryNumberOfATableHasAName) {
  // int{s} makes the message show a number, since a std::uint8_t is streamed as a character. The
  // states run without a gap only up to 24; 25 has no name although 30 does.
  for (std::uint8_t s = 0; s <= 24; ++s) EXPECT_NE(code_name(static_cast<UnitState>(s)), "unnamed") << int{s};
  for (std::uint8_t t = 0; t < 26; ++t) EXPECT_NE(code_name(static_cast<UnitType>(t)), "unnamed") << int{t};
  for (std::uint8_t t = 0; t < 22; ++t) EXPECT_NE(code_name(static_cast<StructureType>(t)), "unnamed") << int{t};
  for (std::uint8_t t = 0; t <= 40; ++t) EXPECT_NE(code_name(static_cast<OrderTag>(t)), "unnamed") << int{t};
  // A value a record may hold outside the tables.
  EXPECT_EQ(code_name(static_cast<UnitState>(25)), "unnamed");
  EXPECT_EQ(code_name(static_cast<StructureType>(255)), "unnamed");
}

}  // namespace

}  // namespace codes_test
