// Long texts: let into the cells, and the string pool mended as a package
// holding one is written.
#include "installer/long_text.h"

#include "installer/code_pages.h"
#include "installer/handle_table.h"
#include "installer/streamed_streams.h"

using namespace installer;

Status AllowLongText(MSIHANDLE database, const std::string& text) {
  auto* object = Find<DatabaseObject>(database);
  if (!object) return Failure{"the package is not open"};
  DatabaseState& state = *object->state;
  Result<std::string> converted = ToCodePage(state.codePage, text);
  if (!converted) return Failure{"the package's code page (" + CodePageName(state.codePage) + ") cannot hold it"};
  if (converted->size() <= kMaxTableStringBytes) return {};
  if (converted->size() > kMaxLongTextBytes)
    return Failure{"it is " + std::to_string(converted->size()) + " bytes long, more than the " +
                   std::to_string(kMaxLongTextBytes) + " that a text of a package can hold"};
  state.longTexts.insert(text);
  return {};
}

namespace installer {

std::string StringPoolStreamName() {
  // Tables' streams carry U+4840 before their packed name.
  return "\xE4\xA1\x80" + CompoundStreamName("_StringPool");
}

void MendLongStringEntries(std::string& pool) {
  // Entries of four bytes: length, reference count (16 bits each, little
  // endian); the first holds the code page. A zero length with a nonzero
  // count starts a long string: that count is the length's high half, and
  // the next entry holds the low half and the reference count.
  const auto word = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(pool[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(pool[at + 1])) << 8;
  };
  for (std::size_t at = 4; at + 8 <= pool.size(); at += 4) {
    if (word(at) != 0 || word(at + 2) == 0) continue;
    pool[at + 6] = pool[at + 2];
    pool[at + 7] = pool[at + 3];
    at += 4;
  }
}

}  // namespace installer
