// The progress display follows a count to its end, and sees the end when it
// comes: the last line's time and rate are the work's, not the work's and a
// last wait of a redraw.
#include "Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(ProgressTest, FollowEndsWhenTheCountDoes) {
  std::atomic<std::uint64_t> done{0};
  Progress progress(1000, "items");
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    done = 1000;
  });
  progress.Follow(done);
  const auto taken = std::chrono::steady_clock::now() - start;
  worker.join();
  // A redraw is four times a second; waiting out one after the end took
  // 250 ms. The bound is wide, for a loaded machine.
  EXPECT_LT(taken, std::chrono::milliseconds(200));
}

}  // namespace
