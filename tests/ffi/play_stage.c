/* A host written in C that plays a stage through the engine's interface
 * alone: it takes the world of a stage after its start phase from a saved
 * game, loads its memory blocks into a world of its own, steps it frame by
 * frame with mouse and key input (the player events coming back), saves it
 * to bytes and to a file with two inputs still pending, goes on in the world
 * decoded from the bytes, checks the one decoded from the file against it,
 * draws a frame into its own 800 x 600 surface and palette, and writes the
 * memory projection of every tenth frame for the digests to be compared with
 * `ovtool step` on the same stage and input.
 *
 *   play_stage --script                 prints its input as an ovtool input script
 *   play_stage CD START.ovs FRAMES SAVE_AT OUT
 *
 * Exits 0 when every call gave what the interface promises, 1 otherwise. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_support.h"
#include "ostvar_engine.h"

const char host_program[] = "play_stage";

enum { MOVE, LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP, KEY_DOWN, KEY_UP };

typedef struct Event {
  uint32_t frame;
  int kind;
  uint32_t x, y, key;
} Event;

/* A box drag selects the walkers in view, a click sends them, Shift held
 * with two clicks queues two more destinations, a click picks one unit, a
 * click moves it and the right button drops the selection. */
static const Event kEvents[] = {
    {2, MOVE, 150, 150, 0},       {3, LEFT_DOWN, 150, 150, 0},   {4, MOVE, 260, 500, 0},
    {5, LEFT_UP, 260, 500, 0},    {8, LEFT_DOWN, 420, 300, 0},   {8, LEFT_UP, 420, 300, 0},
    {10, KEY_DOWN, 0, 0, 16},     {11, LEFT_DOWN, 620, 140, 0},  {11, LEFT_UP, 620, 140, 0},
    {12, LEFT_DOWN, 710, 420, 0}, {12, LEFT_UP, 710, 420, 0},    {13, KEY_UP, 0, 0, 16},
    {14, LEFT_DOWN, 200, 200, 0}, {14, LEFT_UP, 200, 200, 0},    {16, LEFT_DOWN, 360, 380, 0},
    {16, LEFT_UP, 360, 380, 0},   {18, RIGHT_DOWN, 360, 380, 0}, {18, RIGHT_UP, 360, 380, 0},
};
#define EVENT_COUNT (sizeof kEvents / sizeof kEvents[0])

static const char* event_word(int kind) {
  switch (kind) {
    case MOVE:
      return "move";
    case LEFT_DOWN:
      return "left down";
    case LEFT_UP:
      return "left up";
    case RIGHT_DOWN:
      return "right down";
    case RIGHT_UP:
      return "right up";
    case KEY_DOWN:
      return "key down";
    default:
      return "key up";
  }
}

static void print_script(void) {
  size_t i;
  printf("# The input of tests/ffi/play_stage.c\ncapture sounds\n");
  for (i = 0; i < EVENT_COUNT; ++i) {
    const Event* e = &kEvents[i];
    if (e->kind == KEY_DOWN || e->kind == KEY_UP) {
      printf("%u %s %u\n", e->frame, event_word(e->kind), e->key);
    } else {
      printf("%u %s %u %u\n", e->frame, event_word(e->kind), e->x, e->y);
    }
  }
}

/* The host input of one frame: its messages (phase 2 only), the keys held
 * since earlier frames and the cursor where the last mouse event left it. */
typedef struct FrameInput {
  OvInputMessage messages[16];
  uint32_t message_count;
  OvKeyState keys[256];
  uint32_t key_count;
  int cursor;
  uint32_t x, y;
} FrameInput;

static void frame_input(uint32_t frame, FrameInput* out) {
  static const uint32_t kMessage[] = {0x200, 0x201, 0x202, 0x204, 0x205, 0x100, 0x101};
  int held[256] = {0};
  size_t i;
  uint32_t k;
  memset(out, 0, sizeof *out);
  for (i = 0; i < EVENT_COUNT && kEvents[i].frame <= frame; ++i) {
    const Event* e = &kEvents[i];
    OvInputMessage m;
    if (e->kind == KEY_DOWN || e->kind == KEY_UP) {
      held[e->key] = e->kind == KEY_DOWN;
      m.message = kMessage[e->kind];
      m.wparam = e->key;
      m.lparam = 0;
    } else {
      out->cursor = 1;
      out->x = e->x;
      out->y = e->y;
      m.message = kMessage[e->kind];
      m.wparam = 0;
      m.lparam = (e->y << 16) | e->x;
    }
    if (e->frame != frame) continue;
    if (e->kind != MOVE && e->kind != KEY_DOWN && e->kind != KEY_UP) {
      OvInputMessage move = {0x200, 0, m.lparam};
      out->messages[out->message_count++] = move;
    }
    out->messages[out->message_count++] = m;
  }
  for (k = 0; k < 256; ++k) {
    if (held[k]) {
      out->keys[out->key_count].key = k;
      out->keys[out->key_count].state = 0x8000;
      ++out->key_count;
    }
  }
}

static OvHostInput host_record(const FrameInput* in, uint32_t phase) {
  OvHostInput r;
  memset(&r, 0, sizeof r);
  r.size = sizeof r;
  r.flags = OV_ENTRADA_SONS | (in->cursor ? OV_ENTRADA_CURSOR : 0u);
  r.x = in->x;
  r.y = in->y;
  if (phase == 2 && in->message_count > 0) {
    r.messages = (uint64_t)(uintptr_t)in->messages;
    r.message_count = in->message_count;
  }
  if (in->key_count > 0) {
    r.keys = (uint64_t)(uintptr_t)in->keys;
    r.key_count = in->key_count;
  }
  return r;
}

/* A whole file; NULL when it cannot be read. */
static uint32_t u32_at(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static int write_frame(uint64_t world, const char* out, uint32_t frame) {
  char path[4096];
  snprintf(path, sizeof path, "%s/frame-%04u.bin", out, frame);
  return write_projection(world, path);
}

typedef struct Tally {
  uint32_t orders, sounds, events, boundaries;
} Tally;

/* The boundaries the last step logged. */
static int tally_frame_events(uint64_t world, Tally* tally) {
  uint32_t count = 0, i;
  uint32_t status = ov_eventos_quadro(world, NULL, 0, &count);
  OvFrameEvent* events;
  if (status != (count == 0 ? OV_OK : OV_ERRO_BUFFER_PEQUENO)) {
    fail("ov_eventos_quadro size probe", status);
    return 0;
  }
  if (count == 0) return 1;
  events = malloc(count * sizeof *events);
  if (events == NULL) return 0;
  status = ov_eventos_quadro(world, events, count, &count);
  if (status != OV_OK) {
    fail("ov_eventos_quadro", status);
    free(events);
    return 0;
  }
  for (i = 0; i < count; ++i) tally->boundaries += events[i].kind == 2;
  free(events);
  return 1;
}

/* The player events of the last input step. */
static int tally_player_events(uint64_t world, Tally* tally) {
  uint32_t count = 0, i;
  uint32_t status = ov_eventos_entrada(world, NULL, 0, &count);
  OvPlayerEvent* events;
  if (status != (count == 0 ? OV_OK : OV_ERRO_BUFFER_PEQUENO)) {
    fail("ov_eventos_entrada size probe", status);
    return 0;
  }
  if (count == 0) return 1;
  events = malloc(count * sizeof *events);
  if (events == NULL) return 0;
  status = ov_eventos_entrada(world, events, count, &count);
  if (status != OV_OK) {
    fail("ov_eventos_entrada", status);
    free(events);
    return 0;
  }
  for (i = 0; i < count; ++i) {
    tally->events++;
    if (events[i].kind == 7) tally->orders++;
    if (events[i].kind == 10) tally->sounds++;
  }
  free(events);
  return 1;
}

/* One frame of play: phase 2 with the frame's messages, phase 3 without. */
static int play_frame(uint64_t world, uint32_t frame, OvFrameInput* input, Tally* tally) {
  FrameInput in;
  OvHostInput record;
  uint32_t phase;
  frame_input(frame, &in);
  for (phase = 2; phase <= 3; ++phase) {
    record = host_record(&in, phase);
    CALL("ov_passo_quadro_entrada", ov_passo_quadro_entrada(world, phase, input, &record));
    if (!tally_player_events(world, tally)) return 1;
  }
  if (!tally_frame_events(world, tally)) return 1;
  return 0;
}

/* The render assets: asset0.bin .. asset8.bin of the CD's ASSETS folder. */
typedef struct Assets {
  uint8_t* files[9];
  uint32_t lengths[9];
  OvRenderBytes spans[9];
} Assets;

static int read_assets(const char* cd, Assets* a) {
  char path[4096];
  int i;
  for (i = 0; i < 9; ++i) {
    snprintf(path, sizeof path, "%s/ASSETS/asset%d.bin", cd, i);
    a->files[i] = read_file(path, &a->lengths[i]);
    if (a->files[i] == NULL) {
      fprintf(stderr, "play_stage: cannot read %s\n", path);
      return 0;
    }
    a->spans[i].dados = (uint64_t)(uintptr_t)a->files[i];
    a->spans[i].tamanho = a->lengths[i];
    a->spans[i].padding = 0;
  }
  return 1;
}

static void free_assets(Assets* a) {
  int i;
  for (i = 0; i < 9; ++i) free(a->files[i]);
}

static int install_manifest(const char* cd, const char* name, uint32_t (*install)(const uint8_t*, uint32_t)) {
  char path[4096];
  uint32_t length = 0;
  uint8_t* json;
  uint32_t status;
  snprintf(path, sizeof path, "%s/manifests/%s", cd, name);
  json = read_file(path, &length);
  if (json == NULL) {
    fprintf(stderr, "play_stage: cannot read %s\n", path);
    return 0;
  }
  status = install(json, length);
  free(json);
  if (status != OV_OK) {
    fail(name, status);
    return 0;
  }
  return 1;
}

/* Draws the world's current generation with a renderer made from the CD's
 * seven files and the world's tables, then with one made from the nine
 * asset files and the first one's terrain cache: the same picture. */
static int draw(uint64_t world, const Assets* assets, const char* out) {
  static uint8_t surface[480000], second[480000], palette[768], cursor[1024], cache[270336];
  uint64_t first_renderer = 0, other_renderer = 0, generation = 0;
  uint32_t phase = 0, counter = 0, cursor_length = 0, cache_length = 0, count = 0, nonzero = 0, i;
  OvRenderBytes initial;
  OvRenderCache terrain;
  OvRenderResult result;
  char path[4096];
  memset(surface, 0, sizeof surface);
  initial.dados = (uint64_t)(uintptr_t)surface;
  initial.tamanho = sizeof surface;
  initial.padding = 0;
  CALL("ov_render_criar_cd", ov_render_criar_cd(world, assets->spans, 7, &initial, &first_renderer));
  CHECK("a renderer handle is never a world's", first_renderer != world && first_renderer != 0);
  CALL("ov_render_cache", ov_render_cache(first_renderer, cursor, sizeof cursor, cache, sizeof cache, &cursor_length,
                                          &cache_length, &count));
  CHECK("terrain cache sizes", cursor_length == 1024 && cache_length == 270336 && count <= 255);
  memset(&terrain, 0, sizeof terrain);
  terrain.cursor = (uint64_t)(uintptr_t)cursor;
  terrain.cursor_tamanho = cursor_length;
  terrain.cache = (uint64_t)(uintptr_t)cache;
  terrain.cache_tamanho = cache_length;
  terrain.count = count;
  CALL("ov_render_criar", ov_render_criar(world, assets->spans, 9, &initial, &terrain, &other_renderer));

  CALL("ov_render_geracao", ov_render_geracao(world, &generation, &phase, &counter));
  CHECK("drawn after a game tick", phase == 3);
  memset(&result, 0xAB, sizeof result);
  CALL("ov_render_quadro",
       ov_render_quadro(first_renderer, generation, 1, surface, sizeof surface, palette, sizeof palette, &result));
  CHECK("render result", result.status == 0 && result.generation == generation && result.counter == counter &&
                             result.width == 800 && result.height == 600 && result.pitch == 800 &&
                             result.surface_bytes == 480000 && result.palette_bytes == 768 && result.format == 1);
  CHECK("drawn, not stopped", result.disposition <= 1 && result.stop_address == 0 && result.stop_routine[0] == 0 &&
                                  result.stop_detail[0] == 0);
  for (i = 0; i < sizeof surface; ++i) nonzero += surface[i] != 0;
  CHECK("the picture is not empty", nonzero > 48000);
  CALL("ov_render_quadro (second renderer)",
       ov_render_quadro(other_renderer, generation, 1, second, sizeof second, palette, sizeof palette, &result));
  CHECK("both renderers draw the same picture", memcmp(surface, second, sizeof surface) == 0);
  CHECK("a stale generation is refused", ov_render_quadro(first_renderer, generation - 1, 1, surface, sizeof surface,
                                                          palette, sizeof palette, &result) == OV_ERRO_GERACAO_ANTIGA);
  snprintf(path, sizeof path, "%s/frame.ppm", out);
  CHECK("picture written", write_picture(path, second, palette));
  printf("drawn generation %llu counter %u disposition %u: %u of 480000 pixels coloured\n",
         (unsigned long long)generation, counter, result.disposition, nonzero);
  CALL("ov_render_liberar", ov_render_liberar(first_renderer));
  CALL("ov_render_liberar", ov_render_liberar(other_renderer));
  CHECK("a released renderer is gone", ov_render_liberar(first_renderer) == OV_ERRO_HANDLE);
  return 0;
}

/* Saves the world with the next frame's two inputs pending, to bytes and to
 * a file, and decodes both into new worlds. */
static int save_and_load(uint64_t world, const OvFrameInput* input, uint32_t next_frame, const char* out,
                         uint64_t* from_bytes, OvFrameInput* bytes_input, uint64_t* from_file,
                         OvFrameInput* file_input) {
  FrameInput in;
  OvHostInput record;
  uint32_t needed = 0, pending = 0, status;
  uint8_t* bytes;
  char path[4096];
  frame_input(next_frame, &in);
  record = host_record(&in, 2);
  CALL("ov_entrada_enfileirar phase 2", ov_entrada_enfileirar(world, 2, &record));
  record = host_record(&in, 3);
  CALL("ov_entrada_enfileirar phase 3", ov_entrada_enfileirar(world, 3, &record));
  CALL("ov_entrada_quantidade_pendente", ov_entrada_quantidade_pendente(world, &pending));
  CHECK("two inputs pending", pending == 2);

  status = ov_salvar_bytes(world, input, NULL, 0, &needed);
  CHECK("ov_salvar_bytes size probe gives BufferTooSmall", status == OV_ERRO_BUFFER_PEQUENO && needed > 64);
  bytes = malloc(needed);
  CHECK("memory", bytes != NULL);
  CALL("ov_salvar_bytes", ov_salvar_bytes(world, input, bytes, needed, &needed));
  snprintf(path, sizeof path, "%s/save.ovs", out);
  CALL("ov_salvar_arquivo", ov_salvar_arquivo(world, input, path, (uint32_t)strlen(path)));
  CALL("ov_carregar_bytes", ov_carregar_bytes(bytes, needed, from_bytes, bytes_input));
  bytes[100] ^= 1; /* one bit of the packed payload changed */
  status = ov_carregar_bytes(bytes, needed, &world, bytes_input);
  CHECK("a damaged saved game is refused by its digest", status == OV_ERRO_SALVO_SOMA);
  free(bytes);
  CALL("ov_carregar_arquivo", ov_carregar_arquivo(path, (uint32_t)strlen(path), from_file, file_input));
  CALL("ov_entrada_quantidade_pendente", ov_entrada_quantidade_pendente(*from_bytes, &pending));
  CHECK("the loaded world has the two pending inputs", pending == 2);
  CHECK("the saved frame input comes back",
        memcmp(bytes_input, input, sizeof *input) == 0 && memcmp(file_input, input, sizeof *input) == 0);
  return 0;
}

/* The blocks of a memory projection buffer, pointing into it; NULL when
 * the buffer does not hold its regions exactly. */
static OvBloco* blocks_of(const uint8_t* buffer, uint32_t size, uint32_t* count) {
  uint32_t i, offset = 4;
  OvBloco* blocks;
  *count = u32_at(buffer);
  blocks = calloc(*count + 1u, sizeof *blocks);
  if (blocks == NULL) return NULL;
  for (i = 0; i < *count && offset + 8 <= size; ++i) {
    blocks[i].endereco = u32_at(buffer + offset);
    blocks[i].tamanho = u32_at(buffer + offset + 4);
    blocks[i].dados = (uint64_t)(uintptr_t)(buffer + offset + 8);
    offset += 8 + blocks[i].tamanho;
  }
  if (i != *count || offset != size) {
    free(blocks);
    return NULL;
  }
  return blocks;
}

/* The world of the start file's image, built from its blocks. */
static int world_from_blocks(const char* start, uint64_t* world, OvFrameInput* input, uint8_t** first_image,
                             uint32_t* first_size) {
  uint64_t saved = 0, ticks = 0, mine_ticks = 0;
  uint32_t ms = 0, size = 0, count = 0, rules = 0;
  uint8_t* buffer;
  OvBloco* blocks;
  CALL("ov_carregar_arquivo (start)", ov_carregar_arquivo(start, (uint32_t)strlen(start), &saved, input));
  CALL("ov_relogio", ov_relogio(saved, &ticks, &ms));
  CALL("ov_regras", ov_regras(saved, &rules));
  buffer = projection(saved, &size);
  CHECK("projection of the start", buffer != NULL && size >= 4);
  blocks = blocks_of(buffer, size, &count);
  CHECK("the buffer holds its regions exactly", blocks != NULL);
  CALL("ov_criar_mundo", ov_criar_mundo(OV_VERSAO, 30, 0, world));
  CHECK("handles are never reused", *world > saved);
  CALL("ov_carregar_blocos", ov_carregar_blocos(*world, blocks, count));
  CALL("ov_regras_definir", ov_regras_definir(*world, rules));
  CALL("ov_avancar_ticks", ov_avancar_ticks(*world, ticks));
  CALL("ov_relogio", ov_relogio(*world, &mine_ticks, &ms));
  CHECK("the clock goes on from the start's", mine_ticks == ticks);
  CALL("ov_liberar_mundo", ov_liberar_mundo(saved));
  CHECK("a released world is gone", ov_liberar_mundo(saved) == OV_ERRO_HANDLE);
  free(blocks);
  *first_image = buffer;
  *first_size = size;
  return 0;
}

/* The host's text files go into a world too: EVENTS.INI and TEXTES.TXT
 * each add their region. */
static int load_texts(const char* cd, uint64_t world) {
  char path[4096];
  uint32_t before = 0, after = 0, length = 0;
  uint8_t* text;
  CALL("ov_quantidade_blocos", ov_quantidade_blocos(world, &before));
  snprintf(path, sizeof path, "%s/INSTALHD/EVENTS.INI", cd);
  text = read_file(path, &length);
  CHECK("EVENTS.INI read", text != NULL);
  CALL("ov_carregar_eventos", ov_carregar_eventos(world, text, length));
  free(text);
  snprintf(path, sizeof path, "%s/INSTALHD/TEXTES.TXT", cd);
  text = read_file(path, &length);
  CHECK("TEXTES.TXT read", text != NULL);
  CHECK("only the bundled language", ov_carregar_textos(world, text, length, 1) == OV_ERRO_CAMINHO);
  CALL("ov_carregar_textos", ov_carregar_textos(world, text, length, 0));
  free(text);
  CALL("ov_quantidade_blocos", ov_quantidade_blocos(world, &after));
  CHECK("the texts are in the image", after > before);
  return 0;
}

int main(int argc, char** argv) {
  const char *cd, *start, *out;
  uint32_t frames, save_at, frame, queued = 0, unit, cells = 0;
  uint64_t world = 0, from_file = 0, scratch = 0, copy = 0;
  OvFrameInput input, file_input, copy_input;
  uint8_t* first_image = NULL;
  uint32_t first_size = 0, autosave_size = 0;
  uint8_t* autosave;
  Tally tally = {0, 0, 0, 0};
  Assets assets;

  if (argc == 2 && strcmp(argv[1], "--script") == 0) {
    print_script();
    return 0;
  }
  if (argc != 6) {
    fprintf(stderr, "usage: play_stage --script | play_stage CD START.ovs FRAMES SAVE_AT OUT\n");
    return 2;
  }
  cd = argv[1];
  start = argv[2];
  frames = (uint32_t)strtoul(argv[3], NULL, 10);
  save_at = (uint32_t)strtoul(argv[4], NULL, 10);
  out = argv[5];
  CHECK("SAVE_AT lies inside the run", save_at >= 1 && save_at < frames);

  CHECK("interface version", ov_versao() == OV_VERSAO);
  CHECK("render contract", ov_render_contrato() == OV_RENDER_CONTRATO);
  CHECK("save family version", ov_salvar_versao() == OV_SALVAR_VERSAO);
  if (!install_manifest(cd, "render-assets.json", ov_instalar_manifesto_render_v1)) return 1;
  if (!install_manifest(cd, "sound-library.json", ov_instalar_manifesto_som_v1)) return 1;
  if (!read_assets(cd, &assets)) return 1;

  if (world_from_blocks(start, &world, &input, &first_image, &first_size) != 0) return 1;
  CHECK("frame 0 written", write_frame(world, out, 0));
  /* The stage autosave, fetched and decoded: the same world. */
  CALL("ov_autosalvar_inicio_fase", ov_autosalvar_inicio_fase(world, &input));
  CHECK("ov_autosalvar_bytes size probe",
        ov_autosalvar_bytes(world, NULL, 0, &autosave_size) == OV_ERRO_BUFFER_PEQUENO);
  autosave = malloc(autosave_size);
  CHECK("memory", autosave != NULL);
  CALL("ov_autosalvar_bytes", ov_autosalvar_bytes(world, autosave, autosave_size, &autosave_size));
  CALL("ov_carregar_bytes (autosave)", ov_carregar_bytes(autosave, autosave_size, &copy, &copy_input));
  free(autosave);
  CHECK("the autosave holds the start", same_image(copy, world) && memcmp(&copy_input, &input, sizeof input) == 0);
  CALL("ov_liberar_mundo (autosave)", ov_liberar_mundo(copy));

  /* A second world from the same blocks takes the host's text files. */
  CALL("ov_criar_mundo (scratch)", ov_criar_mundo(OV_VERSAO_MINIMA, 30, 0, &scratch));
  {
    uint32_t count = 0;
    OvBloco* blocks = blocks_of(first_image, first_size, &count);
    CHECK("blocks of the start", blocks != NULL);
    CALL("ov_carregar_blocos (scratch)", ov_carregar_blocos(scratch, blocks, count));
    free(blocks);
  }
  if (load_texts(cd, scratch) != 0) return 1;
  CALL("ov_liberar_mundo (scratch)", ov_liberar_mundo(scratch));

  for (frame = 1; frame <= frames; ++frame) {
    if (frame == save_at + 1) {
      uint64_t from_bytes = 0;
      OvFrameInput bytes_input;
      if (save_and_load(world, &input, frame, out, &from_bytes, &bytes_input, &from_file, &file_input) != 0) return 1;
      CALL("ov_liberar_mundo", ov_liberar_mundo(world));
      world = from_bytes;
      input = bytes_input;
      /* This frame is the two pending inputs, replayed one phase at a time. */
      CALL("ov_entrada_passo_pendente", ov_entrada_passo_pendente(world, &input));
      CALL("ov_entrada_passo_pendente", ov_entrada_passo_pendente(world, &input));
      CALL("ov_entrada_passo_pendente", ov_entrada_passo_pendente(from_file, &file_input));
      CALL("ov_entrada_passo_pendente", ov_entrada_passo_pendente(from_file, &file_input));
      CALL("ov_entrada_quantidade_pendente", ov_entrada_quantidade_pendente(world, &queued));
      CHECK("the pending inputs are spent", queued == 0);
      CHECK("the worlds from the bytes and from the file agree", same_image(world, from_file));
      if (draw(from_file, &assets, out) != 0) return 1;
      CALL("ov_liberar_mundo", ov_liberar_mundo(from_file));
    } else if (play_frame(world, frame, &input, &tally) != 0) {
      return 1;
    }
    if (frame % 10 == 0 || frame == frames) CHECK("frame written", write_frame(world, out, frame));
  }
  for (unit = 0; unit < 800; ++unit) {
    CALL("ov_fila_ordens", ov_fila_ordens(world, unit, NULL, 0, &queued));
    cells += queued;
  }

  /* A world decoded from a saved game starts without an autosave. */
  CHECK("no autosave in a loaded world", ov_autosalvar_bytes(world, NULL, 0, &autosave_size) == OV_ERRO_SEM_AUTOSALVAR);
  CALL("ov_liberar_mundo", ov_liberar_mundo(world));
  free(first_image);
  free_assets(&assets);
  printf(
      "played %u frames through the interface: %u player events, %u orders, %u sounds, %u boundaries; %u cells "
      "queued\n",
      frames, tally.events, tally.orders, tally.sounds, tally.boundaries, cells);
  return failures == 0 ? 0 : 1;
}
