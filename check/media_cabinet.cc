// A Media row's cabinet: found, listed and read through.
#include "check/media_cabinet.h"

#include "base/cabinet_names.h"
#include "base/glib_owner.h"
#include "base/text.h"
#include "check/embedded_cabinet.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// A leading # in the name sends the lookup to a stream inside the package database; any other name
// is taken as a file next to the package. Either way the entry names are read first and the data
// blocks are then searched for damage. The result carries names, damage and its lead text when
// listed, or else a problem text.
MediaCabinet Listed(const std::vector<std::string>& names, std::string damageLead, GInputStream* bytes) {
  MediaCabinet listed;
  listed.found = MediaCabinet::Found::kListed;
  listed.names.insert(names.begin(), names.end());
  listed.damageLead = std::move(damageLead);
  if (bytes) listed.damage = FindCabinetDamage(bytes);
  return listed;
}

MediaCabinet NotListed(MediaCabinet::Found found, std::string problem) {
  MediaCabinet cabinet;
  cabinet.found = found;
  cabinet.problem = std::move(problem);
  return cabinet;
}

MediaCabinet ListCabinetBeside(const std::string& packageFolder, const std::string& name) {
  // With an empty folder the name stays relative: "a.cab" is opened as such, where joining would
  // give "/a.cab" at the root.
  const std::string file = packageFolder.empty() ? name : packageFolder + "/" + name;
  Result<std::vector<std::string>> names = ReadCabinetFileNames(file);
  // An unreadable file counts as absent, which Checker::Files reports only if a File row needs
  // this cabinet.
  if (!names)
    return NotListed(MediaCabinet::Found::kAbsent,
                     Quote(name) + " names a cabinet beside the package that cannot be read: " + names.error());
  GRef<GFile> source(g_file_new_for_path(file.c_str()));
  GRef<GFileInputStream> bytes(g_file_read(source.get(), nullptr, nullptr));
  return Listed(*names, "the cabinet " + Quote(name) + " beside the package is damaged: ",
                bytes ? G_INPUT_STREAM(bytes.get()) : nullptr);
}

MediaCabinet ListCabinetStreamOf(MSIHANDLE database, const std::string& name) {
  const std::string stream = name.substr(1);
  // Built up front because a failed query, no matching row and an unopened Data field all return
  // it.
  const MediaCabinet lacking = NotListed(MediaCabinet::Found::kAbsent, Quote(name) + " names a stream the package lacks");
  MsiHandle view;
  MsiHandle key(MsiCreateRecord(1));
  // Bound to the query's ? marker, so a quote in the name cannot break the SQL.
  MsiRecordSetStringA(key.get(), 1, stream.c_str());
  if (MsiDatabaseOpenViewA(database, "SELECT `Name`, `Data` FROM `_Streams` WHERE `Name` = ?", view.out()) !=
          ERROR_SUCCESS ||
      MsiViewExecute(view.get(), key.get()) != ERROR_SUCCESS)
    return lacking;
  MsiHandle row;
  if (MsiViewFetch(view.get(), row.out()) != ERROR_SUCCESS) return lacking;
  // The listing reads the headers only; the blocks are then read through a
  // fixed buffer, however large the cabinet is.
  GRef<GInputStream> bytes = OpenRecordStream(row.get(), 2);
  if (!bytes) return lacking;
  Result<std::vector<std::string>> names = ListCabinetStream(bytes.get());
  // The stream exists here, so this is kNoCabinet, which Checker::Files reports even when no file
  // needs the cabinet.
  if (!names)
    return NotListed(MediaCabinet::Found::kNoCabinet, "the stream " + Quote(stream) + " is no cabinet: " + names.error());
  return Listed(*names, "the stream " + Quote(stream) + " is damaged: ", bytes.get());
}

}  // namespace

MediaCabinet ListMediaCabinet(MSIHANDLE database, const std::string& packageFolder, const std::string& cabinet) {
  return cabinet[0] == '#' ? ListCabinetStreamOf(database, cabinet) : ListCabinetBeside(packageFolder, cabinet);
}
