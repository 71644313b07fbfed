// A live session at the synthetic CD's legacy main menu over the engine
// library, in a folder the caller keeps.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "bridge/live_session.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/synthetic_cd.hpp"

namespace synthetic_menu {

using Session = std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)>;

// A session at the main menu of a CD `open` already wrote at `cd`; null
// with the reason in `error`.
inline Session open_written(const std::filesystem::path& cd, std::string& error) {
  const std::string mapping = "C:\\OSTVAR";
  char problem[512] = "";
  Session s(ov_bridge::live_create_menu_host_v1(cd.c_str(), 1, reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
                                                static_cast<ov_bridge::u32>(mapping.size()), problem, sizeof problem),
            ov_bridge::live_free);
  if (s == nullptr) error = problem;
  return s;
}

// Writes the synthetic CD at `cd` with its manifests installed; with
// `front_end`, the front end's CD (its executable, briefings and the won and
// lost stages). False with the reason in `error`.
inline bool write(const std::filesystem::path& cd, std::string& error, bool front_end = false) {
  return ov_test::write_synthetic_cd(cd, error) && (!front_end || ov_test::write_front_end_files(cd, true, error)) &&
         native_proofs::install_manifests(cd, error);
}

// The session over a CD written into `dir`/cd, or null with the reason in
// `error`; with `front_end`, over the front end's CD.
inline Session open(const ov_test::TempDir& dir, std::string& error, bool front_end = false) {
  const auto cd = dir.path() / "cd";
  if (!write(cd, error, front_end)) return Session(nullptr, ov_bridge::live_free);
  return open_written(cd, error);
}

// A session playing `stage` of a CD already written at `cd`, in play mode;
// null with the reason in `error`.
inline Session open_stage(const std::filesystem::path& cd, const char* stage, std::string& error) {
  const std::string mapping = "C:\\OSTVAR";
  char problem[512] = "";
  Session s(ov_bridge::live_create_mission_host_v1(
                cd.c_str(), stage, 1, reinterpret_cast<const ov_bridge::u8*>(mapping.data()),
                static_cast<ov_bridge::u32>(mapping.size()), problem, sizeof problem),
            ov_bridge::live_free);
  if (s == nullptr) {
    error = problem;
  } else if (ov_bridge::live_validation(s.get(), 0) != 0) {
    error = s->status.message;
    s.reset();
  }
  return s;
}

}  // namespace synthetic_menu
