#include "LoadedModule.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <cstdint>
#include <vector>

#include "ModuleFile.h"
#include "Utf8Paths.h"
#include "WindowsMessage.h"

#if defined(_WIN32)
constexpr const char* kModuleName = "Gradix.mfx";

namespace {

// The file's bytes, read once through a handle that lets nobody else write,
// rename or delete the file while it is open; false with the reason if it
// cannot be read or is no file of a module's size.
bool ReadModuleFile(HANDLE file, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::uint8_t chunk[65536];
  DWORD got = 0;
  while (bytes.size() <= kLargestModuleFile) {
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      error = WindowsMessage(GetLastError(), ErrorNumber::kAppended);
      return false;
    }
    if (got == 0) return true;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  error = "larger than any module file";
  return false;
}

}  // namespace

// The file is read once and checked, and stays open without sharing for
// writing or deleting until the loader has loaded it, so that what the
// loader maps is what was checked (as far as Windows' sharing rules reach).
std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string& error) {
  const std::wstring wide = PathFromUtf8(path).wstring();
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot load module " + path + ": " + WindowsMessage(GetLastError(), ErrorNumber::kAppended);
    return nullptr;
  }
  std::vector<std::uint8_t> bytes;
  std::string why;
  HMODULE handle = nullptr;
  if (!ReadModuleFile(file, bytes, why)) {
    error = "cannot load module " + path + ": " + why;
  } else if (why = CheckPeModule(bytes); !why.empty()) {
    error = "cannot load module " + path + ": not a sound module file: " + why;
  } else {
    // No dialog box for a missing library or a fault while loading. Under
    // Wine neither this, nor the process's error mode, nor an unhandled-
    // exception filter keeps a fault inside the loader from starting Wine's
    // debugger, which then waits: the checks are what keep the loader whole.
    DWORD mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX, &mode);
    handle = LoadLibraryW(wide.c_str());
    const DWORD code = GetLastError();
    SetThreadErrorMode(mode, nullptr);
    if (!handle) error = "cannot load module " + path + ": " + WindowsMessage(code, ErrorNumber::kAppended);
  }
  CloseHandle(file);
  if (!handle) return nullptr;
  return std::unique_ptr<LoadedModule>(new LoadedModule(handle, path));
}

LoadedModule::~LoadedModule() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* LoadedModule::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void* LoadedModule::Ordinal(int ordinal) const {
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal))));
}
#else
constexpr const char* kModuleName = "Gradix.so";

namespace {

// The file's bytes, read once through one descriptor, which it returns
// open; -1 with the reason if it cannot be read or is no plain file of a
// module's size.
int ReadModuleFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (file < 0 || fstat(file, &status) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    error = "it is a folder";
  } else if (!S_ISREG(status.st_mode)) {
    error = "not a plain file";
  } else {
    // Read to the end, whatever the size said: the file may have changed.
    std::uint8_t chunk[65536];
    ssize_t got = 0;
    while (bytes.size() <= kLargestModuleFile && (got = read(file, chunk, sizeof chunk)) != 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (got < 0) error = std::strerror(errno);
    else if (bytes.size() > kLargestModuleFile) error = "larger than any module file";
  }
  if (error.empty()) return file;
  if (file >= 0) close(file);
  return -1;
}

// A sealed in-memory copy of the bytes, or -1: nobody can change or shrink
// what the linker maps from it, unlike the file, which can change after the
// check and even after the load.
int SealedCopy(const std::vector<std::uint8_t>& bytes) {
  const int copy = memfd_create("Gradix module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  std::size_t written = 0;
  while (copy >= 0 && written < bytes.size()) {
    const ssize_t done = write(copy, bytes.data() + written, bytes.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    written += static_cast<std::size_t>(done);
  }
  if (copy >= 0 && written == bytes.size() &&
      fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0)
    return copy;
  if (copy >= 0) close(copy);
  return -1;
}

}  // namespace

// The file is read once and checked, and the linker loads exactly the bytes
// checked, from a sealed copy. Where the system will not hold the copy (a
// limit on the size of the files a process writes, as ulimit -f sets, counts
// for it too), the linker loads the file read, through its descriptor: the
// same file, though its bytes could change between the check and the load.
// What was loaded stays open while the module is loaded, so that no other
// module opened meanwhile gets its name.
std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  const int file = ReadModuleFile(path, bytes, why);
  if (file < 0) {
    error = "cannot load module " + path + ": " + why;
    return nullptr;
  }
  if (why = CheckElfModule(bytes); !why.empty()) {
    error = "cannot load module " + path + ": not a sound module file: " + why;
    close(file);
    return nullptr;
  }
  int loaded = SealedCopy(bytes);
  if (loaded >= 0) close(file);
  else loaded = file;
  const std::string name = "/proc/self/fd/" + std::to_string(loaded);
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // The linker's message names the descriptor; the user knows the file.
    std::string reason = dlerror();
    if (reason.starts_with(name + ": ")) reason.erase(0, name.size() + 2);
    error = "cannot load module " + path + ": " + reason;
    close(loaded);
    return nullptr;
  }
  return std::unique_ptr<LoadedModule>(new LoadedModule(handle, path, loaded));
}

LoadedModule::~LoadedModule() {
  dlclose(handle_);
  close(loaded_);
}

void* LoadedModule::Symbol(const char* name) const { return dlsym(handle_, name); }

void* LoadedModule::Ordinal(int) const { return nullptr; }
#endif

// The program's own path at any length, or empty if the system cannot say.
// Never a guess: an empty answer makes the caller fail rather than load a
// module from wherever the user happens to be.
static std::string ThisProgram() {
#if defined(_WIN32)
  // GetModuleFileNameW cuts the path to the buffer and says so only by
  // filling it; a long path needs a larger buffer, up to the 32767
  // characters of an extended path.
  for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return std::string();
    if (length < size) return Utf8FromPath(std::wstring(buffer.data(), length));
  }
#else
  for (std::size_t size = 4096; size <= (1u << 20); size *= 2) {
    std::vector<char> buffer(size);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), size);
    if (length < 0) break;
    if (static_cast<std::size_t>(length) < size) return std::string(buffer.data(), length);
  }
  if (errno != ENAMETOOLONG) return std::string();
  // A path longer than the system's limit cannot be read back, nor opened.
  // The path this program was started by, relative to the folder it was
  // started in, can: if it is still the same file, it serves.
  const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  struct stat program, named;
  if (started && stat("/proc/self/exe", &program) == 0 && stat(started, &named) == 0 &&
      program.st_dev == named.st_dev && program.st_ino == named.st_ino)
    return started;
#endif
  return std::string();
}

std::string ModuleBesideThisProgram() {
  const std::string program = ThisProgram();
  const std::size_t slash = program.find_last_of("/\\");
  if (slash == std::string::npos) return std::string();
  return program.substr(0, slash + 1) + kModuleName;
}
