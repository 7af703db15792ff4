// A test program's end is the process's end: the framework's long-lived
// threads (the media scanners, the browsers' one-shot threads) stop and are
// joined once the last test ran, before static destruction takes what they
// use. A child process's body ends them before it exits (childprocess.h).
// For a test that calls exit itself, a handler registered here at the start
// of the tests ends them at exit: before the static objects made until then
// (the native file system, the registries) are destroyed, though after those
// first made later, which exit takes first.

#include "platform/threads/threadsend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{

// A child forked from a test inherits the handler but none of the threads.
pid_t threadsEndProcess = 0;

void endThreadsAtExit()
{
    if (getpid() == threadsEndProcess) Platform::endThreads();
}

class ThreadsEndEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (threadsEndProcess == getpid()) return;
        threadsEndProcess = getpid();
        std::atexit(&endThreadsAtExit);
    }
    void TearDown() override { Platform::endThreads(); }
};

// GoogleTest owns the environment.
[[maybe_unused]] testing::Environment* const threadsEndEnvironment =
    testing::AddGlobalTestEnvironment(new ThreadsEndEnvironment);

} // namespace
