// gradix eval --batch: the requests of a stream, read and answered a line at
// a time (each line read as BatchLine.h reads it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Session.h"

// The longest line that a batch reads, line end excluded. A longer line is
// answered with an error in its place, and its bytes are passed over as they
// come, so that memory stays bounded whatever the input.
inline constexpr std::size_t kLongestLine = 4096;

// Reads a stream a block at a time and answers each line as it comes: one
// output line per line that is not blank, in order, the result's bits or
// error: why. A line ends in \n, \r\n or a lone \r; a byte order mark
// before the first is passed over. The answers are written a block at a
// time, and whenever the input has nothing more for now (a terminal or a
// pipe that waits), and whatever is answered before a failure is written out.
class Batch {
 public:
  Batch(Session& session, std::FILE* in, std::FILE* out);

  // Answers every line; returns kExitFound if a line was bad, kExitDone otherwise. Throws
  // ToolError if the input cannot be read, LostOutput if the output refuses.
  int Run();

 private:
  static constexpr std::size_t kBlock = 1 << 16;

  std::size_t ReadSome(char* data, std::size_t size);
  void Line(std::string_view line);
  void LongLine();
  void Error(const std::string& fault);
  void Flush();

  Session& session_;
  std::FILE* in_;
  std::FILE* out_;
  std::vector<char> input_;
  std::string output_;
  std::string fault_;
  std::size_t line_number_ = 0;
  std::size_t bad_lines_ = 0;
  int read_error_ = 0;  // the errno of a failed read
};
