#include "OutputFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "Commands.h"
#include "Utf8Paths.h"

namespace fs = std::filesystem;

namespace {

// Where a file named by path goes, or a ToolError saying why it cannot.
fs::path CheckedTarget(const std::string& path) {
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

#if defined(_WIN32)
std::string SystemMessage(DWORD code) {
  char text[256] = "";
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  while (length && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) text[--length] = 0;
  return length ? std::string(text) : "Windows error " + std::to_string(code);
}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

// O_EXCL: a name already taken is never reused, whoever holds it.
int CreateNew(const fs::path& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool Commit(int descriptor) { return _commit(descriptor) == 0; }

// Replaces the target in one step; on failure returns the reason.
bool Rename(const fs::path& from, const fs::path& to, std::string& why) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  why = SystemMessage(GetLastError());
  return false;
}
#else
int ProcessId() { return static_cast<int>(getpid()); }

int CreateNew(const fs::path& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

OutputFile::OutputFile(std::string path) : path_(std::move(path)), target_(CheckedTarget(path_)) {
  const fs::path folder = target_.parent_path();
  // A dot first keeps the temporary file out of the way of listings and
  // globs; the process id and a count keep two writers apart.
  static int count = 0;
  int descriptor = -1;
  do {
    const std::string name = "." + Utf8FromPath(target_.filename()) + ".tmp-" + std::to_string(ProcessId()) + "-" +
                             std::to_string(++count);
    temporary_ = folder / PathFromUtf8(name);
    descriptor = CreateNew(temporary_);
  } while (descriptor < 0 && errno == EEXIST);
  if (descriptor < 0) throw ToolError("cannot write " + path_ + ": " + std::strerror(errno));
  file_ = fdopen(descriptor, "wb");
  if (!file_) {
    const int error = errno;
    close(descriptor);
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    throw ToolError("cannot write " + path_ + ": " + std::strerror(error));
  }
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  if (!committed_) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
}

bool OutputFile::Write(const void* data, std::size_t size) noexcept {
  if (error_ != 0) return false;
  if (std::fwrite(data, 1, size, file_) == size) return true;
  error_ = errno != 0 ? errno : EIO;
  return false;
}

// The destructor removes the temporary file.
void OutputFile::Fail(const std::string& why) { throw ToolError("cannot write " + path_ + ": " + why); }

void OutputFile::Commit() {
  if (error_ != 0) Fail(std::strerror(error_));
  if (std::fflush(file_) != 0 || !::Commit(fileno(file_))) Fail(std::strerror(errno));
  std::FILE* const file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) Fail(std::strerror(errno));
  std::string why;
  if (!Rename(temporary_, target_, why)) Fail(why);
  committed_ = true;
}

void CheckOutputPath(const std::string& path) { CheckedTarget(path); }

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

std::FILE* OpenForReading(const std::string& path, const char* mode) {
#if defined(_WIN32)
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(PathFromUtf8(path).c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}
