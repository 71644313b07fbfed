// The mission family: a world built from the legacy game's files at one
// campaign mission or at the legacy main menu, the continuation into the next
// mission after a victory (with a difficulty or without), the next stage's
// file name, the legacy screen a world asks for, and the difficulty of a
// freshly started mission.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/stage_name.hpp"
#include "events_contract.hpp"
#include "interface_frame.hpp"
#include "mission/mission_boot.hpp"
#include "mission/mission_difficulty.hpp"
#include "mission/mission_entry.hpp"
#include "ostvar_engine.h"
#include "state/memory_map.hpp"

namespace ostvar_engine {
namespace {

using ov_core::ByteView;
using ov_core::world::World;
namespace me = ov_core::mission_entry;

// A continuation copies the host's frame record into the engine's frame input and back, so the
// build stops here if the two sizes ever part.
static_assert(sizeof(OvFrameInput) == sizeof(ov_core::frame::FrameInput));

// A mission takes its shared legacy files from indexes 0 to 6 and its own three from 7 to 9. The
// menu takes 0 to 6 and 8. start_files returns as many entries as it was given, so these counts
// are what keep the fixed indexes below in range.
constexpr u32 kMissionSpans = 10;
constexpr u32 kMenuSpans = 9;
constexpr u64 kMaxFileBytes = 64ull << 20;  // the files of one call together, and any one name or file
constexpr u32 kConfigVersion = 1;
// The fill value arrives in a wider field; this limit is what makes its cast to one byte in
// boot_settings lossless.
constexpr u32 kMaxFillByte = 255;
constexpr u32 kMaxRules = 3;
constexpr u32 kMaxExecutionMode = 2;

// Both overloads give a view over the host's memory without copying, so the host's buffers must
// stay in place until the export returns.
ByteView bytes_of(const uint8_t* p, u32 n) { return {p, n}; }
ByteView bytes_of(const OvMissaoBytes& span) {
  // The interface carries the host's address as a number.
  return {reinterpret_cast<const u8*>(static_cast<std::uintptr_t>(span.dados)),  // NOLINT(performance-no-int-to-ptr)
          span.tamanho};
}

// The configuration's own rules: its version first, then the ranges (a
// clock rate of 0 among them), before any file is looked at.
Outcome check_config(const OvMissaoConfig& config) {
  // The version goes first because the other fields mean what this code expects only at version 1.
  // A record with version 2 and rules 9 gives VersionMismatch, not InvalidArgument.
  if (config.versao != kConfigVersion) return refuse(AbiError::Kind::VersionMismatch);
  if (config.regras > kMaxRules || config.modo_execucao > kMaxExecutionMode || config.preenchimento > kMaxFillByte ||
      config.ticks_por_segundo == 0) {
    return invalid_argument();
  }
  return {};
}

// The files of a start, one after another: the running total above 64 MiB
// is ResourceLimit, a missing or empty file InvalidArgument.
AbiResult<std::vector<ByteView>> start_files(const OvMissaoBytes* spans, u32 count) {
  std::vector<ByteView> out;
  // Kept in 64 bits: ten 32-bit sizes added together cannot wrap, so the limit below sees the true
  // sum.
  u64 total = 0;
  for (u32 i = 0; i < count; ++i) {
    total += spans[i].tamanho;
    // Tested before the file's presence and before later files are looked at. With sizes of 40 and
    // 30 MiB the second step reaches 70 MiB and stops with ResourceLimit, even if that file's
    // address is 0. Exactly 64 MiB in total passes.
    if (total > kMaxFileBytes) return refuse(AbiError::Kind::ResourceLimit);
    if (spans[i].dados == 0 || spans[i].tamanho == 0) return invalid_argument();
    out.push_back(bytes_of(spans[i]));
  }
  return out;
}

// Indexes without a check of its own: the caller must have compared its count with kMissionSpans
// or kMenuSpans first.
ov_core::mission_boot::LegacyFiles legacy_files(const std::vector<ByteView>& files) {
  return {files[0], files[1], files[2], files[3], files[4], files[5], files[6]};
}

// Call after check_config, which has already turned away a fill value that would lose bits in the
// cast.
ov_core::mission_boot::BootSettings boot_settings(const OvMissaoConfig& config) {
  return {config.semente_ia, config.palavra_runtime, static_cast<u8>(config.preenchimento)};
}

// Writes the host's mouse position and frame counters into a started image.
Outcome bind_context(ov_core::memory::MemoriaJogo& image, const OvMissaoConfig& config) {
  // The first two words of the frame context are the mouse position. The starts hand the same two
  // words to set_mouse later, so that the image and the world built from it agree.
  const OvFrameInput& context = config.contexto;
  const me::Counters counters = {config.contadores[0], config.contadores[1], config.contadores[2]};
  return from_engine(me::bind_frame_context(image, {context.words[0], context.words[1]}, counters));
}

// The events contract of a start that takes one, checked first.
AbiResult<std::optional<ov_core::events_host::Input>> contract_if(bool with_events,
                                                                  const OvEventsHostContract* events) {
  // Two layers come back: the outer result says whether the contract was acceptable, the inner
  // optional whether the start takes one. A start without events succeeds with an empty optional
  // and does not look at the pointer.
  if (!with_events) return std::optional<ov_core::events_host::Input>{};
  auto checked = events_contract(events);
  if (!checked) return refuse(std::move(checked).error());
  return std::optional<ov_core::events_host::Input>{std::move(*checked)};
}

// Builds the world in steps and registers it last. A step that fails before the registration
// returns with both outputs unwritten, and the half-built image or world is dropped with its local
// variable. The registry lock is not held while the files are loaded, so other exports keep
// running, and a fatal failure in that stretch gives Panic without poisoning the registry.
Outcome start_mission(const OvMissaoBytes* spans, u32 count, const uint8_t* name, u32 name_length,
                      const OvMissaoConfig* config, bool with_events, const OvEventsHostContract* events,
                      uint64_t* world, OvFrameInput* context) {
  // The contract's error comes before that of a wrong count or a null pointer, so a call with both
  // faults reports the contract.
  auto input = contract_if(with_events, events);
  if (!input) return refuse(std::move(input).error());
  // check_config and the final writes use these pointers without testing them again.
  if (count != kMissionSpans || spans == nullptr || config == nullptr || world == nullptr || context == nullptr) {
    return invalid_argument();
  }
  if (Outcome ok = check_config(*config); !ok) return ok;
  if (name == nullptr || name_length == 0) return invalid_argument();
  // The length can be close to 4 GiB, so it is bounded before the parser sees the name.
  if (name_length > kMaxFileBytes) return refuse(AbiError::Kind::ResourceLimit);
  // Only the campaign's own stage names (plain ASCII, so valid UTF-8).
  const auto stage = ov_core::stage_name::Stage::parse(bytes_of(name, name_length));
  // A name that does not parse is refused before the files are examined, so a bad name together
  // with a missing file is reported for the name.
  if (!stage) return invalid_argument();
  auto files = start_files(spans, count);
  if (!files) return refuse(std::move(files).error());

  const auto& f = *files;
  // The last file goes in ahead of indexes 7 and 8, in both calls alike. In the events call the
  // first star opens the result and the second the optional inside it.
  auto image =
      *input ? me::load_stage_with_events(legacy_files(f), boot_settings(*config), *stage, f[9], f[7], f[8], **input)
             : me::load_stage(legacy_files(f), boot_settings(*config), *stage, f[9], f[7], f[8]);
  if (!image) return refuse(AbiError::engine(image.error()));
  // Must come before the next step, which moves the image into the world and leaves nothing here
  // to write to.
  if (Outcome bound = bind_context(*image, *config); !bound) return bound;
  // The tick rate cannot be 0 here, since check_config refuses that value.
  auto built = ov_core::difficulty::load_fresh(std::move(*image), {0, config->base_ms, config->ticks_por_segundo});
  if (!built) return refuse(AbiError::engine(built.error()));
  built->set_mouse(config->contexto.words[0], config->contexto.words[1]);
  if (Outcome mode = from_engine(built->set_execution_mode(config->modo_execucao)); !mode) return mode;
  // A world whose last phase is not 0 is refused after its mode is set but before its rules are
  // restored, and so does not get a handle.
  if (built->last_phase() != 0) return invalid_argument();
  if (Outcome rules = from_engine(built->restore_rules(config->regras)); !rules) return rules;
  // register_world takes the registry lock itself, so this line must stay outside any
  // with_registry body: the mutex is not recursive. The context is handed back after it, once the
  // world has its handle.
  OV_ASSIGN(*world, register_world(std::move(*built)));
  *context = config->contexto;
  return {};
}

// Follows the same order as start_mission, with no stage name to check, no difficulty step and no
// phase test. The rules go straight into the load instead of being restored afterwards.
Outcome start_menu(const OvMissaoBytes* spans, u32 count, const OvMissaoConfig* config, bool with_events,
                   const OvEventsHostContract* events, uint64_t* world, OvFrameInput* context) {
  auto input = contract_if(with_events, events);
  if (!input) return refuse(std::move(input).error());
  if (count != kMenuSpans || spans == nullptr || config == nullptr || world == nullptr || context == nullptr) {
    return invalid_argument();
  }
  if (Outcome ok = check_config(*config); !ok) return ok;
  auto files = start_files(spans, count);
  if (!files) return refuse(std::move(files).error());

  // The menu boot takes the contract as a pointer, null for a start without events. The pointer
  // leads into the local input, which lives until this function returns.
  auto image =
      me::boot_main_menu(legacy_files(*files), boot_settings(*config), (*files)[8], *input ? &**input : nullptr);
  if (!image) return refuse(AbiError::engine(image.error()));
  if (Outcome bound = bind_context(*image, *config); !bound) return bound;
  // The execution mode was checked but a menu world starts in mode 0.
  auto built =
      World::load_with_rules(std::move(*image), {0, config->base_ms, config->ticks_por_segundo}, config->regras);
  if (!built) return refuse(AbiError::engine(built.error()));
  built->set_mouse(config->contexto.words[0], config->contexto.words[1]);
  OV_ASSIGN(*world, register_world(std::move(*built)));
  *context = config->contexto;
  return {};
}

// One file of a continuation: present, not empty, at most 64 MiB.
Outcome continuation_file(const uint8_t* p, u32 n) {
  // The limit applies to one file at a time, unlike the running total of start_files: three files
  // of 60 MiB all pass here.
  if (p == nullptr || n == 0) return invalid_argument();
  if (n > kMaxFileBytes) return refuse(AbiError::Kind::ResourceLimit);
  return {};
}

// Makes the next mission's world from a registered one and gives it a handle of its own. Nothing
// here removes the finished world, so its handle stays registered and the host has to release it
// separately. An empty difficulty selects the plain continuation; a value selects the one that
// takes a difficulty.
Outcome continue_after_victory(uint64_t world, const uint8_t* next_name, u32 next_name_length, const uint8_t* stage,
                               u32 stage_length, const uint8_t* monstre, u32 monstre_length,
                               const OvFrameInput* context_in, std::optional<u32> difficulty, uint64_t* next_world,
                               OvFrameInput* context_out) {
  if (context_in == nullptr || next_world == nullptr || context_out == nullptr) return invalid_argument();
  // Checked in the order name, stage, monsters, and the first one refused decides the status. All
  // this happens before the world's handle is looked up.
  for (const auto& [p, n] :
       {std::pair{next_name, next_name_length}, std::pair{stage, stage_length}, std::pair{monstre, monstre_length}}) {
    if (Outcome ok = continuation_file(p, n); !ok) return ok;
  }
  // Copied out before anything is written, so the host may pass the same record as context_in and
  // context_out.
  const ov_core::frame::FrameInput input = frame_input_in(context_in);
  // The found world is a pointer into the registry's map, so the lock is held for the whole
  // continuation. Other exports that need the registry wait meanwhile, and a fatal failure in here
  // poisons it, unlike one during the loading of a start.
  return with_registry([&](Registry& r) -> Outcome {
    auto found = r.world(world);
    if (!found) return refuse(std::move(found).error());
    const ByteView name = bytes_of(next_name, next_name_length);
    const ByteView file = bytes_of(stage, stage_length);
    const ByteView monsters = bytes_of(monstre, monstre_length);
    auto next = difficulty ? ov_core::difficulty::continue_victory(**found, name, file, monsters, input, *difficulty)
                           : me::continue_victory(**found, name, file, monsters, input);
    if (!next) return refuse(AbiError::engine(next.error()));
    // add_world and not register_world, because the lock is already held and taking it a second
    // time would deadlock. The pair holds the new world first and the frame input to hand back
    // second.
    OV_ASSIGN(*next_world, r.add_world(std::move(next->first)));
    frame_input_out(next->second, context_out);
    return {};
  });
}

}  // namespace
}  // namespace ostvar_engine

using namespace ostvar_engine;  // NOLINT(google-build-using-namespace): the exports are global C functions

extern "C" {

uint32_t ov_missao_versao(void) { return OV_MISSAO_VERSAO; }

// Passes no contract, and the false keeps contract_if from looking at the null.
uint32_t ov_missao_iniciar(const OvMissaoBytes* spans, uint32_t count, const uint8_t* name, uint32_t name_length,
                           const OvMissaoConfig* config, uint64_t* world, OvFrameInput* context) {
  return status(
      [&]() { return start_mission(spans, count, name, name_length, config, false, nullptr, world, context); });
}

uint32_t ov_missao_iniciar_eventos_v1(const OvMissaoBytes* spans, uint32_t count, const uint8_t* name,
                                      uint32_t name_length, const OvMissaoConfig* config,
                                      const OvEventsHostContract* events, uint64_t* world, OvFrameInput* context) {
  return status([&]() { return start_mission(spans, count, name, name_length, config, true, events, world, context); });
}

uint32_t ov_missao_iniciar_menu(const OvMissaoBytes* spans, uint32_t count, const OvMissaoConfig* config,
                                uint64_t* world, OvFrameInput* context) {
  return status([&]() { return start_menu(spans, count, config, false, nullptr, world, context); });
}

uint32_t ov_missao_iniciar_menu_eventos_v1(const OvMissaoBytes* spans, uint32_t count, const OvMissaoConfig* config,
                                           const OvEventsHostContract* events, uint64_t* world, OvFrameInput* context) {
  return status([&]() { return start_menu(spans, count, config, true, events, world, context); });
}

uint32_t ov_missao_continuar(uint64_t world, const uint8_t* next_name, uint32_t next_name_length, const uint8_t* stage,
                             uint32_t stage_length, const uint8_t* monstre, uint32_t monstre_length,
                             const OvFrameInput* context_in, uint64_t* next_world, OvFrameInput* context_out) {
  return status([&]() {
    return continue_after_victory(world, next_name, next_name_length, stage, stage_length, monstre, monstre_length,
                                  context_in, std::nullopt, next_world, context_out);
  });
}

// The difficulty is tested before the pointers and files, so a value above kHard gives
// InvalidArgument whatever the other arguments hold.
uint32_t ov_missao_continuar_dificuldade(uint64_t world, const uint8_t* next_name, uint32_t next_name_length,
                                         const uint8_t* stage, uint32_t stage_length, const uint8_t* monstre,
                                         uint32_t monstre_length, const OvFrameInput* context_in, uint32_t difficulty,
                                         uint64_t* next_world, OvFrameInput* context_out) {
  return status([&]() -> Outcome {
    if (difficulty > ov_core::difficulty::kHard) return invalid_argument();
    return continue_after_victory(world, next_name, next_name_length, stage, stage_length, monstre, monstre_length,
                                  context_in, difficulty, next_world, context_out);
  });
}

// The host can ask twice: a call with capacity 0 for a 12-byte name writes 12 to length and gives
// BufferTooSmall, and a second call with room for 12 bytes gets the name. No terminating zero is
// added to the copied bytes.
uint32_t ov_missao_nome_proxima(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* length) {
  return status([&]() -> Outcome {
    // copy_out writes the needed size before its other checks, so the pointer has to be tested
    // here.
    if (length == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      const auto name = me::next_name(w);
      if (!name) return refuse(AbiError::engine(name.error()));
      // Keeps the size well inside the 32 bits in which the needed length is reported.
      if (name->size() > kMaxFileBytes) return refuse(AbiError::Kind::ResourceLimit);
      return copy_out(ByteView(reinterpret_cast<const u8*>(name->data()), name->size()), destination, capacity, length);
    });
  });
}

// Works as ov_missao_nome_proxima does, with the same size protocol, but asks for the world's
// stage path instead of the next name.
uint32_t ov_missao_nome_v1(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* length) {
  return status([&]() -> Outcome {
    if (length == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      const auto name = me::stage_path(w);
      if (!name) return refuse(AbiError::engine(name.error()));
      if (name->size() > kMaxFileBytes) return refuse(AbiError::Kind::ResourceLimit);
      return copy_out(ByteView(reinterpret_cast<const u8*>(name->data()), name->size()), destination, capacity, length);
    });
  });
}

// Reads one byte of the world's memory image and widens it to the 32-bit output, so the result
// lies between 0 and 255. The output is left alone when the image or the byte cannot be read.
uint32_t ov_missao_tela(uint64_t world, uint32_t* screen) {
  return status([&]() -> Outcome {
    if (screen == nullptr) return invalid_argument();
    return with_world(world, [&](World& w, Registry&) -> Outcome {
      const auto image = w.render_memory();
      if (!image) return refuse(AbiError::engine(image.error()));
      const auto mode = image->get().u8(ov_core::memory_map::kGameMode);
      if (!mode) return refuse(AbiError::engine(mode.error()));
      *screen = *mode;
      return {};
    });
  });
}

// Changes the registered world in place, under the registry lock. This export checks just the
// range of the number; whether the world can still take a difficulty is for the engine to say, and
// its status becomes the result.
uint32_t ov_aplicar_dificuldade(uint64_t world, uint32_t difficulty) {
  return status([&]() -> Outcome {
    if (difficulty > ov_core::difficulty::kHard) return invalid_argument();
    return with_world(
        world, [&](World& w, Registry&) -> Outcome { return from_engine(ov_core::difficulty::apply(w, difficulty)); });
  });
}

}  // extern "C"
