// A progress display for long runs of our tools and checks, on standard
// error: a bar with the rate and the time left, redrawn in place on a
// terminal, and a line every tenth of the way into a log, so that a log
// stays short and a terminal shows the run live.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

class Progress {
 public:
  // total: how many items the run will count; unit: what they are, for the
  // rate ("evaluations" gives "M evaluations/s").
  Progress(std::uint64_t total, std::string unit);

  // Shows done of the total; last draws the final line, with the time taken.
  void Show(std::uint64_t done, bool last);

  // Shows a counter that worker threads advance, a few times a second, until
  // it reaches the total; then draws the final line.
  void Follow(const std::atomic<std::uint64_t>& done);

 private:
  std::uint64_t total_;
  std::string unit_;
  std::chrono::steady_clock::time_point start_;
  bool terminal_;
  int shown_tenth_ = -1;
};

// A duration as a person reads it: 42s, 5m10s, 1h02m.
std::string Duration(double seconds);
