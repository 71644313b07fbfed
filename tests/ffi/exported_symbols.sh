#!/usr/bin/env bash
# The engine's shared library exports exactly the interface's functions: the
# list below (the engine interface's worlds, frames, renderers and saved
# games; then missions, pictures, event movies, front-end sessions and the
# options screen), each one exported, and no other defined dynamic symbol.
# A function added to or dropped from the interface is added to or dropped
# from this list in the same change.
#
# usage: exported_symbols.sh LIBRARY
set -euo pipefail
lib=${1:?usage: exported_symbols.sh LIBRARY}
expected=$(grep -v '^#' <<'NAMES' | tr -s ' ' '\n' | sed '/^$/d' | sort -u
# Frame, versions and error text
ov_versao ov_erro_mensagem ov_instalar_manifesto_render_v1 ov_instalar_manifesto_som_v1
# Worlds
ov_criar_mundo ov_liberar_mundo ov_carregar_blocos ov_carregar_eventos ov_carregar_textos ov_passo_quadro
ov_avancar_ticks ov_eventos_quadro ov_execucao_definir ov_execucao_modo ov_regras ov_regras_definir
ov_relogio ov_fila_ordens
# Legacy routine calls
ov_executar_rotina ov_executar_rotina_quadro
# Memory projections
ov_quantidade_blocos ov_projetar_bloco ov_projetar_tudo ov_projetar_liberados
# Player input
ov_passo_quadro_entrada ov_eventos_entrada
# Renderers
ov_render_contrato ov_render_criar ov_render_criar_cd ov_render_reset ov_render_reset_cd ov_render_cache
ov_render_liberar ov_render_geracao ov_render_quadro ov_render_observacoes ov_render_fundo_salvo
# Saved games, stage autosave and pending inputs
ov_salvar_versao ov_salvar_bytes ov_salvar_arquivo ov_salvar_desempacotado ov_salvar_empacotar ov_carregar_bytes
ov_carregar_arquivo
ov_autosalvar_inicio_fase ov_autosalvar_bytes ov_autosalvar_arquivo ov_entrada_enfileirar
ov_entrada_passo_pendente ov_entrada_quantidade_pendente
# Front-end sessions (the legacy screens) and the options screen
ov_shell_version ov_shell_create ov_shell_free ov_shell_input ov_shell_plan ov_shell_enter
ov_shell_paint_prepared ov_shell_draw ov_shell_copy ov_shell_credits_frame ov_shell_menu_init
ov_shell_campaign_reset ov_shell_campaign_prepare ov_shell_defeat_finish ov_shell_resume
ov_shell_campaign_load ov_shell_campaign_load_dificuldade ov_shell_export_world ov_opcoes_versao
ov_opcoes_criar ov_opcoes_definir ov_opcoes_valores ov_opcoes_aberta ov_opcoes_abrir ov_opcoes_entrada
ov_opcoes_desenhar ov_opcoes_sobrepor ov_opcoes_botao ov_opcoes_fechar ov_opcoes_liberar
# Missions, campaign and difficulty
ov_missao_versao ov_missao_iniciar ov_missao_iniciar_eventos_v1 ov_missao_iniciar_menu
ov_missao_iniciar_menu_eventos_v1 ov_missao_continuar ov_missao_continuar_dificuldade ov_missao_nome_proxima
ov_missao_nome_v1 ov_missao_tela ov_aplicar_dificuldade
# World palette, tables and pictures
ov_mundo_paleta_jogo ov_mundo_tabelas_sombra_luz ov_shell_imagem_cd ov_game_hud_background_version
ov_game_hud_background_initialize
# Event movies, the events contract and the load-tail input
ov_eventos_flc_v1 ov_evento_flc_estado_v1 ov_evento_flc_terminar_v1 ov_eventos_reassociar_v1
ov_load_tail_entrada_v1
NAMES
)
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort -u)
[[ -n "$symbols" ]] || {
  echo "exported_symbols: $lib exports nothing" >&2
  exit 1
}
missing=$(comm -23 <(echo "$expected") <(echo "$symbols"))
if [[ -n "$missing" ]]; then
  echo "exported_symbols: $lib does not export:" >&2
  echo "$missing" >&2
  exit 1
fi
others=$(comm -13 <(echo "$expected") <(echo "$symbols"))
if [[ -n "$others" ]]; then
  echo "exported_symbols: $lib exports more than the interface's functions:" >&2
  echo "$others" | head -20 >&2
  exit 1
fi
# No test hook ships.
if nm -D "$lib" | grep -qi testing; then
  echo "exported_symbols: $lib carries a test hook" >&2
  exit 1
fi
echo "exported_symbols: $(wc -l <<<"$symbols") functions, exactly the interface's"
