/* A host written in C that runs the legacy front end through the engine's
 * interface alone: it takes a world at the legacy main menu from a saved
 * game, opens a front-end session over it with the CD's renderer assets and
 * front-end banks, reads the main menu's plan, draws and copies the screen,
 * walks the menus with input records (single player, then a new campaign)
 * serving each request the screens answer with, hands a world of the front
 * end's memory back, and drives the options screen over the main menu.
 * Where the engine has no routine for a step yet the export stops naming it;
 * the walk ends there, prints the stop and still counts as a success.
 *
 *   shell_walk CD MENU.ovs OUT
 *
 * Writes OUT/shell.ppm (the session's picture). Exits 0 when every call gave
 * what the interface promises, 1 otherwise. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ostvar_engine.h"

static int failures = 0;

static void error_text(char* text, size_t size) {
  uint32_t needed = 0;
  if (ov_erro_mensagem(text, (uint32_t)size, &needed) != OV_OK) snprintf(text, size, "(text of %u bytes)", needed);
}

static void fail(const char* what, uint32_t status) {
  char text[512] = "";
  error_text(text, sizeof text);
  fprintf(stderr, "shell_walk: %s: status %u: %s\n", what, status, text);
  ++failures;
}

#define CALL(what, expression)             \
  do {                                     \
    const uint32_t status_ = (expression); \
    if (status_ != OV_OK) {                \
      fail(what, status_);                 \
      return 1;                            \
    }                                      \
  } while (0)

#define CHECK(what, condition)                                 \
  do {                                                         \
    if (!(condition)) {                                        \
      fprintf(stderr, "shell_walk: check failed: %s\n", what); \
      ++failures;                                              \
      return 1;                                                \
    }                                                          \
  } while (0)

static uint8_t* read_file(const char* path, uint32_t* length) {
  FILE* f = fopen(path, "rb");
  uint8_t* bytes = NULL;
  long size = 0;
  if (f == NULL) return NULL;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size > 0 && fseek(f, 0, SEEK_SET) == 0) {
    bytes = malloc((size_t)size);
    if (bytes != NULL && fread(bytes, 1, (size_t)size, f) != (size_t)size) {
      free(bytes);
      bytes = NULL;
    }
  }
  fclose(f);
  *length = (uint32_t)size;
  return bytes;
}

/* Whether a status is the stop of a front-end routine the engine does not
 * have yet: the walk ends there. */
static int not_built(uint32_t status, const char* what) {
  char text[512] = "";
  if (status != OV_ERRO_CAMINHO) return 0;
  error_text(text, sizeof text);
  if (strstr(text, "not built yet") == NULL && strstr(text, "unported") == NULL) return 0;
  printf("shell_walk: %s stops: %s\n", what, text);
  return 1;
}

/* The session's files: asset0.bin .. asset8.bin, MENU.CMP, INVENTE.CMP. */
typedef struct Files {
  uint8_t* bytes[11];
  OvShellBytes spans[11];
} Files;

static int read_files(const char* cd, Files* f) {
  char path[4096];
  int i;
  memset(f, 0, sizeof *f);
  for (i = 0; i < 11; ++i) {
    uint32_t length = 0;
    if (i < 9) {
      snprintf(path, sizeof path, "%s/ASSETS/asset%d.bin", cd, i);
    } else {
      snprintf(path, sizeof path, "%s/ASSETS/%s", cd, i == 9 ? "MENU.CMP" : "INVENTE.CMP");
    }
    f->bytes[i] = read_file(path, &length);
    if (f->bytes[i] == NULL) {
      fprintf(stderr, "shell_walk: cannot read %s\n", path);
      return 0;
    }
    f->spans[i].pointer = (uint64_t)(uintptr_t)f->bytes[i];
    f->spans[i].length = length;
  }
  return 1;
}

static void free_files(Files* f) {
  int i;
  for (i = 0; i < 11; ++i) free(f->bytes[i]);
}

static int write_picture(const char* path, const uint8_t* surface, const uint8_t* palette) {
  FILE* f = fopen(path, "wb");
  size_t i;
  if (f == NULL) return 0;
  fprintf(f, "P6\n800 600\n255\n");
  for (i = 0; i < 480000; ++i) fwrite(palette + 3 * surface[i], 1, 3, f);
  return fclose(f) == 0;
}

/* The screen just entered, painted over a plain picture and drawn once. */
static int show(uint64_t session, uint64_t* generation, const char* what) {
  uint8_t* picture = calloc(480000, 1);
  uint32_t status;
  CHECK("a picture", picture != NULL);
  status = ov_shell_paint_prepared(session, *generation, picture, 480000, generation);
  free(picture);
  CALL("ov_shell_paint_prepared", status);
  CALL("ov_shell_draw", ov_shell_draw(session, *generation, 2, generation));
  printf("shell_walk: %s painted and drawn, generation %llu\n", what, (unsigned long long)*generation);
  return 0;
}

/* Serves a request the screen answered with; 0 when served, 1 on a failure,
 * 2 when the walk ends (a routine not built yet, or a request for the host
 * alone). */
static int serve(uint64_t session, const OvShellEvent* event, uint64_t* generation) {
  uint32_t status;
  switch (event->kind) {
    case 0:
      return 0;
    case 1:
    case 6:
    case 8:
      status = ov_shell_menu_init(session, *generation, NULL, 0, generation);
      if (not_built(status, "ov_shell_menu_init")) return 2;
      CALL("ov_shell_menu_init", status);
      return show(session, generation, "screen");
    case 2:
      status = ov_shell_campaign_reset(session, *generation, NULL, 0, generation);
      if (not_built(status, "ov_shell_campaign_reset")) return 2;
      CALL("ov_shell_campaign_reset", status);
      return show(session, generation, "briefing");
    default:
      printf("shell_walk: the screen asks the host for request %u; the walk ends here\n", event->kind);
      return 2;
  }
}

/* Main menu: Enter on its first item (single player); then Enter on the
 * campaign menu's first item (a new campaign); then Enter on the briefing. */
static int walk(uint64_t session, uint64_t* generation) {
  static const uint32_t kFlags[] = {OV_SHELL_ATIVAR, OV_SHELL_ATIVAR, OV_SHELL_ATIVAR};
  size_t i;
  for (i = 0; i < sizeof kFlags / sizeof kFlags[0]; ++i) {
    OvShellInput input;
    OvShellEvent event;
    uint32_t status;
    int served;
    memset(&input, 0, sizeof input);
    input.version = 1;
    input.flags = kFlags[i];
    input.x = 400;
    input.y = 300;
    input.frame_counter = (uint32_t)(10 * i);
    input.clock = (uint32_t)(3 * i);
    status = ov_shell_input(session, *generation, &input, &event);
    if (not_built(status, "ov_shell_input")) return 0;
    CALL("ov_shell_input", status);
    CHECK("the event carries the new generation", event.generation == *generation + 1);
    *generation = event.generation;
    printf("shell_walk: input %zu: request %u (value %u)\n", i, event.kind, event.value);
    served = serve(session, &event, generation);
    if (served == 1) return 1;
    if (served == 2) return 0;
  }
  return 0;
}

static int options(uint64_t session) {
  OvOpcoesValores values = {1, 1, 0, 1, 2, 63, 0, 0};
  OvOpcoesValores read;
  OvOpcoesEntrada input = {1, 1, 400, 300, 0, 0, 0, 0};
  OvOpcoesEvento event;
  uint8_t* background = calloc(480000, 1);
  uint64_t screen = 0;
  uint32_t status;
  CHECK("the options family's version", ov_opcoes_versao() == OV_OPCOES_VERSAO);
  CHECK("a background", background != NULL);
  status = ov_opcoes_criar(&values, background, 480000, &screen);
  free(background);
  CALL("ov_opcoes_criar", status);
  CALL("ov_opcoes_valores", ov_opcoes_valores(screen, &read));
  CHECK("the values read back", memcmp(&read, &values, sizeof read) == 0);
  values.velocidade = 5;
  CHECK("a speed of 5 is refused", ov_opcoes_definir(screen, &values) == OV_ERRO_ARGUMENTO);
  status = ov_opcoes_abrir(screen, session);
  if (!not_built(status, "ov_opcoes_abrir")) CALL("ov_opcoes_abrir", status);
  status = ov_opcoes_entrada(screen, session, &input, &event);
  if (!not_built(status, "ov_opcoes_entrada")) {
    CALL("ov_opcoes_entrada", status);
    printf("shell_walk: options input: kind %u, item %u, open %u\n", event.kind, event.item, event.open);
  }
  CALL("ov_opcoes_fechar", ov_opcoes_fechar(screen));
  CALL("ov_opcoes_liberar", ov_opcoes_liberar(screen));
  CHECK("a released screen is gone", ov_opcoes_liberar(screen) == OV_ERRO_HANDLE);
  return 0;
}

int main(int argc, char** argv) {
  const char* cd;
  const char* out;
  char path[4096];
  uint8_t* json;
  uint32_t length = 0;
  uint64_t world = 0;
  uint64_t session = 0;
  uint64_t generation = 0;
  uint64_t exported = 0;
  uint32_t blocks = 0;
  OvFrameInput input;
  OvShellPlan plan;
  Files files;
  uint8_t* surface;
  uint8_t palette[768];
  uint32_t status;

  if (argc != 4) {
    fputs("usage: shell_walk CD MENU.ovs OUT\n", stderr);
    return 2;
  }
  cd = argv[1];
  out = argv[3];
  CHECK("the front-end family's version", ov_shell_version() == OV_SHELL_VERSAO);
  snprintf(path, sizeof path, "%s/manifests/render-assets.json", cd);
  json = read_file(path, &length);
  CHECK("the render manifest", json != NULL);
  status = ov_instalar_manifesto_render_v1(json, length);
  free(json);
  CALL("ov_instalar_manifesto_render_v1", status);
  CALL("ov_carregar_arquivo", ov_carregar_arquivo(argv[2], (uint32_t)strlen(argv[2]), &world, &input));
  if (!read_files(cd, &files)) return 1;
  surface = calloc(480000, 1);
  CHECK("a surface", surface != NULL);
  status = ov_shell_create(1, world, files.spans, 11, surface, 480000, &session);
  free_files(&files);
  CALL("ov_shell_create", status);
  /* The session holds a copy of the world: the world can go at once. */
  CALL("ov_liberar_mundo", ov_liberar_mundo(world));

  CALL("ov_shell_plan", ov_shell_plan(session, 2, &plan));
  CHECK("the main menu is shown", plan.current == 1 && plan.required_count == 4 && plan.required_mask == 15);
  printf("shell_walk: main menu shown, background %s, generation %llu\n", plan.background,
         (unsigned long long)plan.generation);
  CALL("ov_shell_enter", ov_shell_enter(session, 0, 2, 0, NULL, 0, NULL, 0, &generation));
  CHECK("entering the screen shown changes nothing", generation == 0);
  status = ov_shell_draw(session, generation, 1, &generation);
  if (!not_built(status, "ov_shell_draw")) CALL("ov_shell_draw", status);
  CALL("ov_shell_copy", ov_shell_copy(session, generation, surface, 480000, palette, sizeof palette));
  snprintf(path, sizeof path, "%s/shell.ppm", out);
  CHECK("the picture written", write_picture(path, surface, palette));
  free(surface);

  if (options(session) != 0) return 1;
  if (walk(session, &generation) != 0) return 1;
  /* The screen the walk ended on. */
  surface = calloc(480000, 1);
  CHECK("a surface", surface != NULL);
  CALL("ov_shell_copy", ov_shell_copy(session, generation, surface, 480000, palette, sizeof palette));
  snprintf(path, sizeof path, "%s/walk.ppm", out);
  CHECK("the last screen written", write_picture(path, surface, palette));
  free(surface);

  CALL("ov_shell_export_world", ov_shell_export_world(session, generation, &exported));
  CALL("ov_quantidade_blocos", ov_quantidade_blocos(exported, &blocks));
  CHECK("the exported world holds the front end's memory", blocks > 0);
  CALL("ov_liberar_mundo", ov_liberar_mundo(exported));
  CHECK("a stale generation is refused",
        ov_shell_export_world(session, generation + 1, &exported) == OV_ERRO_GERACAO_ANTIGA);
  CALL("ov_shell_free", ov_shell_free(session));
  CHECK("a freed session is gone", ov_shell_free(session) == OV_ERRO_HANDLE);
  printf("shell_walk: %d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
