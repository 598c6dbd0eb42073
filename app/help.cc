// The three programs' usage texts and version line.
#include "app/help.h"

#ifndef KALVENSTOKE_VERSION
// Used when the build defines no version. Whatever the build defines must be a string literal too,
// since VersionLine joins it to its neighbours at compile time.
#define KALVENSTOKE_VERSION "unknown"
#endif

// Compares the whole text, with case, so "--help" beside any other word is no question and is left
// to the argument parser. kalvenstoke calls this form with the arguments left after its leading -D
// and -o options.
HelpRequest ReadHelpRequest(const std::string& argumentText) {
  if (argumentText == "--help" || argumentText == "-h") return HelpRequest::kHelp;
  if (argumentText == "--version") return HelpRequest::kVersion;
  return HelpRequest::kNone;
}

// argc counts the program's name, so 2 means a single argument. "kalvenstoke-harvest --help docs"
// has 3 and asks nothing here; ReadOptions then takes "docs" as the value of "--help" and refuses
// it as no option.
HelpRequest ReadHelpRequest(int argc, char** argv) {
  return argc == 2 ? ReadHelpRequest(std::string(argv[1])) : HelpRequest::kNone;
}

// The adjacent literals form one string, so each piece carries its own line break, and main prints
// it with fputs, which adds none and gives "%" no meaning. The text puts -D and -o before /XML
// because main stops looking for them at the first other argument: in "/XML a.xml -D A=B" the rest
// becomes part of the path, "a.xml -D A=B".
std::string KalvenstokeUsage() {
  return "usage: kalvenstoke /XML document.xml              the build pass\n"
         "       kalvenstoke /XML document.xml /CAB app.cab  the cabinet pass\n"
         "       kalvenstoke --help | --version\n"
         "\n"
         "The build pass makes the package (document.msi beside the document) from the\n"
         "template Base.msi beside the program, stages a copy of every install file in\n"
         "$TMPDIR (else /tmp) and writes the cabinet directive file document.ddf.\n"
         "The cabinet pass embeds the package's own cabinet in the package.\n"
         "Before /XML, -D NAME=VALUE (repeatable) defines the document's ${NAME}, and\n"
         "-o package.msi names the package, its directive file and cabinet beside it.\n"
         "\n"
         "In between, the cabinet maker packs the staged copies:\n"
         "       makecab /F document.ddf\n"
         "\n"
         "The pipeline runs all three steps, then checks the package:\n"
         "       kalvenstoke-pack [-v] [--strict] [--no-check] [--compression C] document.xml\n"
         "       kalvenstoke-pack [--strict] --check-package package.msi\n"
         "       kalvenstoke-pack --check document.xml       validate the document only\n"
         "\n"
         "Errors are one line on standard error; the exit status is 1 on failure.\n"
         "See kalvenstoke(1), kalvenstoke-pack(1), makecab(1).\n";
}

// Options, defaults and file names are typed out here as plain text, and nothing ties them to the
// code that reads the options. A changed option or default has to be changed here by hand as well.
// The columns are aligned with blanks, and the escaped quotes in the --suppress line print as
// plain ones, so that line looks longer in the source than on the terminal.
std::string PackUsage() {
  return "usage: kalvenstoke-pack [-v] [--strict] [--no-check] [--compression C] [-D NAME=VALUE]...\n"
         "                        [-o package.msi [--keep]] document.xml\n"
         "       kalvenstoke-pack [--strict] [CHECK OPTIONS] --check-package package.msi\n"
         "       kalvenstoke-pack --check document.xml\n"
         "       kalvenstoke-pack --list-rules\n"
         "       kalvenstoke-pack --help | --version\n"
         "\n"
         "Makes a package in one command: the build pass (kalvenstoke /XML), the\n"
         "cabinet maker (makecab /F) and the cabinet pass (kalvenstoke /XML /CAB), then\n"
         "checks the package and prints its path. A package that fails the check is\n"
         "kept as package.msi.rejected and the previous package is put back.\n"
         "\n"
         "  -v, --verbose     one line per step on standard error: what it ran, its\n"
         "                    exit status and how long it took\n"
         "  --strict          warnings of the package check count as errors\n"
         "  --no-check        leave the package check out\n"
         "  --compression C   compress the cabinet with mszip, lzx or none, whatever\n"
         "                    the document's HEADER/COMPRESSION says (default mszip)\n"
         "  --check-package   check a finished package, build nothing\n"
         "  --check           check the document against its schema, build nothing\n"
         "  --list-rules      print the package check's rules\n"
         "  -D NAME=VALUE     ${NAME} in the document's texts stands for VALUE\n"
         "                    (repeatable; $${ is a literal ${)\n"
         "  -o package.msi    the package's path, its cabinets beside it; the directive\n"
         "                    file and the embedded cabinets are removed after the run\n"
         "  --keep            with -o, keep the directive file and the cabinets\n"
         "\n"
         "Check options (the package check, in the pipeline too):\n"
         "  --ice RULES       run only these rules (ICE03,ICE21)\n"
         "  --skip RULES      leave these rules out\n"
         "  --suppress FILE   excuse rows: lines of \"ICE38 Component/Settings  # why\"\n"
         "  --format FORMAT   text (lines on standard error, the default), sarif or\n"
         "                    junit (a report on standard output)\n"
         "\n"
         "Signing (with osslsigncode; the key is tried before anything is built):\n"
         "  --sign-cert FILE --sign-key FILE   certificate and key, PEM or DER\n"
         "  --sign-pkcs12 FILE                 certificate and key in one file\n"
         "  --sign-pkcs11-module LIB --sign-key-id ID   a key on a token (with --sign-cert)\n"
         "  --sign-pass-file FILE              the key's password or the token's PIN\n"
         "  --sign-payload[=all]   sign the product's programs and libraries too (=all:\n"
         "                         also those signed already)\n"
         "  --sign-timestamp URL   add a timestamp from this authority\n"
         "  --require-signature    --check-package: an unsigned package is an error\n"
         "  --ca-file FILE         --check-package: the roots a signature must lead to\n"
         "\n"
         "On a terminal, a progress line follows staging and compression.\n";
}

// The memory range and the fallback date are literals, not taken from the packing code, so a
// change to either limit must be repeated here. SOURCE_DATE_EPOCH is the environment variable that
// reproducible builds commonly use to fix times, given in seconds since 1970.
std::string MakecabUsage() {
  return "usage: makecab /F directive-file\n"
         "       makecab --help | --version\n"
         "\n"
         "Packs the files that a cabinet directive file lists (as the build pass writes\n"
         "it) into the cabinet it names, compressed with MSZIP or LZX\n"
         "(CompressionType, CompressionMemory=15..21) or stored. Every file\n"
         "carries one fixed time: SOURCE_DATE_EPOCH when set, else 1980-01-01.\n";
}

// Describes the options that ReadOptions in the harvest program accepts; a new one needs an entry
// in both places. The marks "(needed)" follow CheckHeader: the upgrade code is required in every
// harvest, the name and the version only without --fragment. Of the options with a value,
// --exclude alone is marked repeatable because its values are collected in a list, while the
// others overwrite a single field.
std::string HarvestUsage() {
  return "usage: kalvenstoke-harvest [options] FOLDER\n"
         "       kalvenstoke-harvest --help | --version\n"
         "\n"
         "Writes the description document of FOLDER: a DIRECTORY and FILE element for\n"
         "every folder and file under it, sorted without regard to case, a component a\n"
         "folder (and one a program or library), one feature that holds them all. A\n"
         "component's code is made from the upgrade code and the file's path, so the\n"
         "same file keeps it from release to release.\n"
         "\n"
         "  --name NAME            the product's name (needed)\n"
         "  --version VERSION      its version (needed)\n"
         "  --upgrade-code GUID    its upgrade code (needed)\n"
         "  --manufacturer TEXT    its manufacturer\n"
         "  --product-code GUID    its product code (made from the upgrade code and\n"
         "                         the version when not given)\n"
         "  --package-code GUID    its package code (none: a new one each build)\n"
         "  --feature NAME         the feature's name (Complete)\n"
         "  --component-per-file   a component for every file\n"
         "  --exclude GLOB         leave out what matches: a glob without / matches a\n"
         "                         name, one with / the path below FOLDER (repeatable)\n"
         "  --fragment             write only the INSTALL element\n"
         "  -o PATH                write the document there, not to standard output\n";
}

// The blank, the version and the line break are one literal before the program's name is put in
// front. With the fallback, "kalvenstoke-harvest" gives "kalvenstoke-harvest unknown" and a line
// break, which the callers print as it is.
std::string VersionLine(const std::string& program) { return program + " " KALVENSTOKE_VERSION "\n"; }
