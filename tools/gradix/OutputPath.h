// Where gradix commands may write, checked before any work, so that a
// command learns of a bad path before it has done anything: a file's folder
// must exist and be a folder, and the file itself, if it exists, must be a
// regular file. A symbolic link as the file is refused rather than replaced
// or followed: renaming over it would lose the link, and following it would
// overwrite a file the user did not name.
//
// Paths are UTF-8 on both builds.
#pragma once

#include <filesystem>
#include <string>

// Checks that a file could be written at path, without making anything, and
// returns where it goes. Throws ToolError.
std::filesystem::path CheckOutputPath(const std::string& path);

// Makes the folder at path if it is missing, with any missing parents.
// Throws ToolError if it cannot, or if path is something other than a folder.
void MakeOutputFolder(const std::string& path);
