// Finding and running osslsigncode.
#include "sign/osslsigncode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/file_descriptor.h"
#include "base/paths.h"

extern char** environ;

// Tries the PATH entries from left to right, and the first match wins. An unset or empty PATH
// falls back to the three usual folders.
Result<std::string> FindOsslsigncode() {
  const char* path = std::getenv("PATH");
  std::string folders("/usr/local/bin:/usr/bin:/bin");
  if (path && *path) folders.assign(path);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry, as between the colons of "/a::/b", means the current folder, as it does to a
    // shell.
    if (folder.empty()) folder.push_back('.');  // not `= "."`, which GCC 12 misreads as an overlap (-Wrestrict)
    const std::string candidate = JoinPath(folder, "osslsigncode");
    struct stat status;
    // A folder can pass the X_OK test too, hence the test for a regular file; stat follows links,
    // so a link to the program counts.
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return Failure{"osslsigncode is not installed (signing needs it: apt-get install osslsigncode)"};
}

Result<ToolRun> RunTool(const std::string& program, const std::vector<std::string>& arguments) {
  int pipeEnds[2];
  // Close-on-exec keeps both pipe ends out of the program; the copies that dup2 makes below lack
  // the flag and stay open in it.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return Failure{std::string("cannot make a pipe: ") + std::strerror(errno)};
  FileDescriptor reading(pipeEnds[0]);
  FileDescriptor writing(pipeEnds[1]);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writing.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, writing.get(), STDERR_FILENO);
  pid_t pid;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number rather than setting errno.
  if (failed) return Failure{"cannot start " + program + ": " + std::strerror(failed)};
  // While this process holds a writing end, the loop below never sees the end of the output and
  // would hang.
  writing.Close();

  ToolRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ReadSome(reading.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  // Waiting comes after the reading, since a program that fills the pipe blocks until someone
  // empties it.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Failure{"cannot wait for " + program + ": " + std::strerror(errno)};
  }
  // A program killed by signal 9 gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  return run;
}
