#include "Failures.h"

#include <cerrno>

#if defined(_WIN32)
#include <windows.h>
#endif

LostOutput LostOutput::Now() {
  const int error = errno;
#if defined(_WIN32)
  // msvcrt turns the system's word for a pipe without a reader into EINVAL.
  const DWORD code = GetLastError();
  const bool no_reader = code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
  return {error, error == EPIPE || (error == EINVAL && no_reader)};
#else
  return {error, error == EPIPE};
#endif
}
