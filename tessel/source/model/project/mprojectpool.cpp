/*
 * Keeps one process-wide maker function in an atomic and creates project pools through it.
 */
#include "model/project/mprojectpool.h"

#include "base/object/fseam.h"

#include <atomic>

CM_IMPLEMENT_ABSTRACT_CLASS(MProjectPool, CmObject, 0);

namespace
{
std::atomic<MProjectPool::Maker> gMaker{nullptr};
} // namespace

QUIVRA_SEAM(mProjectPoolSetMakerSeam, "MProjectPool::setMaker", "tessel_audio");

MProjectPool::Maker MProjectPool::setMaker(Maker maker)
{
    mProjectPoolSetMakerSeam.setInstalled(maker != nullptr);
    return gMaker.exchange(maker);
}

MProjectPool::Maker MProjectPool::getMaker()
{
    return gMaker.load();
}

MProjectPool* MProjectPool::make(MRoot* root)
{
    // Loaded once, so the null test and the call use the same maker even when setMaker runs
    // between them.
    Maker maker = gMaker.load();
    return maker ? maker(root) : nullptr;
}
