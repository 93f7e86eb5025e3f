#include "Failures.h"

#include <cerrno>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#endif

#if defined(_WIN32)
namespace {

// The C runtime's record of the system's error for its last failure, which
// later calls of the system leave alone, unlike GetLastError.
unsigned long SystemErrorOfTheRuntime() { return _doserrno; }

// The folder of what standard output writes to, if it is a file.
std::wstring FolderOfStandardOutput() {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  if (GetFileType(handle) != FILE_TYPE_DISK) return {};
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 4, 0);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Less room than this on a disk, after a write has failed, is a full disk.
constexpr unsigned long long kFull = 64 << 10;

}  // namespace
#endif

int WriteError(const std::filesystem::path& file) {
  const int error = errno;
#if defined(_WIN32)
  if (error != EINVAL) return error;
  const unsigned long code = SystemErrorOfTheRuntime();
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return ENOSPC;
  const std::wstring folder = file.empty() ? FolderOfStandardOutput() : file.parent_path().wstring() + L"\\";
  ULARGE_INTEGER room{};
  if (!folder.empty() && GetDiskFreeSpaceExW(folder.c_str(), &room, nullptr, nullptr) && room.QuadPart < kFull)
    return ENOSPC;
#else
  (void)file;
#endif
  return error;
}

LostOutput LostOutput::Now() {
#if defined(_WIN32)
  // msvcrt turns the system's word for a pipe without a reader into EINVAL.
  const int error = errno;
  const unsigned long code = SystemErrorOfTheRuntime();
  const bool no_reader = code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
  if (error == EINVAL && no_reader) return {error, true};
  return {WriteError(), error == EPIPE};
#else
  const int error = errno;
  return {error, error == EPIPE};
#endif
}
