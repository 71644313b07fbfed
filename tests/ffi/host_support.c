/* What the C hosts of the engine's interface share (host_support.h). */
#include "host_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ostvar_engine.h"

/* Helps the C test hosts with file reading and writing, error reports, mission records and checks
   on a world's memory. fail and check_failed add to this shared count, which is never reset here,
   so a host can judge its whole run by it. Memory checks go through projection, whose image is a
   little-endian block count followed by blocks of address, size and bytes. read_memory and
   mark_victory walk that format, the latter handing the blocks back to the engine. Buffers
   returned by read_file and projection belong to the caller. */
int failures = 0;

void fail(const char* what, uint32_t status) {
  char text[512] = "";
  uint32_t needed = 0;
  if (ov_erro_mensagem(text, sizeof text, &needed) != OV_OK) snprintf(text, sizeof text, "(text of %u bytes)", needed);
  fprintf(stderr, "%s: %s: status %u: %s\n", host_program, what, status, text);
  ++failures;
}

void check_failed(const char* what) {
  fprintf(stderr, "%s: check failed: %s\n", host_program, what);
  ++failures;
}

/* Returns a buffer the caller frees, or NULL when the file cannot be opened, is empty or is read
   short. The length may be set even when the read fails, so callers test the pointer. */
uint8_t* read_file(const char* path, uint32_t* length) {
  FILE* f = fopen(path, "rb");
  uint8_t* bytes = NULL;
  long size;
  if (f == NULL) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
    bytes = malloc((size_t)size);
    if (bytes != NULL && fread(bytes, 1, (size_t)size, f) != (size_t)size) {
      free(bytes);
      bytes = NULL;
    }
    *length = (uint32_t)size;
  }
  fclose(f);
  return bytes;
}

int write_file(const char* path, const uint8_t* bytes, size_t length) {
  FILE* f = fopen(path, "wb");
  int ok = f != NULL && fwrite(bytes, 1, length, f) == length;
  /* Buffered bytes may be written out only at fclose, so its failure counts as a failed write. */
  if (f != NULL && fclose(f) != 0) ok = 0;
  return ok;
}

/* The world's memory projection buffer, sized by a first call without one. */
uint8_t* projection(uint64_t world, uint32_t* size) {
  uint8_t* buffer;
  uint32_t status = ov_projetar_tudo(world, NULL, 0, size);
  /* The probe passes no buffer, so the too-small status is the expected answer and comes with the
     size; even OK is a failure here. */
  if (status != OV_ERRO_BUFFER_PEQUENO) {
    fail("ov_projetar_tudo size probe", status);
    return NULL;
  }
  buffer = malloc(*size);
  if (buffer == NULL) return NULL;
  status = ov_projetar_tudo(world, buffer, *size, size);
  if (status != OV_OK) {
    fail("ov_projetar_tudo", status);
    free(buffer);
    return NULL;
  }
  return buffer;
}

/* Writes a binary PPM. Each surface byte is a palette index and the palette holds three bytes per
   colour, so index 5 takes its colour from bytes 15 to 17. */
int write_picture(const char* path, const uint8_t* surface, const uint8_t* palette) {
  FILE* f = fopen(path, "wb");
  uint32_t i;
  int ok = f != NULL;
  if (!ok) return 0;
  fprintf(f, "P6\n800 600\n255\n");
  for (i = 0; i < 800u * 600u && ok; ++i) ok = fwrite(palette + 3u * surface[i], 1, 3, f) == 3;
  if (fclose(f) != 0) ok = 0;
  return ok;
}

int same_image(uint64_t a, uint64_t b) {
  uint32_t size_a = 0, size_b = 0;
  uint8_t* image_a = projection(a, &size_a);
  uint8_t* image_b = projection(b, &size_b);
  /* A missing image or a size difference settles the result before memcmp reads anything; a failed
     projection thus counts as different. */
  int same = image_a != NULL && image_b != NULL && size_a == size_b && memcmp(image_a, image_b, size_a) == 0;
  free(image_a);
  free(image_b);
  return same;
}

int write_projection(uint64_t world, const char* path) {
  uint32_t size = 0;
  uint8_t* buffer = projection(world, &size);
  int ok;
  if (buffer == NULL) return 0;
  ok = write_file(path, buffer, size);
  free(buffer);
  return ok;
}

uint64_t address_of(const void* p) { return (uint64_t)(uintptr_t)p; }

/* On failure this prints the path but leaves the failure count alone, so the caller has to act on
   the returned 0. */
int read_into(const char* dir, const char* name, File* file) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  file->length = 0;
  file->bytes = read_file(path, &file->length);
  if (file->bytes == NULL) fprintf(stderr, "%s: cannot read %s\n", host_program, path);
  return file->bytes != NULL;
}

const char* const kLegacyFiles[FILE_COUNT] = {"INSTALHD/OSTVAR.EXE",   "INSTALHD/OSTVAR.INI",  "INSTALHD/OSTVAR.RUL",
                                              "INSTALHD/OSTVAR.SBL",   "INSTALHD/TABLEAU.COL", "INSTALHD/COULEUR.MAP",
                                              "INSTALHD/PLATGAME.PIE", "INSTALHD/MONSTRE.INI", "INSTALHD/TEXTES.TXT",
                                              "WORLD/MONDE01.ETA",     "WORLD/MONDE02.ETA",    "INSTALHD/EVENTS.INI",
                                              "ASSETS/TITRE.PIE"};

int read_legacy_files(const char* cd, File files[FILE_COUNT]) {
  int read_all = 1;
  uint32_t i;
  /* The &= keeps the loop going after a miss, so each missing file is reported and every entry is
     set for free_files. */
  for (i = 0; i < FILE_COUNT; ++i) read_all &= read_into(cd, kLegacyFiles[i], &files[i]);
  return read_all;
}

void free_files(File* files, uint32_t count) {
  uint32_t i;
  for (i = 0; i < count; ++i) {
    free(files[i].bytes);
    files[i].bytes = NULL;
  }
}

/* The spans only borrow the file bytes, so free_files may run only once the spans are no longer
   needed. */
void legacy_spans(const File* files, uint32_t count, OvMissaoBytes* spans) {
  uint32_t i;
  for (i = 0; i < count; ++i) {
    spans[i].reservado = 0;
    spans[i].tamanho = files[i].length;
    spans[i].dados = address_of(files[i].bytes);
  }
}

void host_config(OvMissaoConfig* c, uint32_t mode, uint32_t rules) {
  memset(c, 0, sizeof *c);
  c->versao = 1;
  c->preenchimento = 0;
  c->semente_ia = 0x123456u;
  c->palavra_runtime = 1;
  c->ticks_por_segundo = 20;
  c->base_ms = 0;
  c->modo_execucao = mode;
  c->regras = rules;
  c->contadores[0] = 5;
  c->contadores[1] = 2;
  c->contadores[2] = 1;
  c->contexto.words[0] = 400;
  c->contexto.words[1] = 300;
  c->contexto.words[2] = 0x60076000u;
  c->contexto.words[3] = 1;
  c->contexto.words[10] = 0x2007EC0u;
  c->contexto.words[14] = 0x3000000u;
}

/* Static storage, because the contract returned below carries this address out of the function. */
static const char kInstallFolder[] = "C:\\OSTVAR";

OvEventsHostContract events_contract(const File* events) {
  OvEventsHostContract c;
  memset(&c, 0, sizeof c);
  c.size = sizeof c;
  c.version = 1;
  c.mapping = address_of(kInstallFolder);
  c.mapping_length = (uint32_t)strlen(kInstallFolder);
  c.text = address_of(events->bytes);
  c.text_length = events->length;
  return c;
}

int install_render_manifest(const char* cd) {
  File manifest;
  uint32_t status;
  if (!read_into(cd, "manifests/render-assets.json", &manifest)) return 0;
  status = ov_instalar_manifesto_render_v1(manifest.bytes, manifest.length);
  free(manifest.bytes);
  if (status != OV_OK) fail("ov_instalar_manifesto_render_v1", status);
  return status == OV_OK;
}

static uint32_t u32_le(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* The range has to lie within a single block. In a 16-byte block at 0x1000, four bytes at 0x100C
   are found and five are not. */
int read_memory(uint64_t world, uint32_t address, uint8_t* out, uint32_t length) {
  uint32_t size = 0, count, i, offset = 4;
  uint8_t* image = projection(world, &size);
  int found = 0;
  if (image == NULL || size < 4) {
    free(image);
    return 0;
  }
  count = u32_le(image);
  for (i = 0; i < count && !found && offset + 8 <= size; ++i) {
    const uint32_t base = u32_le(image + offset);
    const uint32_t block = u32_le(image + offset + 4);
    if (block > size - offset - 8) break;
    if (address >= base && address - base <= block && length <= block - (address - base)) {
      memcpy(out, image + offset + 8 + (address - base), length);
      found = 1;
    }
    offset += 8 + block;
  }
  free(image);
  return found;
}

/* Where the legacy game keeps the result of the mission-end test and the
 * victory flag: a won game leaves both at 1. */
#define MISSION_RESULT_ADDRESS 0x4E05A0u
#define VICTORY_FLAG_ADDRESS 0x4E1D84u

/* The two bytes set in the world's image and the image loaded back. */
int mark_victory(uint64_t world) {
  uint32_t size = 0, count, i, offset = 4;
  uint8_t* image = projection(world, &size);
  OvBloco* blocks;
  /* Starts as failure: unlike the other helpers here that report an outcome, 0 means success and 1
     means failure. */
  int status = 1;
  if (image == NULL) return 1;
  count = u32_le(image);
  blocks = calloc(count, sizeof *blocks);
  for (i = 0; blocks != NULL && i < count; ++i) {
    const uint8_t* p = image + offset;
    blocks[i].endereco = u32_le(p);
    blocks[i].tamanho = u32_le(p + 4);
    /* The blocks point into the image, so it is freed only after the load. */
    blocks[i].dados = address_of(p + 8);
    /* Unsigned subtraction makes this one test for both bounds: a block starting at 0x4E0000 gives
       0x5A0, while one starting just above the address wraps to a huge value that is not below its
       size. */
    if (MISSION_RESULT_ADDRESS - blocks[i].endereco < blocks[i].tamanho) {
      image[offset + 8 + (MISSION_RESULT_ADDRESS - blocks[i].endereco)] = 1;
    }
    if (VICTORY_FLAG_ADDRESS - blocks[i].endereco < blocks[i].tamanho) {
      image[offset + 8 + (VICTORY_FLAG_ADDRESS - blocks[i].endereco)] = 1;
    }
    offset += 8 + blocks[i].tamanho;
  }
  if (blocks != NULL) {
    const uint32_t loaded = ov_carregar_blocos(world, blocks, count);
    if (loaded == OV_OK) {
      status = 0;
    } else {
      fail("ov_carregar_blocos", loaded);
    }
  }
  free(blocks);
  free(image);
  return status;
}
