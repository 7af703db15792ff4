/*
 * Supplies the zlib engine and puts it into the component registry at start-up. The
 * pre-initializer calls registerEngine, which files createEngine as the factory under engineId();
 * the engine then makes the codecs.
 */
#include "storage/compression/pzlibengine.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/object/fuid.h"
#include "storage/compression/pzlibcomp.h"

#include <atomic>
#include <new>

ICompressor* PZlibEngine::createCompressor()
{
    // Null when the codec object itself cannot be allocated.
    return new (std::nothrow) PZLibComp;
}

IDecompressor* PZlibEngine::createDecompressor()
{
    return new (std::nothrow) PZLibDecomp;
}

void PZlibEngine::getID(Veltraxon::FUID& id)
{
    id = engineId();
}

const Veltraxon::FUID& PZlibEngine::engineId()
{
    static const Veltraxon::FUID id(0x443752F1, 0x5680439C, 0xAC5CB48A, 0x13A8D6DE);
    return id;
}

namespace
{

CmObject* createEngine(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    return new PZlibEngine;
}

} // namespace

void PZlibEngine::registerEngine()
{
    static std::atomic<bool> registered{false};
    // The exchange sets the flag and tests its old value in one step, so simultaneous calls
    // register once.
    if (registered.exchange(true)) return;
    FComponentRegistry::instance()->registerComponent(kCategory, kName, 2147483647, createEngine,
                                                      engineId().toTUID());
}

namespace
{

FPreInitializer gZlibPreInitializer(&PZlibEngine::registerEngine, "PZlibCompressor", 0);

} // namespace
