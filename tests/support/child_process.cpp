// Children for tests and benchmarks. Every descriptor the child needs is opened before the
// fork, so that the child only moves them into place; captured streams go to anonymous
// memory files, read after the child ends: nothing to drain while it runs, nothing left on
// disk. A failed exec comes back through a pipe that the exec closes when it succeeds.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

// Starts child processes by fork and collects how they ended. Child::Start opens the streams,
// forks, puts them on descriptors 0 to 2 and waits for word on the exec; Child::Call forks and
// runs a function instead. Both give a Child that holds either a process id or a failure text, and
// Wait turns either into a ChildEnd, reading the captured streams once the child is reaped.
// Reaping sets pid_ back to -1, so that no later call signals an id the system may have given to
// another process.
extern char** environ;

namespace testsupport {
namespace {

using platform::UniqueFd;

// Between two looks at a child that has not ended yet.
constexpr auto kPause = 1ms;

std::string Reason(const std::string& what, int code) { return what + ": " + std::strerror(code); }

// Everything written to a capture file, from its start.
bool ReadBack(int fd, std::string& text, std::string& failure) {
  // The child wrote through a duplicate of this descriptor, and duplicates share one file
  // position. It stands where the child stopped writing, so without the rewind the first read
  // could find nothing.
  if (::lseek(fd, 0, SEEK_SET) < 0) {
    failure = Reason("cannot rewind the captured output", errno);
    return false;
  }
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = Reason("cannot read the captured output", errno);
      return false;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// Opens, in the parent, what one output stream of the child goes to: `for_child` is the
// descriptor to move into place (none for kInherit), `capture` keeps a capture file.
bool OpenSink(Sink sink, const std::string& file, UniqueFd& for_child, UniqueFd& capture,
              std::string& failure) {
  switch (sink) {
    case Sink::kInherit:
    case Sink::kWithOutput:  // placed in the child, after standard output
      return true;
    case Sink::kDiscard:
      for_child = UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
      if (!for_child.IsOpen()) failure = Reason("/dev/null", errno);
      return for_child.IsOpen();
    case Sink::kFile:
      for_child = UniqueFd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      if (!for_child.IsOpen()) failure = Reason(file, errno);
      return for_child.IsOpen();
    // The read end is closed before the fork, so the child's first write meets a pipe without a
    // reader: SIGPIPE, or EPIPE where that signal is ignored.
    case Sink::kClosedPipe: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) {
        failure = Reason("cannot make a pipe", errno);
        return false;
      }
      ::close(ends[0]);
      for_child = UniqueFd(ends[1]);
      return true;
    }
    case Sink::kCapture:
      capture = UniqueFd(::memfd_create("captured-output", MFD_CLOEXEC));
      if (!capture.IsOpen()) {
        failure = Reason("cannot make a capture file", errno);
        return false;
      }
      // A second descriptor for the same memory file: this one is for the child's side, while
      // `capture` stays with the parent for ReadBack.
      for_child = UniqueFd(::fcntl(capture.get(), F_DUPFD_CLOEXEC, 0));
      if (!for_child.IsOpen()) failure = Reason("cannot share the capture file", errno);
      return for_child.IsOpen();
  }
  return false;
}

// In the child: `fd` becomes descriptor `target`, open across the exec.
bool Place(int fd, int target) {
  if (fd < 0) return true;
  // dup2 onto the same number does nothing and would leave close-on-exec set, so the stream would
  // vanish at the exec. The flag is cleared by hand instead.
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

// In the child: tells the parent why the program did not start, and ends.
[[noreturn]] void FailInChild(int report, int code) {
  // A pipe does not split a write this small, so Start can tell a failure by having read a whole
  // int.
  [[maybe_unused]] const ssize_t n = ::write(report, &code, sizeof code);
  ::_exit(127);
}

}  // namespace

ArgVector::ArgVector(std::vector<std::string> args) : texts_(std::move(args)) {
  pointers_.reserve(texts_.size() + 1);
  // The pointers lead into texts_, so they are taken only once the strings are in their final
  // place; changing texts_ afterwards could leave them dangling.
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

Child::~Child() {
  // The check matters beyond saving a call: kill with -1 signals every process the caller may
  // signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      failure_(std::move(other.failure_)),
      input_(std::move(other.input_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // Takes over the old process and streams, and its destructor kills and reaps that process at
    // the end of this block.
    Child gone(std::move(*this));  // a child still running here is ended
    pid_ = std::exchange(other.pid_, -1);
    failure_ = std::move(other.failure_);
    input_ = std::move(other.input_);
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
  }
  return *this;
}

Child Child::Start(const std::vector<std::string>& args, const RunOptions& options,
                   const ChildSetup& setup) {
  Child child;
  if (args.empty()) {
    child.failure_ = "no program to run";
    return child;
  }
  // Both vectors are built before the fork, because another thread may hold the allocator's lock
  // at that moment and the child could then wait for it forever.
  ArgVector argv(args);
  std::optional<ArgVector> environment;
  if (setup.environment) environment.emplace(*setup.environment);

  UniqueFd input, output, errors;
  if (setup.input_pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      child.failure_ = Reason("cannot make the input pipe", errno);
      return child;
    }
    input = UniqueFd(ends[0]);
    child.input_ = UniqueFd(ends[1]);
  } else if (!options.input.empty()) {
    input = UniqueFd(::open(options.input.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.IsOpen()) {
      child.failure_ = Reason(options.input, errno);
      return child;
    }
  }
  // Standard output has no other stream to follow, so kWithOutput means a capture here.
  const Sink output_sink = options.output == Sink::kWithOutput ? Sink::kCapture : options.output;
  if (!OpenSink(output_sink, setup.output_file, output, child.out_, child.failure_) ||
      !OpenSink(options.errors, setup.errors_file, errors, child.err_, child.failure_)) {
    return child;
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    child.failure_ = Reason("cannot make the start report pipe", errno);
    return child;
  }
  UniqueFd report_read(report[0]), report_write(report[1]);

  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid < 0) {
    child.failure_ = Reason("fork", errno);
    return child;
  }
  if (pid == 0) {
    if (!Place(input.get(), STDIN_FILENO) || !Place(output.get(), STDOUT_FILENO)) {
      FailInChild(report_write.get(), errno);
    }
    const bool placed = options.errors == Sink::kWithOutput
                            ? ::dup2(STDOUT_FILENO, STDERR_FILENO) >= 0
                            : Place(errors.get(), STDERR_FILENO);
    if (!placed) FailInChild(report_write.get(), errno);
    if (setup.before_start) {
      const int status = setup.before_start();
      // Nothing is reported through the pipe in this case: Start returns a Child as if the program
      // had started, and Wait gives this status as its exit code.
      if (status != 0) ::_exit(status);
    }
    if (environment) {
      ::execvpe(argv.program(), argv.data(), environment->data());
    } else {
      ::execvp(argv.program(), argv.data());
    }
    FailInChild(report_write.get(), errno);
  }
  (void)report_write.Close();
  int code = 0;
  ssize_t got;
  // Returns 0 bytes once the exec or the child's end has closed the last write end. The parent's
  // own copy had to be closed first, or this read would never end. Start therefore also waits for
  // before_start to finish.
  while ((got = ::read(report_read.get(), &code, sizeof code)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof code)) {
    int status = 0;
    // The child that failed to start is reaped here, as pid_ is not set and neither Wait nor the
    // destructor would do it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.failure_ = Reason(args[0] + ": cannot start", code);
    return child;
  }
  child.pid_ = pid;
  return child;
}

Child Child::Call(const std::function<int()>& body) {
  Child child;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    child.failure_ = Reason("fork", errno);
    return child;
  }
  // _exit keeps the parent's exit handlers from running a second time in the child. It flushes no
  // stdio buffers either, so the body must flush what it prints, and only the low 8 bits of its
  // result arrive: 256 reads as 0.
  if (pid == 0) ::_exit(body());
  child.pid_ = pid;
  return child;
}

bool Child::Signal(int signal_number) const { return pid_ > 0 && ::kill(pid_, signal_number) == 0; }

bool Child::WriteInput(std::string_view bytes) {
  // A pipe may take only part of the bytes, so the rest is offered again. With the input closed,
  // the result is true only for an empty text.
  while (!bytes.empty() && input_.IsOpen()) {
    const ssize_t n = ::write(input_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return bytes.empty();
}

void Child::CloseInput() { (void)input_.Close(); }

ChildEnd Child::Wait(std::chrono::milliseconds deadline) {
  ChildEnd end;
  if (pid_ <= 0) {
    end.failure = failure_.empty() ? "no child to wait for" : failure_;
    return end;
  }
  const auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      end.failure = Reason("cannot wait for the child", errno);
      pid_ = -1;
      return end;
    }
    // Checked after waitpid, so a child that has already ended is reported as ended even with a
    // deadline of 0.
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      end.failure =
          "the child did not end within " + std::to_string(deadline.count()) + " ms and was killed";
      pid_ = -1;
      return end;
    }
    std::this_thread::sleep_for(kPause);
  }
  pid_ = -1;
  if (out_.IsOpen() && !ReadBack(out_.get(), end.out, end.failure)) return end;
  if (err_.IsOpen() && !ReadBack(err_.get(), end.err, end.failure)) return end;
  // Set only after both streams were read back, so a failed read leaves it unset with the reason
  // in `failure`.
  end.ended = true;
  end.exited = WIFEXITED(status);
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

ChildEnd RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline) {
  return Child::Call(body).Wait(deadline);
}

}  // namespace testsupport
