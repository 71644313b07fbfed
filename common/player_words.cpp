#include "common/player_words.hpp"

#include <cerrno>

namespace ov_common::player_words {

std::string system_error(int error) {
  switch (error) {
    case ENOENT:
      return "o arquivo ou a pasta não existe";
    case EACCES:
    case EPERM:
      return "sem permissão de acesso";
    case ELOOP:
      return "o caminho passa por links simbólicos demais; talvez um link aponte para si mesmo";
    case ENAMETOOLONG:
      return "nome de arquivo longo demais";
    case ENOSPC:
      return "não há espaço livre no disco";
    case EDQUOT:
      return "a cota de disco deste usuário acabou";
    case EROFS:
      return "o disco é somente leitura";
    case EIO:
      return "erro de leitura ou gravação no disco";
    case ENXIO:
      return "o dispositivo ou endereço não existe";
    case ENODEV:
      return "o dispositivo não existe";
    case ENOTDIR:
      return "uma parte do caminho não é uma pasta";
    case EISDIR:
      return "é uma pasta";
    case EEXIST:
      return "já existe algo com este nome";
    case ENOTEMPTY:
      return "a pasta não está vazia";
    case EBUSY:
    case ETXTBSY:
      return "o arquivo está em uso";
    case EMFILE:
    case ENFILE:
      return "arquivos abertos demais";
    case ENOMEM:
      return "memória insuficiente";
    case EFBIG:
    case EOVERFLOW:
      return "o arquivo é grande demais";
    case EXDEV:
      return "os dois nomes estão em discos diferentes";
    case EINVAL:
      return "nome ou operação inválida";
    case EAGAIN:
      return "o recurso está ocupado no momento";
    case EINTR:
      return "a operação foi interrompida";
    case ESTALE:
      return "o arquivo na rede não está mais disponível";
    case EOPNOTSUPP:
      return "operação não suportada por este sistema de arquivos";
    default:
      return "o sistema recusou a operação";
  }
}

std::string not_regular(std::string_view what) {
  if (what == "a named pipe") return "um pipe nomeado";
  if (what == "a folder") return "uma pasta";
  if (what == "a device") return "um dispositivo";
  if (what == "a socket") return "um socket";
  return "algo que não é um arquivo comum";
}

std::string write_cause(int error) {
  switch (error) {
    case EISDIR:
      return "há uma pasta com este nome";
    case file_io::kLinkAtName:
      return "há um link simbólico com este nome";
    case file_io::kDeviceAtName:
      return "há um dispositivo com este nome";
    case file_io::kPipeAtName:
      return "há um pipe nomeado com este nome";
    case file_io::kSocketAtName:
      return "há um socket com este nome";
    case file_io::kOtherAtName:
      return "há algo que não é um arquivo comum com este nome";
    case EINVAL:
      return "falta o nome do arquivo";
    case file_io::kProducerStopped:
      return "não foi possível montar o conteúdo";
    default:
      return system_error(error > 0 ? error : EIO);
  }
}

std::string write_error(const std::string& path, int error) {
  return path + ": " + write_cause(error) + "; nada foi gravado";
}

std::string read_error(const std::string& path, const file_io::ReadOutcome& outcome, std::uint64_t limit) {
  using Status = file_io::ReadOutcome::Status;
  switch (outcome.status) {
    case Status::Read:
      break;
    case Status::System:
      return path + ": " + system_error(outcome.error);
    case Status::NotRegular:
      return path + ": é " + not_regular(outcome.what) + ", não um arquivo comum; não foi aberto";
    case Status::TooLarge:
      return path + ": " + std::to_string(outcome.size) + " bytes, acima do limite de " + std::to_string(limit) +
             " bytes; não foi lido";
  }
  return {};
}

std::string json_problem(const json_reader::Parsed& parsed, const std::string& path) {
  using Status = json_reader::Parsed::Status;
  const std::string named = path.empty() ? std::string() : path + ": ";
  switch (parsed.status) {
    case Status::parsed:
      break;
    case Status::not_json:
      return named + "não é um texto JSON";
    case Status::too_deep:
      return named + "aninhado em mais de " + std::to_string(parsed.depth_limit) + " níveis; não foi lido";
    case Status::unreadable:
      return read_error(path, parsed.file, parsed.size_limit);
  }
  return {};
}

}  // namespace ov_common::player_words
