/* What the C hosts of the engine's interface share: failures reported with
 * the interface's last-error text, files read and written whole, the memory
 * projection of a world, and a surface written as a picture. Each host
 * names itself in host_program. */
#ifndef OSTVAR_HOST_SUPPORT_H
#define OSTVAR_HOST_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include "ostvar_engine.h"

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

/* A file of the CD folder, read whole. */
typedef struct File {
  uint8_t* bytes;
  uint32_t length;
} File;
/* DIR/NAME into `file`; reports and returns 0 when it cannot be read. */
int read_into(const char* dir, const char* name, File* file);

uint64_t address_of(const void* p);

/* The legacy files of a mission or main-menu start, in the interface's
 * order, then the stage files, EVENTS.INI and TITRE.PIE. */
enum { EXE, INI, RUL, SBL, TABLEAU, COULEUR, PLATGAME, MONSTRE, TEXTES, STAGE1, STAGE2, EVENTS, TITRE, FILE_COUNT };
extern const char* const kLegacyFiles[FILE_COUNT];
/* Reads the CD's legacy files; 0 when one is missing. */
int read_legacy_files(const char* cd, File files[FILE_COUNT]);
void free_files(File* files, uint32_t count);
/* The first `count` files as the mission family's spans. */
void legacy_spans(const File* files, uint32_t count, OvMissaoBytes* spans);

/* How this host starts a mission or the main menu: the legacy game's frame
 * counters and stack word, the mouse at 400, 300. */
void host_config(OvMissaoConfig* config, uint32_t mode, uint32_t rules);
/* The EVENTS.INI contract of the legacy install folder C:\OSTVAR. */
OvEventsHostContract events_contract(const File* events);
/* Installs the CD's render manifest. */
int install_render_manifest(const char* cd);

/* `length` bytes of a world's memory at a legacy address, read from its
 * projection; 0 when the address is not in one block. */
int read_memory(uint64_t world, uint32_t address, uint8_t* out, uint32_t length);

/* The world's memory projection buffer, sized by a first call without one. */
uint8_t* projection(uint64_t world, uint32_t* size);
/* The projection written to a file. */
int write_projection(uint64_t world, const char* path);
/* Whether two worlds project to the same bytes. */
int same_image(uint64_t a, uint64_t b);

/* An 800 x 600 surface in its 768-byte palette as a binary PPM, for a person
 * to look at. */
int write_picture(const char* path, const uint8_t* surface, const uint8_t* palette);

/* A won mission, as the game leaves it: the stage-end result and the
 * victory flag set in the world's image, to continue the campaign without
 * playing the mission out. */
int mark_victory(uint64_t world);

#endif
