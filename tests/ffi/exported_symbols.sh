#!/usr/bin/env bash
# The engine's shared library exports its `ov_` functions and nothing else:
# every defined dynamic symbol is one of the interface's functions.
#
# usage: exported_symbols.sh LIBRARY
set -euo pipefail
lib=${1:?usage: exported_symbols.sh LIBRARY}
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort -u)
[[ -n "$symbols" ]] || {
  echo "exported_symbols: $lib exports nothing" >&2
  exit 1
}
others=$(grep -v '^ov_' <<<"$symbols" || true)
if [[ -n "$others" ]]; then
  echo "exported_symbols: $lib exports more than its ov_ functions:" >&2
  echo "$others" | head -20 >&2
  exit 1
fi
# The interface as the header declares it, all of it exported.
for name in ov_versao ov_erro_mensagem ov_criar_mundo ov_carregar_blocos ov_passo_quadro_entrada \
  ov_projetar_tudo ov_executar_rotina_quadro ov_render_criar ov_render_quadro ov_salvar_bytes \
  ov_carregar_arquivo ov_entrada_passo_pendente; do
  grep -qx "$name" <<<"$symbols" || {
    echo "exported_symbols: $lib does not export $name" >&2
    exit 1
  }
done
# No test hook ships.
if nm -D "$lib" | grep -qi testing; then
  echo "exported_symbols: $lib carries a test hook" >&2
  exit 1
fi
echo "exported_symbols: $(wc -l <<<"$symbols") functions, all ov_"
