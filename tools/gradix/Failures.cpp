// How gradix tells what a failed write means (Failures.h).
#include "Failures.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Utf8Paths.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

#if defined(_WIN32)
namespace {

// The C runtime's record of the system's error for its last failure, which
// later calls of the system leave alone, unlike GetLastError.
unsigned long SystemErrorOfTheRuntime() { return _doserrno; }

// The room left on the volume that a descriptor writes to, in bytes, or -1
// if the system cannot say (a pipe, a console). A handle is all it takes:
// standard output has no path to ask GetDiskFreeSpaceEx about.
long long RoomLeft(int descriptor) {
  struct SizeInformation {
    LARGE_INTEGER total_units, available_units;
    ULONG sectors_per_unit, bytes_per_sector;
  } size{};
  struct StatusBlock {
    void* status;
    ULONG_PTR information;
  } status{};
  using Query = LONG(WINAPI*)(HANDLE, StatusBlock*, void*, ULONG, int);
  static const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryVolumeInformationFile")));
  constexpr int kFileFsSizeInformation = 3;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (!query || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      query(handle, &status, &size, sizeof size, kFileFsSizeInformation) < 0)
    return -1;
  return size.available_units.QuadPart * size.sectors_per_unit * size.bytes_per_sector;
}

// Less room than this on a disk, after a write has failed, is a full disk.
constexpr long long kFull = 64 << 10;

}  // namespace
#endif

int WriteError(std::FILE* stream) {
  const int error = errno;
#if defined(_WIN32)
  if (error != EINVAL) return error;
  const unsigned long code = SystemErrorOfTheRuntime();
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return ENOSPC;
  const long long room = stream ? RoomLeft(_fileno(stream)) : -1;
  if (room >= 0 && room < kFull) return ENOSPC;
#else
  (void)stream;
#endif
  return error;
}

LostOutput LostOutput::Now() {
#if defined(_WIN32)
  // msvcrt turns the system's word for a pipe without a reader into EINVAL,
  // and _doserrno does not always keep that word: a large write that the
  // reader leaves halfway is cut short with no error of the system (Wine:
  // EINVAL, _doserrno 0), and a _doserrno of an earlier failure stays (126).
  // A blocking pipe takes every byte while its reader is there, so EINVAL
  // from one is the reader gone, whatever the code.
  const int error = errno;
  const unsigned long code = SystemErrorOfTheRuntime();
  const bool no_reader = code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED ||
                         GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)))) == FILE_TYPE_PIPE;
  if (error == EINVAL && no_reader) return {error, true};
  return {WriteError(stdout), error == EPIPE};
#else
  const int error = errno;
  return {error, error == EPIPE};
#endif
}

std::string CannotOpen(const std::string& path) {
  const int error = errno;
  std::error_code ignored;
  if (std::filesystem::is_directory(PathFromUtf8(path), ignored)) return "cannot open " + path + ": it is a folder";
  return "cannot open " + path + ": " + std::strerror(error);
}
