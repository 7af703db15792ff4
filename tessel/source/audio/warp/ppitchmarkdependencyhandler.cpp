/*
 * Registers one shared handler with the media registry at start-up and takes it out again at the
 * end; in between, `mediumChanged` discards the stored pitch marks of a clip whose audio changed.
 */
#include "audio/warp/ppitchmarkdependencyhandler.h"

#include "base/object/finitializer.h"
#include "model/nodes/mdatanode.h"

namespace
{

void registerPitchMarkDependencyHandler()
{
    WzMedia::PMediaRegistry::instance().addMediumDependend(&PPitchMarkDependencyHandler::instance());
}

void unregisterPitchMarkDependencyHandler()
{
    // The registry's own terminator may have released it already.
    if (WzMedia::PMediaRegistry* registry = WzMedia::PMediaRegistry::existing())
        registry->removeMediumDependend(&PPitchMarkDependencyHandler::instance());
}

FInitializer gPitchMarkDependencyStart(&registerPitchMarkDependencyHandler, "PMediumDependencyHandler");
FTerminator gPitchMarkDependencyEnd(&unregisterPitchMarkDependencyHandler, "PMediumDependencyHandler");

} // namespace

PPitchMarkDependencyHandler& PPitchMarkDependencyHandler::instance()
{
    // Made on first use, so it exists whenever the start-up function asks for it, whatever the
    // order of static initialisation.
    static PPitchMarkDependencyHandler handler;
    return handler;
}

void PPitchMarkDependencyHandler::mediumChanged(CmObject* medium)
{
    // A medium that is no MDataNode gives null here and is ignored.
    auto* node = dynamic_cast<MDataNode*>(medium);
    if (!node || !(node->getNodeFlags() & MDataNode::kNodeAudioDataChanged)) return;
    // The entry holds the list's reference; removing it releases the list.
    node->removeAttribute(kPitchMarksKey);
}
