#include "model/root/mroottransport.h"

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

void MRootTransport::install(MRootTransport* transport)
{
    gInstalled.store(transport);
}
