// The exports that step a world with the host's input and hand back what the
// step logged, the memory projections, and the legacy routine calls outside
// the frame loop.
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>

#include "frame/call_by_name.hpp"
#include "frame/routine_registry.hpp"
#include "input/host_input.hpp"
#include "interface_frame.hpp"
#include "ostvar_engine.h"
#include "steps.hpp"
#include "world/save.hpp"

namespace ostvar_engine {

using ov_core::world::World;

// The host structs named in these four checks are read or copied as raw bytes: messages and keys
// through pointer casts in declared_input, registers through memcpy in ov_executar_rotina. A size
// that differs stops the build. Size is all that is compared, so a change to the order or type of
// fields has to be made in both declarations together.
static_assert(sizeof(OvInputMessage) == sizeof(ov_core::player::InputMessage));
static_assert(sizeof(OvKeyState) == sizeof(ov_core::host_input::KeyState));
static_assert(sizeof(OvPlayerEvent) == sizeof(ov_core::player::PlayerEvent));
static_assert(sizeof(OvRegistradores) == sizeof(ov_core::state::RunnerRegisters));

// Works in two stages: read builds a record from the raw struct and its two arrays, then declare
// checks that record against the phase. Whichever rule declare finds broken, the caller sees the
// single error InvalidArgument.
AbiResult<ov_core::player::DeclaredInput> declared_input(u32 phase, const OvHostInput& host) {
  // The record carries its array addresses as plain integers, so each goes through uintptr_t
  // before it becomes a pointer. The arrays stay in the host's memory and must remain readable
  // during the call.
  const auto* messages =
      reinterpret_cast<const ov_core::player::InputMessage*>(static_cast<std::uintptr_t>(host.messages));
  const auto* keys = reinterpret_cast<const ov_core::host_input::KeyState*>(static_cast<std::uintptr_t>(host.keys));
  const ov_core::host_input::Record record =
      ov_core::host_input::read(ov_core::ByteView(reinterpret_cast<const u8*>(&host), sizeof host), messages, keys);
  auto declared = ov_core::host_input::declare(phase, record);
  if (!declared) return invalid_argument();
  return std::move(*declared);
}

namespace {

// The bytes of an image's layout; ResourceLimit for a count or a length
// that does not fit a word.
AbiResult<std::size_t> layout_size(const ov_core::memory::MemoriaJogo& image) {
  // Counts and lengths are stored as u32 in the layout, so both are checked here, before a writer
  // would have to narrow them.
  const auto blocks = image.blocks();
  if (blocks.size() > std::numeric_limits<u32>::max()) return refuse(AbiError::Kind::ResourceLimit);
  // Four bytes hold the region count, and each region adds eight for its base and length plus its
  // own bytes. Regions of 16 and 100 bytes give 4 + 24 + 108 = 136.
  std::size_t size = 4;
  for (const auto& [base, bytes] : blocks) {
    if (bytes.size() > std::numeric_limits<u32>::max()) return refuse(AbiError::Kind::ResourceLimit);
    size += 8 + bytes.size();
  }
  return size;
}

// An image's layout written once into the caller's buffer, as copy_out
// would copy it.
Outcome layout_out(const ov_core::memory::MemoriaJogo& image, u8* destination, u32 capacity, u32* needed) {
  // The order matters: put_memory receives only a pointer and no capacity, so the size has to be
  // known and accepted by fits_out before the first byte is written.
  OV_ASSIGN(const std::size_t size, layout_size(image));
  OV_TRY(fits_out(size, destination, capacity, needed));
  ov_core::save::Writer::put_memory(destination, image);
  return {};
}

}  // namespace

// The buffer is resized to the exact layout size first, because put_memory writes through a raw
// pointer and cannot grow it. When layout_size refuses the image, `out` keeps its earlier
// contents.
Outcome pack(const ov_core::memory::MemoriaJogo& image, ov_core::Bytes& out) {
  OV_ASSIGN(const std::size_t size, layout_size(image));
  out.resize(size);
  ov_core::save::Writer::put_memory(out.data(), image);
  return {};
}

// Convenience form over the one above, for callers with no buffer to reuse; its error is passed on
// unchanged.
AbiResult<ov_core::Bytes> pack(const ov_core::memory::MemoriaJogo& image) {
  ov_core::Bytes out;
  if (Outcome packed = pack(image, out); !packed) return refuse(std::move(packed).error());
  return out;
}

namespace {

// The routine catalogue of ov_executar_rotina_quadro: id, legacy name and
// the number of argument words.
struct CatalogueEntry {
  u32 id;
  // Handed to the provider as the key of the routine. A name need not be unique: PlayerGetColor
  // stands under 270 and 486, and the id sends the first to Economy and the second to Movement.
  std::string_view name;
  // The exact count ov_executar_rotina_quadro demands and the number of words call_routine copies
  // from the caller. It must not exceed kMostArguments.
  u32 args;
};

// The id does more than identify an entry: call_routine picks the provider from its range, so a
// new routine needs an id inside the range of the provider that holds it. Position in the table
// has no meaning to the lookup, but ids must stay distinct because the first match wins.
constexpr CatalogueEntry kCatalogue[] = {
    {100, "MessageBoxCalcul", 0},
    {101, "ProcessInputGame", 1},
    {102, "AvanceMonstre", 0},
    {103, "iaSolver", 1},
    {104, "CalculNextReflect", 2},
    {105, "iagUnitSendMessage", 3},
    {150, "CalculEnginNextEtape", 0},
    {151, "CalculBatimentNextEtape", 0},
    {152, "EnginNextEtape", 1},
    {153, "BatimentNextEtape", 1},
    {154, "EnginTrouveCible", 1},
    {155, "IATestUtilite", 2},
    {156, "iagMessTestSendMessageEngin", 1},
    {157, "EnginOccupeCase", 3},
    {200, "Random", 0},
    {201, "rand", 0},
    {202, "GetBit", 2},
    {203, "SetBit", 3},
    {204, "CaseEstDecouverte", 2},
    {205, "CaseEstIlluminee", 2},
    {206, "BatimentCollision", 2},
    {207, "BatimentGetCase", 1},
    {208, "BatimentEstDecouvert", 2},
    {209, "BatimentContourEstIllumine", 2},
    {210, "SetEnginCollision", 2},
    {211, "CalculFatigue", 1},
    {212, "SetClipping", 4},
    {213, "InitGameZone", 1},
    {214, "MouseSetZone", 5},
    {215, "MouseTestZone", 2},
    {216, "NextAnimTerrain", 2},
    {217, "NextAnimVeget", 2},
    {218, "NextAnimVegetFullMap", 0},
    {219, "GameNextFrame", 0},
    {220, "SetCollision", 2},
    {221, "ChercheContacteur", 1},
    {222, "MessageBoxExiste", 1},
    {223, "PlayerEstContacterPourAlliance", 2},
    {250, "CalculMatiere", 0},
    {251, "RechercheCalcul", 0},
    {252, "PlayerInitAllianceCompteur", 0},
    {253, "PlayerAttaqueCalculSympa", 0},
    {254, "MAJSympathie", 3},
    {255, "SetUpdateChamp", 0},
    {256, "UpdateChamp", 0},
    {257, "ResetTableauHangar", 0},
    {258, "GetMeteo", 0},
    {259, "CalculCompteurMarche", 1},
    {260, "CalculCompteurProposition", 2},
    {261, "BonusGetValEngin", 4},
    {262, "EnginNextEtape:state7", 1},
    {263, "BatimentNextEtape:production", 1},
    {264, "CalculTroupe", 1},
    {265, "PlayerGetType", 1},
    {266, "PlayerEstAllie", 2},
    {267, "RechercheGetNbInvention", 1},
    {268, "BatimentGetType", 1},
    {269, "BagVide", 1},
    {270, "PlayerGetColor", 1},
    {271, "BagContientTroupe", 1},
    {272, "TestRessource", 4},
    {300, "InputGame", 1},
    {301, "InputSend", 1},
    {302, "CalculIconeAction", 0},
    {303, "EvenementEnCours", 0},
    {304, "TestFinDeMission", 1},
    {305, "ProjectileCalcul", 0},
    {306, "AffGame", 0},
    {400, "iaGroupNew", 2},
    {401, "iagUnitAddToGroup", 2},
    {402, "iagUnitGetFirstUnitInGroup", 1},
    {403, "iagUnitGetNextUnitInGroup", 0},
    {404, "StockeAction", 4},
    {405, "ConstruitGroupeMonstre", 2},
    {406, "iaProbNew", 1},
    {407, "iaProbPost", 8},
    {408, "iaProbSleep", 2},
    {409, "RaidRule", 10},
    {450, "GetFreeCell", 2},
    {451, "CreerEngin", 4},
    {452, "EnginSetPlayer", 2},
    {453, "PlaceEngin", 1},
    {454, "EnginGetCase", 1},
    {455, "GetRandCaseChamps", 0},
    {456, "GetRandCaseTypeBatPlayer", 2},
    {457, "Chemin_Accessible", 2},
    {458, "SetDeplaceEngin", 2},
    {459, "EnginEnArret", 1},
    {460, "DeplaceEngin", 1},
    {461, "CalculNextCase", 1},
    {462, "AvanceEngin", 2},
    {463, "EnginNextCase", 1},
    {464, "EnginNextCaseChemin", 1},
    {465, "CheminCalcul", 0},
    {466, "OptimiseChemin", 2},
    {467, "Chemin_Verouille", 7},
    {468, "RotateEngin", 1},
    {469, "SetMiniMap", 3},
    {470, "EnginSetType", 4},
    {471, "EnginSetTypeCaract", 1},
    {472, "TestLigneOptimise", 4},
    {473, "ResetEnginCollision", 2},
    {474, "EnginPeutPasser", 2},
    {475, "ChercheIndiceEngin", 1},
    {476, "CalculDirection", 2},
    {477, "CalculDirCase", 2},
    {478, "Distance2d", 4},
    {479, "ResetOrdre", 1},
    {480, "EnginEstVivant", 1},
    {481, "TerrainEnCollision", 2},
    {482, "ResetCollision", 2},
    {483, "memset", 3},
    {484, "GetNumIndiceTypeBatiment", 3},
    {485, "GetCaseIndiceBatiment", 1},
    {486, "PlayerGetColor", 1},
    {487, "EnginTypeGetCapacite", 1},
    {550, "ProjectileInit", 9},
    {551, "ProjectileSet", 10},
    {552, "ProjectileLineaire", 1},
};
// Catches an entry lost or added by accident; a deliberate change to the table has to change this
// number too.
static_assert(std::size(kCatalogue) == 119);
// The longest argument lists in the table, RaidRule and ProjectileSet, have ten words. This sizes
// the array that call_routine copies into without a further bounds check, so an entry with more
// words needs a larger value here.
constexpr std::size_t kMostArguments = 10;

// Linear search by id. The pointer refers to the constant table, so it stays valid for the whole
// run; null means the id is not in the catalogue.
const CatalogueEntry* catalogue_entry(u32 id) {
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// Calls the entry's routine through the provider its id range names. The
// words beyond those given read as 0, so a routine that reads more words
// than its catalogue entry lists never reads past the caller's array.
ov_core::Result<u32> call_routine(ov_core::memory::MemoriaJogo& image, const CatalogueEntry& entry,
                                  const uint32_t* arguments) {
  using ov_core::frame::Provider;
  // The empty braces set all ten words to 0, which is what gives the words not supplied their
  // value.
  std::array<u32, kMostArguments> words{};
  // With no arguments the caller may pass a null pointer, so memcpy is skipped rather than called
  // with it.
  if (entry.args > 0) std::memcpy(words.data(), arguments, entry.args * sizeof(u32));
  // The span covers the whole array and not just the words given: GetBit receives its two words
  // followed by eight zeros.
  const std::span<const u32> args(words.data(), words.size());
  const u32 id = entry.id;
  // Looks the name up within one provider, so the same name in another provider is not confused
  // with it.
  const auto at = [&](Provider p) { return ov_core::frame::call_at(p, image, entry.name, args); };
  // Two separate ranges lead to the Ai provider: 103 and 404 both end here.
  if ((id >= 100 && id <= 149) || (id >= 400 && id <= 449)) return at(Provider::Ai);
  if (id >= 150 && id <= 199) return at(Provider::Units);
  if (id >= 200 && id <= 249) return at(Provider::Core);
  if (id >= 250 && id <= 299) return at(Provider::Economy);
  if (id >= 450 && id <= 499) return at(Provider::Movement);
  if (id >= 550 && id <= 599) return at(Provider::Combat);
  // Ids 300 to 306 match none of the ranges above and are called by name alone, with no provider
  // stated.
  return ov_core::frame::call(image, entry.name, args);
}

// The projection or the freed-blocks image of a world, packed, for the
// caller's buffer. Written once, straight into it: the projection is read
// where it stands in the world's image (a host that reads it every frame,
// as the validation runs do, copies nothing else).
uint32_t bulk(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* needed, bool freed) {
  // Both projection exports end here and differ only in `freed`. Each gets the same checks, the
  // same layout and the same reporting through `needed`.
  return status([&]() -> Outcome {
    if (needed == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      if (freed) return layout_out(w.freed(), destination, capacity, needed);
      // The callback must return an engine Status, while layout_out gives an Outcome of this
      // interface. The Outcome is therefore kept in this variable outside the callback.
      Outcome out;
      const ov_core::Status seen = w.with_projection([&](const ov_core::memory::MemoriaJogo& image) -> ov_core::Status {
        out = layout_out(image, destination, capacity, needed);
        // Reports success even if layout_out refused, for instance over a small buffer; that
        // refusal waits in `out` and is returned at the end.
        return {};
      });
      // A failure to make the projection comes first, since the callback may then not have run and
      // `out` would say nothing about it.
      if (!seen) return refuse(AbiError::engine(seen.error()));
      return out;
    });
  });
}

}  // namespace
}  // namespace ostvar_engine

using namespace ostvar_engine;  // NOLINT(google-build-using-namespace): the exports are global C functions

extern "C" {

// `input` serves both ways: it is read before the step and overwritten with the result only when
// the step succeeds. The host record is checked before the world is looked up, so a refused record
// leaves the world untouched.
uint32_t ov_passo_quadro_entrada(uint64_t world, uint32_t phase, OvFrameInput* input, const OvHostInput* host) {
  return status([&]() -> Outcome {
    if (input == nullptr || host == nullptr) return invalid_argument();
    auto declared = declared_input(phase, *host);
    if (!declared) return refuse(std::move(declared).error());
    const ov_core::frame::FrameInput in = frame_input_in(input);
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      // The declared input is moved into the step and must not be used after this call.
      auto out = w.input_step(phase, in, std::move(*declared));
      if (!out) return refuse(AbiError::engine(out.error()));
      frame_input_out(*out, input);
      return {};
    });
  });
}

// Hands the world's player events to copy_log, which gets the caller's buffer, its capacity and
// the count to fill.
uint32_t ov_eventos_entrada(uint64_t world, OvPlayerEvent* destination, uint32_t capacity, uint32_t* count) {
  return status([&]() -> Outcome {
    if (count == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      return copy_log(w.player_events(), destination, capacity, count);
    });
  });
}

// Projects the world anew on each call just to count its regions, so the number describes the
// world at this moment.
uint32_t ov_quantidade_blocos(uint64_t world, uint32_t* count) {
  return status([&]() -> Outcome {
    if (count == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      auto projected = w.project();
      if (!projected) return refuse(AbiError::engine(projected.error()));
      if (projected->region_count() > std::numeric_limits<u32>::max()) {
        return refuse(AbiError::Kind::ResourceLimit);
      }
      *count = static_cast<u32>(projected->region_count());
      return {};
    });
  });
}

// Gives one region of a fresh projection. Nothing is kept between calls, so an index is meaningful
// only while the world has not changed since the regions were counted.
uint32_t ov_projetar_bloco(uint64_t world, uint32_t index, uint32_t* address, uint8_t* destination, uint32_t capacity,
                           uint32_t* length) {
  return status([&]() -> Outcome {
    if (address == nullptr || length == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      auto projected = w.project();
      if (!projected) return refuse(AbiError::engine(projected.error()));
      const auto blocks = projected->blocks();
      // Valid indices run from 0 to the size minus one; with three blocks, index 3 is refused
      // before the list is touched.
      if (index >= blocks.size()) return invalid_argument();
      const auto& [base, bytes] = blocks[index];
      if (bytes.size() > std::numeric_limits<u32>::max()) return refuse(AbiError::Kind::ResourceLimit);
      *address = base;
      // The address has already been stored by now, so the caller has the region's base even when
      // copy_out refuses the buffer.
      return copy_out(bytes, destination, capacity, length);
    });
  });
}

// Writes the image that with_projection shows, in the layout described for pack.
uint32_t ov_projetar_tudo(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* needed) {
  return bulk(world, destination, capacity, needed, false);
}

// Same layout as ov_projetar_tudo, but taken from the world's freed() image.
uint32_t ov_projetar_liberados(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* needed) {
  return bulk(world, destination, capacity, needed, true);
}

// The registers are both argument and result. They are copied into a local first and written back
// only after a successful step, so a failed one leaves the caller's words as they were.
uint32_t ov_executar_rotina(uint64_t world, uint32_t routine, OvRegistradores* registers) {
  return status([&]() -> Outcome {
    if (registers == nullptr) return invalid_argument();
    // Routines count from 1 here and from 0 in World::step, so 5 becomes 4 below. The check has to
    // precede the subtraction, since 0 would wrap to 255 in the u8.
    if (routine < 1 || routine > 5) return refuse(AbiError::Kind::UnknownRoutine);
    ov_core::state::RunnerRegisters in;
    std::memcpy(in.words.data(), registers->words, sizeof registers->words);
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      auto out = w.step(static_cast<u8>(routine - 1), in);
      if (!out) return refuse(AbiError::engine(out.error()));
      std::memcpy(registers->words, out->words.data(), sizeof registers->words);
      return {};
    });
  });
}

// Runs one catalogue routine on a projected image and puts the image back into the world
// afterwards. If the routine fails, replace_memory is not reached and `result` is not written.
uint32_t ov_executar_rotina_quadro(uint64_t world, uint32_t id, const uint32_t* arguments, uint32_t count,
                                   uint32_t* result) {
  return status([&]() -> Outcome {
    const CatalogueEntry* entry = catalogue_entry(id);
    // The id is judged before the pointers and the count, so an unknown id gives UnknownRoutine
    // even when the other arguments are wrong as well.
    if (entry == nullptr) return refuse(AbiError::Kind::UnknownRoutine);
    // The count has to match exactly, because call_routine copies entry->args words and relies on
    // the caller's array holding that many.
    if (count != entry->args || result == nullptr) return invalid_argument();
    if (count > 0 && arguments == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      auto image = w.project();
      if (!image) return refuse(AbiError::engine(image.error()));
      auto answer = call_routine(*image, *entry, arguments);
      if (!answer) return refuse(AbiError::engine(answer.error()));
      // The image is committed before the answer is stored, so a caller that finds a new `result`
      // knows the routine's memory changes were accepted too.
      if (auto committed = w.replace_memory(std::move(*image)); !committed) return from_engine(committed);
      *result = *answer;
      return {};
    });
  });
}

}  // extern "C"
