// Opening, committing and closing a package database.
//
// A transacted open reads the package through libmsi and names a temporary
// file beside it as the place a commit writes to; the commit then renames
// that file over the package. Until then the package on disk is untouched, so
// a failed or interrupted run never leaves a half-written package behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/file_copy.h"
#include "app/readable_file.h"
#include "installer/handle_table.h"
#include "installer/unstorable_text.h"

using namespace installer;

namespace {

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Reserves a fresh name beside `path` for the commit to write to.
std::string ReservePersistPath(const std::string& path) {
  std::string pattern = path + ".partial-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return {};
  close(fd);
  return pattern;
}

}  // namespace

UINT MsiOpenDatabaseA(const char* path, const char* persist, MSIHANDLE* database) {
  QuietLibraryLogging();
  if (!path || !database) return ERROR_INVALID_PARAMETER;
  *database = 0;
  if (persist != MSIDBOPEN_READONLY && persist != MSIDBOPEN_TRANSACT) return ERROR_INVALID_PARAMETER;
  unsigned long long size = 0;
  std::string reason;
  if (!CheckReadableFile(path, &size, &reason)) return ERROR_OPEN_FAILED;

  auto object = std::make_unique<DatabaseObject>();
  object->path = path;
  guint flags = LIBMSI_DB_FLAGS_READONLY;
  const char* persistPath = nullptr;
  if (persist == MSIDBOPEN_TRANSACT) {
    // A package we could not replace is as good as locked.
    if (access(path, W_OK) != 0 || access(FolderOf(path).c_str(), W_OK | X_OK) != 0)
      return ERROR_OPEN_FAILED;
    object->persistPath = ReservePersistPath(path);
    if (object->persistPath.empty()) return ERROR_OPEN_FAILED;
    flags = LIBMSI_DB_FLAGS_TRANSACT;
    persistPath = object->persistPath.c_str();
  }
  GErrorHolder error;
  object->db.reset(libmsi_database_new(path, flags, persistPath, error.out()));
  if (!object->db) return ERROR_OPEN_FAILED;
  *database = AddObject(std::move(object));
  return *database ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

UINT MsiDatabaseCommit(MSIHANDLE database) {
  auto* object = Find<DatabaseObject>(database);
  if (!object) return ERROR_INVALID_HANDLE;
  if (object->persistPath.empty()) return ERROR_SUCCESS;  // read-only: nothing to write
  GErrorHolder error;
  gboolean written = libmsi_database_commit(object->db.get(), error.out());
  if (!written) return ERROR_FUNCTION_FAILED;
  chmod(object->persistPath.c_str(), DefaultFileMode());
  if (std::rename(object->persistPath.c_str(), object->path.c_str()) != 0) return ERROR_FUNCTION_FAILED;
  // libmsi writes every later commit to the same name again, and the rename
  // repeats; until then nothing stands at that name.
  return ERROR_SUCCESS;
}

UINT MsiCloseHandle(MSIHANDLE handle) {
  if (handle == 0) return ERROR_SUCCESS;
  return RemoveObject(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::string UnstorableText(MSIHANDLE database) {
  auto* object = Find<DatabaseObject>(database);
  return object ? object->state->unstorableText : std::string();
}

std::string UnstorableReason(MSIHANDLE database) {
  auto* object = Find<DatabaseObject>(database);
  return object ? object->state->unstorableReason : std::string();
}
