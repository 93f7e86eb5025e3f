// A module loaded into this process the way the host runtime loads one:
// LoadLibrary on Windows, dlopen elsewhere, once its file has passed the
// checks of ModuleFile.h.
#pragma once

#include <memory>
#include <string>

class LoadedModule {
 public:
  // Loads the module at path; on failure, a corrupt file among them,
  // returns null and says why in error.
  static std::unique_ptr<LoadedModule> Open(const std::string& path, std::string& error);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // The exported entry point of that name, or null.
  void* Symbol(const char* name) const;
  // The export at that ordinal, or null (Windows only; null elsewhere).
  void* Ordinal(int ordinal) const;
  void* Handle() const { return handle_; }
  const std::string& Path() const { return path_; }

 private:
  LoadedModule(void* handle, std::string path, int loaded = -1)
      : handle_(handle), path_(std::move(path)), loaded_(loaded) {}
  void* handle_;
  std::string path_;
  int loaded_;  // the descriptor of what the linker loaded (not on Windows)
};

// The module built beside this program: Gradix.mfx on Windows, Gradix.so
// elsewhere. Empty if this program cannot find its own path.
std::string ModuleBesideThisProgram();
