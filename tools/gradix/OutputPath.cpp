// Where gradix may write a file, checked before anything is made (OutputPath.h).
#include "OutputPath.h"

#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "Failures.h"
#include "Utf8Paths.h"

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
// The system's own path of what path opens, or empty.
std::wstring FinalPath(const fs::path& path) {
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  wchar_t final[32768];
  const DWORD length = GetFinalPathNameByHandleW(handle, final, 32768, 0);
  CloseHandle(handle);
  return length > 0 && length < 32768 ? std::wstring(final, length) : std::wstring();
}

// Windows marks a symbolic link as a reparse point. Wine shows a link as what
// it points at, and a dangling link or a loop as a name that cannot be
// resolved; a link that resolves is told by the file's own path, which is
// not the folder's path and the name.
bool IsLink(const fs::path& target, const fs::path& folder) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() == ERROR_CANT_RESOLVE_FILENAME) return true;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(target.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return search == INVALID_HANDLE_VALUE && GetLastError() == ERROR_NO_MORE_FILES;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  const std::wstring file = FinalPath(target), place = FinalPath(folder);
  if (file.empty() || place.empty()) return false;
  const std::wstring expected = place + (place.ends_with(L'\\') ? L"" : L"\\") + target.filename().wstring();
  return CompareStringOrdinal(file.c_str(), -1, expected.c_str(), -1, TRUE) != CSTR_EQUAL;
}

bool IsReadOnly(const fs::path& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}
#else
bool IsLink(const fs::path& target, const fs::path&) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(target, error));
}

// Read-only for its owner, whoever runs this: root could write it, but a
// file its owner made read-only is not to be replaced unasked.
bool IsReadOnly(const fs::path& target) {
  struct stat status {};
  return stat(target.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}
#endif

}  // namespace

fs::path CheckOutputPath(const std::string& path) {
  if (path.empty()) throw ToolError("an empty path names no file to write");
  const fs::path target = PathFromUtf8(path);
  if (!target.has_filename()) throw ToolError("cannot write " + path + ": it names a folder, not a file");
  std::error_code error;
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (IsLink(target, folder))
    throw ToolError("will not write " + path + ": it is a symbolic link; name the file it points at, or remove it");
  const fs::file_status status = fs::symlink_status(target, error);
  if (fs::is_directory(status)) throw ToolError("cannot write " + path + ": it is a folder");
  if (fs::exists(status) && !fs::is_regular_file(status))
    throw ToolError("cannot write " + path + ": it is not a regular file");
  if (fs::exists(status) && IsReadOnly(target))
    throw ToolError("will not write " + path + ": it is read-only; make it writable, or remove it");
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
