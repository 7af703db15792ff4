#include "base/threads/fthreadstop.h"

#include "platform/threads/threadsend.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{

// Constant-initialised: records register from static initialisers of any
// file, and modules loaded later register from their own.
constinit FThreadStop* threadStopsHead = nullptr;
constinit FThreadStop* threadStopsTail = nullptr;
constinit std::mutex threadStopsLock;
constinit std::atomic<bool> threadStopsRunning{false};

// Whatever ends the process without the program's shut-down finds the list
// through the platform layer (test programs do).
[[maybe_unused]] const bool threadStopsInstalled = []
{
    Platform::setThreadsEnd(&FThreadStop::runAll);
    return true;
}();

} // namespace

FThreadStop::FThreadStop(Function function, const char* name) : function(function), name(name ? name : "")
{
    std::lock_guard<std::mutex> guard(threadStopsLock);
    if (threadStopsTail)
        threadStopsTail->next = this;
    else
        threadStopsHead = this;
    threadStopsTail = this;
}

void FThreadStop::runAll()
{
    if (threadStopsRunning.exchange(true)) return;
    std::vector<Function> functions;
    {
        std::lock_guard<std::mutex> guard(threadStopsLock);
        for (FThreadStop* record = threadStopsHead; record; record = record->next)
            if (record->function) functions.push_back(record->function);
    }
    // Without the lock: a stop may wait for threads that load a module.
    for (Function function : functions) function();
    threadStopsRunning = false;
}

int FThreadStop::countNamed(const char* name)
{
    if (!name) return 0;
    std::lock_guard<std::mutex> guard(threadStopsLock);
    int found = 0;
    for (FThreadStop* record = threadStopsHead; record; record = record->next)
        if (std::strcmp(record->name, name) == 0) ++found;
    return found;
}
