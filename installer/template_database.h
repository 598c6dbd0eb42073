// Builds the template database from its tables as text: one file per table
// in the installer's tab-separated export format (.idt), and a file of
// summary information values ("id<TAB>value" lines, # for comments).
#pragma once

#include <string>

#include "base/result.h"

Status CompileTemplateDatabase(const std::string& tableFolder, const std::string& outputPath);
