// The three programs' --help and --version: the usage texts and the
// version that the build gives them.
#pragma once

#include <string>

// Which of the two questions a command line asks, if any.
enum class HelpRequest { kNone, kHelp, kVersion };

// The question that a command line of exactly one argument asks: "--help"
// or "-h", "--version". Any other command line asks none.
HelpRequest ReadHelpRequest(int argc, char** argv);

// The same for the build pass, which reads its arguments as one text.
HelpRequest ReadHelpRequest(const std::string& argumentText);

// The texts printed on standard output for each program.
std::string KalvenstokeUsage();
std::string PackUsage();
std::string MakecabUsage();
std::string HarvestUsage();
// "<program> <version>" and a line break.
std::string VersionLine(const std::string& program);
