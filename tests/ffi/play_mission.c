/* A host written in C that plays a campaign through the engine's interface
 * alone, from the legacy files of a CD folder: it starts the first mission
 * with its EVENTS.INI contract, declares its event movies, reads the game
 * palette and the shadow and lighting tables, draws the gameplay background
 * and a front-end picture, runs the load phase with a held key and a few
 * frames, and after the victory continues into the next mission's world with
 * a difficulty, which it plays on the same way.
 *
 *   play_mission CD OUT DIFFICULTY
 *
 * OUT receives background.ppm (the gameplay background in the game palette),
 * title.ppm (TITRE.PIE decoded) and the memory projections of the next
 * mission after its load phase and after its last frame. Exits 0 when every
 * call gave what the interface promises, 1 otherwise. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_support.h"
#include "ostvar_engine.h"

const char host_program[] = "play_mission";

#define SURFACE_BYTES (800u * 600u)
#define FRAMES 6u
#define SHIFT_KEY 16u
#define KEY_HELD 0x8000u

/* A check that lets the host go on. */
static void expect(int condition, const char* what) {
  if (!condition) check_failed(what);
}

static int write_ppm(const char* out, const char* name, const uint8_t* surface, const uint8_t* palette) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", out, name);
  return write_picture(path, surface, palette);
}

static int write_named_projection(uint64_t world, const char* out, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", out, name);
  return write_projection(world, path);
}

/* --- Steps of play ----------------------------------------------------- */

/* The event movies the host can play, declared once: the table travels with
 * the world into the next mission, where declaring it again is refused (as
 * a host takes it: already there). No movie runs at the start. */
static int declare_movies(uint64_t world, int first) {
  OvEventFlcEntry table[2];
  OvEventFlcState state;
  memset(table, 0, sizeof table);
  strcpy(table[0].name, "ABERTURA");
  strcpy(table[1].name, "FIM");
  table[1].has_header = 1;
  table[1].header[6] = 40;  /* frames */
  table[1].header[8] = 64;  /* width */
  table[1].header[10] = 48; /* height */
  table[1].header[16] = 70; /* speed */
  if (first) CALL("ov_eventos_flc_v1", ov_eventos_flc_v1(world, table, 2));
  expect(ov_eventos_flc_v1(world, table, 2) == OV_ERRO_CAMINHO, "a second table is refused");
  memset(&state, 0xA5, sizeof state);
  CALL("ov_evento_flc_estado_v1", ov_evento_flc_estado_v1(world, &state));
  expect(state.active == 0 && state.mode22 == 0 && state.frames == 0 && state.reserved == 0xA5A5A5A5u,
         "no event movie runs at the start");
  expect(ov_evento_flc_terminar_v1(world) == OV_ERRO_CAMINHO, "no event movie to end");
  return 0;
}

/* The game palette, the two tables, the gameplay background and a front-end
 * picture, written for a person to look at. */
static int pictures(uint64_t world, const File* files, const char* out) {
  uint8_t palette[768], shadow[256], lighting[256];
  uint8_t* surface = malloc(SURFACE_BYTES);
  uint32_t i, differ = 0;
  if (surface == NULL) return 1;
  CALL("ov_mundo_paleta_jogo", ov_mundo_paleta_jogo(world, palette, sizeof palette));
  CALL("ov_mundo_tabelas_sombra_luz", ov_mundo_tabelas_sombra_luz(world, shadow, lighting));
  for (i = 0; i < 256; ++i) differ += shadow[i] != lighting[i];
  expect(differ > 0, "the shadow and lighting tables differ");
  expect(ov_game_hud_background_version() == 1, "gameplay background version 1");
  CALL("ov_game_hud_background_initialize",
       ov_game_hud_background_initialize(1, files[PLATGAME].bytes, files[PLATGAME].length, surface, SURFACE_BYTES));
  expect(write_ppm(out, "background.ppm", surface, palette), "background.ppm written");
  expect(ov_game_hud_background_initialize(1, files[TITRE].bytes, files[TITRE].length, surface, SURFACE_BYTES) ==
             OV_ERRO_CAMINHO,
         "another picture is not the gameplay background");
  CALL("ov_shell_imagem_cd", ov_shell_imagem_cd(files[TITRE].bytes, files[TITRE].length, surface, SURFACE_BYTES));
  expect(write_ppm(out, "title.ppm", surface, palette), "title.ppm written");
  free(surface);
  return 0;
}

/* The load phase with Shift held, then frames of both input phases with the
 * cursor at rest. (The next mission's clock goes on from the won one's.) */
static int play(uint64_t world, OvFrameInput* input) {
  OvKeyState shift = {SHIFT_KEY, KEY_HELD};
  OvHostInput held, frame;
  uint32_t i, phase;
  uint64_t ticks = 0, start = 0;
  uint32_t ms = 0;
  CALL("ov_relogio", ov_relogio(world, &start, &ms));
  memset(&held, 0, sizeof held);
  held.size = sizeof held;
  held.flags = OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS;
  held.keys = address_of(&shift);
  held.key_count = 1;
  CALL("ov_load_tail_entrada_v1", ov_load_tail_entrada_v1(world, input, &held));
  expect(ov_load_tail_entrada_v1(world, input, &held) == OV_ERRO_ARGUMENTO, "the load phase runs once");
  frame = held;
  frame.flags |= OV_ENTRADA_CURSOR;
  frame.x = 400;
  frame.y = 300;
  for (i = 0; i < FRAMES; ++i) {
    for (phase = 2; phase <= 3; ++phase) {
      CALL("ov_passo_quadro_entrada", ov_passo_quadro_entrada(world, phase, input, &frame));
    }
  }
  CALL("ov_relogio", ov_relogio(world, &ticks, &ms));
  expect(ticks - start == 1 + FRAMES, "one tick for the load phase and one a frame");
  return 0;
}

/* The next mission's world: its file named by the engine, found in the CD's
 * WORLD folder, loaded with the difficulty; plain continuation and normal
 * difficulty give the same world, easy another. */
static int continue_campaign(uint64_t world, const File* files, uint32_t difficulty, const OvFrameInput* input,
                             uint64_t* next, OvFrameInput* next_input) {
  uint8_t name[512];
  uint32_t length = 0, screen = 99;
  uint64_t plain = 0, normal = 0;
  OvFrameInput scratch;
  expect(ov_missao_nome_proxima(world, NULL, 0, &length) == OV_ERRO_BUFFER_PEQUENO, "the name's size probe");
  if (length == 0 || length > sizeof name) return 1;
  CALL("ov_missao_nome_proxima", ov_missao_nome_proxima(world, name, sizeof name, &length));
  printf("play_mission: next stage %.*s\n", (int)length, (const char*)name);
  expect(length > 11 && memcmp(name + length - 11, "monde02.ETA", 11) == 0, "the next stage is the second");
  CALL("ov_missao_continuar_dificuldade",
       ov_missao_continuar_dificuldade(world, name, length, files[STAGE2].bytes, files[STAGE2].length,
                                       files[MONSTRE].bytes, files[MONSTRE].length, input, difficulty, next,
                                       next_input));
  expect(*next != world, "a new handle for the next mission");
  CALL("ov_missao_tela (the won world stays)", ov_missao_tela(world, &screen));
  CALL("ov_missao_tela", ov_missao_tela(*next, &screen));
  expect(screen == 0, "the next mission is in play");
  CALL("ov_missao_continuar",
       ov_missao_continuar(world, name, length, files[STAGE2].bytes, files[STAGE2].length, files[MONSTRE].bytes,
                           files[MONSTRE].length, input, &plain, &scratch));
  CALL("ov_missao_continuar_dificuldade (normal)",
       ov_missao_continuar_dificuldade(world, name, length, files[STAGE2].bytes, files[STAGE2].length,
                                       files[MONSTRE].bytes, files[MONSTRE].length, input, 1, &normal, &scratch));
  expect(same_image(plain, normal), "normal difficulty is the plain continuation");
  expect(same_image(*next, normal) == (difficulty == 1), "the difficulty changed the next mission");
  expect(ov_missao_continuar_dificuldade(world, name, length, files[STAGE2].bytes, files[STAGE2].length,
                                         files[MONSTRE].bytes, files[MONSTRE].length, input, 3, &plain,
                                         &scratch) == OV_ERRO_ARGUMENTO,
         "difficulty 3 is refused");
  ov_liberar_mundo(plain);
  ov_liberar_mundo(normal);
  return 0;
}

int main(int argc, char** argv) {
  File files[FILE_COUNT];
  OvMissaoBytes spans[10];
  OvMissaoConfig config;
  OvEventsHostContract contract;
  OvFrameInput input, next_input;
  uint64_t world = 0, next = 0;
  const char *cd, *out;
  uint32_t difficulty, screen = 99;
  char* end = NULL;

  if (argc != 4) {
    fprintf(stderr, "usage: play_mission CD OUT DIFFICULTY\n");
    return 2;
  }
  cd = argv[1];
  out = argv[2];
  difficulty = (uint32_t)strtoul(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0' || difficulty > 2) {
    fprintf(stderr, "play_mission: DIFFICULTY is 0, 1 or 2\n");
    return 2;
  }
  if ((ov_versao() >> 16) != 1 || (ov_versao() & 0xFFFEu) < 6 || ov_missao_versao() != 1) {
    fprintf(stderr, "play_mission: this engine's interface is too old\n");
    return 1;
  }
  if (!read_legacy_files(cd, files) || !install_render_manifest(cd)) {
    free_files(files, FILE_COUNT);
    return 1;
  }
  legacy_spans(files, 10, spans);
  host_config(&config, 1, 2);
  contract = events_contract(&files[EVENTS]);
  CALL("ov_missao_iniciar_eventos_v1",
       ov_missao_iniciar_eventos_v1(spans, 10, (const uint8_t*)"MONDE01.ETA", 11, &config, &contract, &world, &input));
  CALL("ov_missao_tela", ov_missao_tela(world, &screen));
  expect(screen == 0, "the first mission is in play");
  if (declare_movies(world, 1) || pictures(world, files, out) || play(world, &input) || mark_victory(world)) return 1;
  CALL("ov_eventos_reassociar_v1", ov_eventos_reassociar_v1(world, &contract));

  if (continue_campaign(world, files, difficulty, &input, &next, &next_input)) return 1;
  CALL("ov_eventos_reassociar_v1 (next mission)", ov_eventos_reassociar_v1(next, &contract));
  expect(write_named_projection(next, out, "next-load.bin"), "next-load.bin written");
  if (declare_movies(next, 0) || play(next, &next_input)) return 1;
  expect(write_named_projection(next, out, "next-played.bin"), "next-played.bin written");

  CALL("ov_liberar_mundo", ov_liberar_mundo(world));
  CALL("ov_liberar_mundo", ov_liberar_mundo(next));
  free_files(files, FILE_COUNT);
  if (failures > 0) return 1;
  printf("play_mission: MONDE01.ETA won and continued into MONDE02.ETA at difficulty %u, %u frames played in each\n",
         difficulty, FRAMES);
  return 0;
}
