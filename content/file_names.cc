// Characters a Windows file name cannot hold.
#include "content/file_names.h"

#include <cstdio>
#include <cstring>

std::string ForbiddenNameCharacter(const std::string& name) {
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char text[40];
      std::snprintf(text, sizeof text, "the control character 0x%02X", byte);
      return text;
    }
    if (std::strchr("/\\<>:\"|?*", c)) return std::string("\"") + c + "\"";
  }
  return {};
}

std::string WithoutExtension(const std::string& fileName) {
  std::size_t dot = fileName.find_last_of('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}
