/*
 * Matches a compression engine by the identifier it reports; null matches none.
 */
#include "storage/compression/fcompressionengine.h"

#include "base/object/fuid.h"

bool isEngine(FCompressionEngine* engine, const Veltraxon::FUID& id)
{
    if (!engine) return false;
    Veltraxon::FUID engineId;
    engine->getID(engineId);
    return engineId == id;
}
