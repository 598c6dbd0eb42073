// kalvenstoke-harvest [options] FOLDER: the description document of a
// folder on the build machine, every file and folder under it, on standard
// output or into the file -o names (written beside it and renamed into
// place, so that a failed harvest leaves the previous document).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/help.h"
#include "base/file_descriptor.h"
#include "base/guid_form.h"
#include "base/paths.h"
#include "base/text.h"
#include "content/file_names.h"
#include "harvest/document_writer.h"
#include "harvest/folder_walk.h"

namespace {

struct Options {
  HarvestHeader header;
  HarvestOptions harvest;
  std::vector<std::string> excludeGlobs;
  std::string outputPath;
  std::string folder;
};

// Returns false so that a bool function can report and fail in one statement. main has to answer 1
// instead and gets there with the comma operator.
bool Refuse(const std::string& message) {
  std::fprintf(stderr, "kalvenstoke-harvest: %s\n", message.c_str());
  return false;
}

// Options come before the folder, each value as the next argument or after
// "=" ("--name=Tool").
bool ReadOptions(int argc, char** argv, Options& options) {
  // Each entry points into `options`, so a match below writes straight to the field. An option
  // given twice keeps its last value.
  const std::vector<std::pair<const char*, std::string*>> valued = {
      {"--name", &options.header.name},
      {"--version", &options.header.version},
      {"--manufacturer", &options.header.manufacturer},
      {"--upgrade-code", &options.header.upgradeCode},
      {"--product-code", &options.header.productCode},
      {"--package-code", &options.header.packageCode},
      {"--feature", &options.harvest.feature},
      {"-o", &options.outputPath},
  };
  // Declared outside the loop because its final value is the index where the folder is expected.
  int i = 1;
  for (; i < argc; ++i) {
    std::string argument = argv[i];
    // Ends the options, so a folder whose name begins with "-" can still be given after it.
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument.empty() || argument[0] != '-') break;
    if (argument == "--fragment") {
      options.harvest.fragment = true;
      continue;
    }
    if (argument == "--component-per-file") {
      options.harvest.componentPerFile = true;
      continue;
    }
    std::string value;
    // Split at the first "=" only: "--name=A=B" is the option "--name" with the value "A=B".
    // Without one, `equals` is npos and substr takes the whole argument.
    const std::size_t equals = argument.find('=');
    const std::string option = argument.substr(0, equals);
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken whatever it looks like: "--name --fragment" names the product
      // "--fragment". The index moves on so the loop does not read the value as an option.
      value = argv[++i];
    } else {
      return Refuse(Quote(argument) + " needs a value");
    }
    if (option == "--exclude") {
      options.excludeGlobs.push_back(value);
      continue;
    }
    bool known = false;
    for (const auto& [name, field] : valued)
      if (option == name) {
        *field = value;
        known = true;
      }
    if (!known) return Refuse(Quote(option) + " is no option; see kalvenstoke-harvest --help");
  }
  // Exactly one argument must be left. With none, i equals argc; with two or more, i + 1 falls
  // short of it.
  if (i + 1 != argc) return Refuse("usage: kalvenstoke-harvest [options] FOLDER (see --help)");
  options.folder = argv[i];
  return true;
}

// The build pass refuses a document without these, so the harvest does
// before it walks.
bool CheckHeader(Options& options) {
  HarvestHeader& header = options.header;
  if (Trim(options.harvest.feature).empty()) return Refuse("--feature cannot be empty");
  if (header.upgradeCode.empty()) return Refuse("--upgrade-code is needed: the component codes are made from it");
  // The pairs hold pointers, so the upper-cased code lands in the header itself, in the form the
  // document writer then receives. Product and package code may stay empty and are skipped.
  for (auto [option, code] :
       {std::pair{"--upgrade-code", &header.upgradeCode}, std::pair{"--product-code", &header.productCode},
        std::pair{"--package-code", &header.packageCode}}) {
    if (code->empty()) continue;
    if (GuidFormOf(*code) == GuidForm::kMalformed)
      return Refuse(Concatenate({option, " ", QuoteOnOneLine(*code), " ", kGuidFormReason}));
    *code = UpperCaseGuid(*code);
  }
  // A fragment is the INSTALL element alone, so the product's name and version are not asked for;
  // the upgrade code above still is.
  if (options.harvest.fragment) return true;
  if (Trim(header.name).empty()) return Refuse("--name is needed: the product's name");
  if (Trim(header.version).empty()) return Refuse("--version is needed: the product's version");
  return true;
}

// Written under a fresh name beside the path and renamed over it.
bool WriteOutput(const std::string& path, const std::string& text) {
  // mkstemp replaces the six X in place and opens the file. Being in the same folder keeps the
  // rename within one file system, where it replaces the old document in a single step.
  std::string temporary = path + ".partial-XXXXXX";
  FileDescriptor file(mkstemp(temporary.data()));
  if (file.get() < 0) return Refuse(QuoteOnOneLine(path) + ": cannot write: " + std::strerror(errno));
  std::size_t written = 0;
  // write may take only part of the text, so each round goes on behind what was written. An
  // interrupted call is simply repeated.
  while (written < text.size()) {
    const ssize_t wrote = write(file.get(), text.data() + written, text.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // Saved first, because unlink may set errno itself and the message would then give the wrong
      // reason.
      const int failure = errno;
      unlink(temporary.c_str());
      return Refuse(QuoteOnOneLine(path) + ": cannot write: " + std::strerror(failure));
    }
    written += static_cast<std::size_t>(wrote);
  }
  // The order matters: mkstemp creates the file for its owner alone, so the mode is widened first,
  // and fsync puts the text on disk before the rename makes it the document. Any step that fails
  // skips the later ones, and the temporary file is removed.
  if (fchmod(file.get(), 0644) != 0 || fsync(file.get()) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int failure = errno;
    unlink(temporary.c_str());
    return Refuse(QuoteOnOneLine(path) + ": cannot write: " + std::strerror(failure));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Asked before the options are read, since ReadOptions knows neither --help nor --version and
  // would refuse them.
  switch (ReadHelpRequest(argc, argv)) {
    case HelpRequest::kHelp:
      std::fputs(HarvestUsage().c_str(), stdout);
      return 0;
    case HelpRequest::kVersion:
      std::fputs(VersionLine("kalvenstoke-harvest").c_str(), stdout);
      return 0;
    case HelpRequest::kNone:
      break;
  }
  Options options;
  if (!ReadOptions(argc, argv, options) || !CheckHeader(options)) return 1;
  // Trailing slashes go, so that "out/app/" is split into the folder "out" and the name "app". The
  // size test keeps "/" from becoming empty.
  std::string folder = options.folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The top DIRECTORY names the harvested folder inside the folder that
  // holds it, as the build pass reads it from the working folder.
  if (LastSeparator(folder) != std::string::npos) options.harvest.localPath = FolderOf(folder);
  // The walk and the whole text are finished before any output is opened or written, so a folder
  // that cannot be harvested leaves no partial document.
  Result<HarvestedFolder> tree = WalkFolder(folder, options.excludeGlobs);
  if (!tree) return Refuse(tree.error()), 1;
  if (std::string fault = WindowsNameFault(tree->name); !fault.empty())
    return Refuse(QuoteOnOneLine(folder) + ": a folder name " + fault), 1;
  const std::string text = WriteHarvestDocument(*tree, options.header, options.harvest);
  if (options.outputPath.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      return Refuse(std::string("cannot write the document: ") + std::strerror(errno)), 1;
    return 0;
  }
  return WriteOutput(options.outputPath, text) ? 0 : 1;
}
