// The package check: reads a finished package and answers what in it the
// installer would refuse or lose (errors) and what only the installer's
// validation rules flag (warnings), each finding naming its table, row key
// and column in the installer's terms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct Finding {
  enum class Severity { Error, Warning };
  Severity severity = Severity::Error;
  std::string table;
  std::string key;     // the row's primary key, its columns joined by "/"
  std::string column;  // empty when the finding concerns the row as a whole
  std::string text;
  // A File row named as the user knows the file: its folder below the
  // standard folder it installs into and its long name
  // ("Tool 1.0\bin\tool.exe"), or the standard folder's key and the name
  // when it installs there ("FontsFolder\sans.ttf"). Empty for other rows.
  std::string name;
  // Where the row comes from, when the caller knows it ("app.xml:12").
  std::string source;
  // The number of the installer's consistency rule that the finding breaks
  // ("ICE03"), or the check's own name for what no such rule covers.
  std::string rule;
};

// Which rules a check runs, by number or name, compared without case: all
// but the skipped ones, or only those named in `only`.
struct CheckChoice {
  std::vector<std::string> only;
  std::vector<std::string> skipped;
  bool Runs(std::string_view rule) const;
};

// Whether `name` is one of the names the check gives the findings that no
// consistency rule covers ("cabinet", "codes", ...), compared without case.
bool IsOwnCheckName(std::string_view name);

// Checks the package at `path`, read only, with the chosen rules: its
// findings, errors first, each with its rule. Fails when the package cannot
// be opened or its tables read.
Result<std::vector<Finding>> CheckPackage(const std::string& path, const CheckChoice& choice = {});
// The same, also answering in `cabinetsBeside` what CabinetsBesidePackage
// does, from the tables the check read: the package is opened once.
Result<std::vector<Finding>> CheckPackage(const std::string& path, const CheckChoice& choice,
                                          std::vector<std::string>* cabinetsBeside);

// One line: `error: Component "Main", column Directory_: ...`; a File row
// by its name and key, `error: File "Tool 1.0\tool.exe" (_0000001.___,
// app.xml:12), column Component_: ...`.
std::string FormatFinding(const Finding& finding);

// Whether the findings fail the check: any error, or with `strict` any
// finding at all.
bool FindingsFail(const std::vector<Finding>& findings, bool strict);

// The cabinet files the package keeps beside it (Media rows that name a
// cabinet without "#"), as paths beside `path`, in the Media table's order.
std::vector<std::string> CabinetsBesidePackage(const std::string& path);
