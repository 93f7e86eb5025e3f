/*
 * Turns a count of finished items into a bar, a percentage, a rate and an estimate of the time
 * left. Follow polls the workers' atomic counter and passes what it reads to Show, which remembers
 * the last tenth shown to keep a log short. The clock starts in the constructor, so rates and
 * times run from there, not from the first Show.
 */
#include "Progress.h"

#include <cstdio>
#include <thread>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

Progress::Progress(std::uint64_t total, std::string unit)
    : total_(total), unit_(std::move(unit)), start_(std::chrono::steady_clock::now()),
      terminal_(isatty(fileno(stderr))) {}

std::string Duration(double seconds) {
  char text[32];
  // Rounded before the unit is chosen, so 59.6 gives 1m00s, not 60s.
  const long s = static_cast<long>(seconds + 0.5);
  if (s >= 3600) std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
  else if (s >= 60) std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%lds", s);
  return text;
}

void Progress::Show(std::uint64_t done, bool last) {
  const int tenth = total_ ? static_cast<int>(10 * done / total_) : 10;
  // From -1, the first call prints even at 0%; of 1000 items, 99 is still tenth 0 and 100 prints
  // again.
  if (!terminal_ && !last && tenth <= shown_tenth_) return;
  shown_tenth_ = tenth;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double fraction = total_ ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
  constexpr int kWidth = 30;
  char bar[kWidth + 1];
  const int filled = static_cast<int>(fraction * kWidth);
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = 0;
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
  // At a steady rate, a quarter done in 10s leaves 10 * 0.75 / 0.25 = 30s; zero done would divide
  // by zero.
  const std::string left = last ? "done in " + Duration(elapsed)
                           : done ? Duration(elapsed * (1.0 - fraction) / fraction) + " left"
                                  : "estimating";
  // The padding to 20 columns overwrites what a longer text left on the terminal's line.
  std::fprintf(stderr, "%s[%s] %5.1f%%  %.1f M %s/s  %-20s", terminal_ ? "\r" : "", bar, 100.0 * fraction, rate / 1e6,
               unit_.c_str(), left.c_str());
  if (last || !terminal_) std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Redrawn four times a second, but looked at every millisecond, so that the
// end is seen when it comes: the time taken and the rate of the last line
// are the work's, not the work's and a last wait.
void Progress::Follow(const std::atomic<std::uint64_t>& done) {
  auto next_show = std::chrono::steady_clock::now();
  for (std::uint64_t now; (now = done.load()) < total_;) {
    if (std::chrono::steady_clock::now() >= next_show) {
      Show(now, false);
      next_show += std::chrono::milliseconds(250);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Show(done.load(), true);
}
