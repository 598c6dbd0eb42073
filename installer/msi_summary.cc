// Summary information: the property set that describes a package.
//
// libmsi stores a summary text byte for byte, while readers take it in the
// code page that the property set declares (the package's own, as its tables),
// so texts are converted to that code page on their way in.
#include <cstring>
#include <string>

#include "installer/code_pages.h"
#include "installer/handle_table.h"

using namespace installer;

// The handle in `summary` is zeroed before anything can fail, so on an error past the null check
// the caller holds 0 and has nothing to close.
UINT MsiGetSummaryInformationA(MSIHANDLE database, const char* /*path*/, UINT updateCount, MSIHANDLE* summary) {
  if (!summary) return ERROR_INVALID_PARAMETER;
  *summary = 0;
  // The program reads summary information only of the database it has open.
  auto* db = Find<DatabaseObject>(database);
  if (!db) return ERROR_INVALID_HANDLE;
  GErrorHolder error;
  auto object = std::make_unique<SummaryObject>();
  object->info.reset(libmsi_summary_info_new(db->db.get(), updateCount, error.out()));
  if (!object->info) return ERROR_FUNCTION_FAILED;
  // The state is shared with the database: it supplies the code page for texts set later and takes
  // note of those that cannot be stored.
  object->state = db->state;
  *summary = AddObject(std::move(object));
  return *summary ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

// `type` decides which of `intValue`, `time` and `text` is read; the other two are ignored and may
// be null or zero.
UINT MsiSummaryInfoSetPropertyA(MSIHANDLE summary, UINT property, UINT type, int intValue, FILETIME* time,
                                const char* text) {
  auto* object = Find<SummaryObject>(summary);
  if (!object) return ERROR_INVALID_HANDLE;
  auto id = static_cast<LibmsiProperty>(property);
  GErrorHolder error;
  gboolean done = FALSE;
  switch (type) {
    case VT_LPSTR: {
      if (!text) return ERROR_INVALID_PARAMETER;
      // Conversion comes before the call to libmsi, so a text that the code page cannot hold
      // leaves the property as it was and is remembered in the state.
      Result<std::string> stored = ToCodePage(object->state->codePage, text);
      if (!stored) {
        RememberUnstorable(object->state.get(), text, stored.error());
        return ERROR_INVALID_DATA;
      }
      done = libmsi_summary_info_set_string(object->info.get(), id, stored->c_str(), error.out());
      break;
    }
    // Both integer types go through the same call, and MsiSummaryInfoGetPropertyA reports either
    // as VT_I4.
    case VT_I2:
    case VT_I4:
      done = libmsi_summary_info_set_int(object->info.get(), id, intValue, error.out());
      break;
    case VT_FILETIME:
      if (!time) return ERROR_INVALID_PARAMETER;
      // The two halves become one 64-bit number: high 1 and low 5 give 4294967301. The high half
      // must be widened before the shift, since a 32-bit value cannot be shifted by 32.
      done = libmsi_summary_info_set_filetime(object->info.get(), id,
                                              (static_cast<guint64>(time->dwHighDateTime) << 32) | time->dwLowDateTime,
                                              error.out());
      break;
    default:
      return ERROR_DATATYPE_MISMATCH;
  }
  if (done) return ERROR_SUCCESS;
  // `error` is tested before its code is read, as a call may fail without filling it in.
  return error && error.get()->code == LIBMSI_RESULT_DATATYPE_MISMATCH ? ERROR_DATATYPE_MISMATCH
                                                                       : ERROR_FUNCTION_FAILED;
}

// Properties are set on the summary object in memory; this call has libmsi carry them over to the
// database, so it belongs after the last one is set.
UINT MsiSummaryInfoPersist(MSIHANDLE summary) {
  auto* object = Find<SummaryObject>(summary);
  if (!object) return ERROR_INVALID_HANDLE;
  GErrorHolder error;
  gboolean done = libmsi_summary_info_persist(object->info.get(), error.out());
  return done ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

UINT MsiSummaryInfoGetPropertyA(MSIHANDLE summary, UINT property, UINT* type, int* intValue, FILETIME* time,
                                char* buffer, DWORD* length) {
  auto* object = Find<SummaryObject>(summary);
  if (!object) return ERROR_INVALID_HANDLE;
  auto id = static_cast<LibmsiProperty>(property);
  GErrorHolder error;
  // The stored type is asked for first because libmsi has a separate getter for each type.
  LibmsiPropertyType kind = libmsi_summary_info_get_property_type(object->info.get(), id, error.out());
  if (error) return ERROR_INVALID_PARAMETER;
  // Stays VT_EMPTY for a property of no type handled below; the call still succeeds, so callers
  // must look at `type`.
  UINT found = VT_EMPTY;
  switch (kind) {
    case LIBMSI_PROPERTY_TYPE_INT: {
      found = VT_I4;
      int value = libmsi_summary_info_get_int(object->info.get(), id, error.out());
      if (intValue) *intValue = value;
      break;
    }
    case LIBMSI_PROPERTY_TYPE_FILETIME: {
      found = VT_FILETIME;
      guint64 value = libmsi_summary_info_get_filetime(object->info.get(), id, error.out());
      // Undoes the joining done when setting: the cast to DWORD keeps the low 32 bits, the shift
      // brings down the high ones.
      if (time) *time = FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
      break;
    }
    case LIBMSI_PROPERTY_TYPE_STRING: {
      found = VT_LPSTR;
      const gchar* value = libmsi_summary_info_get_string(object->info.get(), id, error.out());
      // A null answer is read as empty text. The bytes are passed on as libmsi gives them, with no
      // conversion from the code page.
      std::string text = value ? value : "";
      // Without a length the text is skipped, even if a buffer is given, and only the type is
      // reported.
      if (length) {
        DWORD capacity = *length;
        *length = static_cast<DWORD>(text.size());
        if (buffer) {
          // Same rule as in MsiRecordGetStringA: the terminator needs room too, and a short buffer
          // gets a terminated beginning of the text.
          if (capacity <= text.size()) {
            if (capacity > 0) {
              std::memcpy(buffer, text.data(), capacity - 1);
              buffer[capacity - 1] = '\0';
            }
            // This return bypasses the assignment at the end, so the type is handed over here.
            if (type) *type = found;
            return ERROR_MORE_DATA;
          }
          std::memcpy(buffer, text.c_str(), text.size() + 1);
        }
      }
      break;
    }
    default:
      break;
  }
  if (type) *type = found;
  return ERROR_SUCCESS;
}
