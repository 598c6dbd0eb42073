// The template compiler: builds the template database from its tables as
// text (one .idt file a table) and its summary information, in a work
// folder beside the output path, and renames it into place.
#include "installer/template_database.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "installer/handle_table.h"
#include "installer/work_folder.h"

namespace {

bool IsIntegerProperty(int id) { return id == 1 || id == 14 || id == 15 || id == 16 || id == 19; }

bool SetSummaryValues(LibmsiDatabase* db, const std::string& file, std::string* reason) {
  std::ifstream in(file);
  if (!in) return true;  // no summary file: libmsi's defaults
  GErrorHolder error;
  GRef<LibmsiSummaryInfo> info(libmsi_summary_info_new(db, 20, error.out()));
  if (!info) {
    *reason = file + ": summary information could not be created";
    return false;
  }
  std::string line;
  int number = 0;
  bool ok = true;
  while (ok && std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      *reason = file + ":" + std::to_string(number) + ": expected id, tab, value";
      ok = false;
      break;
    }
    int id = std::stoi(line.substr(0, tab));
    std::string value = line.substr(tab + 1);
    auto property = static_cast<LibmsiProperty>(id);
    gboolean set = IsIntegerProperty(id)
                       ? libmsi_summary_info_set_int(info.get(), property, std::stoi(value), error.out())
                       : libmsi_summary_info_set_string(info.get(), property, value.c_str(), error.out());
    if (!set) {
      *reason = file + ":" + std::to_string(number) + ": " + error.message("value refused");
      ok = false;
    }
  }
  if (ok && !libmsi_summary_info_persist(info.get(), error.out())) {
    *reason = file + ": summary information could not be stored";
    ok = false;
  }
  return ok;
}

}  // namespace

bool CompileTemplateDatabase(const std::string& tableFolder, const std::string& outputPath, std::string* reason) {
  installer::QuietLibraryLogging();
  namespace fs = std::filesystem;
  std::vector<std::string> tables;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(tableFolder, ec))
    if (entry.path().extension() == ".idt") tables.push_back(entry.path().string());
  if (ec) {
    *reason = tableFolder + ": " + ec.message();
    return false;
  }
  // The code page first, so that every table's text is stored in it.
  std::sort(tables.begin(), tables.end(), [](const std::string& a, const std::string& b) {
    bool aFirst = fs::path(a).filename() == "_ForceCodepage.idt";
    bool bFirst = fs::path(b).filename() == "_ForceCodepage.idt";
    return aFirst != bFirst ? aFirst : a < b;
  });

  // The database is made where nothing but this run can stand, a folder of
  // its own, so no link planted beside the output is written through.
  WorkFolder work;
  if (!work.Create(outputPath, reason)) {
    *reason = outputPath + ": no work folder can be made beside it: " + *reason;
    return false;
  }
  const std::string temporary = work.path() + "/" + fs::path(outputPath).filename().string();
  GErrorHolder error;
  GRef<LibmsiDatabase> db(
      libmsi_database_new(temporary.c_str(), LIBMSI_DB_FLAGS_CREATE, temporary.c_str(), error.out()));
  if (!db) {
    *reason = temporary + ": " + error.message("could not be created");
    return false;
  }
  bool ok = true;
  for (const std::string& table : tables) {
    if (!libmsi_database_import(db.get(), fs::absolute(table).c_str(), error.out())) {
      *reason = table + ": the table could not be imported" + (error ? ": " + error.message() : "");
      ok = false;
      break;
    }
  }
  if (ok) ok = SetSummaryValues(db.get(), (fs::path(tableFolder) / "SummaryInformation.txt").string(), reason);
  if (ok && !libmsi_database_commit(db.get(), error.out())) {
    *reason = temporary + ": the database could not be written";
    ok = false;
  }
  db.reset();  // libmsi lets go of the file before it is renamed
  if (ok && std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
    *reason = outputPath + ": could not be replaced";
    ok = false;
  }
  return ok;
}
