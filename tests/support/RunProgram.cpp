/*
 * Forks and execs a program with its standard output and error on pipes, drains both pipes to
 * their end, then reaps the child and turns its wait status into a ProgramResult. The parent
 * closes its own write ends before it reads, because end of file comes only once nobody holds a
 * write end open.
 */
#include "support/RunProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace tarnwick::test {

namespace {

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, Interruption interruption) {
  int out[2], err[2];
  if (::pipe(out) != 0) return {};
  if (::pipe(err) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  // The pointers borrow from `program` and `args`; building them before the fork leaves the child
  // nothing to allocate.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::close(out[0]);
    ::close(err[0]);
    // A failed chdir shows as status 126 and a failed exec as 127; _exit keeps the child from
    // flushing stdio buffers copied from the parent.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ProgramResult result;
  // Both pipes are read at once, so that a program filling one of them never waits on us.
  std::thread errReader([&] { result.err = Drain(err[0]); });
  std::thread interrupter;
  if (interruption.signal != 0) {
    interrupter = std::thread([&] {
      std::this_thread::sleep_for(interruption.after);
      ::kill(pid, interruption.signal);  // the process is not reaped before this thread ends
    });
  }
  result.out = Drain(out[0]);
  errReader.join();
  if (interrupter.joinable()) interrupter.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace tarnwick::test
