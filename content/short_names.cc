// Short names and the short names of each folder of the package.
#include "content/short_names.h"

#include <cstring>

#include "base/ascii_form.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "content/directory_keys.h"

namespace {

bool IsShortNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("$%'-_@~`!(){}^#&", c));
}

// The characters of the ASCII form that a short name may hold, upper-cased;
// the other ASCII characters a long name may hold but a short one not
// (+,;=[]) as "_", blanks and dots left out.
std::string ShortNamePart(const std::string& text) {
  std::string part;
  for (char c : UpperCaseLetters(AsciiForm(text))) {
    if (IsShortNameCharacter(c))
      part += c;
    else if (c != '\0' && std::strchr("+,;=[]", c))
      part += '_';
  }
  return part;
}

}  // namespace

bool IsShortName(const std::string& text) {
  std::size_t dot = text.find('.');
  std::string base = text.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  for (char c : base + extension)
    if (!IsShortNameCharacter(c)) return false;
  return true;
}

std::string GenerateShortName(const std::string& longName, const std::unordered_set<std::string>& taken) {
  if (IsShortName(longName) && !taken.contains(UpperCaseLetters(longName))) return longName;
  std::size_t dot = longName.rfind('.');
  bool hasExtension = dot != std::string::npos && dot > 0;
  std::string base = ShortNamePart(hasExtension ? longName.substr(0, dot) : longName);
  std::string extension = hasExtension ? ShortNamePart(longName.substr(dot + 1)).substr(0, 3) : "";
  if (base.empty()) base = StableHash(longName).substr(0, 4);
  for (int number = 1;; ++number) {
    std::string tail = Concatenate({"~", std::to_string(number)});
    std::string name = base.substr(0, 8 - tail.size()) + tail + (extension.empty() ? "" : "." + extension);
    if (!taken.contains(name)) return name;
  }
}

std::string CPackageBuilder::ShortNameInFolder(ShortNameSets& taken, const std::string& folder,
                                               const std::string& shortName, const std::string& longName) {
  auto emplaced = taken.try_emplace(folder);
  auto names = emplaced.first;  // not a structured binding: a lambda below takes it
  if (emplaced.second && !folder.empty() && folder[0] == '/') {
    // The short names the folder's elements give: a generated one must not
    // take one of them, whichever comes first.
    for (const char* kind : {"/FILE", "/DIRECTORY", "/FONT"})
      ForEachElement(folder + kind, [&](const std::string& element) {
        if (std::string given = Text(element + "/SHORTNAME"); IsShortName(given))
          names->second.insert(UpperCaseLetters(given));
      });
  }
  if (IsShortName(shortName)) return shortName;
  std::string generated = GenerateShortName(longName, names->second);
  names->second.insert(UpperCaseLetters(generated));
  return generated;
}
