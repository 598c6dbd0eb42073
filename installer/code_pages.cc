// Code pages and the conversion of text into them, and the code page of an
// open package database.
#include "installer/code_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "base/file_descriptor.h"
#include "installer/handle_table.h"

using namespace installer;

namespace {

// The conversion libmsi uses for a code page: glibc's "CPnnnn" tables,
// which for these pages are Windows' own (CP932 with its extensions, CP936
// as GBK, CP949 as the unified Hangul code, CP950 as Windows' Big5).
std::string ConversionName(unsigned number) { return "CP" + std::to_string(number); }

// The code page a database read from a file declares, exported as libmsi
// writes it ("\r\n\r\n1251\t_ForceCodepage\r\n"); 1252 when it says none.
unsigned ReadCodePage(LibmsiDatabase* db) {
  FileDescriptor fd(memfd_create("codepage", MFD_CLOEXEC));
  if (fd.get() < 0) return 1252;
  GErrorHolder error;
  if (!libmsi_database_export(db, "_ForceCodepage", fd.get(), error.out())) return 1252;
  char text[64] = {};
  ssize_t length = pread(fd.get(), text, sizeof text - 1, 0);
  if (length <= 0) return 1252;
  const char* start = text;
  while (*start == '\r' || *start == '\n') ++start;
  unsigned number = static_cast<unsigned>(std::strtoul(start, nullptr, 10));
  return number ? number : 1252;
}

}  // namespace

const std::vector<CodePage>& CodePageOrder() {
  static const std::vector<CodePage> order = {
      {1252, "Western European", 0}, {1250, "Central European", 0},
      {1251, "Cyrillic", 1049},      {1253, "Greek", 1032},
      {1254, "Turkish", 1055},       {1257, "Baltic", 0},
      {1258, "Vietnamese", 1066},    {1255, "Hebrew", 1037},
      {1256, "Arabic", 1025},        {874, "Thai", 1054},
      {932, "Japanese", 1041},       {936, "Simplified Chinese", 2052},
      {949, "Korean", 1042},         {950, "Traditional Chinese", 1028},
  };
  return order;
}

const CodePage* FindCodePage(unsigned number) {
  for (const CodePage& page : CodePageOrder())
    if (page.number == number) return &page;
  return nullptr;
}

std::string CodePageName(unsigned number) { return "Windows-" + std::to_string(number); }

Result<std::string> ToCodePage(unsigned number, const std::string& text) {
  bool ascii = true;
  for (char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
  // Every one of these pages holds ASCII as it is.
  if (ascii) return text;
  gsize length = 0;
  GText bytes(g_convert(text.data(), static_cast<gssize>(text.size()), ConversionName(number).c_str(), "UTF-8", nullptr,
                        &length, nullptr));
  if (!bytes) return Failure{"the package's code page (" + CodePageName(number) + ") cannot hold it"};
  return std::string(bytes.get(), length);
}

bool CodePageHolds(unsigned number, const std::string& text) { return ToCodePage(number, text).ok(); }

bool SetPackageCodePage(MSIHANDLE database, unsigned number) {
  auto* object = Find<DatabaseObject>(database);
  if (!object || object->outputPath.empty() || !FindCodePage(number)) return false;
  // libmsi takes a database's code page only from an imported
  // _ForceCodepage table; its strings stay UTF-8 until the commit converts
  // them, so the page may change before then.
  std::string path = object->workFolder.path() + "/_ForceCodepage.idt";
  std::string table = "\r\n\r\n" + std::to_string(number) + "\t_ForceCodepage\r\n";
  GErrorHolder error;
  bool written = g_file_set_contents(path.c_str(), table.data(), static_cast<gssize>(table.size()), error.out());
  bool imported = written && libmsi_database_import(object->db.get(), path.c_str(), error.out());
  unlink(path.c_str());
  if (!imported) return false;
  object->state->codePage = number;
  return true;
}

void installer::ReadDatabaseCodePage(DatabaseObject& object) { object.state->codePage = ReadCodePage(object.db.get()); }
