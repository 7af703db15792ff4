/*
 * Keeps the one provider that names takes, with a fallback object that stands in while none is
 * installed.
 */
#include "audio/recording/qebtakenameprovider.h"

#include "base/object/fseam.h"

#include <atomic>

namespace
{

class NoTakeNames final : public IQebTakeNameProvider
{
public:
    bool getTakeName(const char16*, int32, Veltraxon::String&) override { return false; }
};

NoTakeNames gNoTakeNames;
std::atomic<IQebTakeNameProvider*> gProvider{nullptr};

} // namespace

IQebTakeNameProvider& IQebTakeNameProvider::current()
{
    IQebTakeNameProvider* provider = gProvider.load(std::memory_order_acquire);
    return provider ? *provider : gNoTakeNames;
}

QUIVRA_SEAM(iQebTakeNameProviderInstallSeam, "IQebTakeNameProvider::install", "tessel_audio");

void IQebTakeNameProvider::install(IQebTakeNameProvider* provider)
{
    iQebTakeNameProviderInstallSeam.setInstalled(provider != nullptr);
    // Pairs with the acquire in current(): a thread that sees the new pointer also sees what was
    // written to the provider before it was installed.
    gProvider.store(provider, std::memory_order_release);
}
