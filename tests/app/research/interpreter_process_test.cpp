// The research session's interpreter: the command it is started with, and a
// child process over a stub interpreter (/bin/sh) relaying lines both ways,
// its standard error and its exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Ostvar/research/interpreter_command.hpp"
#include "Ostvar/research/interpreter_output.hpp"
#include "Ostvar/research/interpreter_process.hpp"
#include "support/temp_dir.hpp"

namespace interpreter_process_test {
namespace {

using namespace ostvar::research;

TEST(InterpreterCommand, ProgramArgumentsFolderAndEnvironment) {
  const auto command = interpreter_command(
      "/opt/ostvar/share/ostvar", "/opt/ostvar/share/ostvar/preview",
      {"HOME=/home/p", "PYTHONPATH=/evil", "PYTHONHOME=/evil", "OSTVAR_APP_ROOT=/x", "PYTHONDONTWRITEBYTECODE=0",
       "OSTVAR_ENGINE_LIBRARY=/evil.so", "OSTVAR_DATA_DIR=/evil", "PYTHONPATHS=kept", "LANG=pt_BR.UTF-8", "EMPTY="},
      "/opt/ostvar/lib/libostvar_engine.so", "/home/p/.local/share/Ostvar-ptbr/Dados");
  EXPECT_EQ(command.program, "/opt/ostvar/share/ostvar/Python/bin/python3");
  EXPECT_EQ(command.arguments,
            (std::vector<std::string>{"-I", "-B", "-u", "/opt/ostvar/share/ostvar/preview/engine.py"}));
  EXPECT_EQ(command.working_directory, "/opt/ostvar/share/ostvar/preview");
  EXPECT_EQ(command.environment, (std::vector<std::string>{"HOME=/home/p", "PYTHONPATHS=kept", "LANG=pt_BR.UTF-8",
                                                           "EMPTY=", "PYTHONDONTWRITEBYTECODE=1",
                                                           "OSTVAR_ENGINE_LIBRARY=/opt/ostvar/lib/libostvar_engine.so",
                                                           "OSTVAR_DATA_DIR=/home/p/.local/share/Ostvar-ptbr/Dados"}));
}

TEST(InterpreterCommand, AnExitIsReportedUnlessItsStatusIsZero) {
  EXPECT_EQ(exit_report(0, "noise"), std::nullopt);
  EXPECT_EQ(exit_report(1, "Traceback\n"), "O motor Python encerrou com código 1.\nTraceback\n");
  EXPECT_EQ(exit_report(15, ""), "O motor Python encerrou com código 15.\n");
}

// What a research session cannot start without is named, each file by its
// path: the interpreter (a program), the engine script and the pages.
TEST(InterpreterCommand, TheMissingFilesOfASessionAreNamed) {
  ov_test::TempDir dir;
  const std::string resources = dir.str();
  const std::string root = dir / "preview";
  const std::vector<std::string> all{dir / "Python/bin/python3", dir / "preview/engine.py",
                                     dir / "preview/ui/index.html", dir / "preview/ui/playback.html"};
  EXPECT_EQ(missing_session_files(resources, root), all);
  dir.put("preview/engine.py", {});
  dir.put("preview/ui/index.html", {});
  dir.put("Python/bin/python3", {});  // there, but no program
  EXPECT_EQ(missing_session_files(resources, root),
            (std::vector<std::string>{dir / "Python/bin/python3", dir / "preview/ui/playback.html"}));
  std::filesystem::remove(dir / "Python/bin/python3");
  std::filesystem::create_symlink("/bin/sh", dir / "Python/bin/python3");
  std::filesystem::create_directories(dir / "preview/ui/playback.html");  // a folder, no page
  EXPECT_EQ(missing_session_files(resources, root), std::vector<std::string>{dir / "preview/ui/playback.html"});
  std::filesystem::remove(dir / "preview/ui/playback.html");
  dir.put("preview/ui/playback.html", {});
  EXPECT_EQ(missing_session_files(resources, root), std::vector<std::string>{});
}

// The main thread of the test: work posted by the process's threads, run
// when the test drains it.
class MainQueue {
 public:
  void post(std::function<void()> work) {
    std::lock_guard lock(lock_);
    work_.push_back(std::move(work));
    most_waiting_ = std::max(most_waiting_, work_.size());
    wake_.notify_all();
  }
  // The most work that ever waited at once.
  std::size_t most_waiting() {
    std::lock_guard lock(lock_);
    return most_waiting_;
  }
  // Runs posted work until `done` holds; false when it did not within the
  // guard (a stuck child must not hang the test).
  bool run_until(const std::function<bool()>& done) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      std::function<void()> work;
      {
        std::unique_lock lock(lock_);
        if (!wake_.wait_until(lock, guard, [&] { return !work_.empty(); })) return false;
        work = std::move(work_.front());
        work_.pop_front();
      }
      work();
    }
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  std::size_t most_waiting_ = 0;
};

// A stub interpreter: /bin/sh running `script`, with what it hands back.
struct Stub : InterpreterPort {
  MainQueue main;
  std::vector<std::string> lines;
  ErrorTail errors;
  std::size_t error_bytes = 0;
  std::optional<int> status;
  int exits = 0;
  std::vector<std::string> write_failures;
  InterpreterProcess process{*this};

  void post(std::function<void()> work) override { main.post(std::move(work)); }
  void line(const std::string& text) override { lines.push_back(text); }
  void error_output(std::string_view bytes) override {
    errors.append_output(bytes);
    error_bytes += bytes.size();
  }
  void exited(int s) override {
    status = s;
    ++exits;
  }
  void write_failed(const std::string& d) override { write_failures.push_back(d); }

  std::optional<std::string> start(const std::string& script) {
    InterpreterCommand command;
    command.program = "/bin/sh";
    command.arguments = {"-c", script};
    command.working_directory = "/";
    command.environment = {"PATH=/usr/bin:/bin"};
    return process.start(command);
  }
};

TEST(InterpreterProcess, LinesGoBothWaysInOrderAndTheExitComesAfterTheLast) {
  Stub stub;
  // An echo of standard input, a plain-text line and a number dropped.
  ASSERT_EQ(stub.start("echo '{\"hello\":1}'; echo plain; echo 42; cat"), std::nullopt);
  for (int i = 0; i < 50; ++i) stub.process.write_line(R"({"action":"state","id":)" + std::to_string(i) + "}");
  ASSERT_TRUE(stub.main.run_until([&] { return stub.lines.size() == 51; }));
  EXPECT_EQ(stub.lines.front(), R"({"hello":1})");
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(stub.lines[static_cast<std::size_t>(i) + 1], R"({"action":"state","id":)" + std::to_string(i) + "}");
  stub.process.stop();
  EXPECT_EQ(stub.exits, 0);  // a stopped interpreter reports nothing
}

TEST(InterpreterProcess, AnExitWithItsStandardError) {
  struct Case {
    const char* script;
    int status;
    std::string error_text;
  };
  const std::vector<Case> cases{
      {"echo '[1]'; printf 'boom\\n' >&2; exit 1", 1, "boom\n"},
      {"echo '[1]'; exit 0", 0, ""},
      {"echo '[1]'; kill -9 $$", 9, ""},
  };
  for (const auto& c : cases) {
    Stub stub;
    ASSERT_EQ(stub.start(c.script), std::nullopt);
    ASSERT_TRUE(stub.main.run_until([&] { return stub.status.has_value(); })) << c.script;
    EXPECT_EQ(*stub.status, c.status) << c.script;
    EXPECT_EQ(stub.errors.text(), c.error_text) << c.script;
    EXPECT_EQ(stub.lines, std::vector<std::string>{"[1]"}) << c.script;
    EXPECT_EQ(exit_report(*stub.status, stub.errors.text()),
              c.status == 0 ? std::nullopt
                            : std::optional<std::string>("O motor Python encerrou com código " +
                                                         std::to_string(c.status) + ".\n" + c.error_text));
    // A request to an interpreter that is gone fails once, with the system's words.
    stub.process.write_line("{}");
    ASSERT_TRUE(stub.main.run_until([&] { return !stub.write_failures.empty(); })) << c.script;
    EXPECT_EQ(stub.write_failures, std::vector<std::string>{"Broken pipe"});
    EXPECT_EQ(stub.exits, 1);
  }
}

TEST(InterpreterProcess, AProgramThatCannotStartIsNamed) {
  Stub stub;
  InterpreterCommand command;
  command.program = "/nonexistent/Python/bin/python3";
  command.working_directory = "/";
  EXPECT_EQ(stub.process.start(command), "/nonexistent/Python/bin/python3: No such file or directory");
  EXPECT_FALSE(stub.process.started());
  stub.process.write_line("{}");  // dropped, no failure
  stub.process.stop();
  EXPECT_TRUE(stub.write_failures.empty());
}

TEST(InterpreterProcess, StoppingEndsAChildThatIgnoresTermination) {
  Stub stub;
  ASSERT_EQ(stub.start("trap '' TERM; echo '{\"up\":1}'; while :; do read line; done"), std::nullopt);
  ASSERT_TRUE(stub.main.run_until([&] { return !stub.lines.empty(); }));
  stub.process.stop();  // killed after its grace: stop() returns
  EXPECT_FALSE(stub.process.started());
}

// Whether the process `pid` is gone and reaped (a zombie still answers).
bool reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The exit is reported once the interpreter ends, with what it printed
// before, even while a process it started still holds its pipes open.
TEST(InterpreterProcess, AnExitIsReportedWhenTheChildEndsThoughWhatItLeftHoldsItsPipes) {
  Stub stub;
  ASSERT_EQ(stub.start("sleep 600 & echo \"[$!]\"; echo last >&2; exit 3"), std::nullopt);
  ASSERT_TRUE(stub.main.run_until([&] { return stub.status.has_value(); }));
  EXPECT_EQ(*stub.status, 3);
  EXPECT_EQ(stub.errors.text(), "last\n");
  ASSERT_EQ(stub.lines.size(), 1u);
  const pid_t left = static_cast<pid_t>(std::stol(stub.lines.front().substr(1)));
  EXPECT_EQ(::kill(left, SIGKILL), 0);
}

// Standard error is cut to its tail while the main thread has not taken it:
// an interpreter that writes 64 MiB of it before the main thread runs hands
// on no more than the tail's worth.
TEST(InterpreterProcess, StandardErrorWaitsForTheMainThreadAsItsTailOnly) {
  Stub stub;
  ASSERT_EQ(stub.start("head -c 67108864 /dev/zero | tr '\\0' e >&2; printf 'end' >&2; exit 4"), std::nullopt);
  // Nothing runs on the main thread until the child is gone: all its
  // standard error has been read by then.
  for (int tries = 0; tries < 30000 && !reaped(stub.process.pid()); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(reaped(stub.process.pid()));
  ASSERT_TRUE(stub.main.run_until([&] { return stub.status.has_value(); }));
  EXPECT_EQ(*stub.status, 4);
  EXPECT_LE(stub.error_bytes, 4 * ErrorTail::kLimit);
  EXPECT_EQ(stub.errors.text(), std::string(ErrorTail::kLimit - 3, 'e') + "end");
}

// Lines the main thread has not taken hold back standard output: the work
// waiting for the main thread stays bounded, whatever the interpreter
// prints, and every line arrives.
TEST(InterpreterProcess, LinesWaitingForTheMainThreadAreBounded) {
  Stub stub;
  constexpr std::size_t kLines = 1u << 20;
  ASSERT_EQ(stub.start("yes '[1]' | head -n " + std::to_string(kLines)), std::nullopt);
  ASSERT_TRUE(stub.main.run_until([&] { return stub.status.has_value(); }));
  EXPECT_EQ(stub.lines.size(), kLines);
  EXPECT_LE(stub.main.most_waiting(), 40000u);
}

}  // namespace
}  // namespace interpreter_process_test
