// The signing program, osslsigncode, run as a program of its own: found on
// PATH, started with its standard input closed to it and its outputs read
// back, so that what it says reaches the user only as our own line.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

// The path of osslsigncode on PATH, or a failure saying it is missing.
Result<std::string> FindOsslsigncode();

struct ToolRun {
  int status = 0;      // its exit status, 128 + the signal's number
  std::string output;  // standard output and error, in the order written
};

// Runs `program` with `arguments` (no shell); standard input is /dev/null,
// so that a key it cannot open without a password never waits for one.
// Fails only when the program cannot be started.
Result<ToolRun> RunTool(const std::string& program, const std::vector<std::string>& arguments);
