// Opening, committing and closing a package database.
//
// A database opened for writing is read through libmsi, which writes each
// commit whole to a persist path in a work folder beside the output (see
// work_folder.h). The commit is then checked, flushed and renamed over the
// output, and the folder is flushed so the rename lasts. Until then the
// output on disk is untouched, so a failed, refused or killed run never
// leaves a half-written package at its path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "base/file_beside.h"
#include "base/file_copy.h"
#include "base/file_descriptor.h"
#include "base/paths.h"
#include "base/readable_file.h"
#include "base/stop_point.h"
#include "installer/commit_failure.h"
#include "installer/handle_table.h"
#include "installer/primary_keys.h"
#include "installer/storage_check.h"
#include "installer/unstorable_text.h"

using namespace installer;

namespace {

// Whether the output may be replaced: absent, or a regular file we may write
// (a package we could not replace is as good as locked).
Status CheckOutputReplaceable(const std::string& output) {
  struct stat info;
  if (stat(output.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return Failure{std::strerror(errno)};
  }
  if (!S_ISREG(info.st_mode)) return Failure{"it is not a regular file"};
  if (access(output.c_str(), W_OK) != 0) return Failure{std::string("it cannot be written: ") + std::strerror(errno)};
  return {};
}

// The files in the work folder before a commit: the scratch file that the
// commit will write into. They are held open for WhyWritesFail.
std::list<FileDescriptor> HoldScratchFiles(const std::string& folder) {
  std::list<FileDescriptor> held;
  if (DIR* entries = opendir(folder.c_str())) {
    while (dirent* entry = readdir(entries)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) held.emplace_back(fd);
    }
    closedir(entries);
  }
  return held;
}

// libmsi does not say why a commit wrote nothing: the failed write happens
// in its storage library, which then deletes its scratch file. The one we
// held keeps its bytes (and the space they take), so writing on at its end
// meets the same wall again: the disk still full, the size limit still
// reached. Answers that write's reason, or empty when it went through. (The
// scratch file of a failed commit is never used again.)
std::string WhyWritesFail(const std::list<FileDescriptor>& held) {
  static const std::vector<char> zeros(1 << 16);
  for (const FileDescriptor& fd : held) {
    struct stat info;
    if (fstat(fd.get(), &info) != 0) continue;
    if (pwrite(fd.get(), zeros.data(), zeros.size(), info.st_size) < 0) return std::strerror(errno);
    if (fsync(fd.get()) != 0) return std::strerror(errno);
  }
  return {};
}

// A compound file starts with its signature; a commit that wrote less than
// its header wrote no package.
bool IsCompoundFile(int fd) {
  static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  unsigned char start[8];
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 512 &&
         pread(fd, start, sizeof start, 0) == static_cast<ssize_t>(sizeof start) &&
         std::memcmp(start, signature, sizeof start) == 0;
}

// Lets libmsi write the commit to the persist path and checks what it
// wrote.
Status CommitToPersistPath(DatabaseObject& object) {
  const std::string& persistPath = object.persistPath;
  // So that whatever stands at the persist path afterwards is this commit's.
  unlink(persistPath.c_str());
  std::list<FileDescriptor> held = HoldScratchFiles(object.workFolder.path());
  GErrorHolder error;
  gboolean written = libmsi_database_commit(object.db.get(), error.out());
  // libmsi answers success also when the last and largest write of its
  // commit failed (it ignores the outcome of closing its output, where the
  // compound file's tables are written and the scratch file is renamed to
  // the persist path); then nothing stands at the persist path.
  FileDescriptor package(open(persistPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!written || package.get() < 0 || !IsCompoundFile(package.get())) {
    std::string reason = WhyWritesFail(held);
    return Failure{reason.empty() ? "the package could not be written in full" : reason};
  }
  // Kept streams are added, and a pool holding long strings mended, in a
  // copy of the committed file.
  const bool mendStringPool = !object.state->longTexts.empty();
  if (!object.state->streamsFromFiles.empty() || mendStringPool) {
    std::string withStreams = persistPath + ".streams";
    Status added = AddStreamsToCompoundFile(persistPath, object.state->streamsFromFiles, mendStringPool, withStreams);
    if (added && std::rename(withStreams.c_str(), persistPath.c_str()) != 0) added = Failure{std::strerror(errno)};
    if (!added) {
      unlink(withStreams.c_str());
      return added;
    }
    package.reset(open(persistPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (package.get() < 0 || !IsCompoundFile(package.get())) return Failure{"the package could not be written in full"};
  }
  if (fchmod(package.get(), DefaultFileMode()) != 0) return Failure{std::strerror(errno)};
  return FlushAndClose(package);
}

// Renames the committed package over the output.
Status MoveIntoPlace(const DatabaseObject& object) {
  StopForTest("commit");
  return RenameIntoPlace(object.persistPath, object.outputPath);
}

// MsiOpenDatabaseA, with the reason of a failure found before libmsi was
// asked (empty when it was libmsi that failed).
UINT OpenDatabaseObject(const char* path, const char* persist, MSIHANDLE* database, std::string& reason) {
  QuietLibraryLogging();
  if (!path || !database) return ERROR_INVALID_PARAMETER;
  *database = 0;
  if (Result<unsigned long long> readable = CheckReadableFile(path); !readable) {
    reason = readable.error();
    return ERROR_OPEN_FAILED;
  }
  if (Status streams = CheckStorageStreams(path); !streams) {
    reason = streams.error();
    return ERROR_OPEN_FAILED;
  }

  auto object = std::make_unique<DatabaseObject>();
  object->path = path;
  guint flags = LIBMSI_DB_FLAGS_READONLY;
  const char* persistPath = nullptr;
  if (persist != MSIDBOPEN_READONLY) {
    // Transacted, the database is its own output; any other persist value
    // names the output, a new database made from the one read.
    object->outputPath = persist == MSIDBOPEN_TRANSACT ? path : persist;
    if (object->outputPath.empty()) return ERROR_OPEN_FAILED;
    if (Status replaceable = CheckOutputReplaceable(object->outputPath); !replaceable) {
      reason = replaceable.error();
      return ERROR_OPEN_FAILED;
    }
    if (Status created = object->workFolder.Create(object->outputPath); !created) {
      reason = "no work folder can be made beside it: " + created.error();
      return ERROR_OPEN_FAILED;
    }
    object->persistPath = object->workFolder.path() + "/" + AfterLastSeparator(object->outputPath);
    flags = LIBMSI_DB_FLAGS_TRANSACT;
    persistPath = object->persistPath.c_str();
  }
  GErrorHolder error;
  object->db.reset(libmsi_database_new(path, flags, persistPath, error.out()));
  if (!object->db) return ERROR_OPEN_FAILED;
  ReadDatabaseCodePage(*object);
  *database = AddObject(std::move(object));
  return *database ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

}  // namespace

UINT MsiOpenDatabaseA(const char* path, const char* persist, MSIHANDLE* database) {
  std::string reason;
  return OpenDatabaseObject(path, persist, database, reason);
}

Result<MsiHandle> OpenDatabase(const std::string& path, const char* persist) {
  std::string reason;
  MsiHandle database;
  if (OpenDatabaseObject(path.c_str(), persist, database.out(), reason) != ERROR_SUCCESS) return Failure{reason};
  return database;
}

UINT MsiDatabaseCommit(MSIHANDLE database) {
  auto* object = Find<DatabaseObject>(database);
  if (!object) return ERROR_INVALID_HANDLE;
  if (object->outputPath.empty()) return ERROR_SUCCESS;  // read-only: nothing to write
  Status committed = CommitToPersistPath(*object);
  if (committed) committed = MoveIntoPlace(*object);
  object->commitFailure = committed ? std::string() : committed.error();
  // A failed commit leaves nothing in the work folder to pass for a package.
  if (!committed) unlink(object->persistPath.c_str());
  return committed ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

UINT MsiDatabaseGetPrimaryKeysA(MSIHANDLE database, const char* table, MSIHANDLE* record) {
  if (!table || !record) return ERROR_INVALID_PARAMETER;
  *record = 0;
  auto* object = Find<DatabaseObject>(database);
  if (!object) return ERROR_INVALID_HANDLE;
  GRef<LibmsiRecord> keys = ReadPrimaryKeys(object->db.get(), table);
  if (!keys) return ERROR_INVALID_TABLE;
  auto result = std::make_unique<RecordObject>();
  guint count = libmsi_record_get_field_count(keys.get());
  result->fields.resize(count + 1);
  for (guint i = 1; i <= count; ++i) {
    GText name(libmsi_record_get_string(keys.get(), i));
    if (name && *name) result->fields[i] = Field{Field::Kind::String, 0, name.get()};
  }
  *record = AddObject(std::move(result));
  return *record ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

UINT MsiCloseHandle(MSIHANDLE handle) {
  if (handle == 0) return ERROR_SUCCESS;
  return RemoveObject(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::string UnstorableText(MSIHANDLE database) {
  auto* object = Find<DatabaseObject>(database);
  return object ? object->state->unstorableText : std::string();
}

std::string CommitFailure(MSIHANDLE database) {
  auto* object = Find<DatabaseObject>(database);
  return object ? object->commitFailure : std::string();
}

std::string UnstorableReason(MSIHANDLE database) {
  auto* object = Find<DatabaseObject>(database);
  return object ? object->state->unstorableReason : std::string();
}
