#pragma once
// A test body in a child process of its own, for what leaves process-wide state
// behind (an application's end closes the defaults pool and runs the
// terminators that empty the registries): the rest of the test program keeps
// its state, and the child's failures fail the test.

#include "platform/threads/threadsend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace QuivraTesting
{

// A death test's child reports no results of its own: its failures go to its
// standard error, which the parent shows.
inline void reportChildFailures()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const testing::TestResult* result = test ? test->result() : nullptr;
    for (int i = 0; result && i < result->total_part_count(); ++i)
        if (const testing::TestPartResult& part = result->GetTestPartResult(i); part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                         part.message());
}

[[noreturn]] inline void runChildBody(const std::function<void()>& body)
{
    // The parent shows the child's standard error: its output goes there too.
    dup2(2, 1);
    body();
    reportChildFailures();
    std::fflush(stdout);
    // The child's end is the process's: the framework's threads (a scan the
    // body left running) end before exit destroys the static objects they
    // use, also those first made during the body, which exit takes before
    // any handler registered earlier runs.
    Platform::endThreads();
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

inline void inChildProcess(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runChildBody(body), testing::ExitedWithCode(0), "");
}

} // namespace QuivraTesting
