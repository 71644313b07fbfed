// Making one engine session for the live game: the bridge must be the one
// the application was built for, the installed data folder must hold exactly
// the files its import manifest lists (each file's SHA-256 as lower-case
// hexadecimal, compared as text), and then the bridge is asked for the kind
// of session the selection needs: the legacy main menu, one mission, or a
// native data session for validation. Errors are values with a domain and a
// text; nothing here touches the live game's state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ostvar/session/session.hpp"
#include "bridge/live_session.hpp"

namespace ostvar::session {

// An error of session creation: a domain, code 1 and, where there is one, a
// text for the player.
struct CreateError {
  std::string domain;
  std::string description;
  int code = 1;
  // What the stop panel shows: the description, else the domain.
  const std::string& reason() const { return description.empty() ? domain : description; }
};

// The validation tables only a native data session reads; other sessions
// skip them in the manifest.
inline constexpr const char* kValidationTables[] = {"s0.bin", "entries.bin", "spans.bin", "states.bin", "surfaces.bin"};

struct SessionRequest {
  std::string data_folder;    // the installed data folder
  std::string manifest_path;  // its import manifest
  std::string events_mapping;
  CampaignSelection selection;
  bool validation = false;
  bool debug_s0 = false;    // "--debug-s0" on the command line
  std::uint32_t rules = 0;  // the process-wide default rules word for menu and mission sessions
  // The bridge's contract as it reports it (a seam for the tests).
  int abi_version = ov_bridge::live_abi_version();
  int status_size = ov_bridge::live_status_size();
};

// Whether the request makes a native data session: validation mode, or
// "--debug-s0" (which only MONDE01.ETA at normal difficulty may use).
bool native_mode(const SessionRequest& request);

// What mends a data folder whose file is damaged or missing.
inline constexpr std::string_view kReimportAdvice =
    "Importe o CD de novo para repará-lo (menu Jogo, Importar o CD novamente…).";

// Checks every file the import manifest lists against its digest (outside
// native mode the validation tables are skipped; the music group always is,
// its tracks being checked by the CD music player before they play). The
// first difference fails with "NativeInputHashMismatch", a file that cannot
// be read with "NativeInputRead": a sentence for the player naming the file
// and what mends it (kReimportAdvice), then a line with the domain and the
// digests for the report.
std::optional<CreateError> verify_inputs(const std::string& data_folder, const std::string& manifest_path, bool native);

// The kinds of session the bridge makes: the legacy main menu, one mission
// (both of the installation's legacy files, with the EVENTS mapping), or a
// native data directory.
enum class SessionKind { menu, mission, native };

// A new bridge session of `kind` over `data_folder` (the mission and
// difficulty from `selection`); null with the bridge's text in `error`.
// The engine's manifests are the caller's to install first.
SessionHandle open_session(SessionKind kind, const std::string& data_folder, const CampaignSelection& selection,
                           const std::string& events_mapping, std::string& error);

// A new session in the requested mode, or the error.
struct Created {
  SessionHandle session;
  std::optional<CreateError> error;
};
Created create_session(const SessionRequest& request);

// Where a live game takes its sessions from: the installed data folder
// (create_session) unless it is given another maker, as `ovtool live` gives
// one that opens a CD's legacy files.
class SessionMaker {
 public:
  virtual ~SessionMaker() = default;
  virtual Created make(const SessionRequest& request) = 0;
};

}  // namespace ostvar::session
