// The installation's EVENTS.INI read into an events host contract, and the
// two creators that build their contract from it.
#include "bridge/live_session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/file_io.hpp"
#include "common/player_words.hpp"

namespace ov_bridge {

namespace {

// The folder of the installation that holds EVENTS.INI.
constexpr const char* kInstallFolder = "INSTALHD";

// Equal device, inode, size and both times to the nanosecond count as the same unchanged file.
// events_file_read compares a status taken before its read with one taken after it, so a rewrite
// that keeps the length is noticed by its times.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads exactly `size` bytes, then requires the end of the file.
bool read_exactly(int fd, u8* out, std::size_t size) {
  std::size_t done = 0;
  // A read may return fewer bytes than asked, so the loop advances by what arrived: for a size of
  // 10 and a first read of 4, the next asks for 6 at out + 4. An interrupted call is repeated; the
  // end of the file before `size` fails like an error.
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  // One byte beyond the expected length is asked for. A file that grew after its size was taken
  // yields 1 here and is refused; 0, the end of the file, passes.
  u8 extra = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &extra, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 0;
  }
}

// Owns a descriptor and closes it on leaving the scope, with -1 meaning that nothing is held. Code
// that closes early must reset `fd`, and a copy of the object would close the same number twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens the installation folder of a data directory, read-only, as a
// directory. The data directory itself may be a link, as for every other
// file of the installation; the installation folder may not.
int open_install(const char* data_dir) {
  Fd top{::open(data_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (top.fd < 0) return -1;
  // The name is resolved from the open directory, so both steps stay in the same place even if the
  // path changes between them. The descriptor outlives `top` and is the caller's to close.
  return ::openat(top.fd, kInstallFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Shared by both creators: it checks the arguments, reads the file, builds the session and drops
// the buffers. `menu` selects the creator, and `mission` is then left unread. Its own failures
// return null with a text in `error`.
LiveSession* create_from_events_file(const char* data_dir, const char* mission, u32 difficulty, const u8* mapping,
                                     u32 mapping_length, bool menu, char* error, std::size_t size) {
  if (data_dir == nullptr || mapping == nullptr || mapping_length == 0 || (menu && difficulty > 2)) {
    copy_text(error, size, "Mapeamento explícito de EVENTS ausente");
    return nullptr;
  }
  // A mapping the session would refuse is the caller's fault, not the file's.
  if (mapping_length < kEventsMappingMin || mapping_length > kEventsMappingMax ||
      std::memchr(mapping, 0, mapping_length) != nullptr) {
    copy_text(error, size, "Contrato explícito de EVENTS inválido");
    return nullptr;
  }
  Fd folder{open_install(data_dir)};
  if (folder.fd < 0) {
    copy_text(error, size, "Diretório de dados nativos indisponível");
    return nullptr;
  }
  EventsFile file{};
  std::string why;
  const int rc = events_file_read(folder.fd, mapping, mapping_length, &file, &why);
  ::close(folder.fd);
  // The reset keeps the destructor from closing the same number again, which by then could belong
  // to another open file.
  folder.fd = -1;
  if (rc != 0) {
    copy_text(error, size,
              "EVENTS.INI original ausente ou inválido · ABI " + std::to_string(rc) +
                  (why.empty() ? std::string() : ": " + std::string(kInstallFolder) + "/" + why));
    return nullptr;
  }
  // The contract holds addresses into the two buffers of `file`, so they must stay allocated for
  // the whole call. They are released right after it, whether or not a session came back.
  LiveSession* s = menu ? live_create_menu_with(library_engine(), data_dir, difficulty, &file.contract, error, size)
                        : live_create_mission_eventos_with(library_engine(), data_dir, mission, difficulty,
                                                           &file.contract, error, size);
  events_file_free(&file);
  return s;
}

}  // namespace

// Bad arguments give kRefused without touching `why`; a problem with the file gives kFileFailure
// and a text there, if `why` is not null. `out` is written on success alone, and its buffers then
// belong to the caller, to be released with events_file_free. `folder` stays open.
int events_file_read(int folder, const u8* mapping, u32 mapping_length, EventsFile* out, std::string* why) {
  struct stat folder_status {};
  if (mapping == nullptr || out == nullptr || folder < 0 || mapping_length < kEventsMappingMin ||
      mapping_length > kEventsMappingMax || std::memchr(mapping, 0, mapping_length) != nullptr ||
      ::fstat(folder, &folder_status) != 0 || !S_ISDIR(folder_status.st_mode))
    return kRefused;
  const auto problem = [why](const std::string& what) {
    if (why != nullptr) *why = "EVENTS.INI: " + what;
    return kFileFailure;
  };
  // What stands at the name, before anything is opened: a folder, pipe,
  // device or link is named, never opened.
  struct stat at_name {};
  if (::fstatat(folder, "EVENTS.INI", &at_name, AT_SYMLINK_NOFOLLOW) != 0)
    return problem(ov_common::player_words::system_error(errno));
  if (S_ISLNK(at_name.st_mode)) return problem("é um link simbólico, não um arquivo comum");
  if (const auto what = ov_common::file_io::not_regular(at_name.st_mode); !what.empty())
    return problem("é " + ov_common::player_words::not_regular(what) + ", não um arquivo comum");
  // The name may stand for something else by now, so the open guards itself: O_NOFOLLOW fails on a
  // link and O_NONBLOCK keeps a pipe without a writer from blocking. The status of the descriptor
  // then decides.
  Fd file{::openat(folder, "EVENTS.INI", O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
  if (file.fd < 0) return problem(ov_common::player_words::system_error(errno));
  struct stat before {};
  if (::fstat(file.fd, &before) != 0 || !S_ISREG(before.st_mode)) return problem("não é um arquivo comum");
  if (before.st_size < 1) return problem("vazio");
  if (before.st_size > static_cast<off_t>(kEventsTextMax))
    return problem(std::to_string(before.st_size) + " bytes, acima do limite de " + std::to_string(kEventsTextMax) +
                   " bytes");
  const auto length = static_cast<std::size_t>(before.st_size);
  auto* text = static_cast<u8*>(std::malloc(length));
  auto* copy = static_cast<u8*>(std::malloc(mapping_length));
  struct stat after {};
  // The order matters: both allocations are tested before anything is written to them, and the
  // second status is taken once the last byte has been read.
  const bool whole = text != nullptr && copy != nullptr && read_exactly(file.fd, text, length) &&
                     ::fstat(file.fd, &after) == 0 && same_file(before, after);
  // Searched only after a whole read, since before that `text` may be null or partly filled.
  const bool nul = whole && std::memchr(text, 0, length) != nullptr;
  if (!whole || nul) {
    // Freeing null does nothing, so this also covers the case where one of the two allocations
    // failed.
    std::free(text);
    std::free(copy);
    return problem(nul ? "contém um byte NUL" : "não foi lido inteiro, ou mudou durante a leitura");
  }
  std::memcpy(copy, mapping, mapping_length);
  *out = EventsFile{};
  out->contract.size = sizeof(OvEventsHostContract);
  out->contract.version = 1;
  out->contract.mapping = reinterpret_cast<std::uintptr_t>(copy);
  out->contract.mapping_length = mapping_length;
  out->contract.text = reinterpret_cast<std::uintptr_t>(text);
  out->contract.text_length = static_cast<u32>(length);
  // The same two pointers as in the contract, kept with their type so that events_file_free can
  // release them.
  out->mapping = copy;
  out->text = text;
  return 0;
}

// The reset leaves null pointers behind, so a second call on the same object frees nothing.
void events_file_free(EventsFile* file) {
  if (file == nullptr) return;
  std::free(file->mapping);
  std::free(file->text);
  *file = EventsFile{};
}

LiveSession* live_create_mission_host_v1(const char* data_dir, const char* mission, u32 difficulty, const u8* mapping,
                                         u32 mapping_length, char* error, std::size_t size) {
  if (!mission_name_valid(mission)) {
    copy_text(error, size, "Contrato explícito de missão/EVENTS inválido");
    return nullptr;
  }
  return create_from_events_file(data_dir, mission, difficulty, mapping, mapping_length, false, error, size);
}

LiveSession* live_create_menu_host_v1(const char* data_dir, u32 difficulty, const u8* mapping, u32 mapping_length,
                                      char* error, std::size_t size) {
  return create_from_events_file(data_dir, nullptr, difficulty, mapping, mapping_length, true, error, size);
}

}  // namespace ov_bridge
