// The command line: "/XML " and a document path, optionally "/CAB " and a
// cabinet path, in either order, as one argument text.
#pragma once

#include <string>

struct Arguments {
  std::string documentPath;
  std::string cabinetPath;
};

// Each option is its four letters in upper or lower case and one blank; the
// lower-case form is searched first over the whole text. A path runs to the
// other option, less the one character in front of it; nothing is trimmed.
Arguments ParseArguments(const std::string& argumentText);

// The argument text the program was started with: argv[1..] joined with
// single blanks.
std::string JoinArguments(int argc, char** argv);
