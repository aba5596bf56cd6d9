#pragma once
// A write that fails half-way, as on a full disk: work run in a child process whose files may
// not grow past a limit (RLIMIT_FSIZE with SIGXFSZ ignored, so the write that would pass it
// fails with EFBIG instead of ending the process).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

namespace dunra {

/// What `work` returned in the child, or a text that says how the child ended otherwise.
inline std::string run_with_file_size_limit(rlim_t limit, const std::function<std::string()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return "<no pipe>";
  pid_t child = fork();
  if (child < 0) return "<no child>";
  if (child == 0) {
    close(fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small{limit, limit};
    std::string answer = setrlimit(RLIMIT_FSIZE, &small) == 0 ? work() : "<no limit>";
    for (std::size_t done = 0; done < answer.size();) {
      ssize_t n = write(fds[1], answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "<the child ended with status " + std::to_string(status) + ">";
  return answer;
}

}  // namespace dunra
