// Fuzz target: ExpandFileReferences. The input is the file names of the
// table, one a line, then a zero byte, then the text to expand; without a
// zero byte it is all text, over a table of two names.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "registry/registry_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> table = {{"app.exe", "F0001"}, {"Read Me.txt", "_0000002.___"}};
  std::string text = input;
  std::size_t zero = input.find('\0');
  if (zero != std::string::npos) {
    table.clear();
    std::string names = input.substr(0, zero);
    text = input.substr(zero + 1);
    std::size_t start = 0;
    int number = 0;
    while (start <= names.size()) {
      std::size_t end = names.find('\n', start);
      if (end == std::string::npos) end = names.size();
      table[names.substr(start, end - start)] = "F" + std::to_string(++number);
      start = end + 1;
    }
  }
  std::string expanded = ExpandFileReferences(text, table);
  // Each key is at most this long; a reference is never shorter than "[#]".
  if (expanded.size() > text.size() * 8 + 16) __builtin_trap();
  return 0;
}
