/* The engine's interface: plain functions over engine handles (u64 numbers),
 * fixed-layout little-endian records and caller buffers. Every function but
 * the version functions returns a status code (OV_OK or one of OV_ERRO_*);
 * the failure's text is kept per thread and read with ov_erro_mensagem.
 *
 * Pointers inside records are carried as u64 so that every record has one
 * layout in C and C++ alike; a caller stores (uint64_t)(uintptr_t)pointer.
 * Byte spans and buffers handed in are borrowed for the call only.
 *
 * Compiles as C11 and as C++. */
#ifndef OSTVAR_ENGINE_H
#define OSTVAR_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(OV_ENGINE_BUILD)
#define OV_API __attribute__((visibility("default")))
#else
#define OV_API
#endif

/* --- Versions ------------------------------------------------------------ */
#define OV_VERSAO 0x10006u          /* interface version (major 1, minor 6) */
#define OV_VERSAO_MINIMA 0x10000u   /* the oldest version a world accepts   */
#define OV_RENDER_CONTRATO 0x10009u /* the render family's contract         */
#define OV_SALVAR_VERSAO 1u         /* the save family's version            */

/* --- Status codes -------------------------------------------------------- */
#define OV_OK 0u
#define OV_ERRO_ARGUMENTO 1u       /* a refused argument, or a render input error (told apart by the text) */
#define OV_ERRO_HANDLE 2u          /* 0, released, never issued or of another kind */
#define OV_ERRO_MEMORIA 3u         /* an engine error of the memory image */
#define OV_ERRO_ROTINA 4u          /* a routine that is not in the tables */
#define OV_ERRO_CAMINHO 5u         /* a legacy path the engine does not reproduce */
#define OV_ERRO_BUFFER_PEQUENO 6u  /* the caller's buffer is too small; the needed size is written */
#define OV_ERRO_PANICO 7u          /* an internal check failed */
#define OV_ERRO_ENVENENADO 8u      /* the registry is unusable after an internal failure */
#define OV_ERRO_LIMITE 9u          /* a size or count limit, or the handle counter exhausted */
#define OV_ERRO_VERSAO 10u         /* an interface version the engine does not accept */
#define OV_ERRO_GERACAO_ANTIGA 11u /* a world generation that is no longer current */
#define OV_ERRO_SALVO_INVALIDO 12u /* a malformed saved game */
#define OV_ERRO_SALVO_SOMA 13u     /* a saved game whose digest does not match */
#define OV_ERRO_SALVO_VERSAO 14u   /* a saved game of another format or schema */
#define OV_ERRO_ES 15u             /* a file that cannot be read or written */
#define OV_ERRO_OCUPADO 16u        /* the world cannot be saved now */
#define OV_ERRO_SEM_AUTOSALVAR 17u /* the world has no stage autosave */

/* --- Records ------------------------------------------------------------- */

/* The 72-byte frame input every phase takes and gives back updated. */
typedef struct OvFrameInput {
  uint32_t words[18];
} OvFrameInput;

/* One block of a memory image handed to ov_carregar_blocos (16 bytes). */
typedef struct OvBloco {
  uint32_t endereco; /* legacy address of the block */
  uint32_t tamanho;  /* length in bytes, 1 or more */
  uint64_t dados;    /* pointer to the bytes */
} OvBloco;

/* One entry of a world's frame-event log (72 bytes). */
typedef struct OvFrameEvent {
  uint32_t kind; /* 1 binding, 2 boundary, 3 freed host block */
  uint32_t id;
  uint32_t site;
  uint32_t args[5];
  uint32_t result;
  uint32_t registers[4];
  uint32_t stack[4];
  uint32_t stack_mask;
} OvFrameEvent;

/* The register record of ov_executar_rotina (28 bytes). */
typedef struct OvRegistradores {
  uint32_t words[7];
} OvRegistradores;

/* The host's input of one input step (48 bytes). */
#define OV_ENTRADA_CURSOR 1u /* cursor x and y are valid */
#define OV_ENTRADA_TEXTOS 2u /* capture text requests */
#define OV_ENTRADA_SONS 4u   /* capture sound requests */
typedef struct OvHostInput {
  uint32_t size;          /* 48 */
  uint32_t flags;         /* OV_ENTRADA_* */
  uint32_t x;             /* 0 to 799 with OV_ENTRADA_CURSOR */
  uint32_t y;             /* 0 to 599 with OV_ENTRADA_CURSOR */
  uint64_t messages;      /* pointer to message_count OvInputMessage */
  uint32_t message_count; /* at most 65,536; 0 in phase 3 */
  uint32_t padding0;
  uint64_t keys;      /* pointer to key_count OvKeyState */
  uint32_t key_count; /* at most 256 */
  uint32_t padding1;
} OvHostInput;

/* A window message of the legacy game (12 bytes): 0x100, 0x101, 0x200 to 0x205. */
typedef struct OvInputMessage {
  uint32_t message;
  uint32_t wparam;
  uint32_t lparam;
} OvInputMessage;

/* One key of the key-state list (8 bytes): a virtual key 0 to 255 and what
 * the legacy key-state query answers for it (bit 15: held down). */
typedef struct OvKeyState {
  uint32_t key;
  uint32_t state;
} OvKeyState;

/* One entry of a world's player-event log (64 bytes). */
typedef struct OvPlayerEvent {
  uint32_t kind;  /* 1-5 message loop, 6 key read, 7 order, 8 order slot, 9 text, 10 sound */
  uint32_t phase; /* 2 or 3 */
  uint32_t site;  /* legacy call-site address */
  uint32_t frame; /* the frame counter of the step */
  uint32_t data[12];
} OvPlayerEvent;

/* A byte span handed in by the host (16 bytes). */
typedef struct OvRenderBytes {
  uint64_t dados;
  uint32_t tamanho;
  uint32_t padding;
} OvRenderBytes;

/* A renderer's terrain cache (40 bytes). */
typedef struct OvRenderCache {
  uint64_t cursor;
  uint32_t cursor_tamanho; /* 1,024 */
  uint32_t padding0;
  uint64_t cache;
  uint32_t cache_tamanho; /* 270,336 */
  uint32_t padding1;
  uint32_t count; /* at most 255 */
  uint32_t padding2;
} OvRenderCache;

/* What ov_render_quadro writes (304 bytes). */
typedef struct OvRenderResult {
  uint32_t status;      /* 0, or 6 when the surface or palette buffer was too small */
  uint32_t disposition; /* 0 or 1 drawn, 2 stopped at a legacy routine */
  uint64_t generation;
  uint32_t counter;
  uint32_t width;         /* 800 */
  uint32_t height;        /* 600 */
  uint32_t pitch;         /* 800 */
  uint32_t surface_bytes; /* 480,000 */
  uint32_t palette_bytes; /* 768 */
  uint64_t format;        /* 1 */
  uint64_t renderer_generation;
  uint32_t stop_address;
  char stop_routine[48];
  char stop_detail[192];
  uint32_t padding;
} OvRenderResult;

/* One observation of a drawing (108 bytes). */
typedef struct OvObservation {
  uint32_t kind; /* 1 memory write, 2 routine call */
  uint32_t address;
  char name[48];
  uint32_t count;
  uint32_t arguments[8];
  uint8_t before[8];
  uint8_t after[8];
} OvObservation;

/* The memory projection buffer of ov_projetar_tudo and ov_projetar_liberados:
 * a u32 region count, then per region (ascending base) a u32 base address, a
 * u32 length L and the L bytes; little-endian, no padding. */
#define OV_PROJECAO_CABECALHO 4u
#define OV_PROJECAO_ENTRADA 8u

/* --- Frame, versions and error text -------------------------------------- */
OV_API uint32_t ov_versao(void);
OV_API uint32_t ov_erro_mensagem(char* destination, uint32_t capacity, uint32_t* needed);

/* Process-wide data the application ships: the render assets' digests
 * (manifests/render-assets.json) and the unopened sound library's digests
 * (manifests/sound-library.json), as the JSON texts. */
OV_API uint32_t ov_instalar_manifesto_render_v1(const uint8_t* json, uint32_t length);
OV_API uint32_t ov_instalar_manifesto_som_v1(const uint8_t* json, uint32_t length);

/* --- Worlds --------------------------------------------------------------- */
OV_API uint32_t ov_criar_mundo(uint32_t version, uint32_t tick_rate, uint32_t base_ms, uint64_t* world);
OV_API uint32_t ov_liberar_mundo(uint64_t world);
OV_API uint32_t ov_carregar_blocos(uint64_t world, const OvBloco* blocks, uint32_t count);
OV_API uint32_t ov_carregar_eventos(uint64_t world, const uint8_t* text, uint32_t length);
OV_API uint32_t ov_carregar_textos(uint64_t world, const uint8_t* text, uint32_t length, uint32_t language);
OV_API uint32_t ov_passo_quadro(uint64_t world, uint32_t phase, OvFrameInput* input);
OV_API uint32_t ov_avancar_ticks(uint64_t world, uint64_t ticks);
OV_API uint32_t ov_eventos_quadro(uint64_t world, OvFrameEvent* destination, uint32_t capacity, uint32_t* count);
OV_API uint32_t ov_execucao_definir(uint64_t world, uint32_t mode);
OV_API uint32_t ov_execucao_modo(uint64_t world, uint32_t* mode);
OV_API uint32_t ov_regras(uint64_t world, uint32_t* rules);
OV_API uint32_t ov_regras_definir(uint64_t world, uint32_t rules);
OV_API uint32_t ov_relogio(uint64_t world, uint64_t* ticks, uint32_t* milliseconds);
OV_API uint32_t ov_fila_ordens(uint64_t world, uint32_t unit, uint16_t* destination, uint32_t capacity,
                               uint32_t* count);

/* --- Legacy routine calls ------------------------------------------------- */
OV_API uint32_t ov_executar_rotina(uint64_t world, uint32_t routine, OvRegistradores* registers);
OV_API uint32_t ov_executar_rotina_quadro(uint64_t world, uint32_t id, const uint32_t* arguments, uint32_t count,
                                          uint32_t* result);

/* --- Memory projections --------------------------------------------------- */
OV_API uint32_t ov_quantidade_blocos(uint64_t world, uint32_t* count);
OV_API uint32_t ov_projetar_bloco(uint64_t world, uint32_t index, uint32_t* address, uint8_t* destination,
                                  uint32_t capacity, uint32_t* length);
OV_API uint32_t ov_projetar_tudo(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* needed);
OV_API uint32_t ov_projetar_liberados(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* needed);

/* --- Player input --------------------------------------------------------- */
OV_API uint32_t ov_passo_quadro_entrada(uint64_t world, uint32_t phase, OvFrameInput* input, const OvHostInput* host);
OV_API uint32_t ov_eventos_entrada(uint64_t world, OvPlayerEvent* destination, uint32_t capacity, uint32_t* count);

/* --- Renderers ------------------------------------------------------------ */
OV_API uint32_t ov_render_contrato(void);
OV_API uint32_t ov_render_criar(uint64_t world, const OvRenderBytes* spans, uint32_t count,
                                const OvRenderBytes* surface, const OvRenderCache* cache, uint64_t* renderer);
OV_API uint32_t ov_render_criar_cd(uint64_t world, const OvRenderBytes* spans, uint32_t count,
                                   const OvRenderBytes* surface, uint64_t* renderer);
OV_API uint32_t ov_render_reset(uint64_t renderer, const OvRenderBytes* surface, const OvRenderCache* cache);
OV_API uint32_t ov_render_reset_cd(uint64_t renderer, const OvRenderBytes* surface);
OV_API uint32_t ov_render_cache(uint64_t renderer, uint8_t* cursor, uint32_t cursor_capacity, uint8_t* cache,
                                uint32_t cache_capacity, uint32_t* cursor_length, uint32_t* cache_length,
                                uint32_t* count);
OV_API uint32_t ov_render_liberar(uint64_t renderer);
OV_API uint32_t ov_render_geracao(uint64_t world, uint64_t* generation, uint32_t* phase, uint32_t* counter);
OV_API uint32_t ov_render_quadro(uint64_t renderer, uint64_t generation, uint32_t kind, uint8_t* surface,
                                 uint32_t surface_length, uint8_t* palette, uint32_t palette_length,
                                 OvRenderResult* result);
OV_API uint32_t ov_render_observacoes(uint64_t renderer, OvObservation* destination, uint32_t capacity,
                                      uint32_t* count);
OV_API uint32_t ov_render_fundo_salvo(uint64_t renderer, uint8_t* destination, uint32_t capacity, uint32_t* length,
                                      uint32_t* base_address, uint64_t* renderer_generation);

/* --- Saved games, stage autosave and pending inputs ----------------------- */
OV_API uint32_t ov_salvar_versao(void);
OV_API uint32_t ov_salvar_bytes(uint64_t world, const OvFrameInput* input, uint8_t* destination, uint32_t capacity,
                                uint32_t* needed);
OV_API uint32_t ov_salvar_arquivo(uint64_t world, const OvFrameInput* input, const char* path, uint32_t path_length);
/* A save in two steps, so that the world is held only while it is copied:
 * ov_salvar_desempacotado gives the unpacked saved game (the header's first
 * 32 bytes with a packed length of 0, then the payload) as ov_salvar_bytes
 * takes it from the world; ov_salvar_empacotar, which touches no world and
 * may run on any thread, packs and digests such bytes into the saved game
 * that ov_salvar_bytes would have given. A destination of the unpacked
 * length + length / 128 + 64 bytes always holds the packed game. */
OV_API uint32_t ov_salvar_desempacotado(uint64_t world, const OvFrameInput* input, uint8_t* destination,
                                        uint32_t capacity, uint32_t* needed);
OV_API uint32_t ov_salvar_empacotar(const uint8_t* unpacked, uint32_t length, uint8_t* destination, uint32_t capacity,
                                    uint32_t* needed);
OV_API uint32_t ov_carregar_bytes(const uint8_t* data, uint32_t length, uint64_t* world, OvFrameInput* input);
OV_API uint32_t ov_carregar_arquivo(const char* path, uint32_t path_length, uint64_t* world, OvFrameInput* input);
OV_API uint32_t ov_autosalvar_inicio_fase(uint64_t world, const OvFrameInput* input);
OV_API uint32_t ov_autosalvar_bytes(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* needed);
OV_API uint32_t ov_autosalvar_arquivo(uint64_t world, const char* path, uint32_t path_length);
OV_API uint32_t ov_entrada_enfileirar(uint64_t world, uint32_t phase, const OvHostInput* host);
OV_API uint32_t ov_entrada_passo_pendente(uint64_t world, OvFrameInput* input);
OV_API uint32_t ov_entrada_quantidade_pendente(uint64_t world, uint32_t* count);

/* --- Layouts, checked where the header is compiled ------------------------ */
#ifdef __cplusplus
#define OV_LAYOUT(condition, what) static_assert(condition, what)
#else
#define OV_LAYOUT(condition, what) _Static_assert(condition, what)
#endif
OV_LAYOUT(sizeof(OvFrameInput) == 72, "OvFrameInput is 72 bytes");
OV_LAYOUT(sizeof(OvBloco) == 16 && offsetof(OvBloco, dados) == 8, "OvBloco layout");
OV_LAYOUT(sizeof(OvFrameEvent) == 72, "OvFrameEvent is 72 bytes");
OV_LAYOUT(offsetof(OvFrameEvent, args) == 12 && offsetof(OvFrameEvent, result) == 32 &&
              offsetof(OvFrameEvent, registers) == 36 && offsetof(OvFrameEvent, stack) == 52 &&
              offsetof(OvFrameEvent, stack_mask) == 68,
          "OvFrameEvent offsets");
OV_LAYOUT(sizeof(OvRegistradores) == 28, "OvRegistradores is 28 bytes");
OV_LAYOUT(sizeof(OvHostInput) == 48, "OvHostInput is 48 bytes");
OV_LAYOUT(offsetof(OvHostInput, messages) == 16 && offsetof(OvHostInput, message_count) == 24 &&
              offsetof(OvHostInput, keys) == 32 && offsetof(OvHostInput, key_count) == 40,
          "OvHostInput offsets");
OV_LAYOUT(sizeof(OvInputMessage) == 12 && sizeof(OvKeyState) == 8, "input list entries");
OV_LAYOUT(sizeof(OvPlayerEvent) == 64 && offsetof(OvPlayerEvent, data) == 16, "OvPlayerEvent layout");
OV_LAYOUT(sizeof(OvRenderBytes) == 16 && offsetof(OvRenderBytes, tamanho) == 8, "OvRenderBytes layout");
OV_LAYOUT(sizeof(OvRenderCache) == 40 && offsetof(OvRenderCache, cache) == 16 &&
              offsetof(OvRenderCache, cache_tamanho) == 24 && offsetof(OvRenderCache, count) == 32,
          "OvRenderCache layout");
OV_LAYOUT(sizeof(OvRenderResult) == 304, "OvRenderResult is 304 bytes");
OV_LAYOUT(offsetof(OvRenderResult, generation) == 8 && offsetof(OvRenderResult, counter) == 16 &&
              offsetof(OvRenderResult, format) == 40 && offsetof(OvRenderResult, renderer_generation) == 48 &&
              offsetof(OvRenderResult, stop_address) == 56 && offsetof(OvRenderResult, stop_routine) == 60 &&
              offsetof(OvRenderResult, stop_detail) == 108 && offsetof(OvRenderResult, padding) == 300,
          "OvRenderResult offsets");
OV_LAYOUT(sizeof(OvObservation) == 108 && offsetof(OvObservation, count) == 56 &&
              offsetof(OvObservation, arguments) == 60 && offsetof(OvObservation, before) == 92 &&
              offsetof(OvObservation, after) == 100,
          "OvObservation layout");
#undef OV_LAYOUT

/* --- Front-end sessions (the legacy screens) and the options screen ------ */
/* The legacy game's own screens run on a session of their own, made from a
 * copy of a world; the options screen is drawn over the main or pause menu
 * of such a session. Both are engine handles from the one counter. */
#define OV_SHELL_VERSAO 1u  /* the front-end family's version (ov_shell_version) */
#define OV_OPCOES_VERSAO 1u /* the options family's version (ov_opcoes_versao)  */

/* A byte span handed to ov_shell_create (16 bytes): a length of 0 is an
 * empty span whatever the pointer. */
typedef struct OvShellBytes {
  uint64_t pointer;
  uint32_t length;
  uint32_t padding;
} OvShellBytes;

/* A file only the host has, read by the legacy screens (32 bytes). */
typedef struct OvShellFile {
  uint64_t path; /* the legacy path's bytes, no NUL, 1 to 512 */
  uint32_t path_length;
  uint32_t padding0;
  uint64_t contents; /* at most 64 MiB */
  uint32_t contents_length;
  uint32_t padding1;
} OvShellFile;

/* One input to the current screen (40 bytes, 4-aligned). */
#define OV_SHELL_ATIVAR 1u   /* Enter: activate the highlighted item */
#define OV_SHELL_ANTERIOR 2u /* previous item */
#define OV_SHELL_PROXIMO 4u  /* next item */
#define OV_SHELL_VOLTAR 8u   /* Escape */
typedef struct OvShellInput {
  uint32_t version; /* 1 */
  uint32_t flags;   /* OV_SHELL_* */
  uint32_t x;       /* 0 to 65,535 */
  uint32_t y;
  uint32_t left_down; /* 0 to 255 */
  uint32_t left_up;
  uint32_t double_click;
  uint32_t frame_counter;
  uint32_t clock;
  uint32_t reserved; /* 0 */
} OvShellInput;

/* What the screen asks of the host after an input (536 bytes, 8-aligned). */
typedef struct OvShellEvent {
  uint64_t generation;
  uint32_t kind; /* the request, 0 to 14 */
  uint32_t value;
  uint32_t length; /* payload bytes, 0 to 512 */
  uint32_t extra;
  uint8_t payload[512];
} OvShellEvent;

/* What a screen needs before ov_shell_enter (72 bytes, 8-aligned). */
typedef struct OvShellPlan {
  uint64_t generation;
  uint32_t mode;
  uint32_t current; /* 1 when the screen is already shown */
  uint32_t required_count;
  uint32_t required_mask;
  uint32_t required_calls[4]; /* legacy addresses, in order */
  char background[32];        /* legacy file name, NUL-padded */
} OvShellPlan;

/* One step of the credits screen (40 bytes, 8-aligned). */
typedef struct OvShellCredits {
  uint64_t generation;
  uint32_t state; /* 0 over (screen 2 requested), 1 a frame is due, 2 past the last frame */
  uint32_t frame;
  uint32_t frames;
  uint32_t width;
  uint32_t height;
  uint32_t x; /* 464 */
  uint32_t y; /* 155 */
  uint32_t reserved;
} OvShellCredits;

/* The options screen's values (32 bytes, 4-aligned). */
typedef struct OvOpcoesValores {
  uint32_t version;     /* 1 */
  uint32_t atalhos;     /* modern hotkeys 0 or 1 */
  uint32_t caminhos;    /* better paths 0 or 1 */
  uint32_t dificuldade; /* 0 easy, 1 normal, 2 hard */
  uint32_t velocidade;  /* game speed step 0 to 3 */
  uint32_t disponivel;  /* items that can be chosen, bits 0 to 5 */
  uint32_t idioma;      /* 0 Portuguese, 1 English labels */
  uint32_t reserved;    /* 0 */
} OvOpcoesValores;

/* One input to the options screen (32 bytes, 4-aligned). */
typedef struct OvOpcoesEntrada {
  uint32_t version; /* 1 */
  uint32_t flags;   /* bit 0 activate, 1 previous, 2 next, 3 close, 4 decrease, 5 increase */
  uint32_t x;
  uint32_t y;
  uint32_t left_down;
  uint32_t left_up;
  uint32_t ticks;
  uint32_t reserved; /* 0 */
} OvOpcoesEntrada;

/* What one input did (48 bytes, 4-aligned). */
typedef struct OvOpcoesEvento {
  uint32_t kind; /* 0 nothing, 1 opened, 2 value changed, 3 host item chosen, 4 closed */
  uint32_t consumed;
  uint32_t item; /* 0 to 5, or 0xFFFFFFFF */
  uint32_t open;
  OvOpcoesValores values;
} OvOpcoesEvento;

OV_API uint32_t ov_shell_version(void);
OV_API uint32_t ov_shell_create(uint32_t version, uint64_t world, const OvShellBytes* spans, uint32_t count,
                                const uint8_t* surface, uint32_t surface_length, uint64_t* session);
OV_API uint32_t ov_shell_free(uint64_t session);
OV_API uint32_t ov_shell_input(uint64_t session, uint64_t generation, const OvShellInput* input, OvShellEvent* event);
OV_API uint32_t ov_shell_plan(uint64_t session, uint32_t mode, OvShellPlan* plan);
OV_API uint32_t ov_shell_enter(uint64_t session, uint64_t generation, uint32_t mode, uint32_t completed,
                               const uint8_t* background, uint32_t background_length, const OvShellFile* files,
                               uint32_t file_count, uint64_t* generation_out);
OV_API uint32_t ov_shell_paint_prepared(uint64_t session, uint64_t generation, const uint8_t* picture,
                                        uint32_t picture_length, uint64_t* generation_out);
OV_API uint32_t ov_shell_draw(uint64_t session, uint64_t generation, uint32_t clock, uint64_t* generation_out);
OV_API uint32_t ov_shell_copy(uint64_t session, uint64_t generation, uint8_t* surface, uint32_t surface_capacity,
                              uint8_t* palette, uint32_t palette_capacity);
OV_API uint32_t ov_shell_credits_frame(uint64_t session, uint64_t generation, uint32_t elapsed,
                                       OvShellCredits* credits);
OV_API uint32_t ov_shell_menu_init(uint64_t session, uint64_t generation, const OvShellFile* files, uint32_t file_count,
                                   uint64_t* generation_out);
OV_API uint32_t ov_shell_campaign_reset(uint64_t session, uint64_t generation, const OvShellFile* files,
                                        uint32_t file_count, uint64_t* generation_out);
OV_API uint32_t ov_shell_campaign_prepare(uint64_t session, uint64_t generation, const uint8_t* path,
                                          uint32_t path_length, const OvShellFile* files, uint32_t file_count,
                                          uint64_t* generation_out);
OV_API uint32_t ov_shell_defeat_finish(uint64_t session, uint64_t generation, uint32_t played,
                                       uint64_t* generation_out);
OV_API uint32_t ov_shell_resume(uint64_t session, uint64_t generation, const OvFrameInput* input, uint64_t* world,
                                OvFrameInput* input_out);
OV_API uint32_t ov_shell_campaign_load(uint64_t session, uint64_t generation, const uint8_t* stage_path,
                                       uint32_t stage_path_length, const uint8_t* stage, uint32_t stage_length,
                                       const uint8_t* monsters, uint32_t monsters_length, const OvFrameInput* input,
                                       uint64_t* world, OvFrameInput* input_out);
OV_API uint32_t ov_shell_campaign_load_dificuldade(uint64_t session, uint64_t generation, const uint8_t* stage_path,
                                                   uint32_t stage_path_length, const uint8_t* stage,
                                                   uint32_t stage_length, const uint8_t* monsters,
                                                   uint32_t monsters_length, const OvFrameInput* input,
                                                   uint32_t difficulty, uint64_t* world, OvFrameInput* input_out);
OV_API uint32_t ov_shell_export_world(uint64_t session, uint64_t generation, uint64_t* world);

OV_API uint32_t ov_opcoes_versao(void);
OV_API uint32_t ov_opcoes_criar(const OvOpcoesValores* values, const uint8_t* background, uint64_t background_length,
                                uint64_t* screen);
OV_API uint32_t ov_opcoes_definir(uint64_t screen, const OvOpcoesValores* values);
OV_API uint32_t ov_opcoes_valores(uint64_t screen, OvOpcoesValores* values);
OV_API uint32_t ov_opcoes_aberta(uint64_t screen, uint32_t* open);
OV_API uint32_t ov_opcoes_abrir(uint64_t screen, uint64_t shell);
OV_API uint32_t ov_opcoes_entrada(uint64_t screen, uint64_t shell, const OvOpcoesEntrada* input,
                                  OvOpcoesEvento* result);
OV_API uint32_t ov_opcoes_desenhar(uint64_t screen, uint64_t shell, uint8_t* surface, uint32_t surface_length,
                                   uint8_t* palette, uint32_t palette_length);
OV_API uint32_t ov_opcoes_sobrepor(uint64_t screen, uint64_t shell, uint8_t* surface, uint32_t surface_length);
OV_API uint32_t ov_opcoes_botao(uint64_t screen, uint64_t shell, int32_t* rectangle);
OV_API uint32_t ov_opcoes_fechar(uint64_t screen);
OV_API uint32_t ov_opcoes_liberar(uint64_t screen);

#ifdef __cplusplus
#define OV_SHELL_LAYOUT(condition, what) static_assert(condition, what)
#else
#define OV_SHELL_LAYOUT(condition, what) _Static_assert(condition, what)
#endif
OV_SHELL_LAYOUT(sizeof(OvShellBytes) == 16 && offsetof(OvShellBytes, length) == 8, "OvShellBytes layout");
OV_SHELL_LAYOUT(sizeof(OvShellFile) == 32 && offsetof(OvShellFile, contents) == 16 &&
                    offsetof(OvShellFile, contents_length) == 24,
                "OvShellFile layout");
OV_SHELL_LAYOUT(sizeof(OvShellInput) == 40 && offsetof(OvShellInput, clock) == 32, "OvShellInput layout");
OV_SHELL_LAYOUT(sizeof(OvShellEvent) == 536 && offsetof(OvShellEvent, payload) == 24, "OvShellEvent layout");
OV_SHELL_LAYOUT(sizeof(OvShellPlan) == 72 && offsetof(OvShellPlan, required_calls) == 24 &&
                    offsetof(OvShellPlan, background) == 40,
                "OvShellPlan layout");
OV_SHELL_LAYOUT(sizeof(OvShellCredits) == 40 && offsetof(OvShellCredits, x) == 28, "OvShellCredits layout");
OV_SHELL_LAYOUT(sizeof(OvOpcoesValores) == 32 && sizeof(OvOpcoesEntrada) == 32, "options records are 32 bytes");
OV_SHELL_LAYOUT(sizeof(OvOpcoesEvento) == 48 && offsetof(OvOpcoesEvento, values) == 16, "OvOpcoesEvento layout");
#undef OV_SHELL_LAYOUT

/* === Missions, campaign and difficulty; world pictures; event movies ======
 * Each family has its own version function; the interface version above
 * stays as it is. */

/* --- Missions, campaign and difficulty ------------------------------------ */
#define OV_MISSAO_VERSAO 1u /* the mission family's version */

/* One legacy file handed to a mission start (16 bytes). The files of a
 * mission start, in this order: OSTVAR.EXE, OSTVAR.INI, OSTVAR.RUL,
 * OSTVAR.SBL, TABLEAU.COL, COULEUR.MAP, PLATGAME.PIE, MONSTRE.INI, TEXTES.TXT
 * and the stage file; a menu start takes the first nine. At most 64 MiB in
 * all. */
typedef struct OvMissaoBytes {
  uint32_t reservado; /* 0, not read */
  uint32_t tamanho;   /* 1 or more */
  uint64_t dados;     /* pointer to the bytes */
} OvMissaoBytes;

/* How a mission or the main menu starts (116 bytes). */
typedef struct OvMissaoConfig {
  uint32_t versao;            /* 1 */
  uint32_t preenchimento;     /* fill byte of the start-up heap and host blocks, at most 255 */
  uint32_t semente_ia;        /* the computer players' generator seed */
  uint32_t palavra_runtime;   /* the legacy runtime library's thread word */
  uint32_t ticks_por_segundo; /* world clock rate, not 0 */
  uint32_t base_ms;           /* world clock base milliseconds */
  uint32_t modo_execucao;     /* 0 to 2; a menu world always starts in 0 */
  uint32_t regras;            /* rules word 0 to 3 */
  uint32_t contadores[3];     /* the legacy game's three frame counters */
  OvFrameInput contexto;      /* the first frame input; words 0 and 1 are the mouse */
} OvMissaoConfig;

/* The host's EVENTS.INI contract (40 bytes). */
typedef struct OvEventsHostContract {
  uint32_t size;           /* 40 */
  uint32_t version;        /* 1 */
  uint64_t mapping;        /* pointer: the install folder as the legacy game names it, e.g. C:\OSTVAR */
  uint32_t mapping_length; /* 1 to 244 */
  uint32_t padding0;
  uint64_t text;        /* pointer: the EVENTS.INI text */
  uint32_t text_length; /* 1 to 1,048,576 */
  uint32_t padding1;
} OvEventsHostContract;

OV_API uint32_t ov_missao_versao(void);
OV_API uint32_t ov_missao_iniciar(const OvMissaoBytes* spans, uint32_t count, const uint8_t* name, uint32_t name_length,
                                  const OvMissaoConfig* config, uint64_t* world, OvFrameInput* context);
OV_API uint32_t ov_missao_iniciar_eventos_v1(const OvMissaoBytes* spans, uint32_t count, const uint8_t* name,
                                             uint32_t name_length, const OvMissaoConfig* config,
                                             const OvEventsHostContract* events, uint64_t* world,
                                             OvFrameInput* context);
OV_API uint32_t ov_missao_iniciar_menu(const OvMissaoBytes* spans, uint32_t count, const OvMissaoConfig* config,
                                       uint64_t* world, OvFrameInput* context);
OV_API uint32_t ov_missao_iniciar_menu_eventos_v1(const OvMissaoBytes* spans, uint32_t count,
                                                  const OvMissaoConfig* config, const OvEventsHostContract* events,
                                                  uint64_t* world, OvFrameInput* context);
OV_API uint32_t ov_missao_continuar(uint64_t world, const uint8_t* next_name, uint32_t next_name_length,
                                    const uint8_t* stage, uint32_t stage_length, const uint8_t* monstre,
                                    uint32_t monstre_length, const OvFrameInput* context_in, uint64_t* next_world,
                                    OvFrameInput* context_out);
OV_API uint32_t ov_missao_continuar_dificuldade(uint64_t world, const uint8_t* next_name, uint32_t next_name_length,
                                                const uint8_t* stage, uint32_t stage_length, const uint8_t* monstre,
                                                uint32_t monstre_length, const OvFrameInput* context_in,
                                                uint32_t difficulty, uint64_t* next_world, OvFrameInput* context_out);
OV_API uint32_t ov_missao_nome_proxima(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* length);
/* The path of the stage file the world's state names for its own stage (the variant its state chooses): the path a
   start of that stage from its briefing must name. */
OV_API uint32_t ov_missao_nome_v1(uint64_t world, uint8_t* destination, uint32_t capacity, uint32_t* length);
OV_API uint32_t ov_missao_tela(uint64_t world, uint32_t* screen);
OV_API uint32_t ov_aplicar_dificuldade(uint64_t world, uint32_t difficulty); /* 0 easy, 1 normal, 2 hard */

/* --- World palette, tables and pictures ----------------------------------- */
#define OV_SUPERFICIE_BYTES 480000u /* 800 x 600 palette indices, pitch 800 */
OV_API uint32_t ov_mundo_paleta_jogo(uint64_t world, uint8_t* palette, uint32_t capacity);
OV_API uint32_t ov_mundo_tabelas_sombra_luz(uint64_t world, uint8_t* shadow, uint8_t* lighting);
OV_API uint32_t ov_shell_imagem_cd(const uint8_t* picture, uint32_t length, uint8_t* surface, uint32_t capacity);
OV_API uint32_t ov_game_hud_background_version(void);
OV_API uint32_t ov_game_hud_background_initialize(uint32_t version, const uint8_t* picture, uint32_t length,
                                                  uint8_t* surface, uint32_t capacity);

/* --- Event movies, the events contract and the load-tail input ------------ */
/* One event movie the host can play (148 bytes). */
typedef struct OvEventFlcEntry {
  char name[16];       /* 1 to 15 characters A-Z, a-z, 0-9, _, ended by a NUL */
  uint32_t has_header; /* 1: header holds the movie's FLC header; 0: none */
  uint8_t header[128]; /* the first 128 bytes of the movie's FLC file */
} OvEventFlcEntry;

/* The running event movie (32 bytes); all zero when none runs. */
typedef struct OvEventFlcState {
  uint32_t active; /* an event with a declared movie is pending */
  uint32_t mode22; /* and the game is in its event-movie mode */
  uint32_t index;  /* the movie's position in the declared table */
  uint32_t frames;
  uint32_t width;
  uint32_t height;
  uint32_t speed;
  uint32_t reserved; /* not written */
} OvEventFlcState;

OV_API uint32_t ov_eventos_flc_v1(uint64_t world, const OvEventFlcEntry* entries, uint32_t count);
OV_API uint32_t ov_evento_flc_estado_v1(uint64_t world, OvEventFlcState* state);
OV_API uint32_t ov_evento_flc_terminar_v1(uint64_t world);
OV_API uint32_t ov_eventos_reassociar_v1(uint64_t world, const OvEventsHostContract* contract);
/* The load phase of a stage just started for in-place play (execution mode
 * 1), with the keys held at that moment: flags only OV_ENTRADA_TEXTOS and
 * OV_ENTRADA_SONS, no messages, each key once. */
OV_API uint32_t ov_load_tail_entrada_v1(uint64_t world, OvFrameInput* input, const OvHostInput* host);

#ifdef __cplusplus
#define OV_LAYOUT(condition, what) static_assert(condition, what)
#else
#define OV_LAYOUT(condition, what) _Static_assert(condition, what)
#endif
OV_LAYOUT(sizeof(OvMissaoBytes) == 16 && offsetof(OvMissaoBytes, tamanho) == 4 && offsetof(OvMissaoBytes, dados) == 8,
          "OvMissaoBytes layout");
OV_LAYOUT(sizeof(OvMissaoConfig) == 116 && offsetof(OvMissaoConfig, regras) == 28 &&
              offsetof(OvMissaoConfig, contadores) == 32 && offsetof(OvMissaoConfig, contexto) == 44,
          "OvMissaoConfig layout");
OV_LAYOUT(sizeof(OvEventsHostContract) == 40 && offsetof(OvEventsHostContract, mapping) == 8 &&
              offsetof(OvEventsHostContract, mapping_length) == 16 && offsetof(OvEventsHostContract, text) == 24 &&
              offsetof(OvEventsHostContract, text_length) == 32,
          "OvEventsHostContract layout");
OV_LAYOUT(sizeof(OvEventFlcEntry) == 148 && offsetof(OvEventFlcEntry, has_header) == 16 &&
              offsetof(OvEventFlcEntry, header) == 20,
          "OvEventFlcEntry layout");
OV_LAYOUT(sizeof(OvEventFlcState) == 32 && offsetof(OvEventFlcState, speed) == 24, "OvEventFlcState layout");
#undef OV_LAYOUT

#ifdef __cplusplus
}
#endif

#endif /* OSTVAR_ENGINE_H */
