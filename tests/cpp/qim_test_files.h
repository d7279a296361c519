#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <string>

#include "temp_folder_test_support.h"

// A fresh directory per test for sources and their caches.
class QimFiles : public qiml::test::TempFolderTest {
protected:
    static void write(const std::string& file, const std::string& content) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
    }
    static void set_mtime(const std::string& file, std::time_t seconds, long nanoseconds = 0) {
        const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
    }
    // Makes a cache one that records no source, as an earlier version of the
    // library or another program writes it: it is then judged by its time.
    static void forget_source_record(const std::string& cache) {
        if (::removexattr(cache.c_str(), "user.qiml.source") != 0) {
            ASSERT_EQ(errno, ENODATA) << cache;
        }
    }
};
