#include "base/controller/fguihost.h"

#include "base/object/fseam.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

// Static initialisation runs on the thread that starts the program.
const std::thread::id guiHostMainThread = std::this_thread::get_id();

std::atomic<FGuiHost*> guiHostInstalled{nullptr};
std::atomic<FGuiHost::Clock> guiHostClock{nullptr};

} // namespace

QUIVRA_SEAM(guiHostSeam, "FGuiHost::install", "frame_gui");

FGuiHost* FGuiHost::install(FGuiHost* host)
{
    guiHostSeam.setInstalled(host != nullptr);
    return guiHostInstalled.exchange(host);
}

FGuiHost* FGuiHost::get()
{
    return guiHostInstalled.load();
}

void FGuiHost::notifyWorkPosted()
{
    if (FGuiHost* host = get()) host->workPosted();
}

CmObject* FGuiHost::application()
{
    FGuiHost* host = get();
    return host ? host->getApplication() : nullptr;
}

bool FGuiHost::isMainThread()
{
    return std::this_thread::get_id() == guiHostMainThread;
}

int64 FGuiHost::getSystemTime()
{
    if (Clock clock = guiHostClock.load()) return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QUIVRA_OPTIONAL_SEAM(guiHostClockSeam, "FGuiHost::setClock", "frame_base");

FGuiHost::Clock FGuiHost::setClock(Clock clock)
{
    guiHostClockSeam.setInstalled(clock != nullptr);
    return guiHostClock.exchange(clock);
}
