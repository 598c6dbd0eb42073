// Checks the package of a product with many files (10,000 by default,
// generated here: the files, their document, and the package through
// kalvenstoke-pack) and, as the reference in the same run, exports every
// table of the same package with msiinfo, one process a table, as a dump
// of the package would, and its File table alone. Prints the times and
// their ratios.
//
//   build/bench_check_package [files]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "check/package_check.h"

// Handed to posix_spawnp, so that the children see the TMPDIR that main sets.
extern char** environ;

namespace {

// Runs a program, its output to /dev/null unless `out` is given; answers
// its exit status.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr) {
  std::vector<char*> arguments;
  // The pointers lead into the strings of `argv`, which outlive the spawn; the null pointer added
  // after them ends the list.
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid;
  int failed = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop below would never see the end of the
  // pipe.
  close(pipeFds[1]);
  if (failed) {
    close(pipeFds[0]);
    return -1;
  }
  char chunk[4096];
  ssize_t got;
  // The pipe is emptied before waitpid, because a child that fills it would block and never exit.
  // Without `out` the child still holds the write end it inherited, so the loop simply waits until
  // it is closed.
  while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0)
    if (out) out->append(chunk, static_cast<std::size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and counts as -1, like one that could not be
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  const std::string programs = ExecutableFolder();
  // A writable array, since mkdtemp replaces the X's in place.
  char folderTemplate[] = "/tmp/kalvenstoke-bench-check-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  const std::filesystem::path folder = folderTemplate;
  std::filesystem::create_directories(folder / "src/Bench Product");
  std::filesystem::create_directories(folder / "staging");

  // One component a hundred files, all held by one feature.
  std::ofstream document(folder / "app.xml");
  document << "<KALVENSTOKE><HEADER><NAME>Bench Product</NAME><VERSION>1.0.0</VERSION>"
              "<PRODUCTCODE>{6D3B2F1A-9C4E-4A7B-8E21-5F0C3D9A7B64}</PRODUCTCODE>"
              "<PACKAGECODE>{A1F4C7E2-3B5D-4E69-8A0B-2C7D9E1F3A58}</PACKAGECODE></HEADER><INSTALL>"
              "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Bench Product</NAME><SHORTNAME>BENCH</SHORTNAME>";
  // Rounded up so that each i / 100 used below has its component: 250 files need C0 to C2, and
  // (250 + 99) / 100 is 3.
  const int components = (files + 99) / 100;
  for (int i = 0; i < files; ++i) {
    std::string name = "file" + std::to_string(i) + ".dat";
    std::ofstream(folder / "src/Bench Product" / name) << "bytes of " << name << "\n";
    document << "<FILE><NAME>" << name << "</NAME><COMPONENT>C" << i / 100 << "</COMPONENT></FILE>\n";
  }
  document << "</DIRECTORY>";
  for (int c = 0; c < components; ++c) {
    char guid[64];
    // The number stands in the first and last group, which makes every component's GUID different;
    // C0 gets {00000001-0000-4000-8000-000000000001}.
    std::snprintf(guid, sizeof guid, "{%08X-0000-4000-8000-%012X}", c + 1, c + 1);
    document << "<COMPONENT><NAME>C" << c << "</NAME><DIRECTORY>SRC_BENCHPRODUCT</DIRECTORY><GUID>" << guid
             << "</GUID></COMPONENT><FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>C" << c
             << "</COMPONENT></FEATURECOMPONENT>\n";
  }
  document << "<FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>"
              "</INSTALL></KALVENSTOKE>";
  // Closed before the pack program starts, as text still in the stream's buffer would be missing
  // from the file that program reads.
  document.close();

  // Stays 1 unless the package is built and CheckPackage gives an answer.
  int status = 1;
  const std::string package = folder / "app.msi";
  // The order counts: the working folder comes first, because "app.xml" is a relative path, and
  // TMPDIR must be set before the child copies the environment. Temporary files placed under it go
  // away with the folder at the end.
  if (chdir(folder.c_str()) == 0 && setenv("TMPDIR", (folder / "staging").c_str(), 1) == 0 &&
      Run({programs + "/kalvenstoke-pack", "--no-check", "app.xml"}) == 0) {
    // The clock starts after the build, so only CheckPackage is timed, within this process and
    // without the cost of starting one.
    auto start = std::chrono::steady_clock::now();
    Result<std::vector<Finding>> checked = CheckPackage(package);
    double check = Seconds(start);

    std::string tableList;
    Run({"msiinfo", "tables", package}, &tableList);
    std::vector<std::string> tables;
    // Cuts the list into lines and skips empty ones; a last line without a line break ends at the
    // text's end. "File\n\nMedia" gives "File" and "Media".
    for (std::size_t at = 0, end; at < tableList.size(); at = end + 1) {
      end = tableList.find('\n', at);
      if (end == std::string::npos) end = tableList.size();
      if (end > at) tables.push_back(tableList.substr(at, end - at));
    }
    start = std::chrono::steady_clock::now();
    // The exports run one after another, so the time is the sum over all tables, process starts
    // included.
    for (const std::string& table : tables) Run({"msiinfo", "export", package, table});
    double reference = Seconds(start);
    // The largest table alone, so that process starts weigh less.
    start = std::chrono::steady_clock::now();
    Run({"msiinfo", "export", package, "File"});
    double fileTable = Seconds(start);

    if (!checked)
      std::fprintf(stderr, "the check failed: %s\n", checked.error().c_str());
    else if (!checked->empty())
      std::fprintf(stderr, "the package has %zu findings, the first: %s\n", checked->size(),
                   FormatFinding((*checked)[0]).c_str());
    std::printf(
        "files %d: check %.3f s, msiinfo export of its %zu tables %.3f s, ratio %.2f (check / export); "
        "of the File table alone %.3f s, ratio %.2f\n",
        files, check, tables.size(), reference, check / reference, fileTable, check / fileTable);
    // Findings are printed but do not fail the run; only a check that could not be done does.
    status = checked ? 0 : 1;
  } else {
    std::fprintf(stderr, "the package could not be built in %s\n", folder.c_str());
  }
  // Reached whether or not the build worked, so the generated files are removed in both cases.
  std::filesystem::remove_all(folder);
  return status;
}
