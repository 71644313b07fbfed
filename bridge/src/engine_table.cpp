/*
 * Fills the table of engine functions through which the bridge calls the engine, so that its code
 * can test an entry for null before using it. Most entries take the address of a linked export; a
 * few are looked up by name at run time and stay null when the export is absent. The remaining
 * functions tell which library file supplied the engine and word the error for an absent export.
 */
#include "bridge/engine_table.hpp"

#include <dlfcn.h>

namespace ov_bridge {

namespace {

// An export of the loaded engine library looked up by name; empty when the
// library does not have it.
template <typename Fn>
void bind_by_name(Fn& slot, const char* name) {
  // `dlsym` with `RTLD_DEFAULT` searches the process in the default order, not one library, so the
  // first one with the name supplies it. The cast takes the field's type on trust: a field
  // declared with the wrong signature still binds, and fails only when called.
  slot = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

EngineTable library_engine() {
  EngineTable e;
  e.versao = &ov_versao;
  e.erro_mensagem = &ov_erro_mensagem;
  e.render_contrato = &ov_render_contrato;
  e.salvar_versao = &ov_salvar_versao;
  // Bound by name, unlike the entries around it: a library without this export still loads, and
  // the entry is null instead of a load or link failure.
  bind_by_name(e.shell_version, "ov_shell_version");
  bind_by_name(e.game_hud_background_version, "ov_game_hud_background_version");
  bind_by_name(e.missao_versao, "ov_missao_versao");
  e.missao_tela = &ov_missao_tela;
  e.missao_iniciar = &ov_missao_iniciar;
  e.missao_iniciar_eventos = &ov_missao_iniciar_eventos_v1;
  e.missao_iniciar_menu_eventos = &ov_missao_iniciar_menu_eventos_v1;
  e.eventos_reassociar = &ov_eventos_reassociar_v1;
  e.aplicar_dificuldade = &ov_aplicar_dificuldade;
  e.mundo_paleta_jogo = &ov_mundo_paleta_jogo;
  e.load_tail_entrada = &ov_load_tail_entrada_v1;
  e.game_hud_background_initialize = &ov_game_hud_background_initialize;

  e.criar_mundo = &ov_criar_mundo;
  e.carregar_blocos = &ov_carregar_blocos;
  e.liberar_mundo = &ov_liberar_mundo;
  e.carregar_eventos = &ov_carregar_eventos;
  e.carregar_textos = &ov_carregar_textos;
  e.passo_quadro = &ov_passo_quadro;
  e.execucao_definir = &ov_execucao_definir;
  e.execucao_modo = &ov_execucao_modo;
  e.regras = &ov_regras;
  e.regras_definir = &ov_regras_definir;
  e.fila_ordens = &ov_fila_ordens;
  e.eventos_quadro = &ov_eventos_quadro;
  e.projetar_tudo = &ov_projetar_tudo;

  e.passo_quadro_entrada = &ov_passo_quadro_entrada;
  e.eventos_entrada = &ov_eventos_entrada;

  e.render_criar = &ov_render_criar;
  e.render_criar_cd = &ov_render_criar_cd;
  e.render_reset = &ov_render_reset;
  e.render_reset_cd = &ov_render_reset_cd;
  e.render_geracao = &ov_render_geracao;
  e.render_quadro = &ov_render_quadro;
  e.render_cache = &ov_render_cache;
  e.render_liberar = &ov_render_liberar;

  e.salvar_arquivo = &ov_salvar_arquivo;
  e.salvar_bytes = &ov_salvar_bytes;
  e.salvar_desempacotado = &ov_salvar_desempacotado;
  e.salvar_empacotar = &ov_salvar_empacotar;
  e.carregar_arquivo = &ov_carregar_arquivo;
  e.carregar_bytes = &ov_carregar_bytes;
  e.autosalvar_inicio_fase = &ov_autosalvar_inicio_fase;
  e.autosalvar_arquivo = &ov_autosalvar_arquivo;
  e.autosalvar_bytes = &ov_autosalvar_bytes;
  e.entrada_quantidade_pendente = &ov_entrada_quantidade_pendente;
  e.entrada_passo_pendente = &ov_entrada_passo_pendente;

  e.shell_create = &ov_shell_create;
  e.shell_plan = &ov_shell_plan;
  e.shell_paint_prepared = &ov_shell_paint_prepared;
  e.shell_copy = &ov_shell_copy;
  e.shell_imagem_cd = &ov_shell_imagem_cd;
  e.mundo_tabelas_sombra_luz = &ov_mundo_tabelas_sombra_luz;
  // Code that frees a front end must allow for null here, as `swap_in` in the campaign flow does.
  bind_by_name(e.shell_free, "ov_shell_free");
  bind_by_name(e.opcoes_liberar, "ov_opcoes_liberar");

  e.eventos_flc = &ov_eventos_flc_v1;
  e.evento_flc_estado = &ov_evento_flc_estado_v1;
  e.evento_flc_terminar = &ov_evento_flc_terminar_v1;
  e.opcoes_versao = &ov_opcoes_versao;
  e.opcoes_criar = &ov_opcoes_criar;
  e.opcoes_definir = &ov_opcoes_definir;
  e.opcoes_abrir = &ov_opcoes_abrir;
  e.opcoes_entrada = &ov_opcoes_entrada;
  e.opcoes_sobrepor = &ov_opcoes_sobrepor;
  e.opcoes_desenhar = &ov_opcoes_desenhar;
  e.opcoes_botao = &ov_opcoes_botao;
  e.opcoes_fechar = &ov_opcoes_fechar;
  e.shell_input = &ov_shell_input;
  e.shell_draw = &ov_shell_draw;
  e.shell_menu_init = &ov_shell_menu_init;
  e.shell_defeat_finish = &ov_shell_defeat_finish;
  e.shell_credits_frame = &ov_shell_credits_frame;
  e.shell_export_world = &ov_shell_export_world;

  e.shell_campaign_reset = &ov_shell_campaign_reset;
  e.shell_campaign_prepare = &ov_shell_campaign_prepare;
  e.shell_campaign_load_dificuldade = &ov_shell_campaign_load_dificuldade;
  e.shell_resume = &ov_shell_resume;
  e.missao_continuar = &ov_missao_continuar;
  e.missao_nome_proxima = &ov_missao_nome_proxima;
  // The field drops the version suffix of the export, so an error text has to give the export's
  // full name, not the field's.
  e.missao_nome = &ov_missao_nome_v1;
  return e;
}

// Asks the loader which file holds the address of `ov_versao`. The result is the path as the
// loader knows it, which may be relative, and it is empty when the address belongs to no loaded
// object.
std::string engine_library_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ov_versao), &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

std::string missing_export(std::string_view name) { return std::string(name) + " is not in the loaded engine library"; }

}  // namespace ov_bridge
