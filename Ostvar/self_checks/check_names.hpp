// The names of each self-check mode's checks, in the order the mode records
// them: one list per mode, the only place a mode's check names are written.
// The modes whose verdict counts their checks expect exactly the list's
// length. The names are report keys, read by other tools: they keep their
// words.
#pragma once

#include <array>
#include <string_view>

namespace ostvar::self_checks::check_names {

// The player edition's own check: its menus, settings and the walk into the first stage.
inline constexpr std::array<std::string_view, 20> kPlayer = {
    "researchChromeAbsent",  "noInspectorOrPython", "researchMenusAbsent", "noInspectorUpdates", "importedDataReady",
    "originalMainAtLaunch",  "speedMenu",           "difficultyMenu",      "scaleModes",         "smoothFilter",
    "hotkeyWindow",          "audioMenu",           "aboutProvenance",     "optionsShortcut",    "optionsOpenAtMain",
    "optionsClosedByEscape", "enterSingle",         "enterNewGame",        "briefingThenPlay",   "difficultyApplied"};

// First use: the import window, the import, then play and the reimport.
inline constexpr std::array<std::string_view, 14> kFirstUse = {
    "noInterruptedImportLeft", "importWindowAtLaunch",   "dialogCancelled",
    "wrongFileRefused",        "wrongFileWroteNothing",  "closeRefusedWhileCopying",
    "mainMenuAfterImport",     "binImportedWithMusic",   "stageRunningBeforeReimport",
    "reimportConfirmed",       "stagePausedForReimport", "reimportDialogCancelled",
    "cueReimported",           "oneGameAfterReimport"};

// The saved-games window.
inline constexpr std::array<std::string_view, 23> kSaveManager = {"menuItemAfterLoad",     "availableInMainMenu",
                                                                  "stageStartAutosaved",   "slotsSaved",
                                                                  "availableWhilePlaying", "menuDisabledWhileOpen",
                                                                  "pausedWhileOpen",       "listsSlots",
                                                                  "quickNotRenamable",     "renamed",
                                                                  "originalListSeesName",  "deleteConfirmation",
                                                                  "deletedToTrash",        "deletedNameDropped",
                                                                  "cancelKeepsSlot",       "stageStartWarning",
                                                                  "stageStartDeleted",     "hostMenusUpdated",
                                                                  "buttonsReenabled",      "managerCaptured",
                                                                  "closedRestoresMenus",   "playResumed",
                                                                  "loadsRenamedSlot"};

// The "Jogo" menu's saves and loads. "operationCompleted" is written only,
// as false, when a wait runs out.
inline constexpr std::array<std::string_view, 10> kSave = {
    "quickSaveHotkey", "quickLoadHotkey", "fiveNamedSlots",         "stageStartAutosave", "quickSaveAction",
    "namedSlotDialog", "namedSlotLabel",  "quickLoadReplacesWorld", "loadStageStart",     "continuesAfterLoad"};
// Kept apart from kSave so that the array holds just the ten checks of a run that completes.
// Inside it, this name would raise the length to eleven, and a verdict counting against that
// length would expect a check that a completed run does not write. The sizes in this header are
// written by hand: when a name is added, the number must grow with it or the initializer does not
// compile, and when one is removed, a number left too high still compiles and leaves an empty name
// at the end, which the length counts as a check.
inline constexpr std::string_view kSaveOperationCompleted = "operationCompleted";

// A given saved game loaded, resumed through the pause screen and played.
inline constexpr std::array<std::string_view, 15> kSaveLoad = {
    "loaded",           "playersTableRead",   "loadPlays",     "loadedCaptured", "optionsMenuAction",
    "optionsOverPause", "optionsEscape",      "escapeResumes", "resumedPlay",    "alliancesAfterResume",
    "noStopDuringPlay", "inputReachedEngine", "alliancesKept", "rulesKept",      "missionKept"};

// The periodic autosave.
inline constexpr std::array<std::string_view, 14> kAutosave = {
    "autosaveMenu",          "offByDefault",       "testInterval",        "emptyAtStart",         "stageStartAutosave",
    "threeAutosaves",        "gapsAreTheInterval", "slotWithOneView",     "playerSlotsUntouched", "loadEntry",
    "noAutosaveWhilePaused", "loadsBack",          "resumesAtSavedFrame", "continuesAfterLoad"};

// The legacy pause screen.
inline constexpr std::array<std::string_view, 14> kPause = {
    "escapeInGame",         "originalPauseMenu", "systemArrowInMenu",         "pauseCaptured",        "escapeInMenu",
    "resumedPlay",          "noStopAfterResume", "optionsShortcutInPlay",     "optionsOverPause",     "optionsEscape",
    "pauseListSaveResumes", "escapeBeforeLoad",  "pauseListSaveLoadsPlaying", "loadResumedSavedPause"};

// The legacy main menu's walk: credits, introduction, a new game.
inline constexpr std::array<std::string_view, 9> kMenu = {"originalMainAtLaunch", "creditsAnimated",    "creditsEscape",
                                                          "introductionChosen",   "introductionEscape", "enterSingle",
                                                          "enterNewGame",         "originalBriefing",   "enterStart"};

// A won stage through the result screen and the briefing into the next one.
inline constexpr std::array<std::string_view, 20> kCampaign = {"fixtureLoadedThroughSavePath",
                                                               "originalResultMode",
                                                               "originalResultVisible",
                                                               "gameplaySuspended",
                                                               "resultCaptured",
                                                               "resultEnterRouted",
                                                               "originalBriefingVisible",
                                                               "briefingRetainsSourceMission",
                                                               "briefingGameplaySuspended",
                                                               "briefingCaptured",
                                                               "briefingEnterRouted",
                                                               "nextOriginalMusicRequested",
                                                               "nextOriginalMusicStarted",
                                                               "continueActionLoadsNext",
                                                               "nextTitle",
                                                               "resultCleared",
                                                               "nextAutosaveExists",
                                                               "nextAutosaveReloads",
                                                               "nextStageContinues",
                                                               "nextMetalReadback"};

// A lost stage through the defeat movie back to the main menu.
inline constexpr std::array<std::string_view, 17> kDefeat = {"originalMovieBundled",
                                                             "defeatSaveLoaded",
                                                             "originalMainAfterMovie",
                                                             "originalMoviePath",
                                                             "originalMoviePicturesShown",
                                                             "originalMovieEndsOnEscape",
                                                             "originalMainVisible",
                                                             "gameplaySuspended",
                                                             "mainCaptured",
                                                             "sourceFrameRetained",
                                                             "mainMetalReadback",
                                                             "mainEnterRouted",
                                                             "originalSinglePlayerVisible",
                                                             "singlePlayerRetainsSourceFrame",
                                                             "singlePlayerPresented",
                                                             "singlePlayerCaptured",
                                                             "singlePlayerMetalReadback"};

// The campaign chooser, pause and resume from the menu.
inline constexpr std::array<std::string_view, 11> kPlay = {"chooserVisibleBeforeWorld",
                                                           "all38FilesIn25Groups",
                                                           "difficultyLabels",
                                                           "groupedVariantSelection",
                                                           "chooserCaptured",
                                                           "singleVersionStage",
                                                           "speedMenuQuadruple",
                                                           "menuPauseStops",
                                                           "pauseHoldsFrame",
                                                           "menuResumeAdvances",
                                                           "noInspectorUpdatesInDirectPlay"};

// A stage played unpaced until a named engine stop.
inline constexpr std::array<std::string_view, 17> kPlayStop = {"stageWithoutInput",
                                                               "actualNamedStop",
                                                               "reportContainsExactDetail",
                                                               "reportVisible",
                                                               "simulationStopped",
                                                               "mainRunLoopResponsive",
                                                               "systemArrowRestored",
                                                               "copyReport",
                                                               "inspectionMenuResponsive",
                                                               "gameMenuResponsive",
                                                               "resizedReportVisible",
                                                               "stopPanelCaptured",
                                                               "stopLatchedAfterInput",
                                                               "resetResponsive",
                                                               "resetSameStage",
                                                               "freshWorldAdvances",
                                                               "freshStageWithoutHeldKeys"};

}  // namespace ostvar::self_checks::check_names
