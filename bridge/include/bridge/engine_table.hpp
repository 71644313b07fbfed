// The engine's exports as the bridge holds them: one table of function
// pointers per session. A session bound to the engine library fills it from
// libostvar_engine.so; the bridge's tests fill it with a scripted engine.
// The bridge calls the engine through this table only.
#pragma once

#include <ostvar_engine.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ov_bridge {

// Exports bound by name; a library without one (older than this bridge)
// leaves its slot empty.
using ShellVersionFn = std::uint32_t (*)();
using GameBackgroundVersionFn = std::uint32_t (*)();
using MissionVersionFn = std::uint32_t (*)();
using ShellFreeFn = std::uint32_t (*)(std::uint64_t shell);
using OptionsFreeFn = std::uint32_t (*)(std::uint64_t options);

struct EngineTable {
  // Versions and error text.
  decltype(&ov_versao) versao = nullptr;
  decltype(&ov_erro_mensagem) erro_mensagem = nullptr;
  decltype(&ov_render_contrato) render_contrato = nullptr;
  decltype(&ov_salvar_versao) salvar_versao = nullptr;
  ShellVersionFn shell_version = nullptr;
  GameBackgroundVersionFn game_hud_background_version = nullptr;
  MissionVersionFn missao_versao = nullptr;

  // Missions, the load phase with host input and the gameplay background.
  decltype(&ov_missao_iniciar) missao_iniciar = nullptr;
  decltype(&ov_missao_iniciar_eventos_v1) missao_iniciar_eventos = nullptr;
  decltype(&ov_missao_iniciar_menu_eventos_v1) missao_iniciar_menu_eventos = nullptr;
  decltype(&ov_eventos_reassociar_v1) eventos_reassociar = nullptr;
  decltype(&ov_aplicar_dificuldade) aplicar_dificuldade = nullptr;
  decltype(&ov_mundo_paleta_jogo) mundo_paleta_jogo = nullptr;
  decltype(&ov_missao_tela) missao_tela = nullptr;
  decltype(&ov_load_tail_entrada_v1) load_tail_entrada = nullptr;
  decltype(&ov_game_hud_background_initialize) game_hud_background_initialize = nullptr;

  // Worlds.
  decltype(&ov_criar_mundo) criar_mundo = nullptr;
  decltype(&ov_carregar_blocos) carregar_blocos = nullptr;
  decltype(&ov_liberar_mundo) liberar_mundo = nullptr;
  decltype(&ov_carregar_eventos) carregar_eventos = nullptr;
  decltype(&ov_carregar_textos) carregar_textos = nullptr;
  decltype(&ov_passo_quadro) passo_quadro = nullptr;
  decltype(&ov_execucao_definir) execucao_definir = nullptr;
  decltype(&ov_execucao_modo) execucao_modo = nullptr;
  decltype(&ov_regras) regras = nullptr;
  decltype(&ov_regras_definir) regras_definir = nullptr;
  decltype(&ov_fila_ordens) fila_ordens = nullptr;
  decltype(&ov_eventos_quadro) eventos_quadro = nullptr;
  decltype(&ov_projetar_tudo) projetar_tudo = nullptr;

  // Player input.
  decltype(&ov_passo_quadro_entrada) passo_quadro_entrada = nullptr;
  decltype(&ov_eventos_entrada) eventos_entrada = nullptr;

  // Renderers.
  decltype(&ov_render_criar) render_criar = nullptr;
  decltype(&ov_render_criar_cd) render_criar_cd = nullptr;
  decltype(&ov_render_reset) render_reset = nullptr;
  decltype(&ov_render_reset_cd) render_reset_cd = nullptr;
  decltype(&ov_render_geracao) render_geracao = nullptr;
  decltype(&ov_render_quadro) render_quadro = nullptr;
  decltype(&ov_render_cache) render_cache = nullptr;
  decltype(&ov_render_liberar) render_liberar = nullptr;

  // Saved games, stage autosave and pending inputs.
  decltype(&ov_salvar_arquivo) salvar_arquivo = nullptr;
  decltype(&ov_salvar_bytes) salvar_bytes = nullptr;
  decltype(&ov_salvar_desempacotado) salvar_desempacotado = nullptr;
  decltype(&ov_salvar_empacotar) salvar_empacotar = nullptr;
  decltype(&ov_carregar_arquivo) carregar_arquivo = nullptr;
  decltype(&ov_carregar_bytes) carregar_bytes = nullptr;
  decltype(&ov_autosalvar_inicio_fase) autosalvar_inicio_fase = nullptr;
  decltype(&ov_autosalvar_arquivo) autosalvar_arquivo = nullptr;
  decltype(&ov_autosalvar_bytes) autosalvar_bytes = nullptr;
  decltype(&ov_entrada_quantidade_pendente) entrada_quantidade_pendente = nullptr;
  decltype(&ov_entrada_passo_pendente) entrada_passo_pendente = nullptr;

  // Front-end sessions and the options screen.
  decltype(&ov_shell_create) shell_create = nullptr;
  decltype(&ov_shell_plan) shell_plan = nullptr;
  decltype(&ov_shell_paint_prepared) shell_paint_prepared = nullptr;
  decltype(&ov_shell_copy) shell_copy = nullptr;
  decltype(&ov_shell_imagem_cd) shell_imagem_cd = nullptr;
  decltype(&ov_mundo_tabelas_sombra_luz) mundo_tabelas_sombra_luz = nullptr;
  ShellFreeFn shell_free = nullptr;
  OptionsFreeFn opcoes_liberar = nullptr;

  // Event movies, the options screen and the front-end screens' input.
  decltype(&ov_eventos_flc_v1) eventos_flc = nullptr;
  decltype(&ov_evento_flc_estado_v1) evento_flc_estado = nullptr;
  decltype(&ov_evento_flc_terminar_v1) evento_flc_terminar = nullptr;
  decltype(&ov_opcoes_versao) opcoes_versao = nullptr;
  decltype(&ov_opcoes_criar) opcoes_criar = nullptr;
  decltype(&ov_opcoes_definir) opcoes_definir = nullptr;
  decltype(&ov_opcoes_abrir) opcoes_abrir = nullptr;
  decltype(&ov_opcoes_entrada) opcoes_entrada = nullptr;
  decltype(&ov_opcoes_sobrepor) opcoes_sobrepor = nullptr;
  decltype(&ov_opcoes_desenhar) opcoes_desenhar = nullptr;
  decltype(&ov_opcoes_botao) opcoes_botao = nullptr;
  decltype(&ov_opcoes_fechar) opcoes_fechar = nullptr;
  decltype(&ov_shell_input) shell_input = nullptr;
  decltype(&ov_shell_draw) shell_draw = nullptr;
  decltype(&ov_shell_menu_init) shell_menu_init = nullptr;
  decltype(&ov_shell_defeat_finish) shell_defeat_finish = nullptr;
  decltype(&ov_shell_credits_frame) shell_credits_frame = nullptr;
  decltype(&ov_shell_export_world) shell_export_world = nullptr;

  // Stages started from the front end or from a won stage, and the paused
  // game handed back.
  decltype(&ov_shell_campaign_reset) shell_campaign_reset = nullptr;
  decltype(&ov_shell_campaign_prepare) shell_campaign_prepare = nullptr;
  decltype(&ov_shell_campaign_load_dificuldade) shell_campaign_load_dificuldade = nullptr;
  decltype(&ov_shell_resume) shell_resume = nullptr;
  decltype(&ov_missao_continuar) missao_continuar = nullptr;
  decltype(&ov_missao_nome_proxima) missao_nome_proxima = nullptr;
  decltype(&ov_missao_nome_v1) missao_nome = nullptr;
};

// The table of the engine library the program is linked with: every export
// the header declares, and the ones bound by name when the library has them.
EngineTable library_engine();

// The file of the engine library this process has loaded (the one the
// application's research engine loads too); empty when it cannot be told.
std::string engine_library_path();

// What a session says when a call needs an export its table lacks (a
// scripted engine's table, or a library older than this bridge):
// "NAME is not in the loaded engine library".
std::string missing_export(std::string_view name);

}  // namespace ov_bridge
