// A bound on a step that can fail only by never returning (a destructor that
// could deadlock, a wait nothing answers): if the guarded scope is still
// running after `limit` of real time, the watchdog names the test and the
// step on standard error and ends the test binary at once, instead of
// leaving ctest to kill it after its time-out with no word of where it hung.
//
//   {
//     Watchdog watchdog("destroying the machine with the gate held", 10s);
//     ... the step ...
//   }   // returned in time: the watchdog stands down
//
// The limit is a bound with a wide margin, not a speed assertion: a step
// that returns at all returns in microseconds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class Watchdog {
 public:
  Watchdog(std::string step, std::chrono::milliseconds limit) : step_(std::move(step)) {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    test_ = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("(no test)");
    thread_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (!stood_down_.wait_for(lock, limit, [this] { return done_; })) {
        std::fprintf(stderr, "%s: '%s' did not return within %lld ms\n", test_.c_str(), step_.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    stood_down_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

 private:
  std::string step_;
  std::string test_;
  std::mutex mutex_;
  std::condition_variable stood_down_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace testsupport
