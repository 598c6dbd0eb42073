/*
 * Runs programs as child processes for the tests, collects their exit status and output, and
 * prepares and reads back the files they work on. RunProgram does the spawning and capturing;
 * RunProgramIn, RunKalvenstoke, ExportTable and the ProductFolder methods build a command line and
 * end there, while StartStoppedAt spawns by itself because its child must be left stopped rather
 * than waited for. The build helpers then pass the document and the run's status to
 * CheckAcceptedDocument, which holds an accepted document against the schema. State lives in
 * folders on disk, owned by TempDir objects that must outlive the programs using them.
 */
#include "tests/scenario.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "document/schema_check.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace scenario {

std::string BuildDir() { return KALVENSTOKE_BUILD_DIR; }
std::string SourceDir() { return KALVENSTOKE_SOURCE_DIR; }

// An unset or empty TMPDIR falls back to /tmp. mkdtemp writes the final name over the six X's in
// place, so it needs the string's own writable buffer, and path_ is taken only afterwards.
TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalvenstoke-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  if (std::getenv("KALVENSTOKE_KEEP_TEST_FILES")) return;
  // With an error code, remove_all reports a failure there instead of throwing out of a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Result RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  Result result;
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the pipes' original descriptors out of the started program; only the
  // copies that dup2 makes as 1 and 2 stay open in it.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // A program that reads its standard input meets the end of file at once instead of waiting on
  // the test's terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& extra : environment) {
    // The name keeps its "=", so that "TMPDIR=/x" replaces an inherited "TMPDIR=/tmp" but leaves
    // "TMPDIRECTORY=/y" alone. Where `environment` names a variable twice, the later entry wins.
    std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
    env.push_back(extra);
  }
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // envp points into env's strings, so it is filled only once env is complete: a later push_back
  // or erase could move them.
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid;
  // posix_spawnp looks up a bare name such as "msiinfo" in PATH, and returns its error number
  // rather than setting errno.
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends, or the reads below would never see the end of the
  // output.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.err = "could not start " + argv[0];
    return result;
  }
  // Both pipes are drained together: reading one to its end first could block for good, with the
  // program waiting for room in the other.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor and clears its revents, so a finished pipe drops out. A
      // hang-up still leads to a read, since buffered output may remain; only a read that returns
      // no bytes closes the pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // Waiting comes after both pipes have ended, so a program with much output cannot get stuck
  // before it exits. One killed by a signal has no exit status and gives -1.
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

Result RunProgramIn(const std::string& folder, const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment) {
  // `env -C` changes the folder and then becomes the program, so the status is the program's own.
  // A program that cannot be found shows as env's status 127, not as RunProgram's "could not
  // start".
  std::vector<std::string> inFolder{"env", "-C", folder};
  inFolder.insert(inFolder.end(), argv.begin(), argv.end());
  return RunProgram(inFolder, environment);
}

void ExpectDocumentMatchesSchema(const std::string& documentPath) {
  ::Result<std::vector<std::string>> problems =
      CheckDocumentAgainstSchema(documentPath, SourceDir() + "/schema/kalvenstoke.rng");
  // A check that could not be made ends here with its error; otherwise each problem becomes a
  // failure of its own, and the test goes on.
  ASSERT_TRUE(problems) << problems.error();
  for (const std::string& problem : *problems) ADD_FAILURE() << "schema: " << problem;
}

namespace {

// A build pass ("/XML doc" alone) that succeeded read a document the schema
// must accept.
void CheckAcceptedDocument(const std::vector<std::string>& arguments, const Result& run, const std::string& folder) {
  // Failed runs and other command lines are passed over, since tests also feed the programs
  // documents meant to be refused.
  if (run.status != 0 || arguments.size() != 2 || arguments[0] != "/XML") return;
  std::filesystem::path document(arguments[1]);
  // A relative path was meant for the program's working folder, which need not be the test's.
  ExpectDocumentMatchesSchema(document.is_absolute() ? document.string() : (folder / document).string());
}

}  // namespace

Result RunKalvenstoke(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  std::vector<std::string> argv{BuildDir() + "/kalvenstoke"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Result run = RunProgram(argv, environment);
  CheckAcceptedDocument(arguments, run, std::filesystem::current_path().string());
  return run;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened reads as empty, so a comparison with expected text also fails when
// the file is missing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator leaves out "." and ".." and promises no order, hence the sort, which goes by
  // bytes. A missing folder throws.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Row> ExportTable(const std::string& package, const std::string& table) {
  // msiinfo writes the files of a table's streams into its working folder:
  // it runs in a folder of its own, which goes with what it wrote.
  TempDir workingFolder;
  // The package's path is made absolute because msiinfo runs in another folder.
  Result exported =
      RunProgramIn(workingFolder.path(), {"msiinfo", "export", std::filesystem::absolute(package).string(), table});
  std::vector<Row> rows;
  if (exported.status != 0) return rows;
  std::istringstream lines(exported.out);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (++number <= 3) continue;
    Row row;
    std::size_t start = 0;
    // Splits at each tab and keeps empty fields: "a\t\tb" gives "a", "" and "b", and "a\t" gives
    // "a" and "", so a column keeps its index.
    for (;;) {
      std::size_t tab = line.find('\t', start);
      row.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

Row FindRow(const std::vector<Row>& rows, const std::string& key) {
  for (const Row& row : rows)
    if (!row.empty() && row[0] == key) return row;
  return {};
}

// dir is a member and so exists before this body runs. The staging folder must be there before a
// program gets it as TMPDIR.
ProductFolder::ProductFolder() { std::filesystem::create_directories(staging()); }

Result ProductFolder::BuildPass(const std::string& document) const {
  const std::string path = document.empty() ? this->document() : document;
  Result run = RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke", "/XML", path}, Environment());
  CheckAcceptedDocument({"/XML", path}, run, dir.path());
  return run;
}

Result ProductFolder::Pack(const std::string& document, const std::vector<std::string>& environment) const {
  const std::string path = document.empty() ? this->document() : document;
  std::vector<std::string> env = Environment();
  // The caller's entries come after the staging TMPDIR, so one that names TMPDIR again replaces it
  // in RunProgram.
  env.insert(env.end(), environment.begin(), environment.end());
  Result run = RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", path}, env);
  // The arguments are given in the build pass's form, the only one that CheckAcceptedDocument
  // looks at.
  CheckAcceptedDocument({"/XML", path}, run, dir.path());
  return run;
}

int StartStoppedAt(const std::string& point, const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const std::string& folder, const std::string& errPath) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("KALVENSTOKE_STOP_AT=" + point);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<std::string> arguments = argv;
  std::vector<char*> args, envp;
  for (std::string& a : arguments) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // File actions run in the order they were added: errPath is opened before the change of folder,
  // so a relative one is found from the test's folder.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // WUNTRACED makes waitpid return on a stop as well as on an end. A program that ended has been
  // reaped by this call; a stopped one is left to the caller, who must continue or kill it and
  // then wait for it.
  if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return -1;
  return pid;
}

std::string TestGuid(const std::string& tag) {
  // FNV-1a twice over, for 32 hexadecimal digits.
  unsigned long long a = 14695981039346656037ull, b = 1099511628211ull;
  for (unsigned char c : tag) {
    a = (a ^ c) * 1099511628211ull;
    b = (b ^ c) * 14695981039346656037ull + 1;
  }
  char text[40];
  std::snprintf(text, sizeof text, "{%08llX-%04llX-%04llX-%04llX-%012llX}", a >> 32, (a >> 16) & 0xFFFF, a & 0xFFFF,
                b >> 48, b & 0xFFFFFFFFFFFFull);
  return text;
}

std::string WithoutExplainedWarnings(const std::string& err) {
  static const char* const kExplained[] = {
      "\" is not \"exe\" or \"ico\"; the icon will not be displayed correctly",  // ICE50
      ": Mismatched component reference: ",                                     // ICE69
      "\" should be registered via the Extension table",                         // ICE33
      "\" that does not vary based on ALLUSERS value",                            // ICE91
  };
  // Each warning runs from the program's name to the end of its line; on a
  // terminal it may follow a progress line that ended in a carriage return.
  std::string kept = err;
  // After an erase, `at` stays put, because the following text has moved there; after a line that
  // is kept, it moves past the end. Text before the program's name on the same line stays.
  for (std::size_t at = 0; (at = kept.find("kalvenstoke-pack: ", at)) != std::string::npos;) {
    std::size_t end = kept.find('\n', at);
    end = end == std::string::npos ? kept.size() : end + 1;
    const std::string line = kept.substr(at, end - at);
    // Both the warning mark and a known fragment are needed, so an error with the same wording is
    // kept.
    bool explained = line.find(": warning: ") != std::string::npos &&
                     std::any_of(std::begin(kExplained), std::end(kExplained),
                                 [&](const char* text) { return line.find(text) != std::string::npos; });
    if (explained)
      kept.erase(at, end - at);
    else
      at = end;
  }
  return kept;
}

std::string UnsignedPackageWarning(const std::string& package) {
  // `command -v` is built into the shell, hence the sh.
  const bool tool = RunProgram({"sh", "-c", "command -v osslsigncode"}).status == 0;
  return "kalvenstoke-pack: " + package + ": warning: DigitalSignature: " +
         (tool ? "the package is not signed: Windows names its publisher unknown"
               : "the signature is not checked: osslsigncode is not installed (signing needs it: apt-get install "
                 "osslsigncode)") +
         "\n";
}

}  // namespace scenario
