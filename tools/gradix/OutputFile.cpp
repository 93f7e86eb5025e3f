// The files that gradix writes, whole or not at all (OutputFile.h).
#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Failures.h"
#include "OutputPath.h"
#include "Utf8Paths.h"
#include "WindowsMessage.h"

namespace fs = std::filesystem;

namespace {

// The longest file name the file systems take: 255 bytes on Linux, 255
// UTF-16 units on Windows, which a name of 255 UTF-8 bytes never passes.
constexpr std::size_t kLongestName = 255;

// ".NAME.tmp-PID-COUNT": a dot first keeps the temporary file out of the way
// of listings and globs; the process id and a count keep two writers apart.
// A long NAME is cut, at a character's start, to keep the whole a name the
// file system takes.
std::string TemporaryName(std::string name, int process, int count) {
  const std::string suffix = ".tmp-" + std::to_string(process) + "-" + std::to_string(count);
  const std::size_t room = kLongestName - 1 - suffix.size();
  if (name.size() > room) {
    // Back from the first byte that does not fit to the start of its
    // character, which goes with it: the bytes kept end a whole one.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + suffix;
}

#if defined(_WIN32)
int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

// Marks an open file to be deleted when its last handle closes, or not.
bool DeleteOnClose(int descriptor, bool delete_it) {
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(delete_it)};
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// CREATE_NEW: a name already taken is never reused, whoever holds it. The
// file is to be deleted when it is closed, until Commit says otherwise, so
// that the system removes it however the process ends: by a signal, Ctrl-C
// or TerminateProcess, none of which runs this program's code.
int CreateNew(const fs::path& path, const fs::path&) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
      case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
      case ERROR_WRITE_PROTECT: errno = EROFS; break;
      default: errno = EACCES; break;
    }
    return -1;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return -1;
  }
  DeleteOnClose(descriptor, true);
  return descriptor;
}

// The data reaches the disk, and the file stays when it is closed.
bool Commit(int descriptor) { return _commit(descriptor) == 0 && DeleteOnClose(descriptor, false); }

// Replaces the target in one step; on failure returns the reason.
bool Rename(const fs::path& from, const fs::path& to, std::string& why) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  why = WindowsMessage(GetLastError(), ErrorNumber::kOmitted);
  return false;
}

void Register(const fs::path&) {}
void Unregister(const fs::path&) {}

// The system removes the file however the process ends: nothing to hold off.
struct HeldSignals {};
#else
int ProcessId() { return static_cast<int>(getpid()); }

// The temporary files open in this process, by path, for a signal that ends
// the process to remove: the handler may call unlink, and nothing that
// allocates or locks.
std::atomic<const char*> open_files[8];

extern "C" void RemoveOpenFiles(int signal) {
  for (std::atomic<const char*>& slot : open_files)
    if (const char* path = slot.load()) unlink(path);
  // Then the end the signal would have brought, with its status.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}

// The signals that end a process by default and that come from outside the
// program's own faults: a user, a terminal, kill, a closed pipe, a limit on
// file size or processor time, a timer the caller set (alarm, setitimer and
// its virtual and profiling timers) or one of the user signals. One that the
// caller had chosen to ignore stays ignored.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGXFSZ,
                                  SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2};

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : kEndingSignals) sigaddset(&signals, signal);
  return signals;
}

void CatchEndingSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = RemoveOpenFiles;
    action.sa_mask = EndingSignals();
    for (int signal : kEndingSignals) {
      struct sigaction previous {};
      if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
        sigaction(signal, &action, nullptr);
    }
  });
}

// The ending signals held off from before a temporary file is made until it
// is registered, and the handler caught: one that came between the two would
// end the process with the file left behind. One held comes once they are
// let through again, and finds the file registered.
class HeldSignals {
 public:
  HeldSignals() {
    CatchEndingSignals();
    const sigset_t signals = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, &previous_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

void Register(const fs::path& path) {
  for (std::atomic<const char*>& slot : open_files) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path.c_str())) return;
  }
}

void Unregister(const fs::path& path) {
  for (std::atomic<const char*>& slot : open_files) {
    const char* mine = path.c_str();
    slot.compare_exchange_strong(mine, nullptr);
  }
}

// A replaced file keeps its permissions: the new one takes the target's mode.
int CreateNew(const fs::path& path, const fs::path& target) {
  struct stat status {};
  const bool replacing = lstat(target.c_str(), &status) == 0;
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor >= 0 && replacing && fchmod(descriptor, status.st_mode & 07777) != 0) {
    const int error = errno;
    close(descriptor);
    unlink(path.c_str());
    errno = error;
    return -1;
  }
  return descriptor;
}

// The data reaches the disk before the rename makes it the target.
bool Commit(int descriptor) { return fsync(descriptor) == 0 || errno == EINVAL; }

bool Rename(const fs::path& from, const fs::path& to, std::string& why) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}
#endif

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)), target_(CheckOutputPath(path_)) {
  const fs::path folder = target_.parent_path();
  static int count = 0;
  int descriptor = -1;
  int create_error = 0;
  {
    const HeldSignals held;
    do {
      temporary_ = folder / PathFromUtf8(TemporaryName(Utf8FromPath(target_.filename()), ProcessId(), ++count));
      descriptor = CreateNew(temporary_, target_);
    } while (descriptor < 0 && errno == EEXIST);
    if (descriptor >= 0) Register(temporary_);
    else create_error = errno;
  }
  if (descriptor < 0) throw ToolError("cannot write " + path_ + ": " + std::strerror(create_error));
  file_ = fdopen(descriptor, "wb");
  if (!file_) {
    const int error = errno;
    close(descriptor);
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    Unregister(temporary_);
    throw ToolError("cannot write " + path_ + ": " + std::strerror(error));
  }
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  if (!committed_) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
  Unregister(temporary_);
}

bool OutputFile::Write(const void* data, std::size_t size) noexcept {
  if (error_ != 0) return false;
  if (std::fwrite(data, 1, size, file_) == size) return true;
  const int error = WriteError(file_);
  error_ = error != 0 ? error : EIO;
  return false;
}

// The destructor removes the temporary file.
void OutputFile::Fail(const std::string& why) { throw ToolError("cannot write " + path_ + ": " + why); }

void OutputFile::Commit() {
  if (error_ != 0) Fail(std::strerror(error_));
  if (std::fflush(file_) != 0) Fail(std::strerror(WriteError(file_)));
  if (!::Commit(fileno(file_))) Fail(std::strerror(errno));
  std::FILE* const file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) Fail(std::strerror(errno));
  std::string why;
  if (!Rename(temporary_, target_, why)) Fail(why);
  committed_ = true;
}
