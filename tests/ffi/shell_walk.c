/* A host written in C that boots the legacy game the way the game boots,
 * through the engine's interface alone, from the legacy files of a CD folder
 * written with `ovtool mkcd DIR --front-end`:
 *
 *   - the main menu's world from the legacy files and EVENTS.INI, and a
 *     front-end session over a copy of it with the CD's renderer assets and
 *     front-end banks;
 *   - the options screen over the main menu: opened, a value changed,
 *     drawn, closed;
 *   - the menus walked with input records (single player, a new campaign,
 *     start on the first briefing), each request served, each screen painted
 *     over its picture and drawn;
 *   - the start request served into play: the stage the front end chose is
 *     loaded into a registered world, which plays a few frames;
 *   - Escape in play opens the pause menu; a front-end session over that
 *     world shows it, the options screen opens over it, and the pause menu's
 *     "back to the game" hands a world in play back;
 *   - the mission won, the campaign continues into the next stage's world
 *     at a difficulty, which plays on.
 *
 *   shell_walk CD OUT DIFFICULTY
 *
 * OUT receives a picture (PPM) of every screen shown. Exits 0 when every
 * call gave what the interface promises, 1 otherwise. */
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_support.h"
#include "ostvar_engine.h"

const char host_program[] = "shell_walk";

/* What the host reads of the front end's memory to name the files the
 * screens read: the data folder, the briefing and stage file names and the
 * mission chosen; the legacy game mode (the screen shown). */
#define PATH_PREFIX_ADDRESS 0x509594u
#define BRIEFING_TEMPLATE_ADDRESS 0x498430u
#define STAGE_NAME_ADDRESS 0x494B27u
#define STAGE_SUFFIX_ADDRESS 0x494B36u
#define MISSION_NUMBER_ADDRESS 0x496FE4u
#define BRIEFING_LAST_LINE_ADDRESS 0x511824u
#define GAME_MODE_ADDRESS 0x4E2F78u

#define SURFACE_BYTES 480000u
#define MAIN_MENU 2u
#define PAUSE_MENU 16u
#define LOADED 0u /* a stage loaded, before its start phase */
#define IN_PLAY 18u
#define ESCAPE_KEY 27u
#define FRAMES 4u

enum { REQUEST_NONE = 0, REQUEST_SCREEN = 1, REQUEST_CAMPAIGN = 2, REQUEST_START = 3, REQUEST_BACK_TO_GAME = 5 };

static const char* out_dir;
static const char* cd_dir;

/* --- The front end's files ------------------------------------------------- */

/* A NUL-terminated text of the front end's memory, read through a world the
 * session exports for reading (released at once). */
static int front_end_text(uint64_t session, uint64_t generation, uint32_t address, char* out, uint32_t capacity) {
  uint64_t world = 0;
  int ok;
  CALL("ov_shell_export_world", ov_shell_export_world(session, generation, &world));
  ok = read_memory(world, address, (uint8_t*)out, capacity);
  CALL("ov_liberar_mundo", ov_liberar_mundo(world));
  out[capacity - 1] = '\0';
  return ok ? 0 : 1;
}

static int front_end_byte(uint64_t session, uint64_t generation, uint32_t address, uint8_t* value) {
  uint64_t world = 0;
  int ok;
  CALL("ov_shell_export_world", ov_shell_export_world(session, generation, &world));
  ok = read_memory(world, address, value, 1);
  CALL("ov_liberar_mundo", ov_liberar_mundo(world));
  return ok ? 0 : 1;
}

/* A legacy file name ("\World\monde01.TXT") as the CD folder holds it
 * (WORLD/MONDE01.TXT). */
static void cd_name(const char* legacy, char* out, size_t capacity) {
  size_t i = 0;
  while (*legacy == '\\') ++legacy;
  for (; legacy[i] != '\0' && i + 1 < capacity; ++i) {
    out[i] = legacy[i] == '\\' ? '/' : (char)toupper((unsigned char)legacy[i]);
  }
  out[i] = '\0';
}

/* A legacy name with the mission's two digits at 12 and 13. */
static void with_mission(char* name, uint8_t mission) {
  name[12] = (char)('0' + mission / 10);
  name[13] = (char)('0' + mission % 10);
}

/* The host file of a path in the data folder: the data folder's legacy path
 * and the CD's bytes. */
typedef struct HostFile {
  char path[512];
  File contents;
  OvShellFile record;
} HostFile;

static int host_file(uint64_t session, uint64_t generation, const char* legacy_name, HostFile* f) {
  char prefix[256], name[256];
  if (front_end_text(session, generation, PATH_PREFIX_ADDRESS, prefix, sizeof prefix) != 0) return 1;
  snprintf(f->path, sizeof f->path, "%s%s", prefix, legacy_name);
  cd_name(legacy_name, name, sizeof name);
  if (!read_into(cd_dir, name, &f->contents)) return 1;
  memset(&f->record, 0, sizeof f->record);
  f->record.path = address_of(f->path);
  f->record.path_length = (uint32_t)strlen(f->path);
  f->record.contents = address_of(f->contents.bytes);
  f->record.contents_length = f->contents.length;
  return 0;
}

/* The briefing a new campaign opens on: mission 1's. */
static int first_briefing(uint64_t session, uint64_t generation, HostFile* f) {
  char name[20];
  if (front_end_text(session, generation, BRIEFING_TEMPLATE_ADDRESS, name, sizeof name) != 0) return 1;
  CHECK("the briefing template names two digits", strlen(name) >= 14);
  with_mission(name, 1);
  return host_file(session, generation, name, f);
}

/* --- Drawing -------------------------------------------------------------- */

static int write_named(const char* name, const uint8_t* surface, const uint8_t* palette) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", out_dir, name);
  CHECK(name, write_picture(path, surface, palette));
  printf("shell_walk: %s written\n", name);
  return 0;
}

/* The picture a screen is painted over, as its plan names it. */
static int background(uint64_t session, uint32_t mode, uint8_t* surface) {
  OvShellPlan plan;
  char name[64];
  File picture;
  uint32_t status;
  CALL("ov_shell_plan", ov_shell_plan(session, mode, &plan));
  snprintf(name, sizeof name, "ASSETS/");
  cd_name(plan.background, name + 7, sizeof name - 7);
  if (!read_into(cd_dir, name, &picture)) return 1;
  status = ov_shell_imagem_cd(picture.bytes, picture.length, surface, SURFACE_BYTES);
  free(picture.bytes);
  CALL("ov_shell_imagem_cd", status);
  return 0;
}

/* The screen just entered, painted over its picture, drawn and copied out
 * into NAME. */
static int show(uint64_t session, uint64_t* generation, const char* name) {
  uint8_t* surface = malloc(SURFACE_BYTES);
  uint8_t palette[768];
  uint8_t mode = 0;
  int failed;
  CHECK("a surface", surface != NULL);
  failed = front_end_byte(session, *generation, GAME_MODE_ADDRESS, &mode) || background(session, mode, surface);
  if (!failed) {
    const uint32_t painted = ov_shell_paint_prepared(session, *generation, surface, SURFACE_BYTES, generation);
    if (painted != OV_OK) fail("ov_shell_paint_prepared", painted);
    failed = painted != OV_OK;
  }
  if (!failed) {
    const uint32_t drawn = ov_shell_draw(session, *generation, 2, generation);
    if (drawn != OV_OK) fail("ov_shell_draw", drawn);
    failed = drawn != OV_OK;
  }
  if (!failed) {
    const uint32_t copied = ov_shell_copy(session, *generation, surface, SURFACE_BYTES, palette, sizeof palette);
    if (copied != OV_OK) fail("ov_shell_copy", copied);
    failed = copied != OV_OK || write_named(name, surface, palette) != 0;
  }
  free(surface);
  if (failed) return 1;
  printf("shell_walk: screen %u shown (%s), generation %llu\n", mode, name, (unsigned long long)*generation);
  return 0;
}

/* --- The options screen ------------------------------------------------------ */

/* Opens the options screen over the session's menu, changes a value with an
 * input, draws the screen into NAME and closes it. */
static int options(uint64_t session, const char* name) {
  OvOpcoesValores values = {1, 0, 0, 1, 1, 0x1D, 0, 0};
  OvOpcoesValores read;
  OvOpcoesEntrada input = {1, 1, 400, 300, 0, 0, 0, 0};
  OvOpcoesEvento event;
  uint8_t* surface = malloc(SURFACE_BYTES);
  uint8_t palette[768];
  uint64_t screen = 0;
  uint32_t open = 0, status;
  CHECK("a surface", surface != NULL);
  CHECK("the options family's version", ov_opcoes_versao() == OV_OPCOES_VERSAO);
  if (background(session, MAIN_MENU, surface) != 0) return 1;
  status = ov_opcoes_criar(&values, surface, SURFACE_BYTES, &screen);
  CALL("ov_opcoes_criar", status);
  CALL("ov_opcoes_valores", ov_opcoes_valores(screen, &read));
  CHECK("the values read back", memcmp(&read, &values, sizeof read) == 0);
  values.velocidade = 5;
  CHECK("a speed of 5 is refused", ov_opcoes_definir(screen, &values) == OV_ERRO_ARGUMENTO);
  CALL("ov_opcoes_abrir", ov_opcoes_abrir(screen, session));
  CALL("ov_opcoes_aberta", ov_opcoes_aberta(screen, &open));
  CHECK("the options screen is open", open == 1);
  /* Enter on the first row: modern hotkeys on. */
  CALL("ov_opcoes_entrada", ov_opcoes_entrada(screen, session, &input, &event));
  printf("shell_walk: options: event %u, row %u, modern hotkeys %u, better paths %u, difficulty %u, speed %u\n",
         event.kind, event.item, event.values.atalhos, event.values.caminhos, event.values.dificuldade,
         event.values.velocidade);
  CHECK("the options screen reports the changed value", event.kind == 2 && event.values.atalhos == 1);
  CALL("ov_opcoes_valores", ov_opcoes_valores(screen, &read));
  CHECK("the changed value is kept", read.atalhos == 1 && read.dificuldade == 1);
  CALL("ov_opcoes_desenhar", ov_opcoes_desenhar(screen, session, surface, SURFACE_BYTES, palette, sizeof palette));
  if (write_named(name, surface, palette) != 0) return 1;
  free(surface);
  CALL("ov_opcoes_fechar", ov_opcoes_fechar(screen));
  CALL("ov_opcoes_aberta", ov_opcoes_aberta(screen, &open));
  CHECK("the options screen is closed", open == 0);
  CALL("ov_opcoes_liberar", ov_opcoes_liberar(screen));
  CHECK("a released screen is gone", ov_opcoes_liberar(screen) == OV_ERRO_HANDLE);
  return 0;
}

/* --- The front end's session ------------------------------------------------ */

/* The session's files: the renderer's nine assets, MENU.CMP, INVENTE.CMP. */
static int open_session(uint64_t world, uint64_t* session) {
  static const char* const kNames[11] = {"ASSETS/asset0.bin", "ASSETS/asset1.bin", "ASSETS/asset2.bin",
                                         "ASSETS/asset3.bin", "ASSETS/asset4.bin", "ASSETS/asset5.bin",
                                         "ASSETS/asset6.bin", "ASSETS/asset7.bin", "ASSETS/asset8.bin",
                                         "ASSETS/MENU.CMP",   "ASSETS/INVENTE.CMP"};
  File files[11];
  OvShellBytes spans[11];
  uint8_t* surface = calloc(SURFACE_BYTES, 1);
  uint32_t i, status;
  int read_all = 1;
  CHECK("a surface", surface != NULL);
  for (i = 0; i < 11; ++i) read_all &= read_into(cd_dir, kNames[i], &files[i]);
  if (!read_all) {
    free_files(files, 11);
    free(surface);
    return 1;
  }
  for (i = 0; i < 11; ++i) {
    spans[i].pointer = address_of(files[i].bytes);
    spans[i].length = files[i].length;
    spans[i].padding = 0;
  }
  status = ov_shell_create(OV_SHELL_VERSAO, world, spans, 11, surface, SURFACE_BYTES, session);
  free_files(files, 11);
  free(surface);
  CALL("ov_shell_create", status);
  return 0;
}

/* One input record: Enter, a previous/next key or Escape, the mouse at
 * rest at (400, y): the item under it is the one highlighted. */
static int press(uint64_t session, uint64_t* generation, uint32_t flags, uint32_t y, uint32_t frame,
                 OvShellEvent* event) {
  OvShellInput input;
  memset(&input, 0, sizeof input);
  input.version = 1;
  input.flags = flags;
  input.x = 400;
  input.y = y;
  input.frame_counter = frame;
  input.clock = frame / 3;
  CALL("ov_shell_input", ov_shell_input(session, *generation, &input, event));
  CHECK("the event carries the new generation", event->generation == *generation + 1);
  *generation = event->generation;
  printf("shell_walk: input %u: request %u (value %u)\n", frame, event->kind, event->value);
  return 0;
}

/* --- Play --------------------------------------------------------------------- */

/* Frames of both input phases, the cursor at rest; with `escape`, Escape
 * goes down in the first frame's input phase. A screen over play (the pause
 * menu) ends the frames: the front end takes the world from there. */
static int play(uint64_t world, OvFrameInput* input, uint32_t frames, int escape) {
  OvKeyState held = {ESCAPE_KEY, 0x8000u};
  OvInputMessage down = {0x100u, ESCAPE_KEY, 0};
  OvHostInput host;
  uint32_t i, phase, screen = 0;
  for (i = 0; i < frames; ++i) {
    for (phase = 2; phase <= 3; ++phase) {
      memset(&host, 0, sizeof host);
      host.size = sizeof host;
      host.flags = OV_ENTRADA_CURSOR | OV_ENTRADA_SONS;
      host.x = 400;
      host.y = 300;
      if (escape && i == 0) {
        if (phase == 2) {
          host.messages = address_of(&down);
          host.message_count = 1;
        }
        host.keys = address_of(&held);
        host.key_count = 1;
      }
      CALL("ov_passo_quadro_entrada", ov_passo_quadro_entrada(world, phase, input, &host));
      CALL("ov_missao_tela", ov_missao_tela(world, &screen));
      if (screen != IN_PLAY) return 0;
    }
  }
  return 0;
}

/* The screen a world shows (the legacy game mode), printed. */
static uint32_t screen_of(uint64_t world, const char* when) {
  uint32_t screen = 99;
  const uint32_t status = ov_missao_tela(world, &screen);
  if (status != OV_OK) fail("ov_missao_tela", status);
  printf("shell_walk: %s: screen %u\n", when, screen);
  return screen;
}

/* The start request served: the stage the front end chose, named from its
 * memory and read from the CD, loaded into a new registered world. */
static int start_mission(uint64_t session, uint64_t generation, const File* monstre, const OvFrameInput* menu_input,
                         uint64_t* world, OvFrameInput* input) {
  char name[64], suffix[16], cd_file[64];
  uint8_t mission = 0;
  HostFile stage;
  uint32_t status;
  if (front_end_text(session, generation, STAGE_NAME_ADDRESS, name, 15) != 0 ||
      front_end_text(session, generation, STAGE_SUFFIX_ADDRESS, suffix, sizeof suffix) != 0 ||
      front_end_byte(session, generation, MISSION_NUMBER_ADDRESS, &mission) != 0) {
    return 1;
  }
  CHECK("the stage name names two digits", strlen(name) == 14);
  with_mission(name, mission);
  strcat(name, suffix);
  if (host_file(session, generation, name, &stage) != 0) return 1;
  cd_name(name, cd_file, sizeof cd_file);
  printf("shell_walk: mission %u: %s (%s)\n", mission, stage.path, cd_file);
  status = ov_shell_campaign_load(session, generation, (const uint8_t*)stage.path, (uint32_t)strlen(stage.path),
                                  stage.contents.bytes, stage.contents.length, monstre->bytes, monstre->length,
                                  menu_input, world, input);
  free(stage.contents.bytes);
  CALL("ov_shell_campaign_load", status);
  return 0;
}

/* --- The walk ------------------------------------------------------------------- */

static int front_end_walk(uint64_t session, uint64_t* generation, const File* files, const OvFrameInput* menu_input,
                          uint64_t* world, OvFrameInput* input) {
  OvShellEvent event;
  HostFile briefing;
  uint32_t status;
  /* Main menu: Enter on single player. */
  if (press(session, generation, OV_SHELL_ATIVAR, 300, 1, &event)) return 1;
  CHECK("single player asks for the campaign menu", event.kind == REQUEST_SCREEN && event.value == 3);
  CALL("ov_shell_menu_init", ov_shell_menu_init(session, *generation, NULL, 0, generation));
  if (show(session, generation, "campaign-menu.ppm")) return 1;
  /* Campaign menu: Enter on a new campaign, its first briefing read from the
   * data folder. */
  if (press(session, generation, OV_SHELL_ATIVAR, 300, 2, &event)) return 1;
  CHECK("a new campaign asks for the first briefing", event.kind == REQUEST_CAMPAIGN && event.value == 17);
  if (first_briefing(session, *generation, &briefing)) return 1;
  status = ov_shell_campaign_reset(session, *generation, &briefing.record, 1, generation);
  free(briefing.contents.bytes);
  CALL("ov_shell_campaign_reset", status);
  {
    uint64_t world_now = 0;
    uint8_t last[2] = {0, 0};
    CALL("ov_shell_export_world", ov_shell_export_world(session, *generation, &world_now));
    CHECK("the briefing's lines", read_memory(world_now, BRIEFING_LAST_LINE_ADDRESS, last, 2));
    CALL("ov_liberar_mundo", ov_liberar_mundo(world_now));
    printf("shell_walk: the first briefing read from the data folder, %u lines\n", last[0] | (last[1] << 8));
    CHECK("the briefing text came from the host's file", last[0] != 0 || last[1] != 0);
  }
  if (show(session, generation, "briefing.ppm")) return 1;
  /* Briefing: Enter on start. */
  if (press(session, generation, OV_SHELL_ATIVAR, 300, 3, &event)) return 1;
  CHECK("the briefing asks to start the mission", event.kind == REQUEST_START);
  return start_mission(session, *generation, &files[MONSTRE], menu_input, world, input);
}

/* Escape in play: the pause menu, shown through a session of its own with
 * the options screen over it; "back to the game" hands a world in play
 * back. */
static int pause_menu(uint64_t world, OvFrameInput* input, uint64_t* resumed) {
  uint64_t session = 0, generation = 0;
  OvShellEvent event;
  OvFrameInput back;
  if (play(world, input, 2, 1)) return 1;
  CHECK("Escape opens the pause menu", screen_of(world, "after Escape") == PAUSE_MENU);
  if (open_session(world, &session)) return 1;
  if (show(session, &generation, "pause-menu.ppm")) return 1;
  if (options(session, "options-pause.ppm")) return 1;
  /* The mouse over the pause menu's last item highlights it; Enter chooses
   * it: back to the game. */
  if (press(session, &generation, 0, 420, 10, &event)) return 1;
  CHECK("pointing at an item asks for nothing", event.kind == REQUEST_NONE);
  if (press(session, &generation, OV_SHELL_ATIVAR, 420, 11, &event)) return 1;
  CHECK("the pause menu goes back to the game", event.kind == REQUEST_BACK_TO_GAME);
  CALL("ov_shell_resume", ov_shell_resume(session, generation, input, resumed, &back));
  *input = back;
  CALL("ov_shell_free", ov_shell_free(session));
  CHECK("the game is in play again", screen_of(*resumed, "back from the pause menu") == IN_PLAY);
  return 0;
}

/* The won mission continued into the next stage at the difficulty. */
static int next_stage(uint64_t world, const File* files, uint32_t difficulty, OvFrameInput* input) {
  uint8_t name[512];
  uint32_t length = 0;
  uint64_t next = 0;
  OvFrameInput next_input;
  if (mark_victory(world)) return 1;
  CALL("ov_missao_nome_proxima", ov_missao_nome_proxima(world, name, sizeof name, &length));
  printf("shell_walk: won; next stage %.*s at difficulty %u\n", (int)length, (const char*)name, difficulty);
  CALL("ov_missao_continuar_dificuldade",
       ov_missao_continuar_dificuldade(world, name, length, files[STAGE2].bytes, files[STAGE2].length,
                                       files[MONSTRE].bytes, files[MONSTRE].length, input, difficulty, &next,
                                       &next_input));
  CHECK("the next stage is loaded", screen_of(next, "next stage loaded") == LOADED);
  CALL("ov_passo_quadro (start)", ov_passo_quadro(next, 1, &next_input));
  if (play(next, &next_input, FRAMES, 0)) return 1;
  CHECK("the next stage plays on", screen_of(next, "next stage played") == IN_PLAY);
  CALL("ov_liberar_mundo", ov_liberar_mundo(next));
  return 0;
}

int main(int argc, char** argv) {
  File files[FILE_COUNT];
  OvMissaoBytes spans[9];
  OvMissaoConfig config;
  OvEventsHostContract contract;
  OvFrameInput menu_input, input;
  uint64_t menu = 0, session = 0, generation = 0, world = 0, resumed = 0;
  uint32_t difficulty;
  char* end = NULL;

  if (argc != 4) {
    fputs("usage: shell_walk CD OUT DIFFICULTY\n", stderr);
    return 2;
  }
  cd_dir = argv[1];
  out_dir = argv[2];
  difficulty = (uint32_t)strtoul(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0' || difficulty > 2) {
    fputs("shell_walk: DIFFICULTY is 0, 1 or 2\n", stderr);
    return 2;
  }
  CHECK("the front-end family's version", ov_shell_version() == OV_SHELL_VERSAO);
  if (!read_legacy_files(cd_dir, files) || !install_render_manifest(cd_dir)) {
    free_files(files, FILE_COUNT);
    return 1;
  }

  /* The main menu's world from the legacy files, as the game boots. */
  legacy_spans(files, 9, spans);
  host_config(&config, 0, 2);
  contract = events_contract(&files[EVENTS]);
  CALL("ov_missao_iniciar_menu_eventos_v1",
       ov_missao_iniciar_menu_eventos_v1(spans, 9, &config, &contract, &menu, &menu_input));
  CHECK("the game boots into the main menu", screen_of(menu, "booted") == MAIN_MENU);
  if (open_session(menu, &session)) return 1;
  /* The session holds a copy of the world: the world can go at once. */
  CALL("ov_liberar_mundo", ov_liberar_mundo(menu));
  {
    OvShellPlan plan;
    CALL("ov_shell_plan", ov_shell_plan(session, MAIN_MENU, &plan));
    CHECK("the main menu is shown", plan.current == 1 && plan.required_count == 4 && plan.required_mask == 15);
    CALL("ov_shell_enter", ov_shell_enter(session, 0, MAIN_MENU, 0, NULL, 0, NULL, 0, &generation));
    CHECK("entering the screen shown changes nothing", generation == 0);
  }
  if (show(session, &generation, "main-menu.ppm")) return 1;
  if (options(session, "options-main.ppm")) return 1;

  if (front_end_walk(session, &generation, files, &menu_input, &world, &input)) return 1;
  {
    uint64_t exported = 0;
    CHECK("a stale generation is refused",
          ov_shell_export_world(session, generation + 1, &exported) == OV_ERRO_GERACAO_ANTIGA);
  }
  CALL("ov_shell_free", ov_shell_free(session));
  CHECK("a freed session is gone", ov_shell_free(session) == OV_ERRO_HANDLE);
  /* The stage's first frames: its start phase, then play. */
  CHECK("the mission is loaded", screen_of(world, "mission loaded") == LOADED);
  CALL("ov_passo_quadro (start)", ov_passo_quadro(world, 1, &input));
  if (play(world, &input, FRAMES, 0)) return 1;
  CHECK("the mission is in play", screen_of(world, "mission played") == IN_PLAY);
  printf("shell_walk: mission in play, %u frames\n", FRAMES);

  if (pause_menu(world, &input, &resumed)) return 1;
  CALL("ov_liberar_mundo", ov_liberar_mundo(world));
  if (play(resumed, &input, FRAMES, 0)) return 1;
  if (next_stage(resumed, files, difficulty, &input)) return 1;
  CALL("ov_liberar_mundo", ov_liberar_mundo(resumed));
  free_files(files, FILE_COUNT);
  printf("shell_walk: %d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
