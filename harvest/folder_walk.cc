// The harvest's folder walk.
#include "harvest/folder_walk.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "content/file_names.h"

namespace {

// Reads a folder on disk into nested HarvestedFolder values and stops at the first entry that the
// harvest refuses, so a caller gets either the whole tree or one failure. WalkFolder checks the
// top folder and hands it to Walk::Fill, which lists a folder, drops what the globs exclude,
// checks what is left and calls itself for each subfolder. On the way back each folder's lists are
// sorted and searched for names that clash on Windows. The walk's stack of folder identities is
// shared by all levels of that recursion.
struct CloseFolder {
  void operator()(DIR* folder) const { closedir(folder); }
};
using FolderReader = std::unique_ptr<DIR, CloseFolder>;

// A folder met again on the way down: by device and inode, so that a link
// back up is seen whatever path it takes.
struct FolderIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderIdentity&) const = default;
};

// Takes each character's length from its lead byte, then wants the bytes after it to have the form
// 10xxxxxx. For example 0xC3 >> 5 is 6, so one more byte must follow; a stray 0x80 fits no lead
// pattern, gets length 0 and fails. An empty text passes.
bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    // Must come before the loop below, which reads up to text[i + length - 1]: a character cut off
    // at the end fails here.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The document's order: case-blind first, so that the order does not
// change with the case of a rename, then by bytes for a stable tie-break.
template <class Entry>
void SortByName(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const std::string foldedA = LowerCase(a.name), foldedB = LowerCase(b.name);
    return foldedA != foldedB ? foldedA < foldedB : a.name < b.name;
  });
}

class Walk {
 public:
  explicit Walk(const std::vector<std::string>& excludeGlobs) : excludeGlobs_(excludeGlobs) {}

  // Fills `folder` from the folder at `path`, which is `relative` under the
  // harvested one ("" for that one itself).
  Status Fill(const std::string& path, const std::string& relative, HarvestedFolder& folder) {
    FolderReader reader(opendir(path.c_str()));
    if (!reader) return Failure{QuoteOnOneLine(path) + ": cannot read the folder: " + std::strerror(errno)};
    std::vector<std::string> names;
    for (;;) {
      // readdir answers null both at the end and on an error, and only errno tells them apart, so
      // a value left by an earlier call has to be cleared each time.
      errno = 0;
      const dirent* entry = readdir(reader.get());
      if (!entry) {
        if (errno != 0) return Failure{QuoteOnOneLine(path) + ": cannot read the folder: " + std::strerror(errno)};
        break;
      }
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    // The names are all gathered by now, so the folder is closed before the recursion: however
    // deep the tree, the walk holds one folder open at a time.
    reader.reset();
    for (const std::string& name : names) {
      const std::string entryPath = JoinPath(path, name);
      const std::string entryRelative = relative.empty() ? name : relative + "/" + name;
      // Comes before every check, so that an excluded entry cannot fail the walk, be it a socket,
      // a dead link or a bad name. An excluded folder is not entered.
      if (IsExcluded(entryRelative, excludeGlobs_)) continue;
      if (!IsUtf8(name)) return Failure{QuoteOnOneLine(entryPath) + ": the name is no UTF-8 text"};
      struct stat status;
      // stat follows links, so what is checked and measured from here on is the link's target, and
      // a link to nothing fails here.
      if (stat(entryPath.c_str(), &status) != 0)
        return Failure{QuoteOnOneLine(entryPath) + ": cannot be read: " + std::strerror(errno)};
      const bool isFolder = S_ISDIR(status.st_mode);
      if (!isFolder && !S_ISREG(status.st_mode))
        return Failure{QuoteOnOneLine(entryPath) +
                       ": is no regular file or folder (a FIFO, device or socket is never packed)"};
      if (std::string fault = WindowsNameFault(name); !fault.empty())
        return Failure{QuoteOnOneLine(entryPath) + ": a " + (isFolder ? "folder" : "file") + " name " + fault};
      if (isFolder) {
        const FolderIdentity identity{status.st_dev, status.st_ino};
        // The stack holds just the folders from the top down to this one. A link in "a/b" back to
        // "a" is refused, but two links side by side to one outside folder are both walked, since
        // the first is popped before the second is met.
        if (std::find(path_.begin(), path_.end(), identity) != path_.end())
          return Failure{QuoteOnOneLine(entryPath) + ": leads back into a folder of the walk"};
        path_.push_back(identity);
        HarvestedFolder child{name, {}, {}};
        Status filled = Fill(entryPath, entryRelative, child);
        // Popped before the result is looked at, so the stack is balanced on a failure as well.
        path_.pop_back();
        if (!filled) return filled;
        folder.folders.push_back(std::move(child));
      } else {
        folder.files.push_back({name, static_cast<unsigned long long>(status.st_size)});
      }
    }
    SortByName(folder.files);
    SortByName(folder.folders);
    return RefuseCaseTwins(path, folder);
  }

  std::vector<FolderIdentity>& path() { return path_; }

 private:
  // Windows holds one of two names that differ only in case; files and
  // folders share a folder's names.
  static Status RefuseCaseTwins(const std::string& path, const HarvestedFolder& folder) {
    // Sorting by the folded name puts twins side by side, so comparing neighbours is enough: a
    // file "Readme" and a folder "README" both fold to "readme". The name as written breaks the
    // tie, which keeps the message the same from run to run.
    std::vector<std::pair<std::string, std::string>> names;
    for (const HarvestedFile& file : folder.files) names.emplace_back(LowerCase(file.name), file.name);
    for (const HarvestedFolder& child : folder.folders) names.emplace_back(LowerCase(child.name), child.name);
    std::sort(names.begin(), names.end());
    for (std::size_t i = 1; i < names.size(); ++i)
      if (names[i].first == names[i - 1].first)
        return Failure{QuoteOnOneLine(JoinPath(path, names[i - 1].second)) + " and " + QuoteOnOneLine(names[i].second) +
                       ": names that differ only in case are one name on Windows"};
    return {};
  }

  // Held by reference: the caller's globs must outlive the walk.
  const std::vector<std::string>& excludeGlobs_;
  std::vector<FolderIdentity> path_;
};

}  // namespace

bool IsExcluded(const std::string& relativePath, const std::vector<std::string>& excludeGlobs) {
  const std::string name = AfterLastSeparator(relativePath);
  for (const std::string& glob : excludeGlobs) {
    const bool wholePath = glob.find('/') != std::string::npos;
    // FNM_PATHNAME keeps wildcards from matching a "/". Without FNM_PERIOD a leading dot is
    // nothing special, so "*" also matches ".git".
    if (fnmatch(glob.c_str(), wholePath ? relativePath.c_str() : name.c_str(), wholePath ? FNM_PATHNAME : 0) == 0)
      return true;
  }
  return false;
}

Result<HarvestedFolder> WalkFolder(const std::string& path, const std::vector<std::string>& excludeGlobs) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0)
    return Failure{QuoteOnOneLine(path) + ": cannot be read: " + std::strerror(errno)};
  if (!S_ISDIR(status.st_mode)) return Failure{QuoteOnOneLine(path) + ": is no folder"};
  // Trailing slashes go first, so that "out/app//" yields the name "app"; a lone "/" is kept.
  std::string top = path;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  HarvestedFolder folder{AfterLastSeparator(top), {}, {}};
  Walk walk(excludeGlobs);
  // The top must be on the stack before Fill starts, or a link back to it would be walked once
  // more before being noticed.
  walk.path().push_back({status.st_dev, status.st_ino});
  Status filled = walk.Fill(top, "", folder);
  if (!filled) return Failure{filled.error()};
  return folder;
}
