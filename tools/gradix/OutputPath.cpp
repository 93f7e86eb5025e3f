#include "OutputPath.h"

#include <system_error>

#include "Failures.h"
#include "Utf8Paths.h"

namespace fs = std::filesystem;

fs::path CheckOutputPath(const std::string& path) {
  if (path.empty()) throw ToolError("an empty path names no file to write");
  const fs::path target = PathFromUtf8(path);
  if (!target.has_filename()) throw ToolError("cannot write " + path + ": it names a folder, not a file");
  std::error_code error;
  const fs::file_status status = fs::symlink_status(target, error);
  if (fs::is_symlink(status))
    throw ToolError("will not write " + path + ": it is a symbolic link; name the file it points at, or remove it");
  if (fs::is_directory(status)) throw ToolError("cannot write " + path + ": it is a folder");
  if (fs::exists(status) && !fs::is_regular_file(status))
    throw ToolError("cannot write " + path + ": it is not a regular file");
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const fs::file_status folder_status = fs::status(folder, error);
  if (!fs::exists(folder_status))
    throw ToolError("cannot write " + path + ": there is no folder " + Utf8FromPath(folder));
  if (!fs::is_directory(folder_status))
    throw ToolError("cannot write " + path + ": " + Utf8FromPath(folder) + " is not a folder");
  return target;
}

void MakeOutputFolder(const std::string& path) {
  if (path.empty()) throw ToolError("an empty path names no folder to write to");
  const fs::path folder = PathFromUtf8(path);
  std::error_code error;
  if (fs::is_directory(folder, error)) return;
  if (fs::exists(fs::symlink_status(folder, error)))
    throw ToolError("cannot write to " + path + ": it is not a folder");
  fs::create_directories(folder, error);
  if (error) throw ToolError("cannot make the folder " + path + ": " + error.message());
}
