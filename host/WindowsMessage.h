// The system's own words for a Windows error code, for a one-line message.
#pragma once

#if defined(_WIN32)
#include <string>

// Whether the message ends in the error's number.
enum class ErrorNumber {
  kOmitted,   // "Access is denied": where the words are all a user needs
  kAppended,  // "Access is denied (5)": where the number helps tell the loader's many reasons apart
};

// The message of code, without its line end or full stop; a "%1" in it
// (the loader's "%1 is not a valid Win32 application") reads "this file".
// Where the system has no message: "Windows error" and the number.
std::string WindowsMessage(unsigned long code, ErrorNumber number);
#endif
