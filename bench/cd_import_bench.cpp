// The CD import at the size of the player's CD: a raw image of the legacy
// size (2,352-byte sectors, sparse on disk) whose data track holds the
// synthetic CD's files and a large data file, and whose two music tracks are
// cut into WAVE files, imported into a data folder on tmpfs (/dev/shm) and on
// disk (the temporary folder). Reports the image bytes read per second and
// the process's peak memory, which stays far below the image: no CD file and
// no track is held longer than its output needs. Also SHA-256 throughput,
// which bounds every check of the import. Not run in CI.
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "Ostvar/import/data_folder.hpp"
#include "common/sha256.hpp"
#include "testkit/cd_image.hpp"
#include "testkit/import_cd.hpp"
#include "testkit/iso_image.hpp"

namespace {

namespace fs = std::filesystem;
namespace cd = ov_test::import_cd;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLargeFileBytes = 32u << 20;

double peak_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The image, its manifest and the bundled file in `base`; made once per place.
struct Setup {
  fs::path base;
  std::uint64_t data_bytes = 0;  // bytes of the data files the import reads
  std::string error;
};

Setup prepare(const fs::path& base) {
  Setup s{base, 0, ""};
  fs::remove_all(base);
  fs::create_directories(base / "player");
  std::vector<ov_test::iso_image::File> files = {{"INSTALHD/TEXTES.TXT", Bytes(4096, 'T')},
                                                 {cd::kEffectsPath, cd::effects()}};
  Bytes large(kLargeFileBytes);
  std::uint32_t x = 12345;
  for (auto& b : large) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  files.push_back({"FILMES/GRANDE.DAT", std::move(large)});
  for (const auto& f : files) s.data_bytes += f.bytes.size();
  const std::string manifest = cd::manifest_json(files);
  std::ofstream(base / "player/import-manifest.json") << manifest;
  const Bytes blob = cd::blob();
  std::ofstream(base / "player" / cd::kBlobName, std::ios::binary)
      .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  s.error = cd::write_raw_image((base / "OSTVAR_BR_.BIN").string(), ov_test::iso_image::build(files));
  return s;
}

void import_at(benchmark::State& state, const fs::path& base) {
  if (!fs::is_directory(base.parent_path())) {
    state.SkipWithError("no such folder");
    return;
  }
  const Setup s = prepare(base);
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const double before = peak_mb();
  for (auto _ : state) {
    auto source = ostvar::import::open_source((base / "OSTVAR_BR_.BIN").string());
    if (!source) {
      state.SkipWithError(source.error().description().c_str());
      break;
    }
    auto report = ostvar::import::install((base / "player/import-manifest.json").string(), (base / "player").string(),
                                          **source, (base / "Ostvar-ptbr").string());
    if (!report) {
      state.SkipWithError(report.error().description().c_str());
      break;
    }
  }
  const std::uint64_t read = s.data_bytes + ov_test::cd_image::kTrack2Length + ov_test::cd_image::kTrack3Length;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read));
  state.counters["image_mb"] = static_cast<double>(ov_test::cd_image::kImageBytes) / 1e6;
  state.counters["peak_rss_mb_before"] = before;
  state.counters["peak_rss_mb"] = peak_mb();
  fs::remove_all(base);
}

void BM_ImportRawImageTmpfs(benchmark::State& state) {
  import_at(state, fs::path("/dev/shm") / ("cd_import_bench." + std::to_string(::getpid())));
}
BENCHMARK(BM_ImportRawImageTmpfs)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ImportRawImageDisk(benchmark::State& state) {
  import_at(state, fs::temp_directory_path() / ("cd_import_bench." + std::to_string(::getpid())));
}
BENCHMARK(BM_ImportRawImageDisk)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Sha256(benchmark::State& state) {
  const Bytes bytes(16u << 20, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(ov_common::sha256::digest(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond);

}  // namespace
