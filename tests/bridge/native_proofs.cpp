#include "native_proofs.hpp"

#include "ovtool_support/proof_recording.hpp"

#include "bridge/events_mapping.hpp"
#include "testkit/native_directory.hpp"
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
  return ov_test::native_directory::write(cd, stage, out, error) && finish_directory(out, error);
}

bool finish_directory(const std::filesystem::path& out, std::string& error) {
  return proof_recording::finish_directory(out, error);
}

bool record(const std::filesystem::path& dir, std::uint32_t frames, std::string& error) {
  return proof_recording::record(dir, frames, false, error);
}

ov_bridge::LiveSession* mission_session(const std::filesystem::path& cd, const char* mission, std::string& error) {
  if (!ov_test::write_synthetic_cd(cd, error) || !install_manifests(cd, error)) return nullptr;
  const std::string mapping = "C:\\OSTVAR";
  char text[512] = "";
  ov_bridge::LiveSession* s = ov_bridge::live_create_mission_host_v1(
      cd.c_str(), mission, 1, reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
      static_cast<ov_bridge::u32>(mapping.size()), text, sizeof text);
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

}  // namespace native_proofs
