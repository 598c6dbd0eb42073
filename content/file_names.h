// Windows file names: the characters that a file or folder name cannot hold
// (the path separators, the control characters and <>:"|?*), so that names
// holding one are refused rather than installed under some other name or
// not at all; and a name without its extension.
#pragma once

#include <string>

// How the first such character of `name` is named in a message ("\"/\"",
// "the control character 0x09"), or empty when the name holds none.
std::string ForbiddenNameCharacter(const std::string& name);

// The name up to, not including, its last "."; the whole name without one.
std::string WithoutExtension(const std::string& fileName);
