#include "Ostvar/research/interpreter_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/research/interpreter_output.hpp"
#include "Ostvar/session/serial_queue.hpp"

namespace ostvar::research {

// What the threads share with the main thread's work: the owner, and
// whether it has stopped (set and read on the main thread only).
struct InterpreterProcess::Shared {
  explicit Shared(InterpreterPort& owner) : port(owner) {}
  InterpreterPort& port;
  bool stopped = false;
  std::atomic<bool> stopping{false};
  std::mutex reaping;  // held while the child is reaped, and while it is signalled
  bool reaped = false;
  LineFramer framer;  // engine queue only
  // Bytes of standard output read and not yet framed, and of lines framed
  // and not yet handed to the port: while they pass kBacklogBytes the reader
  // leaves standard output in its pipe, so the interpreter waits on its
  // writes instead of the application's memory growing.
  std::atomic<std::size_t> backlog{0};
  // Standard error read and not yet taken by the main thread: only its last
  // kErrorBytes, and at most one handing on its way to the main thread.
  std::mutex error_lock;
  std::string error_pending;
  bool error_posted = false;
};

namespace {

constexpr int kKillAfterMs = 2000;
constexpr int kPollMs = 100;
constexpr int kHeldPollMs = 5;  // while standard output waits for the main thread
constexpr std::size_t kReadBytes = 64 * 1024;
constexpr std::size_t kBacklogBytes = 4u << 20;
// What a line costs on its way to the main thread besides its bytes.
constexpr std::size_t kLineCost = 256;

// The most bytes the error tail's characters can take (four a character).
constexpr std::size_t kErrorBytes = 4 * ErrorTail::kLimit;

// What `bytes` read from standard output may cost once framed: as many
// lines as they can hold ("{}" and its line feed the shortest).
std::size_t unframed_cost(std::size_t bytes) { return bytes + (bytes / 3 + 1) * kLineCost; }

bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Keeps the last `limit` bytes of `text`, from the start of a character.
void keep_last(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  std::size_t from = text.size() - limit;
  while (from < text.size() && continuation(text[from])) ++from;
  text.erase(0, from);
}

// The child's process handle, readable once it has ended; -1 where the
// system has none (its end is then looked for at every turn of the reader).
int process_handle(pid_t pid) {
  // By its system call: the C library's declaration is not C++'s in every version.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // closed at exec of itself
}

// Whether the child has ended, without reaping it.
bool ended(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return true;  // nothing to wait for
  }
  return info.si_pid == pid;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int exit_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return WTERMSIG(wait_status);
  return wait_status;
}

struct SpawnParts {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnParts() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnParts() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

InterpreterProcess::InterpreterProcess(InterpreterPort& port) : shared_(std::make_shared<Shared>(port)) {}

InterpreterProcess::~InterpreterProcess() { stop(); }

std::optional<std::string> InterpreterProcess::start(const InterpreterCommand& command) {
  if (pid_ > 0 || shared_->stopped) return std::string("the interpreter was started before");
  // A write to an interpreter that is gone fails with EPIPE instead of
  // ending the application.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  if (::sigaction(SIGPIPE, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
    ::sigaction(SIGPIPE, &ignore, nullptr);

  std::array<int, 2> in{-1, -1}, out{-1, -1}, err{-1, -1};
  const auto fail = [&](const std::string& what, int error) {
    for (auto* pipe : {&in, &out, &err}) {
      close_fd((*pipe)[0]);
      close_fd((*pipe)[1]);
    }
    return std::optional<std::string>(command.program + ": " + what + std::strerror(error));
  };
  if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0)
    return fail("", errno);

  SpawnParts parts;
  posix_spawn_file_actions_adddup2(&parts.actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&parts.actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&parts.actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&parts.actions, STDERR_FILENO + 1);
  if (const int rc = posix_spawn_file_actions_addchdir_np(&parts.actions, command.working_directory.c_str()); rc != 0)
    return fail("", rc);
  // The child starts with the default SIGPIPE and no blocked signal.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&parts.attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&parts.attributes, &none);
  posix_spawnattr_setflags(&parts.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv{command.program};
  argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> envp = command.environment;
  auto argv_pointers = pointers(argv);
  auto envp_pointers = pointers(envp);
  pid_t pid = 0;
  if (const int rc = ::posix_spawn(&pid, command.program.c_str(), &parts.actions, &parts.attributes,
                                   argv_pointers.data(), envp_pointers.data());
      rc != 0)
    return fail("", rc);
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  pid_ = pid;
  input_ = in[1];
  queue_ = std::make_unique<session::SerialQueue>(kEngineQueueLabel);
  reader_ = std::thread([this, out = out[0], err = err[0]] { read_outputs(out, err); });
  return std::nullopt;
}

void InterpreterProcess::read_outputs(int out, int err) {
  const std::shared_ptr<Shared> shared = shared_;
  const int handle = process_handle(pid_);
  std::array<pollfd, 3> fds{pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}, pollfd{handle, POLLIN, 0}};
  std::vector<char> buffer(kReadBytes);
  int waited_ms = 0;
  bool killed = false;
  bool gone = false;
  // One read of stream i; false at its end (or a failure), which closes it.
  const auto read_one = [&](std::size_t i) {
    ssize_t n = 0;
    while ((n = ::read(fds[i].fd, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
    }
    if (n <= 0) {
      if (n < 0 && errno == EAGAIN) return false;
      close_fd(fds[i].fd);
      return false;
    }
    std::string bytes(buffer.data(), static_cast<std::size_t>(n));
    if (i == 0) {
      if (shared->stopping.load()) return true;  // no one reads it any more
      // Counted as the most lines it could hold until it is framed.
      const std::size_t unframed = unframed_cost(bytes.size());
      shared->backlog += unframed;
      queue_->post([shared, unframed, bytes = std::move(bytes)] {
        auto lines = shared->framer.feed(bytes);
        for (const auto& line : lines) shared->backlog += line.size() + kLineCost;
        shared->backlog -= unframed;
        for (auto& line : lines) {
          shared->port.post([shared, line = std::move(line)] {
            if (!shared->stopped) shared->port.line(line);
            shared->backlog -= line.size() + kLineCost;
          });
        }
      });
      return true;
    }
    std::lock_guard lock(shared->error_lock);
    shared->error_pending.append(bytes);
    keep_last(shared->error_pending, kErrorBytes);
    if (!shared->error_posted) {
      shared->error_posted = true;
      shared->port.post([shared] {
        std::string taken;
        {
          std::lock_guard held(shared->error_lock);
          taken.swap(shared->error_pending);
          shared->error_posted = false;
        }
        if (!shared->stopped) shared->port.error_output(taken);
      });
    }
    return true;
  };
  while ((fds[0].fd >= 0 || fds[1].fd >= 0) && !gone) {
    // Standard output waits in its pipe while the backlog is full, looked
    // at again soon, as the main thread takes lines.
    const bool held = shared->backlog.load() >= kBacklogBytes && !shared->stopping.load();
    fds[0].events = held ? 0 : POLLIN;
    for (auto& fd : fds) fd.revents = 0;
    const int wait_ms = held ? kHeldPollMs : kPollMs;
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0 && errno != EINTR) break;
    // The child's end ends the reading, whoever else still holds its pipes.
    gone = (fds[2].fd >= 0 && (fds[2].revents & POLLIN) != 0) || (fds[2].fd < 0 && ended(pid_));
    if (ready <= 0) {
      // A child asked to end that keeps its pipes open is killed; pipes
      // that something else still holds open after that are let go.
      if (shared->stopping.load()) waited_ms += wait_ms;
      if (!killed && waited_ms >= kKillAfterMs) {
        ::kill(pid_, SIGKILL);
        killed = true;
      }
      if (waited_ms >= 2 * kKillAfterMs) break;
      continue;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && fds[i].revents != 0) read_one(i);
    }
  }
  // What the child wrote before it ended waits in its pipes, at most a
  // pipe's capacity each: as many reads as that takes, without waiting; what
  // a process it left behind writes later is not read.
  for (std::size_t i = 0; gone && i < 2; ++i) {
    if (fds[i].fd < 0) continue;
    const int capacity = ::fcntl(fds[i].fd, F_GETPIPE_SZ);
    const std::size_t reads =
        (static_cast<std::size_t>(capacity > 0 ? capacity : 1 << 20) + kReadBytes - 1) / kReadBytes;
    ::fcntl(fds[i].fd, F_SETFL, ::fcntl(fds[i].fd, F_GETFL) | O_NONBLOCK);
    for (std::size_t n = 0; n < reads && fds[i].fd >= 0 && read_one(i); ++n) {
    }
  }
  // Waited for without reaping, so that stop() never signals a process
  // number the system may have given to another process since.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  for (auto& fd : fds) close_fd(fd.fd);
  int wait_status = 0;
  {
    std::lock_guard lock(shared->reaping);
    while (::waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
    }
    shared->reaped = true;
  }
  const int status = exit_status(wait_status);
  // Through the engine queue, so that the exit comes after the last line.
  queue_->post([shared, status] {
    shared->port.post([shared, status] {
      if (!shared->stopped) shared->port.exited(status);
    });
  });
}

void InterpreterProcess::write_line(std::string line) {
  if (!queue_) return;
  line.push_back('\n');
  queue_->post([this, shared = shared_, line = std::move(line)] {
    if (input_ < 0) return;  // the request is dropped
    std::size_t written = 0;
    while (written < line.size()) {
      const ssize_t n = ::write(input_, line.data() + written, line.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const std::string description = std::strerror(errno);
        shared->port.post([shared, description] {
          if (!shared->stopped) shared->port.write_failed(description);
        });
        return;
      }
      written += static_cast<std::size_t>(n);
    }
  });
}

void InterpreterProcess::stop() {
  shared_->stopped = true;
  if (pid_ <= 0) return;
  shared_->stopping = true;
  // Its input closes after the requests already queued; and the child is
  // asked to end, so that a write blocked on a full pipe fails.
  queue_->post([this] { close_fd(input_); });
  {
    std::lock_guard lock(shared_->reaping);
    if (!shared_->reaped) ::kill(pid_, SIGTERM);
  }
  if (reader_.joinable()) reader_.join();
  queue_.reset();  // runs what was queued, then ends its thread
  pid_ = 0;
}

}  // namespace ostvar::research
