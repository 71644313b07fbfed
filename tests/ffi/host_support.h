/* What the C hosts of the engine's interface share: failures reported with
 * the interface's last-error text, files read and written whole, the memory
 * projection of a world, and a surface written as a picture. Each host
 * names itself in host_program. */
#ifndef OSTVAR_HOST_SUPPORT_H
#define OSTVAR_HOST_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

extern const char host_program[];
extern int failures;

/* Reports a failed call with its status and the interface's text. */
void fail(const char* what, uint32_t status);

#define CALL(what, expression)             \
  do {                                     \
    const uint32_t status_ = (expression); \
    if (status_ != OV_OK) {                \
      fail(what, status_);                 \
      return 1;                            \
    }                                      \
  } while (0)

void check_failed(const char* what);

#define CHECK(what, condition) \
  do {                         \
    if (!(condition)) {        \
      check_failed(what);      \
      return 1;                \
    }                          \
  } while (0)

/* A whole file (NULL when it cannot be read or is empty) and its length. */
uint8_t* read_file(const char* path, uint32_t* length);
int write_file(const char* path, const uint8_t* bytes, size_t length);

/* The world's memory projection buffer, sized by a first call without one. */
uint8_t* projection(uint64_t world, uint32_t* size);
/* The projection written to a file. */
int write_projection(uint64_t world, const char* path);
/* Whether two worlds project to the same bytes. */
int same_image(uint64_t a, uint64_t b);

/* An 800 x 600 surface in its 768-byte palette as a binary PPM, for a person
 * to look at. */
int write_picture(const char* path, const uint8_t* surface, const uint8_t* palette);

#endif
