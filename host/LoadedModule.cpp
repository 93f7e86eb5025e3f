#include "LoadedModule.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdint>

#if defined(_WIN32)
constexpr const char* kModuleName = "Gradix.mfx";

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string& error) {
  HMODULE handle = LoadLibraryA(path.c_str());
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

std::string ModuleBesideThisProgram() {
#if defined(_WIN32)
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  std::string program(buffer, length < sizeof buffer ? length : 0);
#else
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  std::string program(buffer, length > 0 && length < static_cast<ssize_t>(sizeof buffer) ? length : 0);
#endif
  const std::size_t slash = program.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + kModuleName;
}
