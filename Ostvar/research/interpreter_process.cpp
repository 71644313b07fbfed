#include "Ostvar/research/interpreter_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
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
};

namespace {

constexpr int kKillAfterMs = 2000;
constexpr int kPollMs = 100;
constexpr std::size_t kReadBytes = 64 * 1024;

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
  std::array<pollfd, 2> fds{pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}};
  std::vector<char> buffer(kReadBytes);
  int waited_ms = 0;
  bool killed = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const int ready = ::poll(fds.data(), fds.size(), kPollMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      // A child asked to end that keeps its pipes open is killed; pipes
      // that something else still holds open after that are let go.
      if (shared->stopping.load()) waited_ms += kPollMs;
      if (!killed && waited_ms >= kKillAfterMs) {
        ::kill(pid_, SIGKILL);
        killed = true;
      }
      if (waited_ms >= 2 * kKillAfterMs) break;
      continue;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // end of file: this stream's handler is gone
        close_fd(fds[i].fd);
        continue;
      }
      std::string bytes(buffer.data(), static_cast<std::size_t>(n));
      if (i == 0) {
        queue_->post([shared, bytes = std::move(bytes)] {
          for (auto& line : shared->framer.feed(bytes)) {
            shared->port.post([shared, line = std::move(line)] {
              if (!shared->stopped) shared->port.line(line);
            });
          }
        });
      } else {
        shared->port.post([shared, bytes = std::move(bytes)] {
          if (!shared->stopped) shared->port.error_output(bytes);
        });
      }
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
