// The research session's interpreter as a child process with three pipes.
// A reader thread moves standard output onto the engine queue (the serial
// queue "local.ostvar.preview.engine"), which frames it into lines and hands
// the forwardable ones to the main thread in the order they were printed;
// while the lines read and not yet handed on pass a few MiB, standard output
// waits in its pipe. Standard error goes to the main thread as it is read,
// cut to the last bytes the error tail keeps while the main thread has not
// taken it. Every write to standard input is made on the engine queue, one
// line each, so requests reach the interpreter in the order they were
// given. Once the child has ended (or both output streams have ended and
// then the child), what it left in its pipes is read, the child reaped and
// its exit status reported, after its last line; a process it left behind
// holding its pipes is not waited for. No Qt: the main thread is reached
// through the owner (InterpreterPort).
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "Ostvar/research/interpreter_command.hpp"
#include "Ostvar/session/serial_queue.hpp"

namespace ostvar::research {

// What the process asks of its owner: the main thread, and what the
// interpreter printed and how it ended.
class InterpreterPort {
 public:
  virtual ~InterpreterPort() = default;
  // Runs `work` on the main thread later (called from any thread).
  virtual void post(std::function<void()> work) = 0;
  // The rest run on the main thread and never after stop().
  // A JSON object or array printed.
  virtual void line(const std::string& line) = 0;
  // A read of standard error.
  virtual void error_output(std::string_view bytes) = 0;
  // Once: the exit code, or the signal's number.
  virtual void exited(int status) = 0;
  virtual void write_failed(const std::string& description) = 0;
};

class InterpreterProcess {
 public:
  // `port` outlives the process.
  explicit InterpreterProcess(InterpreterPort& port);
  ~InterpreterProcess();
  InterpreterProcess(const InterpreterProcess&) = delete;
  InterpreterProcess& operator=(const InterpreterProcess&) = delete;

  // Starts the child once; the error's description (naming the program)
  // when it cannot be started.
  std::optional<std::string> start(const InterpreterCommand& command);
  // Queues `line` and a line feed for standard input (dropped when the
  // input is closed).
  void write_line(std::string line);
  // No handler runs any more; standard input is closed and the child, when
  // it still runs, terminated (killed when it does not end within two
  // seconds) and reaped. Called by the destructor.
  void stop();
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  struct Shared;
  void read_outputs(int out, int err);

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<session::SerialQueue> queue_;
  pid_t pid_ = 0;
  int input_ = -1;  // touched on the engine queue once started
  std::thread reader_;
};

}  // namespace ostvar::research
