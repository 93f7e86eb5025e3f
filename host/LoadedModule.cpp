#include "LoadedModule.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <vector>

#include "Utf8Paths.h"

#if defined(_WIN32)
constexpr const char* kModuleName = "Gradix.mfx";

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string& error) {
  HMODULE handle = LoadLibraryW(PathFromUtf8(path).c_str());
  if (!handle) {
    const DWORD code = GetLastError();
    char text[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) text[--length] = 0;
    std::string reason = length ? text : "Windows error";
    if (const std::size_t insert = reason.find("%1"); insert != std::string::npos) reason.replace(insert, 2, "this file");
    error = "cannot load module " + path + ": " + reason + " (" + std::to_string(code) + ")";
    return nullptr;
  }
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

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string& error) {
  // A path without a slash would make dlopen search the library path.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = "cannot load module " + path + ": " + dlerror();
    return nullptr;
  }
  return std::unique_ptr<LoadedModule>(new LoadedModule(handle, path));
}

LoadedModule::~LoadedModule() { dlclose(handle_); }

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
    if (length <= 0) return std::string();
    if (static_cast<std::size_t>(length) < size) return std::string(buffer.data(), length);
  }
#endif
  return std::string();
}

std::string ModuleBesideThisProgram() {
  const std::string program = ThisProgram();
  const std::size_t slash = program.find_last_of("/\\");
  if (slash == std::string::npos) return std::string();
  return program.substr(0, slash + 1) + kModuleName;
}
