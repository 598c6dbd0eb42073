// The characters that a Windows file or folder name cannot hold: the path
// separators, the control characters and <>:"|?*. Names that hold one are
// refused rather than installed under some other name or not at all.
#pragma once

#include <string>

// How the first such character of `name` is named in a message ("\"/\"",
// "the control character 0x09"), or empty when the name holds none.
std::string ForbiddenNameCharacter(const std::string& name);
