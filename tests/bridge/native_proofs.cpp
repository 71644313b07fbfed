/*
 * Builds what the bridge tests and benchmarks run on, always in the same order: a synthetic CD,
 * its manifests installed into the engine library, then a mission session or a native directory
 * made from that CD. A native directory is written by the test kit and completed by
 * finish_directory, after which a proof set can be recorded over it. Each step runs only if the
 * one before succeeded, and the first failure leaves its reason in error. Sessions are returned as
 * raw pointers that the caller releases with live_free.
 */
#include "native_proofs.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "ovtool_support/proof_recording.hpp"

#include "bridge/events_mapping.hpp"
#include "testkit/native_directory.hpp"
#include "testkit/stage_busy.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/synthetic_cd.hpp"

namespace native_proofs {

namespace proof_recording = ovtool::proof_recording;

ov_bridge::EngineTable library_with_version_stand_ins() { return proof_recording::library_with_version_stand_ins(); }

bool install_manifests(const std::filesystem::path& cd, std::string& error) {
  return proof_recording::install_manifests(cd, error);
}

bool write_directory(const std::filesystem::path& cd, const std::string& stage, const std::filesystem::path& out,
                     std::string& error) {
  // The second step completes files that the first has written, so a failed write must not reach
  // it.
  return ov_test::native_directory::write(cd, stage, out, error) && finish_directory(out, error);
}

bool finish_directory(const std::filesystem::path& out, std::string& error) {
  return proof_recording::finish_directory(out, error);
}

bool record(const std::filesystem::path& dir, std::uint32_t frames, std::string& error) {
  // The false leaves out the end stop; recorded_directory calls the recorder directly because it
  // has to pass its own choice.
  return proof_recording::record(dir, frames, false, error);
}

ov_bridge::LiveSession* mission_session(const std::filesystem::path& cd, const char* mission, std::string& error) {
  if (!ov_test::write_synthetic_cd(cd, error) || !install_manifests(cd, error)) return nullptr;
  const std::string mapping = "C:\\OSTVAR";
  char text[512] = "";
  // The mapping is passed as bytes with a length, 9 here, without the terminator.
  ov_bridge::LiveSession* s = ov_bridge::live_create_mission_host_v1(
      cd.c_str(), mission, 1, reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
      static_cast<ov_bridge::u32>(mapping.size()), text, sizeof text);
  // The text buffer is copied only on failure, so error keeps its earlier content when a session
  // is made.
  if (s == nullptr) error = text;
  return s;
}

bool recorded_directory(const std::filesystem::path& work, const std::filesystem::path& native, std::uint32_t frames,
                        std::string& error, bool end_stop) {
  const std::filesystem::path cd = work / "cd";
  return ov_test::write_synthetic_cd(cd, error) && install_manifests(cd, error) &&
         write_directory(cd, "MONDE01.ETA", native, error) && proof_recording::record(native, frames, end_stop, error);
}

ov_bridge::LiveSession* movie_stage_session(const std::filesystem::path& dir, std::string& error) {
  std::vector<std::string> written;
  const auto cd = dir / "cd";
  // The movies are added to the CD folder before its manifests are installed and the session opens
  // it.
  if (!ov_test::write_synthetic_cd(cd, error) || !ov_test::write_event_movies(cd, written, error) ||
      !install_manifests(cd, error))
    return nullptr;
  const std::string mapping = ov_bridge::kEventsMapping;
  char problem[512] = "";
  ov_bridge::LiveSession* s = ov_bridge::live_create_mission_host_v1(
      cd.c_str(), ov_test::kMessageMovieStageName, 1, reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
      static_cast<ov_bridge::u32>(mapping.size()), problem, sizeof problem);
  if (s == nullptr) error = problem;
  return s;
}

BusyStageFolder::BusyStageFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ov-busy-stage-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string must be writable and holds the real
  // folder name only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::abort();
  }
  root_ = pattern;
  std::string error;
  auto image = ov_test::synthetic_stage_busy_image_in_battle();
  if (!image || !ov_test::write_synthetic_cd(root_ / "cd", error) || !install_manifests(root_ / "cd", error) ||
      !ov_test::native_directory::write_image(root_ / "cd", *image, native(), error) ||
      !finish_directory(native(), error)) {
    std::fprintf(stderr, "busy stage folder %s: %s\n", root_.c_str(), error.c_str());
    // abort runs no destructor, so the folder is removed here by hand, after the reason is
    // printed. The error_code form keeps a failed removal from throwing before the abort.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    std::abort();
  }
}

BusyStageFolder::~BusyStageFolder() {
  // An exception leaving a destructor would end the process, so a failed removal is ignored and
  // may leave files behind.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace native_proofs
