// Records: numbered fields of text, integer or stream, field 0 included.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/readable_file.h"
#include "installer/handle_table.h"

using namespace installer;

namespace {

// Turns a handle and a field number into a pointer to the field, or null with the reason in
// `result`. The pointer leads into the record's own vector, so it must not be used after that
// vector is resized or the record is gone.
Field* FieldOf(MSIHANDLE record, UINT field, UINT* result) {
  auto* object = Find<RecordObject>(record);
  if (!object) {
    *result = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  // The vector counts field 0 too: a record made for 3 fields has size 4 and takes 0 to 3, while 4
  // is refused.
  if (field >= object->fields.size()) {
    *result = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  *result = ERROR_SUCCESS;
  return &object->fields[field];
}

}  // namespace

MSIHANDLE MsiCreateRecord(UINT fieldCount) {
  if (fieldCount > 65535) return 0;
  auto object = std::make_unique<RecordObject>();
  // One slot more than asked for, so that field 0 exists beside fields 1 to fieldCount.
  object->fields.resize(static_cast<std::size_t>(fieldCount) + 1);
  return AddObject(std::move(object));
}

UINT MsiRecordSetStringA(MSIHANDLE record, UINT field, const char* value) {
  UINT result;
  Field* f = FieldOf(record, field, &result);
  if (!f) return result;
  *f = Field{};
  // Null and empty text both leave the field as just cleared, so nothing of an earlier number or
  // path survives.
  if (value && *value) {
    f->kind = Field::Kind::String;
    f->text = value;
  }
  return ERROR_SUCCESS;
}

UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, int value) {
  UINT result;
  Field* f = FieldOf(record, field, &result);
  if (!f) return result;
  *f = Field{};
  // MSI_NULL_INTEGER means "no value" and is not stored as a number; MsiRecordGetInteger answers
  // the same constant for such a field.
  if (value != MSI_NULL_INTEGER) {
    f->kind = Field::Kind::Integer;
    f->number = value;
  }
  return ERROR_SUCCESS;
}

// Only the path is kept, in the field's text, so the file must still be readable when the row is
// written. A stream field with empty text is one that came from a fetched row.
UINT MsiRecordSetStreamA(MSIHANDLE record, UINT field, const char* filePath) {
  UINT result;
  Field* f = FieldOf(record, field, &result);
  if (!f) return result;
  if (field == 0 || !filePath) return ERROR_INVALID_PARAMETER;
  // A FIFO or a device would never end its stream: only a regular file
  // that opens now is taken.
  if (!OpenReadableFile(filePath)) return ERROR_OPEN_FAILED;
  *f = Field{Field::Kind::Stream, 0, filePath};
  return ERROR_SUCCESS;
}

UINT MsiRecordGetStringA(MSIHANDLE record, UINT field, char* buffer, DWORD* length) {
  UINT result;
  Field* f = FieldOf(record, field, &result);
  if (!f) return result;
  // A buffer without a length has no known capacity. With both null the call just tells whether
  // the field can be read as text.
  if (!length && buffer) return ERROR_INVALID_PARAMETER;
  std::string text;
  switch (f->kind) {
    case Field::Kind::Null:
      break;
    case Field::Kind::Integer:
      text = std::to_string(f->number);
      break;
    case Field::Kind::String:
      text = f->text;
      break;
    case Field::Kind::Stream:
      return ERROR_INVALID_DATATYPE;
  }
  if (!buffer) {
    // The size leaves out the terminator, so the caller must provide one char more.
    if (length) *length = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
  }
  DWORD capacity = *length;
  *length = static_cast<DWORD>(text.size());
  // Equality is too small as well, because of the terminator: for "Setup", capacity 6 fits, while
  // 5 yields "Setu", a length of 5 and ERROR_MORE_DATA. At capacity 0 nothing may be written, as
  // capacity - 1 would wrap around.
  if (capacity <= text.size()) {
    if (capacity > 0) {
      std::memcpy(buffer, text.data(), capacity - 1);
      buffer[capacity - 1] = '\0';
    }
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return ERROR_SUCCESS;
}

int MsiRecordGetInteger(MSIHANDLE record, UINT field) {
  UINT result;
  Field* f = FieldOf(record, field, &result);
  if (!f) return MSI_NULL_INTEGER;
  if (f->kind == Field::Kind::Integer) return f->number;
  if (f->kind == Field::Kind::String) {
    char* end = nullptr;
    long value = std::strtol(f->text.c_str(), &end, 10);
    // The whole text must be a number: "12" gives 12, "12a" gives MSI_NULL_INTEGER. INT32_MIN is
    // left out because it is that null marker itself.
    if (end != f->text.c_str() && *end == '\0' && value >= INT32_MIN + 1 && value <= INT32_MAX)
      return static_cast<int>(value);
  }
  return MSI_NULL_INTEGER;
}

UINT MsiRecordReadStream(MSIHANDLE record, UINT field, char* buffer, DWORD* length) {
  if (!length) return ERROR_INVALID_PARAMETER;
  UINT result;
  Field* f = FieldOf(record, field, &result);
  if (!f) return result;
  if (f->kind != Field::Kind::Stream) return ERROR_INVALID_DATATYPE;
  auto* object = Find<RecordObject>(record);
  auto read = object->streams.find(field);
  // The first read loads the whole stream and keeps it with a position, so later calls carry on
  // where the last one stopped.
  if (read == object->streams.end()) {
    // Only fetched rows have bytes to read; a stream set from a file is
    // read when its row is written.
    if (!object->source) return ERROR_INVALID_DATATYPE;
    std::string bytes;
    GRef<GInputStream> in(libmsi_record_get_stream(object->source.get(), field));
    if (!in) return ERROR_FUNCTION_FAILED;
    char chunk[1 << 16];
    gssize got = 0;
    GErrorHolder error;
    while ((got = g_input_stream_read(in.get(), chunk, sizeof chunk, nullptr, error.out())) > 0)
      bytes.append(chunk, static_cast<std::size_t>(got));
    // Returning before the bytes are stored keeps a partial stream from being taken for a complete
    // one.
    if (error || got < 0) return ERROR_FUNCTION_FAILED;
    read = object->streams.emplace(field, std::make_pair(std::move(bytes), std::size_t{0})).first;
  }
  auto& [bytes, position] = read->second;
  std::size_t left = bytes.size() - position;
  // Without a buffer the call tells how much is left and does not move the position.
  if (!buffer) {
    *length = static_cast<DWORD>(left);
    return ERROR_SUCCESS;
  }
  // Ten bytes read with a length of 4 come as 4, 4, 2 and then 0; success with a count of 0 marks
  // the end.
  std::size_t count = std::min<std::size_t>(left, *length);
  std::memcpy(buffer, bytes.data() + position, count);
  position += count;
  *length = static_cast<DWORD>(count);
  return ERROR_SUCCESS;
}

// Gives the stream itself instead of a copy in memory, and leaves the position of
// MsiRecordReadStream alone.
GRef<GInputStream> OpenRecordStream(MSIHANDLE record, UINT field) {
  UINT result;
  Field* f = FieldOf(record, field, &result);
  auto* object = Find<RecordObject>(record);
  // `f` is tested first: it is null whenever the handle finds no record, so `object` is not
  // dereferenced then.
  if (!f || f->kind != Field::Kind::Stream || !object->source) return {};
  return GRef<GInputStream>(libmsi_record_get_stream(object->source.get(), field));
}

// Field 0 is not counted. A bad handle gives the largest UINT, which a caller must check before
// using the result as a loop bound.
UINT MsiRecordGetFieldCount(MSIHANDLE record) {
  auto* object = Find<RecordObject>(record);
  return object ? static_cast<UINT>(object->fields.size() - 1) : static_cast<UINT>(-1);
}
