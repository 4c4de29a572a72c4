// A time limit for script runs started by the kovra command.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "CliSupport.h"

namespace kovra::cli {

// Sets the stop request when the time is up, unless the run ends first.
class TWatchdog {
 public:
  TWatchdog(std::atomic<bool>& stop, double seconds) {
    if (seconds <= 0) return;
    thread_ = std::thread([this, &stop, seconds] {
      std::unique_lock lock(mutex_);
      const auto limit = std::chrono::duration<double>(seconds);
      if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) stop = true;
    });
  }
  ~TWatchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// The value of a seconds option: a positive number; throws TUsageError.
inline double ParseSeconds(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0' || !(value > 0) || value > 1e9) {
    throw TUsageError(option + " needs a positive number of seconds, not '" + text + "'");
  }
  return value;
}

}  // namespace kovra::cli
