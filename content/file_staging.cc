// File staging: the File row of one file, its entry in the file key table,
// its copy in the staging folder under a fresh staged name, and its line in
// the cabinet directive file.
//
// The staging folder is the system's temporary folder, shared with other
// builds and other users, and its copies are never deleted. So a staged copy
// is created exclusively: a name where anything already stands (a file, a
// folder, a link, dangling or not), or that another process takes between
// our look and our creation, counts as taken, and the search goes on with
// the next number for as long as it must. Nothing is ever written through a
// file or link that was there before.
//
// Within a ParallelStaging scope (the walk, the fonts) the bytes of each
// copy are copied on worker threads while the walk goes on; the name, the
// creation, the row and the directive line stay on the calling thread, in
// order, so the staged names and Sequence numbers are those of a copy made
// at once.
//
// A copy is made the cheapest way that gives the same copy: a clone of the
// source's blocks (a reflink) where the file system can, else, in a staging
// folder that is ours alone (the pipeline's), a hard link to a source of our
// own, else a copy of the bytes. A hard link is the source itself under a
// second name: nothing ever writes, truncates or changes the mode through
// it, it is only read (for the hash) and removed; in a private folder it
// shows no other user what the source's own folder hides, and a source of
// another user (whose later changes we could not keep out) is copied. A
// refused link (another file system, too many links, a system that protects
// other users' files) falls back to the copy.
// A link is a snapshot only while nothing writes the source: the change
// time, size and modification time seen after its read are kept, and a last
// look before the commit that finds any of them moved refuses the pass.
//
// A file is read once: its version resource, when it is a Windows program
// or library, through a few small reads of its headers before its row is
// written; the bytes of an unversioned file pass through its hash on their
// way into the copy.
#include "content/file_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "base/cabinet_limits.h"
#include "base/file_copy.h"
#include "base/file_descriptor.h"
#include "base/file_hash.h"
#include "base/file_state.h"
#include "base/file_version.h"
#include "base/messages.h"
#include "base/ordered_jobs.h"
#include "base/paths.h"
#include "base/readable_file.h"
#include "base/stop_point.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "content/content_rows.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// A staged copy may hold a private file and lies in a folder that other
// users can read: it is its owner's alone, whatever the source's mode and
// the umask.
constexpr mode_t kStagedCopyMode = S_IRUSR | S_IWUSR;

// Creates `path` for writing only when nothing stands there; answers the
// descriptor, or -1 with errno set (EEXIST when the name is taken).
int CreateExclusively(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kStagedCopyMode);
}

// How a staged name came to hold its source's bytes.
enum class StagedBy { kCopy, kClone, kLink };

// Fills the freshly created copy at `path` with the bytes of the source,
// opened at `sourcePath` and found to hold `size` bytes, streaming, and
// leaves it a regular file that its owner can read and write (a clone holds
// them already; a link is the source). The File row states `size`: the copy
// holds exactly those bytes, or the staging fails. Answers the failure's
// account, or empty when all went well.
std::string FillStagedCopy(const std::string& sourcePath, FileDescriptor& source, unsigned long long size,
                           const std::string& path, FileDescriptor& copy, StagedBy by, StagedFileHash* hash,
                           StagedLink* link) {
  std::string reason;
  // A source that another process writes, truncates or removes during the
  // copy would leave a copy of no version of the file: the copy must hold
  // exactly the bytes the file had when it was opened and still has.
  struct stat before;
  if (fstat(source.get(), &before) != 0) return "cannot stage " + sourcePath + ": " + std::strerror(errno);
  StopForTest("copying");
  FileHasher hasher;
  Status filled;
  if (by != StagedBy::kCopy)
    filled = hash ? HashFileData(source.get(), hasher) : Status{};
  else
    filled = hash ? CopyFileDataHashing(source.get(), copy.get(), hasher) : CopyFileData(source.get(), copy.get());
  if (!filled) return "cannot stage " + sourcePath + " as " + path + ": " + filled.error();
  struct stat after, copied;
  if (fstat(source.get(), &after) != 0 || fstat(by == StagedBy::kLink ? source.get() : copy.get(), &copied) != 0)
    return "cannot stage " + sourcePath + ": " + std::strerror(errno);
  if (after.st_nlink == 0) return "cannot stage " + sourcePath + ": it was removed while it was copied";
  if (static_cast<unsigned long long>(before.st_size) != size || after.st_size != before.st_size ||
      after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
      static_cast<unsigned long long>(copied.st_size) != size)
    return "cannot stage " + sourcePath + ": it changed while it was copied (" + std::to_string(copied.st_size) +
           " of " + std::to_string(size) + " bytes read)";
  // Plain normal attributes: the copy is a regular file from its creation;
  // its mode is set again since the umask may have taken the owner's bits.
  // A link keeps the source's mode: it is the user's file.
  if (by != StagedBy::kLink && (fchmod(copy.get(), kStagedCopyMode) != 0 || !copy.Close())) {
    reason = std::strerror(errno);
    return "cannot stage " + sourcePath + " as " + path + ": " + reason;
  }
  // A link holds them only while nothing writes the source: the pass looks
  // again once all are staged.
  if (link) {
    link->state = StateOf(after);
    link->made = true;
  }
  // The copy holds the bytes the file had all along: the hash is theirs.
  if (hash) {
    hash->hash = hasher.Finish();
    hash->made = true;
  }
  return {};
}

// Fills the copy and, when that fails, removes it: no empty or partial copy
// stays at the staged name. Answers the failure's account, or empty.
std::string MakeStagedCopy(const std::string& sourcePath, FileDescriptor& source, unsigned long long size,
                           const std::string& path, FileDescriptor& copy, StagedBy by, StagedFileHash* hash,
                           StagedLink* link) {
  std::string failure = FillStagedCopy(sourcePath, source, size, path, copy, by, hash, link);
  source.reset();
  if (!failure.empty()) {
    copy.Close();
    unlink(path.c_str());
  }
  return failure;
}

// Whether the text is a number of bytes as a document writes one: digits
// only, with the number's value.
bool ReadByteCount(const std::string& text, unsigned long long* value) {
  if (text.empty() || text.size() > 19) return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// The workers: enough to keep a disk busy, few enough to leave cores to
// the other builds of the machine; a few copies queued per worker, each
// holding one open file and no buffer of its own (copy_file_range).
constexpr unsigned kMostStagingThreads = 8;
constexpr std::size_t kStagedCopiesPerThread = 8;

}  // namespace

CPackageBuilder::ParallelStaging::ParallelStaging(CPackageBuilder& builder) : builder_(builder) {
  if (builder_.stagingJobs_) return;
  unsigned threads = OrderedJobs::ThreadsFor(kMostStagingThreads);
  try {
    jobs_ = std::make_unique<OrderedJobs>(threads, threads * kStagedCopiesPerThread);
  } catch (const std::system_error&) {
    return;  // no thread to be had: StageFile makes each copy itself
  }
  builder_.stagingJobs_ = jobs_.get();
}

CPackageBuilder::ParallelStaging::~ParallelStaging() {
  if (!jobs_) return;
  jobs_->AnswerAll([&](const std::string& failure) {
    if (!failure.empty()) builder_.ReportFailure(failure);
  });
  builder_.stagingJobs_ = nullptr;
}

std::string FormatStagedName(int counter) {
  char name[32];
  std::snprintf(name, sizeof name, "_%07d.___", counter);
  return name;
}

// A file lies in one cabinet, which the installer reads up to 2 GB: a file
// must fit in one with room for its entry and its blocks' headers. (The
// File table's FileSize, a 32-bit signed number, would hold a little more.)
const unsigned long long kLargestPackageFile = LargestFileInCabinet(FormatStagedName(1).size());

struct CPackageBuilder::StagedCopy {
  std::string name;  // the staged name: File key, copy's name, name in the cabinet
  std::string path;  // of the copy
  std::string sourcePath;
  FileDescriptor source;
  FileDescriptor copy;
  StagedBy by = StagedBy::kCopy;
  unsigned long long size = 0;     // of the source as opened; 0 when it cannot be staged
  FileVersion version;             // of a Windows program or library; empty for any other file
  StagedFileHash* hash = nullptr;  // where an unversioned file's hash goes
  StagedLink* link = nullptr;      // where a link's last look goes
  std::string failure;             // why it cannot be staged, or empty
};

std::string CPackageBuilder::StageFile(FileStaging& staging, MSIHANDLE fileView, const std::string& longName,
                                       const std::string& shortName, const std::string& component,
                                       const std::string& elementPath, const std::string& sourceFolder) {
  StagedCopy staged = CreateStagedCopy(staging, JoinPath(sourceFolder, longName));
  if (!elementPath.empty()) WarnOfStatedSize(elementPath, longName, staged.size);

  // A file that would not fit in the cabinet filled now starts the next
  // one, before it takes its sequence number.
  PlaceInCabinet(staging, staged.size, staged.name);
  const int sequence = staging.fileSequenceCounter++;
  if (!InsertFileRow(fileView, staged.name, component, shortName + "|" + longName, staged.size, staged.version,
                     sequence))
    ReportFailure(paths_.packagePath + ": cannot write the File row of " + staged.sourcePath + " (" + staged.name +
                  ")");
  staging.fileKeys[longName] = staged.name;

  // The installer compares a versioned file by its version, any other by
  // its hash.
  if (staged.failure.empty() && staged.version.version.empty()) {
    staging.hashes.push_back({staged.name, {}, false});
    staged.hash = &staging.hashes.back();
  }

  // A file that cannot be staged keeps its row, table entry and directive
  // line, so the package stays whole; the report makes the run exit 1, so a
  // build script stops before the cabinet maker meets the missing copy.
  const std::string copyPath = staged.path;
  FillCopyInOrder(staged);
  AppendDirectiveLine(copyPath);
  // A run stopped here finds this file's copy made, as without workers.
  if (stagingJobs_ && StopsAt("staged"))
    stagingJobs_->AnswerAll([this](const std::string& failure) {
      if (!failure.empty()) ReportFailure(failure);
    });
  StopForTest("staged");
  return staged.name;
}

CPackageBuilder::StagedCopy CPackageBuilder::CreateStagedCopy(FileStaging& staging, const std::string& sourcePath) {
  StagedCopy staged;
  staged.sourcePath = sourcePath;
  // The source is opened once, here: its size is the File row's, the room
  // it takes in a cabinet, and what its copy, read from this descriptor,
  // must hold.
  std::string unreadable;
  Result<ReadableFile> opened = OpenReadableFile(sourcePath);
  if (!opened) {
    unreadable = "cannot stage " + sourcePath + ": " + opened.error();
  } else if (opened->size > kLargestPackageFile) {
    // CheckFileSizes refused it before the walk, unless it grew since.
    unreadable = sourcePath + ": the file holds " + std::to_string(opened->size) +
                 " bytes; a package's file holds at most " + std::to_string(kLargestPackageFile) +
                 ", what one cabinet holds";
  } else {
    staged.source = std::move(opened->file);
    staged.size = opened->size;
    // Read with pread: the copy still starts at the file's first byte.
    staged.version = ReadFileVersion(staged.source.get());
  }

  // The staged name: the first number we could create ourselves. A file
  // that cannot be staged takes one too, as its copy would have.
  std::optional<std::pair<unsigned long long, unsigned long long>> linkable;
  if (unreadable.empty() && staging.clonesRefused) linkable = MayLinkTo(staging, staged.source.get());
  bool link = linkable.has_value();
  for (;;) {
    staged.name = FormatStagedName(staging.stagedNameCounter);
    staged.path = JoinPath(paths_.stagingFolder, staged.name);
    if (link) {
      const int refused = LinkOpenFile(staged.source.get(), staged.path);
      if (refused == 0) {
        staged.by = StagedBy::kLink;
        staging.linkedSources.insert(*linkable);
        staging.links.push_back({staged.path, sourcePath, {}, false});
        staged.link = &staging.links.back();
        break;
      }
      if (refused == EEXIST) {
        ++staging.stagedNameCounter;
        continue;
      }
      link = false;  // the same name, for a copy
    }
    staged.copy.reset(CreateExclusively(staged.path));
    if (staged.copy.get() >= 0) break;
    // Another error (no staging folder, no right to write there) would meet
    // every further name too.
    if (errno != EEXIST) {
      staged.failure = "cannot stage " + sourcePath + " as " + staged.path + ": " + std::strerror(errno);
      ++staging.stagedNameCounter;
      staged.size = 0;
      staged.version = {};
      return staged;
    }
    ++staging.stagedNameCounter;
  }
  ++staging.stagedNameCounter;
  staging.copies.push_back(staged.path);

  if (!unreadable.empty()) {
    staged.failure = unreadable;
    staged.size = 0;
    staged.copy.Close();
    unlink(staged.path.c_str());
  } else if (staged.by == StagedBy::kCopy && !staging.clonesRefused) {
    // Once refused, a clone is not tried again: the copies go on by link
    // or by copy.
    if (CloneFileData(staged.source.get(), staged.copy.get()) == 0)
      staged.by = StagedBy::kClone;
    else
      staging.clonesRefused = true;
  }
  return staged;
}

std::optional<std::pair<unsigned long long, unsigned long long>> CPackageBuilder::MayLinkTo(FileStaging& staging,
                                                                                            int source) {
  if (staging.privateFolder < 0) {
    struct stat folder;
    staging.privateFolder = stat(paths_.stagingFolder.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
                            folder.st_uid == geteuid() && (folder.st_mode & (S_IRWXG | S_IRWXO)) == 0;
  }
  struct stat file;
  if (staging.privateFolder != 1 || fstat(source, &file) != 0 || file.st_uid != geteuid()) return std::nullopt;
  const std::pair<unsigned long long, unsigned long long> identity{file.st_dev, file.st_ino};
  if (staging.linkedSources.count(identity)) return std::nullopt;
  return identity;
}

void CPackageBuilder::CheckStagedLinks(const FileStaging& staging) {
  for (const StagedLink& link : staging.links) {
    if (!link.made) continue;  // its staging failed, and said so
    if (LookAtFile(link.path) != std::optional<FileState>(link.state))
      ReportFailure("cannot stage " + link.sourcePath +
                    ": it changed while it was staged, after its size and hash were taken");
  }
}

void CPackageBuilder::FillCopyInOrder(StagedCopy& staged) {
  auto report = [this](const std::string& failure) {
    if (!failure.empty()) ReportFailure(failure);
  };
  if (!staged.failure.empty()) {
    // Behind the copies still being made, so that failures keep staging order.
    if (stagingJobs_)
      stagingJobs_->Add([failure = staged.failure] { return failure; }, report);
    else
      report(staged.failure);
  } else if (stagingJobs_) {
    auto files =
        std::make_shared<std::pair<FileDescriptor, FileDescriptor>>(std::move(staged.source), std::move(staged.copy));
    stagingJobs_->Add(
        [sourcePath = staged.sourcePath, size = staged.size, path = staged.path, files, by = staged.by,
         hash = staged.hash, link = staged.link] {
          return MakeStagedCopy(sourcePath, files->first, size, path, files->second, by, hash, link);
        },
        report);
  } else {
    report(MakeStagedCopy(staged.sourcePath, staged.source, staged.size, staged.path, staged.copy, staged.by,
                          staged.hash, staged.link));
  }
}

void CPackageBuilder::WarnOfStatedSize(const std::string& elementPath, const std::string& name,
                                       unsigned long long size) {
  // The File table states what was staged; SIZE may be left out, and one
  // that disagrees is told, since the product's build may rely on it.
  std::string stated = Text(elementPath + "/SIZE");
  unsigned long long value = 0;
  if (stated.empty() || (ReadByteCount(stated, &value) && value == size)) return;
  ShowMessage(paths_.documentPath + ": " + DescribeElement(elementPath) + " " + Quote(name) + ": SIZE " +
              QuoteOnOneLine(stated) + " is not its size: the file holds " + std::to_string(size) +
              " bytes, which the package states");
}

void CPackageBuilder::CheckFileSizes(const std::string& directoryPath, const std::string& supportPath) {
  // The walk's folders: LOCALPATH/NAME of the top directory, then each
  // directory's NAME below its parent's (see directory_walk.cc).
  ForEachElement(directoryPath, [&](const std::string& topPath) {
    CheckDirectoryFileSizes(topPath, JoinPath(Text(topPath + "/LOCALPATH"), Text(topPath + "/NAME")));
  });
  ForEachElement(supportPath + "/FONT", [&](const std::string& fontPath) {
    CheckFileSize(JoinPath(Text(fontPath + "/LOCALPATH"), Text(fontPath + "/NAME")));
  });
}

void CPackageBuilder::CheckDirectoryFileSizes(const std::string& path, const std::string& folder) {
  ForEachElement(path + "/FILE",
                 [&](const std::string& filePath) { CheckFileSize(JoinPath(folder, Text(filePath + "/NAME"))); });
  ForEachElement(path + "/DIRECTORY", [&](const std::string& childPath) {
    CheckDirectoryFileSizes(childPath,
                            JoinPath(folder, JoinPath(Text(childPath + "/LOCALPATH"), Text(childPath + "/NAME"))));
  });
}

void CPackageBuilder::CheckFileSize(const std::string& sourcePath) {
  // The size of the file as opened, as its staging will read it. A file
  // that cannot be read is reported by its staging.
  Result<unsigned long long> size = CheckReadableFile(sourcePath);
  if (!size) return;
  if (*size > kLargestPackageFile)
    ReportFailure(sourcePath + ": the file holds " + std::to_string(*size) + " bytes; a package's file holds at most " +
                  std::to_string(kLargestPackageFile) + ", what one cabinet holds");
}

void CPackageBuilder::AddFileHashes(const FileStaging& staging) {
  if (staging.hashes.empty()) return;
  MsiHandle view = OpenTableView(database(), "MsiFileHash");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the MsiFileHash table");
  for (const StagedFileHash& file : staging.hashes) {
    if (!file.made) continue;  // its staging failed, and said so
    // The one number the database stores as null cannot be a part: such a
    // file goes without its row, and a repair copies it again, as it copies
    // any file without one.
    if (std::find(file.hash.parts.begin(), file.hash.parts.end(), std::numeric_limits<std::int32_t>::min()) !=
        file.hash.parts.end())
      continue;
    if (!InsertMsiFileHashRow(view.get(), file.fileKey, file.hash))
      ReportFailure(paths_.packagePath + ": cannot write the MsiFileHash row of " + file.fileKey);
  }
}

bool InsertMsiFileHashRow(MSIHANDLE view, const std::string& fileKey, const FileHash& hash) {
  return InsertRow(view, 6, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, fileKey.c_str());
    MsiRecordSetInteger(record, 2, 0);
    for (int part = 0; part < 4; ++part) MsiRecordSetInteger(record, 3 + part, hash.parts[part]);
  });
}

bool InsertSelfRegRow(MSIHANDLE view, const std::string& fileKey) {
  return InsertRow(view, 2, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, fileKey.c_str());
    MsiRecordSetInteger(record, 2, 1);
  });
}

bool InsertFileRow(MSIHANDLE view, const std::string& fileKey, const std::string& component, const std::string& names,
                   unsigned long long size, const FileVersion& version, int sequence) {
  return InsertRow(view, 8, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, fileKey.c_str());
    MsiRecordSetStringA(record, 2, NameKey(component).c_str());
    MsiRecordSetStringA(record, 3, names.c_str());
    MsiRecordSetInteger(record, 4, static_cast<int>(size));
    // Unset fields stay null: an unversioned file, or one of no language.
    if (!version.version.empty()) MsiRecordSetStringA(record, 5, version.version.c_str());
    if (!version.language.empty()) MsiRecordSetStringA(record, 6, version.language.c_str());
    MsiRecordSetInteger(record, 7, 0);
    MsiRecordSetInteger(record, 8, sequence);
  });
}
