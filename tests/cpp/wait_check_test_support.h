#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "support/wait_stop.h"

namespace qiml::test {

// What the installed wait check answers, and how often it was asked.
struct WaitCheckState {
    std::atomic<bool> stop_before_wait{false};
    std::atomic<bool> stop_when_interrupted{false};
    // After each answer to go on, the check raises SIGUSR1 on its own thread:
    // a signal that comes just after the check looked, before the wait begins.
    std::atomic<bool> signal_after_looking{false};
    std::atomic<int> before_wait_asks{0};
    std::atomic<int> interrupted_asks{0};
};

inline WaitCheckState wait_check;

inline bool answer_wait_check(WaitPoint wait) {
    bool stop;
    if (wait == WaitPoint::BeforeWait) {
        ++wait_check.before_wait_asks;
        stop = wait_check.stop_before_wait;
    } else {
        ++wait_check.interrupted_asks;
        stop = wait_check.stop_when_interrupted;
    }
    if (!stop && wait_check.signal_after_looking) ::pthread_kill(::pthread_self(), SIGUSR1);
    return stop;
}

// For one test: installs `answer_wait_check`, reset, and a SIGUSR1 handler
// that does nothing but interrupt a wait. It has no SA_RESTART, so a wait
// sees EINTR, as under Python's handlers.
class InstalledWaitCheck {
public:
    InstalledWaitCheck() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        EXPECT_EQ(::sigaction(SIGUSR1, &action, &previous_action_), 0);
        wait_check.stop_before_wait = wait_check.stop_when_interrupted = wait_check.signal_after_looking = false;
        wait_check.before_wait_asks = wait_check.interrupted_asks = 0;
        install_wait_stop_check(&answer_wait_check);
    }
    ~InstalledWaitCheck() {
        install_wait_stop_check(nullptr);
        ::sigaction(SIGUSR1, &previous_action_, nullptr);
    }
    InstalledWaitCheck(const InstalledWaitCheck&) = delete;
    InstalledWaitCheck& operator=(const InstalledWaitCheck&) = delete;

private:
    struct sigaction previous_action_ {};
};

}  // namespace qiml::test
