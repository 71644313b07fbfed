// A native data directory over the engine library, made from the synthetic
// CD, and the proof set recorded from the engine itself by running the
// session once: it proves the checking of the proofs, not the fidelity of
// the engine.
#pragma once

#include "bridge/live_session.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace native_proofs {

// The engine library's table, with the version words of the front-end and
// gameplay background families standing in when this executable does not
// export them by name: a native session in validation mode calls neither
// family.
ov_bridge::EngineTable library_with_version_stand_ins();

// Installs the CD's render and sound manifests into the engine library.
bool install_manifests(const std::filesystem::path& cd, std::string& error);

// Writes the synthetic CD into `cd`, installs its manifests and creates a
// session on one mission of its legacy files (the events mapped at
// C:\OSTVAR); null with the reason in `error`.
ov_bridge::LiveSession* mission_session(const std::filesystem::path& cd, const char* mission, std::string& error);

// Writes the native directory of `stage` into `out`: the files of the test
// kit, then the terrain cache, palette and first surface drawn by the
// engine, and placeholder proof tables.
bool write_directory(const std::filesystem::path& cd, const std::string& stage, const std::filesystem::path& out,
                     std::string& error);
// The same over the test kit's directory already in `out` (a start image
// written otherwise).
bool finish_directory(const std::filesystem::path& out, std::string& error);

// Runs a session over `dir` in validation mode for the load and `frames`
// frames without checking, and writes the entries, spans, states and
// surfaces it saw as the directory's proof set.
bool record(const std::filesystem::path& dir, std::uint32_t frames, std::string& error);

// The whole recipe of a recorded native directory: the synthetic CD in
// `work`/cd with its manifests, MONDE01's native directory in `native`, and
// its proof set of `frames` frames.
// The message-movie stage of the synthetic CD with its event movies, written
// into `dir`/cd, as a mission session over the engine library (the events
// mapping of the application); null with `error` set when it cannot be made.
ov_bridge::LiveSession* movie_stage_session(const std::filesystem::path& dir, std::string& error);

// With `end_stop`, the surfaces end with a digest no frame draws (ovtool
// mkcd --proof-end-stop).
bool recorded_directory(const std::filesystem::path& work, const std::filesystem::path& native, std::uint32_t frames,
                        std::string& error, bool end_stop = false);

// The busy stage in battle as a native directory: the synthetic CD with its
// manifests in root()/cd and the stage's directory in native(), written into
// a fresh folder under the temporary folder and removed with everything in
// it when the object goes. A folder that cannot be written ends the process
// with the reason on stderr (a benchmark has nothing to measure without it).
class BusyStageFolder {
 public:
  BusyStageFolder();
  ~BusyStageFolder();
  BusyStageFolder(const BusyStageFolder&) = delete;
  BusyStageFolder& operator=(const BusyStageFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path native() const { return root_ / "native"; }

 private:
  std::filesystem::path root_;
};

}  // namespace native_proofs
