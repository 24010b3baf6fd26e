// SPDX-License-Identifier: MIT
// The Android branch of a failed value()'s default report, run on this
// host: TAZEL_HPP_ANDROID_LOG takes it, and the header's own look-up finds
// __android_log_write as it would in an app without liblog linked: not in
// the process, then in a liblog.so it loads.  That liblog.so is the
// stand-in below (TAZEL_LOG_STAND_IN), built beside this program, which
// does not link it (tests/CMakeLists.txt says where the loader finds it);
// it says on stderr what the system log would be given, where a death test
// reads it.
#if defined(TAZEL_LOG_STAND_IN)

#include <cstdio>

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the system log's own name
extern "C" int __android_log_write(int priority, const char *tag, const char *text) {
    return std::fprintf(stderr, "log %d %s: %s\n", priority, tag, text);
}

#else

#define TAZEL_HPP_ANDROID_LOG 1
#include <tazel.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace {

void report_in_my_words(const tazel::failure &f) { (void)std::fprintf(stderr, "mine: %s\n", tazel_strerror(f.status)); }

// A regular expression matching text exactly.
std::string quoted(const std::string &text) {
    std::string out;
    for (const char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}
// The end of what the child says: nothing, or an emulator's note of the trap.
const std::string end = "\n($|qemu: )";
// What stderr holds: the line, then the same line in the log at
// ANDROID_LOG_FATAL (7) under the tag "tazel".
std::string line_and_log(const std::string &line) { return "^" + line + "\nlog 7 tazel: " + line + end; }

TEST(CxxAndroidLogDeathTest, TheDefaultReportAlsoGoesToTheLog) {
    GTEST_FLAG_SET(death_test_style, "fast");  // no re-exec, which qemu-user cannot follow
    const auto eof = tazel::result<uint32_t>::fail(TAZEL_EOF);
    const std::string long_name(5000, 'a');
    const struct { std::function<void()> use; std::string says; } cases[] = {
        {[&] { (void)eof.value(tazel::here("f.cpp", 12, "parse")); },
         line_and_log(quoted("f.cpp:12: parse: tazel: value() of a failed result: eof"))},
        {[] { (void)*tazel::result<int>::fail(TAZEL_RANGE); },
         line_and_log(quoted("tazel: value of a failed result, place unknown (* and -> have none): range"))},
        // Cut to the line's 4 KiB, never past it.
        {[&] { (void)eof.value(tazel::here(long_name.c_str(), 1, "f")); }, line_and_log("a{4095}")},
        // A reporter of the image's own replaces both.
        {[&] { (void)tazel::set_failure_reporter(report_in_my_words), (void)eof.value(); }, "^mine: eof" + end},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says.substr(0, 200));
        EXPECT_DEATH(c.use(), c.says);
    }
}

}  // namespace

#endif
