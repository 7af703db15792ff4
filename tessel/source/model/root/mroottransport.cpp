#include "model/root/mroottransport.h"

#include "base/object/fseam.h"
#include "transport/transport/tgtransport.h"

#include <atomic>

namespace
{

// Recording and position come from the global transport; the locators follow
// the tempo there on their own, and no transport device takes a length yet.
class GlobalRootTransport final : public MRootTransport
{
public:
    bool isRecording() override
    {
        TGTransport* transport = TGTransport::getGlobal();
        return transport && transport->isRecording();
    }
    double getPosition() override
    {
        TGTransport* transport = TGTransport::getGlobal();
        return transport ? transport->getPositionSeconds() : 0.0;
    }
    void refreshLocators() override {}
    void setProjectLength(double /*seconds*/) override {}
};

GlobalRootTransport gGlobalRootTransport;
std::atomic<MRootTransport*> gInstalled{nullptr};

} // namespace

MRootTransport& MRootTransport::get()
{
    MRootTransport* installed = gInstalled.load();
    return installed ? *installed : gGlobalRootTransport;
}

QUIVRA_SEAM(mRootTransportInstallSeam, "MRootTransport::install", "tessel_transportdevices");

void MRootTransport::install(MRootTransport* transport)
{
    mRootTransportInstallSeam.setInstalled(transport != nullptr);
    gInstalled.store(transport);
}

bool MRootTransport::isRunning()
{
    // Play asked for counts, also while the start still waits for its time.
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRequestedState() == TGTransport::kRequestPlay;
}

void MRootTransport::start()
{
    if (TGTransport* transport = TGTransport::getGlobal()) transport->start();
}

void MRootTransport::stop()
{
    if (TGTransport* transport = TGTransport::getGlobal()) transport->stop();
}

void MRootTransport::lockCommands()
{
    // The tick carries the queue out; while its lock is held nothing queued
    // is applied. The tick lock comes first in the transport's lock order, so
    // the GUI thread may take further locks while it holds it.
    if (TGTransport* transport = TGTransport::getGlobal()) transport->lockTick();
}

void MRootTransport::unlockCommands()
{
    if (TGTransport* transport = TGTransport::getGlobal()) transport->unlockTick();
}

void MRootTransport::waitForCommands()
{
    if (TGTransport* transport = TGTransport::getGlobal()) transport->waitForCommands();
}
