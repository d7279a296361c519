#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// Runs `work(p)` for p from 0 to count - 1, each in a child process of its
// own, all started at one moment so that they contend; each gives its number
// of failures. Every child must exit with none.
inline void expect_processes_succeed_at_once(int count, const std::function<int(int)>& work) {
    int start_pipe[2];
    ASSERT_EQ(::pipe(start_pipe), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < count; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start_pipe[1]);
            char go;
            if (::read(start_pipe[0], &go, 1) != 0) ::_exit(3);  // wait for the start signal
            ::_exit(work(p) == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(start_pipe[0]);
    ::close(start_pipe[1]);  // everyone starts now
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}
