// Windows file names: what a file or folder name on the target machine
// cannot be (a path of its own, a device, a name Windows shortens), so that
// such names are refused rather than installed under some other name, in
// some other folder or not at all; and a name without its extension.
#pragma once

#include <string>

// How the first character of `name` that no Windows name can hold (a path
// separator, a control character, one of <>:"|?*) is named in a message
// ("\"/\"", "the control character 0x09"), or empty when the name holds none.
std::string ForbiddenNameCharacter(const std::string& name);

// Why Windows cannot hold `name` as the name of a file or folder, as the
// end of a sentence that starts with what the name is ("a file name "):
// "cannot be empty", "cannot be \"..\", ...", "cannot hold \"/\"", "cannot
// end in \".\", ...", "cannot be AUX, ...". Empty when it can. A leading
// dot, dots inside ("a..b") and names that only start like a device
// ("COM10", "console.txt") are names like any other.
std::string WindowsNameFault(const std::string& name);

// The same for a shortcut's name. The installer adds ".lnk" to it, so a
// trailing dot or blank does not end the link's file name; a device name
// stays one with that extension.
std::string ShortcutNameFault(const std::string& name);

// The name up to, not including, its last "."; the whole name without one.
std::string WithoutExtension(const std::string& fileName);
