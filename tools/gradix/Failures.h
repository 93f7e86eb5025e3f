// How gradix ends: its exit statuses, and the two failures a command throws
// for Main to report.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "Printable.h"

// The exit statuses, the same for every command.
inline constexpr int kExitDone = 0;     // done, and nothing was found wrong
inline constexpr int kExitFound = 1;    // done, but eval --batch met a bad line or verify --compare a difference
inline constexpr int kExitFailure = 2;  // failed, for the one reason given on standard error

// A failure the user can act on: bad input, or a module that cannot serve.
// Main prints its one line and exits with kExitFailure. The message is made
// printable here, where its length is known: a NUL in it (read from a file,
// say) would end what() there.
struct ToolError : std::runtime_error {
  explicit ToolError(const std::string& message) : std::runtime_error(Printable(message, Keep::kUtf8)) {}
};

// Standard output refused what a command wrote: error is the errno, and
// reader_gone says the reader has simply gone (a closed pipe). Main says so
// in one line, unless the reader has gone.
struct LostOutput {
  int error;
  bool reader_gone;

  // What the failed write just now says.
  static LostOutput Now();
};


// The errno of a write to stream that has just failed, as the system meant
// it: Wine's C runtime says EINVAL for a write that a full disk cut short,
// which is ENOSPC.
int WriteError(std::FILE* stream);

// Why the file path could not be opened for reading, said just after the
// failed open: "cannot open PATH: " and the reason, a folder called one
// (Windows' C runtime says "Permission denied" of a folder).
std::string CannotOpen(const std::string& path);
