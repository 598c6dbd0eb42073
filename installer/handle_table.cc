// Handle numbers and the objects they name.
#include "installer/handle_table.h"

#include <mutex>

#include "installer/code_pages.h"

namespace installer {
namespace {

// One table for the process, as the platform has it: handles are plain
// numbers, records are made without a database (MsiCreateRecord) and any
// handle is closed by its number alone (MsiCloseHandle), and a view may
// outlive the handle of its database; a table of each database could not
// keep those rules. Its lock lets threads open, use and close handles at
// the same time; one handle closed while another thread still uses it is
// the caller's fault, as on the platform.
struct Table {
  std::mutex lock;
  std::map<MSIHANDLE, Object> objects;
  MSIHANDLE next = 1;
};

Table& TheTable() {
  static Table table;
  return table;
}

void IgnoreLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

// libmsi removes its scratch files when the database goes; the work folder,
// destroyed after this body, then takes whatever is left with it, so a
// database leaves no trace beside its output.
DatabaseObject::~DatabaseObject() {
  db.reset();  // libmsi lets go of the file it writes to before that file goes
}

MSIHANDLE AddObject(Object object) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> held(table.lock);
  if (table.next == 0) return 0;  // numbers exhausted: never hand out 0 or reuse one
  MSIHANDLE handle = table.next++;
  table.objects.emplace(handle, std::move(object));
  return handle;
}

bool RemoveObject(MSIHANDLE handle) {
  Table& table = TheTable();
  Object removed;  // destroyed after the lock is let go: a database's end removes files
  {
    std::lock_guard<std::mutex> held(table.lock);
    auto it = table.objects.find(handle);
    if (it == table.objects.end()) return false;
    removed = std::move(it->second);
    table.objects.erase(it);
  }
  return true;
}

template <typename T>
T* Find(MSIHANDLE handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> held(table.lock);
  auto it = table.objects.find(handle);
  if (it == table.objects.end()) return nullptr;
  auto* owner = std::get_if<std::unique_ptr<T>>(&it->second);
  return owner ? owner->get() : nullptr;
}

template DatabaseObject* Find<DatabaseObject>(MSIHANDLE);
template ViewObject* Find<ViewObject>(MSIHANDLE);
template RecordObject* Find<RecordObject>(MSIHANDLE);
template SummaryObject* Find<SummaryObject>(MSIHANDLE);

Status CheckStorableInTable(const std::string& text, unsigned codePage) {
  Result<std::string> converted = ToCodePage(codePage, text);
  if (!converted) return Failure{converted.error()};
  if (converted->size() > kMaxTableStringBytes)
    // A double-byte page takes two bytes for some characters.
    return Failure{"it is " + std::to_string(converted->size()) +
                   (codePage < 900 || codePage > 950 ? " characters" : " bytes") + " long, more than the " +
                   std::to_string(kMaxTableStringBytes) + " that a text of a package can hold"};
  return {};
}

void RememberUnstorable(DatabaseState* state, const std::string& text, const std::string& reason) {
  if (!state || !state->unstorableReason.empty()) return;
  state->unstorableText = text;
  state->unstorableReason = reason;
}

void QuietLibraryLogging() {
  // Once a process, on whichever thread comes first: each call of
  // g_log_set_handler would add a handler.
  static std::once_flag quieted;
  std::call_once(quieted, [] {
    g_log_set_default_handler(IgnoreLog, nullptr);
    g_log_set_handler("libmsi", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL), IgnoreLog, nullptr);
  });
}

}  // namespace installer
