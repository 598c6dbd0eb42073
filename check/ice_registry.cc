// The consistency rules of the registry and environment: MIME types and
// extensions that name each other, values that belong in the tables made
// for them, separators of environment values, and numeric values.
#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "check/ice_checks.h"
#include "check/ice_support.h"

using namespace ice;

void CheckIce15(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& extensions = tables["Extension"];
  const PackageTable& types = tables["MIME"];
  for (const Row& row : extensions.rows) {
    const std::string& type = Text(extensions, row, "MIME_");
    if (type.empty()) continue;
    const std::string& extension = Text(extensions, row, "Extension");
    bool back = false;
    for (const Row& mime : types.rows)
      back |= Text(types, mime, "ContentType") == type && Text(types, mime, "Extension_") == extension;
    if (!back)
      Report(findings, "ICE15", Severity::Error, extensions, row, "MIME_",
             "Content type " + Quote(type) + " of extension " + Quote(extension) +
                 " does not refer back to the extension: no MIME row of that type names it");
  }
}

void CheckIce33(const PackageTables& tables, std::vector<Finding>& findings) {
  // Registrations the installer writes (and advertises, and removes) from
  // tables of their own.
  static const struct {
    std::string_view prefix, table;
  } kKeys[] = {{"clsid\\", "Class"},
               {"appid\\", "AppId"},
               {"typelib\\", "TypeLib"},
               {"mime\\database\\content type\\", "MIME"},
               {".", "Extension"}};
  const PackageTable& registry = tables["Registry"];
  for (const Row& row : registry.rows) {
    auto root = Number(registry, row, "Root");
    std::string key = LowerCase(Text(registry, row, "Key"));
    // HKCR, or the classes key below a user's or the machine's software.
    if (root != 0) {
      if (root != kRootPerUserOrMachine && root != kRootCurrentUser && root != 2) continue;
      constexpr std::string_view kClasses = "software\\classes\\";
      if (key.rfind(kClasses, 0) != 0) continue;
      key = key.substr(kClasses.size());
    }
    for (const auto& entry : kKeys)
      if (key.rfind(entry.prefix, 0) == 0 && key.size() > entry.prefix.size()) {
        Report(findings, "ICE33", Severity::Warning, registry, row, "Key",
               "Reg key " + Quote(Text(registry, row, "Registry")) +
                   " is used in an unsupported way: " + Quote(Text(registry, row, "Key")) +
                   " should be registered via the " + std::string(entry.table) + " table");
        break;
      }
  }
}

void CheckIce65(const PackageTables& tables, std::vector<Finding>& findings) {
  constexpr std::string_view kNull = "[~]";
  const PackageTable& environment = tables["Environment"];
  for (const Row& row : environment.rows) {
    const std::string& value = Text(environment, row, "Value");
    const std::string& name = Text(environment, row, "Name");
    std::string_view text = value;
    bool append = text.size() > kNull.size() && text.substr(0, kNull.size()) == kNull;
    bool prepend = text.size() > kNull.size() && text.substr(text.size() - kNull.size()) == kNull;
    if (append == prepend) continue;  // the whole value, or a list in the middle
    // The separator stands next to the null; the rest must not begin or
    // end with it.
    char separator = append ? text[kNull.size()] : text[text.size() - kNull.size() - 1];
    std::string_view rest = append ? text.substr(kNull.size() + 1) : text.substr(0, text.size() - kNull.size() - 1);
    std::string variable = "The environment variable " + Quote(Text(environment, row, "Environment"));
    if (!rest.empty() && (rest.front() == separator || rest.back() == separator))
      Report(findings, "ICE65", Severity::Error, environment, row, "Value",
             variable + " (" + name + ") has a separator beginning or ending its value");
    else if (std::isalnum(static_cast<unsigned char>(separator)))
      Report(findings, "ICE65", Severity::Warning, environment, row, "Value",
             variable + " (" + name + ") has an alphanumeric separator " + Quote(std::string(1, separator)));
  }
}

void CheckIce70(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& registry = tables["Registry"];
  for (const Row& row : registry.rows) {
    const std::string& value = Text(registry, row, "Value");
    // "#" starts a number, "##" a text, "#%" an expandable text, "#x" bytes
    // in hexadecimal; formatted text is judged at install time.
    if (value.empty() || value[0] != '#' || value.find('[') != std::string::npos) continue;
    std::string_view number = std::string_view(value).substr(1);
    if (!number.empty() && (number[0] == '#' || number[0] == '%')) continue;
    bool valid;
    if (!number.empty() && (number[0] == 'x' || number[0] == 'X'))
      valid = std::all_of(number.begin() + 1, number.end(),
                          [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    else {
      std::string_view digits = !number.empty() && (number[0] == '-' || number[0] == '+') ? number.substr(1) : number;
      valid = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    }
    if (!valid)
      Report(findings, "ICE70", Severity::Error, registry, row, "Value",
             "The value " + Quote(value) + " is an invalid numeric value for registry entry " +
                 Quote(Text(registry, row, "Registry")));
  }
}
