/* What the C hosts of the engine's interface share (host_support.h). */
#include "host_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ostvar_engine.h"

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
  if (f != NULL && fclose(f) != 0) ok = 0;
  return ok;
}

/* The world's memory projection buffer, sized by a first call without one. */
uint8_t* projection(uint64_t world, uint32_t* size) {
  uint8_t* buffer;
  uint32_t status = ov_projetar_tudo(world, NULL, 0, size);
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
