// The one way tests and benchmarks start another process: a program, started without a
// shell from an argument vector, or a function run in a forked copy of this process. It is
// waited for with a pause between looks and a deadline (a child that outlives it is
// killed), can be sent signals, and gives back how it ended and what it wrote. Uses no test
// framework, so that benchmarks can link it.
//
//   testsupport::Child child = testsupport::Child::Start({program, "-o", out});
//   ASSERT_TRUE(child.Started()) << child.Failure();
//   child.Signal(SIGTERM);
//   const testsupport::ChildEnd end = child.Wait();
//   EXPECT_EQ(end.ExitStatus(), 128 + SIGTERM) << end.out << end.failure;
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace testsupport {

using namespace std::chrono_literals;

// How long Wait lets a child run by default: far beyond any test's program, short of the
// test runner's own timeout, so that a hung child is reported rather than the whole test.
inline constexpr std::chrono::milliseconds kChildDeadline = 600s;

// Where one of the child's output streams goes.
enum class Sink {
  kCapture,     // kept in memory and returned by Wait
  kWithOutput,  // standard error only: wherever standard output goes, in the same order
  kDiscard,     // /dev/null
  kInherit,     // this process's own stream
  kFile,        // the file named in output_file or errors_file, made or emptied first
  kClosedPipe,  // a pipe whose reading end is closed: a write there gets SIGPIPE
};

struct RunOptions {
  std::string input = "/dev/null";  // standard input: this file; empty keeps our own
  Sink output = Sink::kCapture;
  Sink errors = Sink::kWithOutput;
};

// What only some children need, set member by member.
struct ChildSetup {
  std::string output_file;  // with Sink::kFile for standard output
  std::string errors_file;  // with Sink::kFile for standard error
  // Standard input from a pipe that Child::WriteInput feeds (RunOptions::input is ignored).
  bool input_pipe = false;
  // The child's whole environment ("NAME=value"); without it, ours.
  std::optional<std::vector<std::string>> environment;
  // Runs in the child just before the program starts; a result other than 0 ends the child
  // with that status instead.
  std::function<int()> before_start;
};

// An argument vector for exec: its own copies of the texts and the null-terminated array
// of pointers to them, so that no const text is handed out as writable.
class ArgVector {
 public:
  explicit ArgVector(std::vector<std::string> args);
  ArgVector(const ArgVector&) = delete;
  ArgVector& operator=(const ArgVector&) = delete;

  char* const* data() { return pointers_.data(); }
  const char* program() const { return texts_.empty() ? "" : texts_[0].c_str(); }
  bool empty() const { return texts_.empty(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// How a child ended.
struct ChildEnd {
  bool ended = false;   // false: it never started, or it outlived the deadline and was killed
  bool exited = false;  // it called exit; otherwise a signal ended it
  int code = -1;        // the exit status when it exited
  int signal = 0;       // the signal that ended it otherwise
  std::string out;      // captured standard output (and standard error with kWithOutput)
  std::string err;      // captured standard error
  std::string failure;  // why it has no end to report, for the caller's message

  // The exit status; -1 when it did not exit.
  int ExitStatus() const { return ended && exited ? code : -1; }
  // As a shell reports it: the exit status, or 128 + the signal; -1 when it did not end.
  int ShellStatus() const { return !ended ? -1 : exited ? code : 128 + signal; }
};

class Child {
 public:
  Child() = default;
  ~Child();  // a child still running is killed and waited for
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts args[0] (looked for in PATH when it has no slash) with the arguments.
  static Child Start(const std::vector<std::string>& args, const RunOptions& options = {},
                     const ChildSetup& setup = {});
  // Runs `body` in a forked copy of this process; its result is the exit status.
  static Child Call(const std::function<int()>& body);

  bool Started() const { return pid_ > 0; }
  int Pid() const { return pid_; }
  const std::string& Failure() const { return failure_; }

  // Sends the signal to the child; false when it is not running or the signal failed.
  bool Signal(int signal_number) const;
  // Writes to the child's input pipe (ChildSetup::input_pipe); false when not all went.
  bool WriteInput(std::string_view bytes);
  // Ends the child's input: it reads the end of the file next.
  void CloseInput();
  // Waits until the child ends, looking again after a short pause (its input pipe stays
  // open: CloseInput ends it). Past the deadline the child is killed and the end says so.
  ChildEnd Wait(std::chrono::milliseconds deadline = kChildDeadline);

 private:
  int pid_ = -1;
  std::string failure_;
  platform::UniqueFd input_;  // our end of the input pipe
  platform::UniqueFd out_;    // the capture files
  platform::UniqueFd err_;
};

// Runs `body` in a forked copy of this process and waits for it: for code whose effects
// (signal handlers, a replaced program) must not reach the test process.
ChildEnd RunInChild(const std::function<int()>& body,
                    std::chrono::milliseconds deadline = kChildDeadline);

}  // namespace testsupport
