// The routines of the places a drawing stops at, by the names the renderer
// and the display steps give those places.
#include "render/stop_routines.hpp"

#include "input/display_configuration.hpp"
#include "input/screen_steps.hpp"
#include "render/drawer_addresses.hpp"

namespace ov_core::render {

namespace {

// Names the routine behind a stop by searching a constant table for its site number, with a fixed
// name for sites that are not listed. The search takes the first match, so a site should be listed
// once, while several sites may share a name.
struct Stop {
  u32 site;
  std::string_view routine;
};

// Sites come from three headers but share one number space here, so a new site must differ from
// those already listed.
constexpr Stop kStops[] = {
    {kStructureBagSlots, "AffContenanceBatiment"},
    {kChronoIndex, "AffChrono"},
    {kOverlayHovered, "AffJaugeBatiment"},
    {kOverlaySelected, "BatimentPoseCadre"},
    {display_configuration::kStructurePoolSite, "AffBatiments"},
    {screen_steps::kRuinSite, "AffBatiments"},
    {kInhabitedCave, "AffBatiments"},
    {kAffZoneInfo, "AffZoneInfo"},
    {kTooltip, "AffInfoAide"},
    {display_configuration::kCacheSite, "GetNumBob"},
    {kAffVegetTerrain, "AffVegetTerrain"},
    {display_configuration::kCameraSite, "AffTerrain"},
    {kHealthBar, "AffInfoSelection"},
    {kFoodIcon, "EngineIconeFadiga"},
    {kConstruction, "AffConstruireBatiment"},
    {kAffEngin, "AffEngin"},
    {kAffVeget, "AffVeget"},
    {kAffZoneIconeAction, "AffZoneIconeAction"},
    {kAffDebug, "AffDebug"},
    {kAffText, "AffText"},
    {kAffBloc, "AffBloc"},
    {kAffMarche, "AffMarche"},
    {kAffMiniMap, "AffMiniMap"},
    {screen_steps::kProjectileSite, "AffProjectile"},
};

}  // namespace

// The result views a string literal, so it stays valid for the whole run and callers need not copy
// it.
std::string_view stop_routine(u32 site) {
  for (const Stop& s : kStops) {
    if (s.site == site) return s.routine;
  }
  return "AffGame";
}

}  // namespace ov_core::render
