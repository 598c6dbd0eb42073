#include "installer/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/paths.h"

namespace {

constexpr const char* kMarker = ".unfinished-";
constexpr std::size_t kUniqueLength = 6;  // the XXXXXX of mkdtemp

bool IsWorkFolderName(const std::string& name, const std::string& outputName) {
  const std::string prefix = outputName + kMarker;
  if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Opens a folder (never through a link) and takes its lock, waiting or not.
// Answers the descriptor that holds the lock, or -1.
int LockFolder(const std::string& path, bool wait) {
  FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() >= 0 && flock(folder.get(), LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) folder.reset();
  return folder.release();
}

// Removes the regular files directly inside the locked folder, then the
// folder. Anything else in it (a folder someone put there) keeps it.
void RemoveLockedFolder(const std::string& path, const FileDescriptor& folder) {
  int listing = dup(folder.get());
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (!entries) {
    close(listing);
    return;
  }
  std::vector<std::string> files;
  while (dirent* entry = readdir(entries)) {
    struct stat info;
    if (fstatat(folder.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      files.emplace_back(entry->d_name);
  }
  closedir(entries);
  for (const std::string& file : files) unlinkat(folder.get(), file.c_str(), 0);
  rmdir(path.c_str());
}

// The work folders of `output` that no live run holds.
void RemoveStaleWorkFolders(const std::string& output) {
  const std::string folder = FolderOf(output);
  const std::string outputName = AfterLastSeparator(output);
  DIR* entries = opendir(folder.c_str());
  if (!entries) return;
  std::vector<std::string> stale;
  while (dirent* entry = readdir(entries))
    if (IsWorkFolderName(entry->d_name, outputName)) stale.emplace_back(entry->d_name);
  closedir(entries);
  for (const std::string& name : stale) {
    std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    FileDescriptor lock(LockFolder(path, /*wait=*/false));
    if (lock.get() >= 0) RemoveLockedFolder(path, lock);
  }
}

}  // namespace

Status WorkFolder::Create(const std::string& output) {
  RemoveStaleWorkFolders(output);
  // Between the folder's creation and its lock, another run's clean-up may
  // take it for stale and remove it; a removed folder has no links left.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern = output + kMarker + std::string(kUniqueLength, 'X');
    if (!mkdtemp(pattern.data())) return Failure{std::strerror(errno)};
    FileDescriptor lock(LockFolder(pattern, /*wait=*/true));
    struct stat info;
    if (lock.get() >= 0 && fstat(lock.get(), &info) == 0 && info.st_nlink > 0) {
      path_ = pattern;
      lock_.reset(lock.release());
      return {};
    }
    rmdir(pattern.c_str());
  }
  return Failure{"the work folder beside it kept vanishing"};
}

WorkFolder::~WorkFolder() {
  if (!path_.empty() && lock_.get() >= 0) RemoveLockedFolder(path_, lock_);
}
