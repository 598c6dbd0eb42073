// What a Windows file or folder name cannot be.
#include "content/file_names.h"

#include <cstdio>
#include <cstring>

#include "base/text.h"

namespace {

// The devices Windows opens in place of a file of that name, whatever
// folder and extension go with it: "aux.txt" and "C:\x\Con.tar.gz" are the
// devices AUX and CON. The superscript digits count as digits for COM and
// LPT ("COM\u00b9"); a digit 0 does not.
bool IsDeviceDigit(const std::string& tail) {
  return (tail.size() == 1 && tail[0] >= '1' && tail[0] <= '9') || tail == "\xc2\xb9" || tail == "\xc2\xb2" ||
         tail == "\xc2\xb3";
}

// The device a name opens, as Windows names it, or empty when it opens
// none. Windows reads the device from the name up to its first dot,
// trailing blanks left out ("nul .txt" is NUL too).
std::string DeviceName(const std::string& name) {
  std::string_view base = TrimEnd(std::string_view(name).substr(0, name.find('.')), " ");
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (EqualsCaseBlind(base, device)) return device;
  for (const char* device : {"COM", "LPT"})
    if (base.size() > 3 && StartsWithCaseBlind(base, device) && IsDeviceDigit(std::string(base.substr(3))))
      return device + std::string(base.substr(3));
  return {};
}

// The faults of a name that no extension after it cures.
std::string PathOrDeviceFault(const std::string& name) {
  if (name.empty()) return "cannot be empty";
  if (name == "." || name == "..")
    return "cannot be \"" + name + "\", which Windows reads as " +
           (name == "." ? "the folder itself" : "the folder above");
  if (std::string character = ForbiddenNameCharacter(name); !character.empty()) return "cannot hold " + character;
  if (std::string device = DeviceName(name); !device.empty())
    return "cannot be " + device + ", which Windows opens as a device with or without an extension";
  return {};
}

}  // namespace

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

std::string WindowsNameFault(const std::string& name) {
  if (std::string fault = PathOrDeviceFault(name); !fault.empty()) return fault;
  // Windows drops them, so "a.txt." would be the file "a.txt".
  if (name.back() == '.') return "cannot end in \".\", which Windows drops";
  if (name.back() == ' ') return "cannot end in a blank, which Windows drops";
  return {};
}

std::string ShortcutNameFault(const std::string& name) { return PathOrDeviceFault(name); }

std::string WithoutExtension(const std::string& fileName) {
  std::size_t dot = fileName.find_last_of('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}
