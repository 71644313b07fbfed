// The unit record: one of the 800 units of a game (a colonist, a miner, a vehicle, a monster ...), 276 bytes:
// what the unit is, where it stands and goes, the work, order or attack it is busy with, its animation and
// its spell effects. A field whose meaning is not known keeps a neutral name after its offset.
#pragma once

#include <cstdint>

#include "state/bag_record.hpp"
#include "state/record_field.hpp"

namespace ov_core::unit {

using record::Array;
using record::Field;
using record::Nested;

inline constexpr std::uint32_t kSize = 276;

// --- What the unit is ----------------------------------------------------------------------
inline constexpr Field<u8> kOwner{0};          // player 0..3, 4 the monsters, 200 nobody
inline constexpr Field<u8> kType{1};           // unit type 0..25 (UnitType)
inline constexpr Field<u8> kState{2};          // unit state (UnitState), the index into the state table; 0 a free slot
inline constexpr Field<u16> kFood{4};          // food reserve: hunger periods the unit can go without eating
inline constexpr Field<u8> kByte6{6};          // set to 4 by a type change
inline constexpr Field<u16> kCell{8};          // the cell it stands on, x + 256 × y
inline constexpr Nested<bag::kSize> kBag{10};  // what it carries or holds; its capacity is the unit's
inline constexpr Field<u8> kPlaced{114};       // 1 while on the map and marked in the collision maps
inline constexpr Field<u16> kHungerCounter{116};  // frames counted in the current hunger period
inline constexpr Field<u16> kFoodRefill{118};     // the food reserve a meal gives (the reserve at creation)
inline constexpr Field<u8> kRanged{120};          // per type: 0 melee, else the unit fires projectiles
inline constexpr Field<u8> kProjectileType{121};  // per type: the projectile of a shot
inline constexpr Field<u8> kFiringFrame{122};     // per type: the attack frame at which a shot leaves

// --- Where it goes ---------------------------------------------------------------------------
inline constexpr Field<u16> kNextCell{124};     // the cell it is entering or holds; the cell it is sent back to
inline constexpr Field<u16> kDestination{126};  // the cell it walks to
inline constexpr Field<u16> kDepot{128};    // work mode 1: the delivery cell; 2: the structure worked at; 0xFFFF none
inline constexpr Field<u8> kWorkMode{130};  // 0 none, 1 delivers to a cell, 2 to (or works inside) a structure
inline constexpr Field<u16> kResourceKind{132};     // resource 0..2 of the load (also read as its low byte)
inline constexpr Field<u8> kResourceKindByte{132};  // its low byte, as the return to work after a meal reads it
inline constexpr Field<u8> kOffsetX{134};           // pixels off the cell, not 0 while between two cells (drawn signed)
inline constexpr Field<u8> kOffsetY{135};           // the same, vertically
// The path finders' state: 0 restarts the path; the legacy finder 1 reset, 3 request, 5 route, 6 wait; the
// modern one 3 plan, 5 follow, 6 waiting.
inline constexpr Field<u8> kPathState{136};
// The step of the work under way: the harvest, delivery, transport, building and repair machines, a spy's
// errand; 1 for a harvest order. The state-change message test watches it.
inline constexpr Field<u8> kWorkStep{137};
inline constexpr Field<u8> kAttackPhase{138};  // 0 approach and aim, 1 firing, 2 recovery, 3 abandon
// Counts down the work and delivery steps, the shots left in a burst, the repair strikes; while the unit
// walks, the wait of the path finders (modern: countdown in bits 0-4, re-plan bit 5, tries in bits 6-7).
inline constexpr Field<u8> kTimer{139};
inline constexpr Field<u16> kWord140{140};           // cleared by a type change
inline constexpr Field<u8> kByte142{142};            // cleared by a type change
inline constexpr Field<u8> kWantedDirection{144};    // the direction it turns to (odd codes 1..15 when moving)
inline constexpr Field<u8> kDirection{145};          // its facing 1..16
inline constexpr Field<u8> kTurnCounter{146};        // frames since the last turn step
inline constexpr Field<u8> kTurnDelay{147};          // per type: frames per turn step
inline constexpr Field<u8> kTurretDirection{148};    // types 12 and 15: the turret's facing 1..32; a balloon: its drift
inline constexpr Field<u8> kSwayFlag{149};           // a balloon's sway direction
inline constexpr Field<u8> kTurretTurnCounter{150};  // types 12 and 15: turret turn frames; a balloon: its sway 0..15
inline constexpr Field<u8> kStepProgress{151};       // progress into the next cell, 32 when reached
inline constexpr Field<u8> kSpeed{152};              // per type: progress per step, a flying unit's climb per frame
inline constexpr Field<u8> kShake{153};              // per type: how much the body shakes while moving
inline constexpr Field<u16> kHitPoints{154};         // 100 at creation
inline constexpr Field<u8> kByte156{156};            // set to 99 by a type change
inline constexpr Field<u8> kByte157{157};            // set to 255 when a unit becomes a colonist
inline constexpr Field<u8> kByte158{158};            // cleared by a type change
inline constexpr Field<u16> kSavedState{160};        // the state kept while the unit eats or rests
inline constexpr Field<u16> kSavedDestination{162};  // the destination kept meanwhile

// --- Animation --------------------------------------------------------------------------------
inline constexpr Field<u8> kFrame{164};             // animation frame (the rest frame when idle)
inline constexpr Field<u8> kFrameCount{165};        // frames of the current animation
inline constexpr Field<u8> kAttackFrameCount{166};  // per type: frames of the attack animation
inline constexpr Field<u8> kFrameDelay{167};        // per type: ticks per frame
inline constexpr Field<u8> kAttackFrameDelay{168};  // per type: ticks per attack frame
inline constexpr Field<u8> kFrameTick{169};         // ticks spent on the current frame
inline constexpr Field<u8> kByte170{170};           // cleared by a type change
inline constexpr Field<u8> kAltitude{171};          // 0 on the ground, 50 fully up; not 0 flies (collision class 2)
inline constexpr Field<u8> kClimbing{174};          // a balloon climbs
inline constexpr Field<u8> kExperience{175};        // bits 5..7 the experience level
inline constexpr Field<u8> kRange{176};             // low byte of the type's squared range

// --- Orders ----------------------------------------------------------------------------------
inline constexpr Field<u16> kWorkSite{178};         // field or mine cell worked, a builder's site; 0xFFFF none
inline constexpr Field<u8> kByte182{182};           // cleared by a type change
inline constexpr Field<u8> kTargetKind{183};        // what kTarget is: 1 a unit, 3 a structure, 5 a cell
inline constexpr Field<u16> kTarget{184};           // the order's target, the carrier to board; 0xFFFF none
inline constexpr Field<u8> kHighlight{186};         // drawn highlighted
inline constexpr Field<u8> kSightRadius{187};       // low byte of the type's sight, also the target search radius
inline constexpr Field<u8> kSelectionGroup{188};    // the player's selection group, 0 none (255 once loaded)
inline constexpr Field<u8> kSelected{189};          // 1 while in its owner's selection list
inline constexpr Field<u8> kBuildType{190};         // structure type a builder builds (9 lays queued walls); 255 none
inline constexpr Field<u16> kTargetStructure{192};  // structure it heads for or works at; 0xFFFF none
// The cave the unit eats at, 0xFFFF a food sack on its destination; while it dies, the steps since its death.
inline constexpr Field<u16> kEatingStructure{194};
inline constexpr Array<u16, 10> kQueue{196};  // cells of queued works (walls, traps); a spy's errand in entry 0
inline constexpr Field<u16> kQueued{216};     // queued works left, 10 at most
// Per type: a caster's mana, the bombs of types 14 and 16, a trapper's traps, the turret's wanted direction
// of types 12 and 15.
inline constexpr Field<u8> kCharge{218};
inline constexpr Field<u8> kDeathFrameCount{219};  // per type: frames of the death animation

// --- Spells, bonuses, sound and the computer player's groups ---------------------------------------
inline constexpr Field<u8> kEffects{220};           // bit k set while spell effect k lasts
inline constexpr Array<u32, 5> kEffectTimers{224};  // frames left of spell effect k
inline constexpr Field<u8> kSpell{244};             // the spell a caster casts
inline constexpr Field<u8> kSightBonus{245};        // added to the sight radius at placement
inline constexpr Field<u8> kDefenceBonus{246};
inline constexpr Field<u8> kAttackBonus{247};
inline constexpr Field<u8> kHungerBonus{248};      // added to the hunger period
inline constexpr Field<u8> kSoundMark{249};        // cleared before a sound of the unit is asked for
inline constexpr Array<u16, 4> kSavedLabels{250};  // unit-map words under its footprint cells, 0 its own cell's
inline constexpr Field<u16> kReload{258};          // ticks since the last burst
inline constexpr Field<u32> kSound{260};           // handle of its playing sound, 0xFFFFFFFF none
inline constexpr Field<u16> kNextMember{264};      // next unit of its computer player's group, 0xFFFF last
inline constexpr Field<u8> kSeenState{266};        // the state the last message test saw
inline constexpr Field<u8> kSeenWorkStep{267};     // the work step it saw
inline constexpr Field<u32> kGroup{268};           // its computer player's group, 0xFFFFFFFF none
inline constexpr Field<u32> kOrderFrame{272};      // frame counter of the last order it was given

static_assert(kBag.end() == kPlaced.offset && kOrderFrame.end() == kSize);

}  // namespace ov_core::unit

// The unit type record: the characteristics of one of the 26 unit types, 50
// bytes per type from memory_map::kUnitTypes, read from the game's files at start-up.
// (Counted from two bytes further instead, every offset is two less.)
namespace ov_core::unit_type {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 50;
inline constexpr std::uint32_t kTypes = 26;

inline constexpr Field<u16> kRecruitTime{0};  // in hundreds of progress
// Paid in resources 1, 0 and 2; the second is also the sacks a dead machine leaves.
inline constexpr Array<u16, 3> kCosts{2};
inline constexpr Field<u16> kFullHitPoints{8};  // hit points of a unit in full health
inline constexpr Field<u8> kArmour{11};         // "BLINDAGE" of the mission file
inline constexpr std::uint32_t kName = 12;      // the type's name, NUL-terminated, kNameSize bytes at most
inline constexpr std::uint32_t kNameSize = 30;
inline constexpr Field<u16> kSightRadius{42};     // a new unit takes its low byte
inline constexpr Field<u8> kSightRadiusByte{42};  // that low byte, as a new unit reads it
inline constexpr Field<u16> kRange{44};           // squared; a new unit takes its low byte
inline constexpr Field<u8> kRangeByte{44};        // that low byte, as a new unit reads it
inline constexpr Field<u16> kHungerPeriod{46};    // frames of a hunger period
inline constexpr Field<u16> kReload{48};          // ticks between two bursts
inline constexpr Field<u8> kReloadByte{48};       // its low byte, as a new unit reads it

static_assert(kName + kNameSize == kSightRadius.offset && kReload.end() == kSize);

}  // namespace ov_core::unit_type
