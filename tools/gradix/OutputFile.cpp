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

#include "Failures.h"
#include "OutputPath.h"
#include "Utf8Paths.h"
#include "WindowsMessage.h"

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

// O_EXCL: a name already taken is never reused, whoever holds it.
int CreateNew(const fs::path& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool Commit(int descriptor) { return _commit(descriptor) == 0; }

// Replaces the target in one step; on failure returns the reason.
bool Rename(const fs::path& from, const fs::path& to, std::string& why) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  why = WindowsMessage(GetLastError(), ErrorNumber::kOmitted);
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

OutputFile::OutputFile(std::string path) : path_(std::move(path)), target_(CheckOutputPath(path_)) {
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
