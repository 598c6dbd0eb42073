#include "app/arguments.h"

namespace {

// Position of the first lower-case form of the option in text, else of the
// first upper-case form.
std::size_t FindOption(const std::string& text, const char* lower, const char* upper) {
  std::size_t at = text.find(lower);
  return at != std::string::npos ? at : text.find(upper);
}

// The text after `option`, cut in front of `other`.
std::string PathAfter(const std::string& text, const char* option, const char* optionUpper, const char* other,
                      const char* otherUpper) {
  std::size_t at = FindOption(text, option, optionUpper);
  if (at == std::string::npos) return {};
  std::string rest = text.substr(at + 5);
  std::size_t q = FindOption(rest, other, otherUpper);
  if (q != std::string::npos) rest.resize(q == 0 ? 0 : q - 1);
  return rest;
}

}  // namespace

Arguments ParseArguments(const std::string& argumentText) {
  Arguments arguments;
  arguments.documentPath = PathAfter(argumentText, "/xml ", "/XML ", "/cab ", "/CAB ");
  arguments.cabinetPath = PathAfter(argumentText, "/cab ", "/CAB ", "/xml ", "/XML ");
  return arguments;
}

std::string JoinArguments(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}
