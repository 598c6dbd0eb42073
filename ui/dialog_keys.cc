// The keys of custom dialogs, their controls and their properties.
#include "ui/dialog_keys.h"

#include "base/ascii_form.h"
#include "base/text.h"
#include "content/directory_keys.h"
#include "installer/record_helpers.h"

namespace {

constexpr std::size_t kDialogKeyLimit = 72;
constexpr std::size_t kControlKeyLimit = 50;
constexpr std::size_t kPropertyLimit = 72;
constexpr char kPropertyPrefix[] = "KALVENSTOKE";

bool IsKeyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

}  // namespace

std::string IdentifierKey(const std::string& name, std::size_t limit) {
  const std::string key = StripSpaces(name);
  // An empty NAME gives an empty key; PageKey and ChainLinks rely on that to recognise a dialog
  // without a name.
  if (key.empty() || IsIdentifier(key)) return key;
  std::string ascii = AsciiForm(key);
  for (char& c : ascii)
    if (!IsKeyCharacter(c)) c = '_';
  // An identifier cannot begin with a digit or a period, so "1stchoice" becomes "_1stchoice"; a
  // name with no ASCII form at all starts from "_" alone.
  if (ascii.empty() || !IsIdentifier(ascii.substr(0, 1))) ascii.insert(ascii.begin(), '_');
  // Hashing the blank-free NAME, not its ASCII form, keeps "Отчёт" and "Otchet" apart.
  const std::string hash = Concatenate({"_", StableHash(key)});
  // Only the ASCII part is shortened: with a limit of 50 and nine characters of "_" and hash, 41
  // remain.
  if (ascii.size() + hash.size() > limit) ascii.resize(limit - hash.size());
  return ascii + hash;
}

std::string DialogKey(const std::string& name) { return IdentifierKey(name, kDialogKeyLimit); }

std::string PageKey(const std::string& dialogKey, int page) {
  if (page <= 1 || dialogKey.empty()) return dialogKey;
  return dialogKey + "_" + std::to_string(page);
}

std::string ControlKey(const std::string& name) { return IdentifierKey(name, kControlKeyLimit); }

std::string ControlProperty(const std::string& name) {
  // The prefix goes on before the test, so a leading digit is no obstacle: "1st choice" gives
  // "KALVENSTOKE1STCHOICE", without a hash.
  std::string property = kPropertyPrefix + UpperCaseLetters(StripSpaces(name));
  if (IsIdentifier(property)) return property;
  return kPropertyPrefix +
         UpperCaseLetters(IdentifierKey(UpperCase(name), kPropertyLimit - std::string(kPropertyPrefix).size()));
}
