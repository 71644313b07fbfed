#include "services/sound_library.hpp"

#include <algorithm>
#include <mutex>

#include "state/memory_map.hpp"
#include "util/flat_json.hpp"

namespace ov_core::sound_library {

namespace {

namespace mm = memory_map;

// Legacy code addresses of the library's routines, reported by failures.
constexpr u32 kRequestSite = 0x48AA79;  // a request with a flag
constexpr u32 kManageSite = 0x48AACA;   // the manage routine
constexpr u32 kWaitingSite = 0x48AEFA;  // the waiting-list walk

// Sample bank letters: A, B and P.
constexpr bool bank_letter(u32 eax) { return eax == 0x41 || eax == 0x42 || eax == 0x50; }
constexpr u32 kFreeHandle = 0xFFFFFFFF;
constexpr u32 kWaitingLow = 19;
constexpr u32 kWaitingHigh = 70;
constexpr u32 kDirtyOffset = mm::kSoundDirty - mm::kSoundControlBlock;

// --- The installed digests -----------------------------------------------------------

std::mutex g_mutex;
std::optional<LibraryDigests> g_digests;

// --- The per-thread cache of the last state found good ----------------------------------

struct Accepted {
  Bytes control_block;
  Bytes sample_table;
  std::optional<LibraryDigests> digests;  // what they were found good against
};

thread_local Accepted t_accepted;
thread_local u64 t_hashes = 0;

Unexpected<ManifestError> bad(std::string detail) {
  return Unexpected<ManifestError>(ManifestError{std::move(detail)});
}

}  // namespace

Expected<LibraryDigests, ManifestError> parse_manifest(std::string_view json) {
  auto parsed = flat_json::parse(json);
  if (!parsed) return bad(std::move(parsed.error()));
  const flat_json::Fields& fields = *parsed;
  const auto field = [&](std::string_view name) -> std::optional<std::string_view> {
    const auto it = fields.find(name);
    if (it == fields.end()) return std::nullopt;
    return it->second;
  };
  if (field("schema") != kManifestSchema) return bad("schema is not " + std::string(kManifestSchema));
  static const std::string known[] = {"schema", "control_block_sha256", "sample_table_sha256"};
  if (auto unknown = flat_json::unknown_field(fields, known, "a sound library manifest")) return bad(*unknown);
  LibraryDigests out;
  auto control = flat_json::digest_field(fields, "control_block_sha256");
  if (!control) return bad(std::move(control).error());
  auto samples = flat_json::digest_field(fields, "sample_table_sha256");
  if (!samples) return bad(std::move(samples).error());
  out.control_block = *control;
  out.sample_table = *samples;
  return out;
}

std::string manifest_json(const LibraryDigests& digests) {
  return "{\n  \"schema\": \"" + std::string(kManifestSchema) + "\",\n  \"control_block_sha256\": \"" +
         sha256::hex(digests.control_block) + "\",\n  \"sample_table_sha256\": \"" + sha256::hex(digests.sample_table) +
         "\"\n}\n";
}

void install(const LibraryDigests& digests) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_digests = digests;
}

void uninstall() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_digests.reset();
}

std::optional<LibraryDigests> installed() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return g_digests;
}

u64 hashes_on_this_thread() { return t_hashes; }

Status validate(memory::MemoriaJogo& image, u32 site) {
  // The dirty word is 0 or 1.
  OV_ASSIGN(ByteView block, image.read(mm::kSoundControlBlock, mm::kSoundControlBlockSize));
  if (le::u32_at(block.data() + kDirtyOffset) > 1) return unported("SoundRequestProvider uncaptured dirty word", site);
  // The control block with its dirty word as 1, and the sample table.
  Bytes control(block.begin(), block.end());
  le::put_u32(control.data() + kDirtyOffset, 1);
  OV_ASSIGN(ByteView samples, image.read(mm::kSoundSamples, mm::kSoundSamplesSize));
  const std::optional<LibraryDigests> expected = installed();
  if (!expected) return unported("SoundRequestProvider outside accepted unopened private sound image", site);
  // The state found good last time on this thread.
  if (t_accepted.digests == expected && t_accepted.control_block == control &&
      std::equal(samples.begin(), samples.end(), t_accepted.sample_table.begin(), t_accepted.sample_table.end())) {
    return {};
  }
  ++t_hashes;
  if (sha256::digest(control) != expected->control_block || sha256::digest(samples) != expected->sample_table) {
    return unported("SoundRequestProvider outside accepted unopened private sound image", site);
  }
  t_accepted.control_block = std::move(control);
  t_accepted.sample_table.assign(samples.begin(), samples.end());
  t_accepted.digests = expected;
  return {};
}

Result<u32> manage(memory::MemoriaJogo& image) {
  OV_TRY(validate(image, kManageSite));
  OV_TRY(image.set_u32(mm::kSoundDirty, 0));
  return u32{1};
}

Result<u32> request(memory::MemoriaJogo& image, u32 flag, const std::array<u32, 4>& registers) {
  const u32 eax = registers[0];
  const u32 edx = registers[1];
  const u32 ebx = registers[2];
  const u32 site = flag != 0 ? kRequestSite : kReleaseSite;
  OV_TRY(validate(image, site));
  // A request that names no sample bank answers edx.
  if (flag != 0 && !bank_letter(eax)) return edx;
  // The caller's handle must be free: nothing plays in the unopened library.
  OV_ASSIGN(const u32 handle, image.u32(flag != 0 ? ebx : eax));
  if (handle != kFreeHandle)
    return unported("SoundRequestProvider unopened display requires a free caller handle", site);
  if ((flag & 1) == 0) return u32{0};
  // The waiting list: its highest index is raised, the record after it
  // cleared, and the index put back.
  OV_ASSIGN(const u32 highest, image.u32(mm::kSoundWaitingMax));
  if (highest < kWaitingLow || highest > kWaitingHigh)
    return unported("Waiting maximum index outside 19..70", kWaitingSite);
  if (highest == kWaitingHigh) return u32{0};
  OV_TRY(image.set_u32(mm::kSoundWaitingMax, highest + 1));
  OV_TRY(image.set_u32(mm::kSoundWaitingRecords + mm::kSoundWaitingRecordSize * (highest + 1), 0));
  OV_TRY(image.set_u32(mm::kSoundWaitingMax, highest));
  return u32{0};
}

}  // namespace ov_core::sound_library
