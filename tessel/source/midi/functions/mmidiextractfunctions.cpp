// Extract MIDI: controllers of the processed parts become automation of the
// part's MIDI track and leave the parts.
//
// The lanes are found or made on the track's automation node, bound to the
// track's MIDI channel, as the MIDI file import binds them: volume (7) and
// pan (10) under the channel's own tags, every other controller under the
// channel's controller tag of its number.

#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidifunctionpass.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "midi/channel/pmidichannel.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/automation/mautomationlinks.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/minsertcommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <array>

namespace
{

// The lane of the controller's parameter on the track's automation node,
// found or made; null when the track has no automation or no channel.
MAutomationTrackEvent* extractLaneFor(MMidiTrackEvent* track, int32 number, PMidiChannel*& channel)
{
    MAutomationNode* node = track->getAutomationNode();
    MMidiTrack* data = track->getMidiTrack();
    channel = data ? data->getMidiChannelObject() : nullptr;
    if (!node || !channel) return nullptr;
    const int32 tag = number == 7    ? PMidiChannel::kVolumeTag
                      : number == 10 ? PMidiChannel::kPanTag
                                     : PMidiChannel::kControllerTag + number;
    if (node->getDevice() != channel)
    {
        MRoot* root = track->getChildRoot();
        if (node->countTracks() == 0) node->addTrack(AutomationLinks::newTrack(root, PConnectionInfo()));
        if (root) node->setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));
        if (!node->connectDevice(channel)) return nullptr;
    }
    MAutomationTrackEvent* lane = node->findTrackEvent(tag, channel);
    return lane ? lane : node->createTrackEvent(tag, channel);
}

} // namespace

bool MMidiEditFunctions::extractMidiAutomation(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MCommandPreparer& preparer = pass.getPreparer();
    MEventTypeFilter controllers("MMidiController");
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        if (!part.parent) continue;
        MEvent* owner = part.parent->getTrack();
        if (!owner || !owner->isA("MMidiTrackEvent")) continue;
        auto* track = static_cast<MMidiTrackEvent*>(owner);
        const double partStart = part.parent->getEventStart(part.part);
        const double partEnd = part.parent->getEventEnd(part.part);
        // Each part starts with every controller's value unknown.
        std::array<double, 128> previous;
        previous.fill(-1.0);
        for (MEvent* event : part.events(&controllers, true))
        {
            const double t = part.toGlobal(event->getStart());
            if (t < partStart || t > partEnd) continue;
            auto* controller = static_cast<MMidiEvent*>(event);
            const int32 number = controller->getData1() & 0x7F;
            PMidiChannel* channel = nullptr;
            MAutomationTrackEvent* lane = extractLaneFor(track, number, channel);
            MDataNode* points = lane ? lane->getPointList() : nullptr;
            if (!points) continue;
            const double position = TTimeDomain::convert(TTimeDomain::secondsDomain, points->getDomain(), t);
            const double value = double(controller->getData2()) * 0.0078125;
            // The held value just before, so the automation steps.
            if (previous[size_t(number)] >= 0.0)
                preparer.addCommand(new MInsertCommand(
                    new MParamEvent(position - 0.001, float(previous[size_t(number)])), points));
            preparer.addCommand(new MInsertCommand(new MParamEvent(position, float(value)), points));
            previous[size_t(number)] = value;
            preparer.addCommand(new MRemoveCommand(event, part.node));
            PDeviceNode* parameterOwner = number == 7 || number == 10
                                              ? static_cast<PDeviceNode*>(channel)
                                              : static_cast<PDeviceNode*>(channel->getControllerDevice());
            if (parameterOwner) parameterOwner->setReadEnable(true, false);
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"extract MIDI"));
}
