// The About panel's credits: where the game's data come from (the player's
// own CD, with the date and file count of the last import as its report
// "importacao.json" tells them), what the build is, and what the
// application adds to the 1997 game.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostvar::import {

// An ISO 8601 internet date-time ("2026-12-14T20:06:13Z", or with an offset
// "+02:00" / "-0300"), in seconds since 1970 UTC; none for anything else.
std::optional<std::int64_t> parse_internet_date_time(std::string_view text);

// The date in the pt_BR long style without the time: "14 de dezembro de 2026".
// `utc_offset` gives the local time's offset from UTC, in seconds, at an instant.
std::string long_date_pt_br(std::int64_t seconds, const std::function<std::int64_t(std::int64_t)>& utc_offset);

// The import manifests of the project's synthetic CDs (the demo's, the
// tests') have ids that begin so; the real CD's manifest does not.
inline constexpr std::string_view kSyntheticManifestPrefix = "ostvar-sintetico";
inline constexpr std::string_view kSyntheticOrigin = "importados do CD sintético de demonstração deste projeto";

// "importados do CD original do jogador" (or, when the report's
// "manifestId" names a synthetic CD, kSyntheticOrigin), then
// " em " and the import's date when the report's "importedAt" reads as a
// date-time, then " (N arquivos)" when its "files" is an integer. A missing
// or unreadable report, or a key missing or of another kind, leaves the
// phrase where it got to.
std::string data_origin(const std::string& report_path, const std::function<std::int64_t(std::int64_t)>& utc_offset);

// Where the player's things are: the imported data ("Dados" of the data
// folder) and the saved games with the shortcuts.
struct AboutPlaces {
  std::string data;
  std::string saves;
};

// How to report a problem, as the About panel and `ostvar --help` say it.
inline constexpr std::string_view kReportAProblem =
    "Para relatar um problema, abra um relato (issue) no repositório do projeto com o que fez, a saída de "
    "ostvar --version, as mensagens do terminal e, se o jogo parou, o relatório que o painel copia (\"Copiar "
    "relatório\").";

// The whole credits text for a build's commit (as shown: its first 12
// characters), the origin phrase given; for a synthetic CD's data it says
// that they are the project's own and hold nothing of the original game.
// It ends with where the data and the saved games are and how to report a
// problem.
std::string about_credits(std::string_view commit, std::string_view origin, const AboutPlaces& places);

// The commit as the panel shows it: its first 12 characters.
std::string short_commit(std::string_view commit);

}  // namespace ostvar::import
