#include "WindowsMessage.h"

#if defined(_WIN32)
#include <windows.h>

std::string WindowsMessage(unsigned long code, ErrorNumber number) {
  char text[256] = "";
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  while (length && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) text[--length] = 0;
  if (length == 0) return "Windows error " + std::to_string(code);
  std::string message = text;
  if (const std::size_t insert = message.find("%1"); insert != std::string::npos)
    message.replace(insert, 2, "this file");
  return number == ErrorNumber::kAppended ? message + " (" + std::to_string(code) + ")" : message;
}
#endif
