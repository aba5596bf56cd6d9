#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "support/exit_cleanup.h"

extern char** environ;

namespace dunra {

namespace {

using Steady = std::chrono::steady_clock;

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
};

std::string system_error(int code) { return std::strerror(code); }

using Buffer = std::array<char, 8192>;

// Reads what is there (nothing after an interruption); nullopt at the end of the stream.
std::optional<std::string_view> read_some(int fd, Buffer& buffer) {
  ssize_t n = read(fd, buffer.data(), buffer.size());
  if (n > 0) return std::string_view(buffer.data(), static_cast<std::size_t>(n));
  if (n < 0 && errno == EINTR) return std::string_view();
  return std::nullopt;
}

// The start and the end of a stream that may be far longer than memory should hold.
class StartAndEnd {
 public:
  explicit StartAndEnd(std::size_t kept) : kept_(kept) {}

  void add(std::string_view bytes) {
    seen_ += bytes.size();
    std::size_t to_start = std::min(bytes.size(), kept_ - start_.size());
    start_.append(bytes.substr(0, to_start));
    end_.append(bytes.substr(to_start));
    if (end_.size() > 2 * kept_) end_.erase(0, end_.size() - kept_);
  }

  std::string text() const {
    std::string_view end = std::string_view(end_).substr(end_.size() - std::min(end_.size(), kept_));
    std::size_t left_out = seen_ - start_.size() - end.size();
    if (left_out == 0) return start_ + end_;
    return fmt::format("{}\n… (vynecháno {} bajtů) …\n{}", start_, left_out, end);
  }

 private:
  std::size_t kept_;
  std::size_t seen_ = 0;
  std::string start_;
  std::string end_;  // up to twice kept_, so that it is cut seldom
};

class RunningChild {
 public:
  RunningChild(pid_t pid, int out, int err, OutputLimits limits)
      : pid_(pid), limits_(limits), fds_{{{out, POLLIN, 0}, {err, POLLIN, 0}}} {}

  // Collects both streams until the child ended and they closed, or the deadline passed.
  ProcessOutcome wait(Steady::time_point deadline) {
    ProcessOutcome outcome;
    StartAndEnd err(limits_.err_kept);
    Buffer buffer;
    while (!reaped_ || open_streams() > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
      if (left.count() <= 0) {
        kill_group();
        outcome.timed_out = true;
        break;
      }
      // Polling the exit as well: a child can end while something it started keeps the pipes.
      int slice = static_cast<int>(std::min<long long>(left.count(), 50));
      if (open_streams() > 0 && poll(fds_.data(), fds_.size(), slice) > 0) {
        for (std::size_t i = 0; i < fds_.size(); ++i) {
          if (fds_[i].fd < 0 || !(fds_[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          auto got = read_some(fds_[i].fd, buffer);
          if (got && i == 1) err.add(*got);
          if (got && i == 0) take_out(outcome, *got);
          if (!got || (i == 0 && outcome.out_too_long)) close_stream(i);
        }
      } else if (open_streams() == 0) {
        usleep(static_cast<useconds_t>(slice) * 1000);
      }
      if (!reaped_) reap(WNOHANG);
      if (reaped_ && open_streams() > 0 && !poll_ready()) kill_group();
    }
    if (!reaped_) reap(0);
    outcome.exit_code = exit_code_;
    outcome.err = err.text();
    return outcome;
  }

  ~RunningChild() {
    for (auto& p : fds_)
      if (p.fd >= 0) close(p.fd);
  }

 private:
  int open_streams() const {
    int n = 0;
    for (const auto& p : fds_) n += p.fd >= 0;
    return n;
  }
  bool poll_ready() { return poll(fds_.data(), fds_.size(), 0) > 0; }

  void close_stream(std::size_t i) {
    close(fds_[i].fd);
    fds_[i].fd = -1;
  }

  // Output past its limit is a runaway program: it ends here.
  void take_out(ProcessOutcome& outcome, std::string_view bytes) {
    std::size_t room = limits_.out - outcome.out.size();
    outcome.out.append(bytes.substr(0, room));
    if (bytes.size() <= room) return;
    outcome.out_too_long = true;
    kill_group();
  }

  void reap(int flags) {
    int status = 0;
    pid_t got;
    do got = waitpid(pid_, &status, flags);
    while (got < 0 && errno == EINTR);
    if (got != pid_) return;
    reaped_ = true;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  }

  void kill_group() { kill(-pid_, SIGKILL); }

  pid_t pid_;
  OutputLimits limits_;
  std::array<pollfd, 2> fds_;
  bool reaped_ = false;
  std::optional<int> exit_code_;
};

extern "C" void end_own_group(int) { kill(0, SIGKILL); }

// Only calls that are safe after a fork of a threaded process, to the end. The watcher leads a
// process group of its own and runs the program as its child in that group. When the thread that
// started the watcher ends (also when this process is killed outright), the kernel tells the
// watcher, which ends the whole group: the program and whatever the program started. The
// watcher keeps none of this process's files, so it holds no other run's pipes open, and exits
// as the program did (killed when a signal ended it).
[[noreturn]] void watch_program(const char* path, char* const* argv, int out_fd, int err_fd, int report_fd,
                                pid_t parent) {
  setpgid(0, 0);
  struct sigaction end_group {};
  end_group.sa_handler = end_own_group;
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &end_group, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) end_own_group(0);

  int code = 0;
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || dup2(in, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 || dup2(report_fd, 3) < 0 ||
      fcntl(3, F_SETFD, FD_CLOEXEC) < 0) {
    code = errno;
  }
  if (code == 0 && close_range(4, ~0U, 0) != 0) code = errno;
  const pid_t watcher = getpid();
  pid_t program = code == 0 ? _Fork() : -1;
  if (program < 0 && code == 0) code = errno;
  if (program == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != watcher) _exit(127);
    execve(path, argv, environ);
    code = errno;
  }
  if (code != 0) {
    (void)!write(3, &code, sizeof code);
    _exit(127);
  }
  for (int fd = 0; fd <= 3; ++fd) close(fd);
  int status = 0;
  while (waitpid(program, &status, 0) < 0) {
    if (errno != EINTR) _exit(127);
  }
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  kill(watcher, SIGKILL);
  _exit(127);
}

// Starts `path` under a watcher (above) with standard input from /dev/null; the pid returned is
// the watcher's, which is also the group's. An exec that fails comes back through a pipe.
Result<pid_t> start_child(const std::string& path, char* const* argv, int out_fd, int err_fd) {
  Pipe report;
  int report_fds[2];
  if (pipe2(report_fds, O_CLOEXEC) != 0) return fail(system_error(errno));
  report.read = report_fds[0], report.write = report_fds[1];
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return fail(system_error(errno));
  if (pid == 0) watch_program(path.c_str(), argv, out_fd, err_fd, report.write, parent);
  setpgid(pid, pid);
  close(report.write), report.write = -1;
  int code = 0;
  ssize_t n = 0;
  do n = read(report.read, &code, sizeof code);
  while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof code)) {
    waitpid(pid, nullptr, 0);
    return fail(system_error(code));
  }
  return pid;
}

}  // namespace

Result<ProcessOutcome> run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout, OutputLimits limits,
                                   const std::function<void(pid_t)>& started) {
  Pipe out, err;
  int out_fds[2], err_fds[2];
  if (pipe2(out_fds, O_CLOEXEC) != 0) return fail(system_error(errno));
  out.read = out_fds[0], out.write = out_fds[1];
  if (pipe2(err_fds, O_CLOEXEC) != 0) return fail(system_error(errno));
  err.read = err_fds[0], err.write = err_fds[1];

  std::string path = program.string();
  std::vector<char*> argv{path.data()};
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto pid = start_child(path, argv.data(), out.write, err.write);
  if (!pid) return fail(pid.error());

  close(out.write), out.write = -1;
  close(err.write), err.write = -1;
  // A process that ends meanwhile takes the program and whatever it started with it.
  ExitCleanup end_with_us([pid = *pid] { kill(-pid, SIGKILL); });
  if (started) started(*pid);
  RunningChild child(*pid, out.read, err.read, limits);
  out.read = err.read = -1;
  return child.wait(Steady::now() + timeout);
}

}  // namespace dunra
