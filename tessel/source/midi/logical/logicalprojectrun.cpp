#include "midi/logical/logicalprojectrun.h"

#include "base/actions/gaction.h"
#include "base/strings/utranslator.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/model/mmidievent.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <vector>

namespace
{

const UTranslatedString kLogicalProjectRunTitle(u"Project Logical Editor");

logicalPreset* logicalProjectPreset()
{
    LogicalSettings* settings = LogicalSettings::instance();
    logicalPreset* preset = settings ? settings->getCurrentPreset(false) : nullptr;
    // A MIDI preset's lines mean nothing to tracks and parts.
    return preset && preset->getDomainValue()->getValue() == 1 ? preset : nullptr;
}

struct LogicalProjectWalk
{
    logicalPreset& preset;
    std::vector<MEvent*> selection;
    std::vector<MEvent*> tracks;

    void walk(MDataNode* node, MContext& context)
    {
        if (!node) return;
        // The commands change the tree only once the walk is done.
        std::vector<MEvent*> events;
        if (MAccessor* accessor = node->createAccessor(MAccessor::kRead))
        {
            while (MEvent* event = accessor->next())
                events.push_back(event);
            accessor->release();
        }
        for (MEvent* event : events)
        {
            preset.setRunPlace(node, &context);
            leEventRef item;
            MMidiEvent* copy = nullptr;
            if (event->isA("MMidiEvent"))
            {
                // The actions change a working copy; the run commits the
                // change as a command.
                copy = static_cast<MMidiEvent*>(event->clone());
                item.midiEventTest = static_cast<MMidiEvent*>(event);
                item.midiEvent = copy;
            }
            else
                item.otherEvent = event;
            const int32 answer = preset.processProjectItem(item, &selection);
            if (copy) copy->releaseRef();
            if (event->isA("MTrackEvent")) tracks.push_back(event);
            if (answer & logicalPreset::kDropResult) continue;
            MDataNode* inner = event->getChildNode();
            // A track's automation lanes and their points are the project's
            // too (Trim works on nothing else).
            MDataNode* automation =
                event->isA("MTrackEvent") ? static_cast<MTrackEvent*>(event)->getAutomationNode() : nullptr;
            if (!inner && !automation) continue;
            MContext below(context, event);
            walk(inner, below);
            walk(automation, below);
        }
    }
};

} // namespace

bool LogicalProjectRun::canRun(MRoot* root)
{
    return root && root->getChildNode() && logicalProjectPreset();
}

bool LogicalProjectRun::run(MRoot* root, GAction* action)
{
    if (!canRun(root)) return false;
    logicalPreset& preset = *logicalProjectPreset();
    // Held: an action's command may not take the current preset away
    // before the run is over.
    preset.retain();
    MCommandPreparer preparer(root, nullptr, false);
    MContext context(root);
    preset.prepare(&preparer, root->getChildNode(), &context, nullptr);
    LogicalProjectWalk walk{preset, {}, {}};
    walk.walk(root->getChildNode(), context);
    if (preset.getFunction() == logicalPreset::kSelect)
        for (MEvent* track : walk.tracks)
            track->setSelected(std::find(walk.selection.begin(), walk.selection.end(), track) !=
                               walk.selection.end());
    // Nothing of the run's is left in the preset.
    preset.prepare(nullptr, nullptr, nullptr, nullptr);
    if (!preparer.isEmpty())
    {
        if (action)
            preparer.commitWithAction(action, kLogicalProjectRunTitle.getText());
        else
            preparer.commit(kLogicalProjectRunTitle.getText());
    }
    preset.releaseRef();
    return true;
}
