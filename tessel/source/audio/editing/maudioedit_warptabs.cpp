// Warp tabs at the hit points of the selected clips, so that their
// transients become anchors of the warp scale; and taking the time stretch
// off audio again.

#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/maudioclipaccessor.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pwarpcommands.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/actions/gaction.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// No tab is added this near an existing one (frames).
constexpr double kWarpTabTolerance = 50.0;

// The tab at or before the position is this near.
bool warpTabNear(const PAudioWarpScale& scale, const std::vector<double>& added, double position)
{
    // Tabs are searched from the end, so the first one at or before the position is the nearest on
    // that side. Only that side counts: with a tab at 1000, a position of 1050 is near, while 1051
    // and 990 are not.
    for (int32 i = scale.getTabCount() - 1; i >= 0; --i)
    {
        const PWarpTab* tab = scale.getTab(i);
        if (tab->position <= position)
        {
            if (position - tab->position <= kWarpTabTolerance) return true;
            break;
        }
    }
    // Tabs queued as commands are not in the scale yet, so they are checked separately.
    for (double at : added)
        if (at <= position && position - at <= kWarpTabTolerance) return true;
    return false;
}

} // namespace

int32 MAudioEditInterpreter::createWarpTabsFromHitPoints(MEditUnit* unit, GAction* action, bool checkOnly)
{
    std::vector<PAudioClip*> clips;
    if (!collectEditedClips(unit, clips)) return 0;
    // Check mode only asks whether there are clips to edit; no detection is run for it.
    if (checkOnly) return 1;
    MCommandPreparer preparer(unit->getFirstRoot(), nullptr, false);
    for (auto it = clips.rbegin(); it != clips.rend(); ++it)
    {
        PAudioClip* clip = *it;
        const double clipFrames = static_cast<double>(clip->getFrameCount());
        PAudioWarpScale* scale = clip->getAudioWarpScale();
        const bool isNew = scale == nullptr;
        if (isNew)
        {
            scale = new PAudioWarpScale(clip);
            // A new scale starts with a tab at each end of the clip, which gives the line that the
            // anchors are mapped on. The end tab's target is the clip's length converted from the
            // sample to the clip domain.
            scale->addTab(0.0, 0.0);
            scale->addTab(clipFrames,
                          TTimeDomain::convert(scale->getSampleDomain(), scale->getClipDomain(), clipFrames));
        }

        // Anchors: the valid hit points, else a fresh detection's marks.
        std::vector<double> anchors;
        {
            MValidHitPointFilter filter(clip->getHitpointThreshold());
            MAudioClipAccessor reader(clip, MAccessor::kRead, &filter);
            // The anchor is the hit point's start plus its length: 1000 with length 20 gives 1020.
            // The marks of a fresh detection are added up in the same way.
            while (MEvent* event = reader.next())
                if (event->getStart() > 0.0) anchors.push_back(event->getStart() + event->getLength());
        }
        if (anchors.empty())
        {
            HitPointMarks marks;
            if (!detectHitPointMarks(nullptr, clip, marks))
            {
                // No command holds the new scale yet, so it is released here. Leaving now also
                // drops the commands gathered for earlier clips, as nothing has been committed.
                if (isNew) scale->releaseRef();
                return 0;
            }
            for (size_t k = 0; k < marks.size(); ++k)
                anchors.push_back(static_cast<double>(marks.positions[k]) + marks.lengths[k]);
        }

        std::vector<double> added;
        for (double anchor : anchors)
        {
            if (anchor <= 0.0 || warpTabNear(*scale, added, anchor)) continue;
            // On the scale's present line: the audio stays where it plays.
            const double warped = scale->mapPosition(anchor);
            // A new scale is not attached to the clip yet and can be filled directly, and the next
            // distance check finds its tabs there. An existing scale changes only through
            // commands, so its new tabs are remembered in the list instead.
            if (isNew)
                scale->addTab(anchor, warped);
            else
            {
                preparer.addCommand(new PWarpInsertTabCommand(clip, new PWarpTab(anchor, warped)));
                added.push_back(anchor);
            }
        }
        if (isNew) preparer.addCommand(new PWarpScaleSetCommand(clip, scale, "Warpscale"));
    }
    if (!preparer.isEmpty()) preparer.commitWithAction(action, u"Create Warp Tabs");
    return 1;
}

// Clips are collected only when no audio events are found. The two helpers return true in check
// mode alone, so the early returns of 1 in the loops mean that there is work to do; otherwise
// commands are queued and committed together at the end.
int32 MAudioEditInterpreter::unstretchAudio(MEditUnit* unit, GAction* action, bool checkOnly)
{
    Candidates candidates;
    std::vector<PAudioClip*> clips;
    if (!collectAudioEvents(unit, candidates, false, 0) && !collectEditedClips(unit, clips)) return 0;
    MCommandPreparer preparer(unit->getFirstRoot(), nullptr, false);
    std::vector<PAudioClip*> handled;

    // The clip's scale goes (linear clip) or keeps its first and last tab
    // (musical clip); each clip once. True in check mode when there is
    // something to do.
    const auto unstretchClip = [&](PAudioClip* clip)
    {
        // Several events may play the same clip, and a second pass would queue the same removals
        // again.
        if (!clip || std::find(handled.begin(), handled.end(), clip) != handled.end()) return false;
        handled.push_back(clip);
        CmObject* warp = clip->getWarpScale();
        if (!warp) return false;
        if (!clip->isMusical())
        {
            if (checkOnly) return true;
            preparer.addCommand(new PWarpScaleSetCommand(clip, nullptr, "Warpscale"));
            return false;
        }
        if (!warp->isA("PAudioWarpScale")) return false;
        auto* scale = static_cast<PAudioWarpScale*>(warp);
        // Of five tabs, those at 1, 2 and 3 go. The removals are only queued, so the indices do
        // not shift during the loop.
        for (int32 i = 1; i < scale->getTabCount() - 1; ++i)
        {
            if (checkOnly) return true;
            preparer.addCommand(new PWarpRemoveTabCommand(clip, scale->getTab(i)));
        }
        return false;
    };
    const auto unstretchEvent = [&](MAudioEvent* event, MContext* context)
    {
        const double factor = event->getStretchFactor();
        // The factor is used as a divisor below, so zero and negative values are left alone along
        // with 1.
        if (factor != 1.0 && factor > 0.0)
        {
            if (checkOnly) return true;
            MDataNode* node = context ? audioEventNodeOf(context) : event->getParentNode();
            preparer.addCommand(new PAudioStretchCommand(event, node, 1.0));
            // The start stays; length and offset shrink with the factor.
            auto* size = new MSizeCommand(event, node);
            // The lengths read here are still the stretched ones: at factor 2, a length of 8
            // becomes 4 and an offset of 1 becomes 0.5.
            size->applyLength(1.0 / factor * event->getLength());
            size->applyOffset(1.0 / factor * event->getOffset());
            preparer.addCommand(size);
        }
        return false;
    };

    for (auto it = candidates.pairs.rbegin(); it != candidates.pairs.rend(); ++it)
    {
        auto* event = static_cast<MAudioEvent*>(it->first);
        if (unstretchEvent(event, it->second)) return 1;
        if (unstretchClip(event->getAudioClip())) return 1;
    }
    for (auto it = clips.rbegin(); it != clips.rend(); ++it)
    {
        // The event the unit shows for the clip.
        MContext* shown = unit->getFirstContext();
        MEvent* owner = shown ? shown->getOwner() : nullptr;
        // The shown event is changed only if it plays this very clip. No context is passed, so its
        // parent node is used for the commands.
        if (owner && owner->isA("MAudioEvent") && static_cast<MAudioEvent*>(owner)->getAudioClip() == *it &&
            unstretchEvent(static_cast<MAudioEvent*>(owner), nullptr))
            return 1;
        if (unstretchClip(*it)) return 1;
    }
    // Check mode gets here only when nothing was found to unstretch. A real run returns 1 even if
    // no command was queued.
    if (checkOnly) return 0;
    if (!preparer.isEmpty()) preparer.commitWithAction(action, u"Unstretch Audio");
    return 1;
}
