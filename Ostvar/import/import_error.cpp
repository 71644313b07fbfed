/*
 * Puts import failures into the player's words. An Error picks its sentence by kind and fills it
 * from detail and cause, whose meaning changes with the kind; the free functions word an errno
 * value and a file mode as fragments for use inside a longer message.
 */
#include "Ostvar/import/import_error.hpp"

#include <sys/stat.h>

#include "common/player_words.hpp"
#include "media/cd_music.hpp"

namespace ostvar::import {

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
    // The detail may be an output's path, a source path, an unknown kind, "schema", "output 3" or
    // the JSON reader's problem.
    case Kind::manifest:
      return "O manifesto de importação deste aplicativo é inválido (" + detail + "). Baixe o aplicativo novamente.";
    case Kind::io:
      return "Não foi possível gravar os dados importados: " + detail;
    // The full stop is added here, so cause must come without one.
    case Kind::unreadable:
      return "O arquivo " + detail + " do CD escolhido não pôde ser lido: " + cause + ".";
    case Kind::manifest_missing:
      return "Falta o manifesto de importação do CD original: o aplicativo o procurou em " + detail +
             " e não o encontrou. Ele não acompanha este projeto; coloque-o nesse lugar (ou indique a pasta que o "
             "contém com a variável OSTVAR_RESOURCES) e importe o CD de novo.";
    case Kind::not_found:
      return "Não existe nada em “" + detail + "”. Verifique o caminho da imagem ou da pasta do CD.";
    case Kind::not_cd_folder:
      return "A pasta “" + detail +
             "” não tem os arquivos do CD do Ostvar (falta a pasta INSTALHD). Escolha a pasta do próprio CD, ou a "
             "imagem OSTVAR_BR_.BIN, o arquivo .CUE ou a imagem .ISO.";
    // Here cause holds the CD path of the file cut short, not a reason.
    case Kind::truncated:
      return "A imagem “" + detail + "” termina antes do fim do arquivo " + cause +
             " do CD: ela está incompleta (uma cópia interrompida?). Faça a imagem do CD de novo.";
    // The cause is the actual byte count, already in decimal; the expected one is the constant
    // write_track compares against.
    case Kind::image_size:
      return "A imagem “" + detail + "” tem " + cause + " bytes, mas a imagem do CD original tem " +
             std::to_string(ov_media::cd_music::kImageBytes) +
             " bytes: ela está incompleta ou não é a imagem original. Use a imagem original, sem modificações.";
  }
  // Reached only when kind holds none of the listed values.
  return detail;
}

std::string system_description(int error) { return ov_common::player_words::system_error(error); }

std::string kind_in_words(unsigned mode) {
  // The mask drops the permission bits: octal 100644 becomes 100000, a regular file. A link shows
  // up only in a mode taken with lstat, as stat follows it.
  switch (mode & S_IFMT) {
    case S_IFLNK:
      return "um link simbólico";
    case S_IFREG:
      return "um arquivo";
    case S_IFDIR:
      return "uma pasta";
    case S_IFIFO:
      return "um pipe nomeado";
    case S_IFCHR:
    case S_IFBLK:
      return "um dispositivo";
    case S_IFSOCK:
      return "um socket";
    default:
      return "um arquivo de tipo desconhecido";
  }
}

}  // namespace ostvar::import
