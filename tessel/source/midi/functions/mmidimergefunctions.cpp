// "Merge Midi": what the project's MIDI tracks play between the locators,
// rendered through their track settings and effects into one new part.

#include "midi/functions/mmidiactioninterpreter.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "midi/channel/imidichannelparts.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/effects/base/mmidiexporthandler.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mpostcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"

#include <cmath>
#include <vector>

namespace
{

void mergeCollectTracks(MDataNode* node, std::vector<MEvent*>& out)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    std::vector<MEvent*> children;
    while (MEvent* event = accessor->next())
        children.push_back(event);
    accessor->release();
    for (MEvent* event : children)
        if (event->isTrack())
        {
            out.push_back(event);
            mergeCollectTracks(event->getChildNode(), out);
        }
}

MRoot* mergeRootOf(CmObject* editUnit)
{
    return editUnit && editUnit->isA("MEditUnit") ? static_cast<MEditUnit*>(editUnit)->getFirstRoot() : nullptr;
}

} // namespace

int32 MMidiActionInterpreter::mergeMidiInLoop(CmObject* editUnit, GAction* action, bool checkOnly)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return -1;
    const double left = transport->getLeftLocator().seconds();
    const double right = transport->getRightLocator().seconds();
    if (left > right || std::fabs(left - right) < 0.01) return -1;
    MRoot* root = mergeRootOf(editUnit);
    std::vector<MEvent*> tracks;
    mergeCollectTracks(root ? root->getChildNode() : nullptr, tracks);
    bool anyMidi = false;
    MMidiTrackEvent* destination = nullptr;
    for (MEvent* track : tracks)
    {
        if (!track->isA("MMidiTrackEvent")) continue;
        anyMidi = true;
        if (!destination && track->isSelected()) destination = static_cast<MMidiTrackEvent*>(track);
    }
    if (!anyMidi) return 0;
    if (checkOnly) return 1;

    MCommandPreparer preparer(root, nullptr, false);
    MContext rootContext(root);
    if (!destination)
    {
        destination = MMidiTrackEvent::create(root);
        if (!destination) return 0;
        destination->setDomain(rootContext.getDomain());
        // The preparer keeps the track; without a commit it goes with it.
        preparer.prepareInsertTrack(destination, root->getChildNode(), -1, false);
    }
    bool includeInserts = true;
    bool includeSends = false;
    bool eraseDestination = false;
    bool includeChase = false;
    {
        PMidiMergeOptionsDialog dialog(false);
        dialog.run();
        if (dialog.isCancelled()) return 0;
        includeInserts = dialog.getBox(PMidiMergeOptionsDialog::kIncludeInserts)->getValue() != 0;
        includeSends = dialog.getBox(PMidiMergeOptionsDialog::kIncludeSends)->getValue() != 0;
        eraseDestination = dialog.getBox(PMidiMergeOptionsDialog::kEraseDestination)->getValue() != 0;
        includeChase = dialog.getBox(PMidiMergeOptionsDialog::kIncludeChase)->getValue() != 0;
    }
    MContext trackContext(rootContext, destination);
    auto* part = new MMidiPartEvent(MMidiFunctionTexts::get(u"Merged"), trackContext.getDomain());
    part->setStart(trackContext.toLocalTime(left));
    part->setPriority(1000);
    part->setOffset(0.0);
    {
        MContext content(trackContext, part);
        part->setLength(content.toLocalTime(right) - content.toLocalTime(left));
    }
    part->retain(); // past the insert command, for the rendering below
    preparer.addCommand(new MInsertCommand(part, destination->getChildNode()));

    {
        MMidiExportHandler handler(includeInserts, includeSends, true, includeChase);
        IMidiOfflineRenderer* previous = activeOfflineRenderer();
        setActiveOfflineRenderer(&handler);
        CmLinkedList rendered;
        rendered.ownership = 1;
        const bool played = handler.renderForMerge(&rendered, part->getDomain(), 1);
        setActiveOfflineRenderer(previous);
        // Nothing could play (no MIDI playback to render with): an empty
        // "Merged" part would pass for a merge that never happened.
        if (!played)
        {
            part->releaseRef();
            return 0;
        }
        MAccessor* accessor = part->getChildNode()->createAccessor(MAccessor::kWrite);
        for (int32 i = 0; accessor && i < rendered.count(); ++i)
        {
            auto* event = static_cast<MEvent*>(rendered.at(i));
            event->retain();
            if (!accessor->insert(event)) event->releaseRef();
        }
        if (accessor) accessor->release();
    }
    if (eraseDestination)
    {
        MContext* destinationContext = MContext::createContext(destination->getChildNode());
        if (!destinationContext) destinationContext = new MContext(trackContext);
        preparer.addPostCommand(new MRemoveOverlapsPostCommand(destinationContext, part));
        destinationContext->releaseRef();
    }
    part->releaseRef();
    const char16* title = MMidiFunctionTexts::get(u"Merge MIDI in Loop");
    if (action)
        preparer.commitWithAction(action, title);
    else
        preparer.commit(title);
    return 1;
}
