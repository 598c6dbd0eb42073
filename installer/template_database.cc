// The template compiler: builds the template database from its tables as
// text (one .idt file a table) and its summary information, in a work
// folder beside the output path, and renames it into place.
#include "installer/template_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/file_beside.h"
#include "installer/handle_table.h"
#include "installer/installer_rules.h"
#include "installer/work_folder.h"

namespace {

bool IsIntegerProperty(unsigned id) {
  for (unsigned integer :
       {kSummaryCodePage, kSummaryPageCount, kSummaryWordCount, kSummaryCharacterCount, kSummarySecurity})
    if (id == integer) return true;
  return false;
}

Status SetSummaryValues(LibmsiDatabase* db, const std::string& file) {
  std::ifstream in(file);
  if (!in) return {};  // no summary file: libmsi's defaults
  GErrorHolder error;
  GRef<LibmsiSummaryInfo> info(libmsi_summary_info_new(db, 20, error.out()));
  if (!info) return Failure{file + ": summary information could not be created"};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) return Failure{file + ":" + std::to_string(number) + ": expected id, tab, value"};
    int id = std::stoi(line.substr(0, tab));
    std::string value = line.substr(tab + 1);
    auto property = static_cast<LibmsiProperty>(id);
    gboolean set = IsIntegerProperty(static_cast<unsigned>(id))
                       ? libmsi_summary_info_set_int(info.get(), property, std::stoi(value), error.out())
                       : libmsi_summary_info_set_string(info.get(), property, value.c_str(), error.out());
    if (!set) return Failure{file + ":" + std::to_string(number) + ": " + error.message("value refused")};
  }
  if (!libmsi_summary_info_persist(info.get(), error.out()))
    return Failure{file + ": summary information could not be stored"};
  return {};
}

}  // namespace

Status CompileTemplateDatabase(const std::string& tableFolder, const std::string& outputPath) {
  installer::QuietLibraryLogging();
  namespace fs = std::filesystem;
  std::vector<std::string> tables;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(tableFolder, ec))
    if (entry.path().extension() == ".idt") tables.push_back(entry.path().string());
  if (ec) return Failure{tableFolder + ": " + ec.message()};
  // The code page first, so that every table's text is stored in it.
  std::sort(tables.begin(), tables.end(), [](const std::string& a, const std::string& b) {
    bool aFirst = fs::path(a).filename() == "_ForceCodepage.idt";
    bool bFirst = fs::path(b).filename() == "_ForceCodepage.idt";
    return aFirst != bFirst ? aFirst : a < b;
  });

  // The database is made where nothing but this run can stand, a folder of
  // its own, so no link planted beside the output is written through.
  WorkFolder work;
  if (Status created = work.Create(outputPath); !created)
    return Failure{outputPath + ": no work folder can be made beside it: " + created.error()};
  const std::string temporary = work.path() + "/" + fs::path(outputPath).filename().string();
  GErrorHolder error;
  GRef<LibmsiDatabase> db(
      libmsi_database_new(temporary.c_str(), LIBMSI_DB_FLAGS_CREATE, temporary.c_str(), error.out()));
  if (!db) return Failure{temporary + ": " + error.message("could not be created")};
  for (const std::string& table : tables) {
    if (!libmsi_database_import(db.get(), fs::absolute(table).c_str(), error.out()))
      return Failure{table + ": the table could not be imported" + (error ? ": " + error.message() : "")};
  }
  if (Status summary = SetSummaryValues(db.get(), (fs::path(tableFolder) / "SummaryInformation.txt").string());
      !summary)
    return summary;
  if (!libmsi_database_commit(db.get(), error.out())) return Failure{temporary + ": the database could not be written"};
  db.reset();  // libmsi lets go of the file before it is renamed
  FileDescriptor written(open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (written.get() < 0 || !MoveIntoPlace(written, temporary, outputPath))
    return Failure{outputPath + ": could not be replaced"};
  return {};
}
