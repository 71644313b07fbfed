#include "Ostvar/import/import_error.hpp"

#include <cstring>

namespace ov_import {

std::string Error::description() const {
  switch (kind) {
    case Kind::unrecognized:
      return "“" + detail +
             "” não parece ser o CD do Ostvar. Escolha a imagem OSTVAR_BR_.BIN (ou o arquivo .CUE ou .ISO) ou a pasta "
             "com os arquivos do CD.";
    case Kind::missing:
      return "O arquivo " + detail + " não foi encontrado no CD escolhido.";
    case Kind::mismatch:
      return "O arquivo " + detail +
             " do CD escolhido é diferente do CD brasileiro original (verificação SHA-256). Use a imagem original, sem "
             "modificações.";
    case Kind::manifest:
      return "O manifesto de importação deste aplicativo é inválido (" + detail + "). Baixe o aplicativo novamente.";
    case Kind::io:
      return "Não foi possível gravar os dados importados: " + detail;
  }
  return detail;
}

std::string system_description(int error) { return std::strerror(error); }

}  // namespace ov_import
