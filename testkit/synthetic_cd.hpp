// The synthetic CD: every legacy file the engine reads at start-up, made in
// code so that tests and tools run the real start-up path without the
// player's CD. The executable plants the values the start-up, mission loading
// and the first ticks read; the INI, rule, symbol and text files match it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mission/mission_boot.hpp"
#include "services/sound_library.hpp"
#include "testkit/legacy_files.hpp"
#include "testkit/pe_image.hpp"
#include "util/bytes.hpp"

namespace ov_test {

// The install directory and stage path prefix the synthetic CD is made for.
inline constexpr const char* kSyntheticDirectory = "C:\\OSTVAR";
// Messages in TEXTES.TXT and the capacity planted for them.
inline constexpr std::size_t kSyntheticMessages = 400;
inline constexpr std::uint16_t kSyntheticTextCapacity = 600;
// The object bytes of a wall piece and of a gate: the renderer draws walls and
// gates by these two codes, so the executable plants them.
inline constexpr std::uint8_t kSyntheticWallCode = 254;
inline constexpr std::uint8_t kSyntheticGateCode = 253;
// A full food reserve for a unit a stage keeps fed for its whole run. The
// reserve is also the number of the food icon drawn beside a selected unit,
// so it stays within the icons (0xFFFF would name a sprite past the catalogue).
inline constexpr std::uint16_t kSyntheticFoodReserve = 20;

struct SyntheticCd {
  Bytes exe;           // OSTVAR.EXE
  Bytes ini;           // OSTVAR.INI
  Bytes rul;           // OSTVAR.RUL
  Bytes sbl;           // OSTVAR.SBL
  Bytes tableau_col;   // TABLEAU.COL
  Bytes couleur_map;   // COULEUR.MAP
  Bytes platgame_pie;  // PLATGAME.PIE
  Bytes textes;        // TEXTES.TXT
  Bytes monstre;       // MONSTRE.INI
  Bytes monde01;       // MONDE01.ETA: computer player 1 without living units
  Bytes monde02;       // MONDE02.ETA: computer player 1 alive
  Bytes monde03;       // MONDE03.ETA: a small stage whose ticks run whole
  Bytes monde04;       // MONDE04.ETA: units with move orders across the map
  Bytes monde05;       // MONDE05.ETA: the busiest game, for measuring a tick
  Bytes monde06;       // MONDE06.ETA: three computer players building their towns, and monster raids
  Bytes monde07;       // MONDE07.ETA: units going into structures
  Bytes monde08;       // MONDE08.ETA: builders at work
  Bytes monde11;       // MONDE11.ETA: workers harvesting and delivering
  Bytes monde14;       // MONDE14.ETA: a battle
  Bytes monde09;       // MONDE09.ETA: a town with a structure of every type at work
  Bytes monde16;       // MONDE16.ETA: traps, spells, a spy, a repair and a sale
  Bytes monde13;       // MONDE13.ETA: spells learnt and cast through the panel
  Bytes monde15;       // MONDE15.ETA: orders given through the panel
  Bytes events;        // EVENTS.INI: the texts of the in-game messages

  // Views of the seven files ProgInit takes.
  ov_core::mission_boot::LegacyFiles files() const;
};

// The executable with everything planted; tests change it and rebuild.
PeImage synthetic_executable(const TypeTableTexts& texts = TypeTableTexts::standard());
Bytes synthetic_tableau_col();  // 702 obstacle bytes
Bytes synthetic_couleur_map();  // 702 minimap colours
// An 800 x 600 PIE picture: header, 6-bit palette, run-length rows; the
// gameplay background (render_assets_cd.hpp).
Bytes synthetic_platgame_pie();
// The 256 6-bit colours of the synthetic palette (768 bytes).
Bytes synthetic_palette6();

// EVENTS.INI: a movie name and a text for each message a synthetic stage shows.
Bytes synthetic_events_ini();

SyntheticCd synthetic_cd();

// The files of the CD folder, as an installation lays them out: the nine
// legacy files in INSTALHD/, the stages in WORLD/, the projectiles the
// benchmark stage has in flight in battle (a description for
// ov_core::play_start::plant) in PROJECTILES/, and the application's
// manifests of legacy data digests in manifests/. ASSETS/ holds the
// renderer's nine asset files as the data folder names them (the six sprite
// banks, PLATGAME.PIE again, the shadow and lighting tables), the front
// end's two sprite banks and its background pictures; their digests are
// listed in manifests/render-assets.json.
inline constexpr const char* kCdFileNames[] = {"INSTALHD/OSTVAR.EXE",     "INSTALHD/OSTVAR.INI",
                                               "INSTALHD/OSTVAR.RUL",     "INSTALHD/OSTVAR.SBL",
                                               "INSTALHD/TABLEAU.COL",    "INSTALHD/COULEUR.MAP",
                                               "INSTALHD/PLATGAME.PIE",   "INSTALHD/MONSTRE.INI",
                                               "INSTALHD/TEXTES.TXT",     "WORLD/MONDE01.ETA",
                                               "WORLD/MONDE02.ETA",       "WORLD/MONDE03.ETA",
                                               "WORLD/MONDE04.ETA",       "WORLD/MONDE05.ETA",
                                               "PROJECTILES/MONDE05.ETA", "manifests/sound-library.json",
                                               "WORLD/MONDE07.ETA",       "ASSETS/asset0.bin",
                                               "ASSETS/asset1.bin",       "ASSETS/asset2.bin",
                                               "ASSETS/asset3.bin",       "ASSETS/asset4.bin",
                                               "ASSETS/asset5.bin",       "ASSETS/asset6.bin",
                                               "ASSETS/asset7.bin",       "ASSETS/asset8.bin",
                                               "ASSETS/MENU.CMP",         "ASSETS/INVENTE.CMP",
                                               "ASSETS/TITRE.PIE",        "ASSETS/CREDITS.PIE",
                                               "ASSETS/PAGEMIS.PIE",      "ASSETS/PAGEMIS2.PIE",
                                               "ASSETS/ECRANFIN.LZS",     "manifests/render-assets.json",
                                               "WORLD/MONDE11.ETA",       "EFFECTS/MONDE11.ETA",
                                               "WORLD/MONDE14.ETA",       "WORLD/MONDE08.ETA",
                                               "EFFECTS/MONDE08.ETA",     "WORLD/MONDE16.ETA",
                                               "EFFECTS/MONDE16.ETA",     "WORLD/MONDE09.ETA",
                                               "EFFECTS/MONDE09.ETA",     "WORLD/MONDE06.ETA",
                                               "WORLD/MONDE13.ETA",       "WORLD/MONDE15.ETA",
                                               "INSTALHD/EVENTS.INI",     "EFFECTS/MONDE15.ETA",
                                               "EFFECTS/MONDE05.ETA"};
// The sound folder in the CD folder (testkit/sound_folder.hpp), laid out as
// the import leaves it, with manifests/sound-folder.json.
inline constexpr const char* kSoundFolder = "audio";
// The folder of the asset files in the CD folder.
inline constexpr const char* kAssetFolder = "ASSETS";

// The digests of the synthetic CD's sound library as it lies unopened in a
// stage in play (control block with its dirty word as 1, sample table: the
// executable's bytes and the tuning words start-up writes among them), and
// the manifest that lists them, which the CD folder carries as
// manifests/sound-library.json.
ov_core::sound_library::LibraryDigests synthetic_sound_library();
std::string synthetic_sound_manifest();

// Which stages a CD holds: every stage of the synthetic CD with its
// projectiles, lasting effects and briefing, or none, for a CD that brings
// stages of its own (the demo's).
enum class CdStages { all, none };

// The names of kCdFileNames a CD with `stages` holds, in that order.
std::vector<std::string> cd_file_names(CdStages stages);

// Writes the files into the folder (created if missing); false with a message
// on failure.
bool write_synthetic_cd(const std::filesystem::path& dir, std::string& error, CdStages stages = CdStages::all);

}  // namespace ov_test
