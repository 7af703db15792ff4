// Dissolve Part: each selected part that mixes MIDI channels (or pitches)
// becomes one part per channel (or pitch), each on a new track of its own;
// the sources stay, muted. With "Optimized Display" a new part is cut into
// fragments where its events leave long empty stretches.

#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "base/actions/gaction.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipart.h"
#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

// Copies the event pointers out and releases the read accessor before returning, so callers can
// walk the list more than once with no accessor open. A null node, or one that gives no accessor,
// yields an empty list.
std::vector<MEvent*> dissolveEventsOf(MDataNode* node)
{
    std::vector<MEvent*> out;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return out;
    while (MEvent* event = accessor->next())
        out.push_back(event);
    accessor->release();
    return out;
}

// False means the node did not take the event: there was no node, no write accessor, or insert
// refused. The callers then release the event themselves.
bool dissolveInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    const bool done = accessor && accessor->insert(event);
    if (accessor) accessor->release();
    return done;
}

MMidiEvent* dissolveMidi(MEvent* event)
{
    return event && event->isA("MMidiEvent") ? static_cast<MMidiEvent*>(event) : nullptr;
}

bool dissolveIsNote(MEvent* event)
{
    return event && event->isA("MMidiNote");
}

// Append-only maps with the first equal key found, in insertion order.
template <typename Key, typename Value> struct DissolveMap
{
    // Growing the vector can move its entries, so a pointer from find or a reference from add
    // holds until the next add to the same map.
    std::vector<std::pair<Key, Value>> entries;
    Value* find(const Key& key)
    {
        for (auto& entry : entries)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    // Does not look for an equal key: callers try find first, or the later entry would stay hidden
    // behind the earlier one.
    Value& add(const Key& key, Value value)
    {
        entries.emplace_back(key, value);
        return entries.back().second;
    }
};

} // namespace

// Runs in three stages: sort the selected parts by what they mix, build the new parts and tracks,
// then commit the track insertions and mutes as one macro. Check mode ends with the first stage,
// so it opens no dialog and creates nothing.
bool MMidiEditFunctions::dissolvePart(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (!unit || !unit->hasTimeView() || unit->getSelectionKind() != MEditUnit::kEventSelection) return false;
    std::vector<MEvent*> selected;
    unit->getSelectedEvents(selected, nullptr);
    std::vector<MMidiPartEvent*> channelParts;
    std::vector<MMidiPartEvent*> pitchParts;
    for (MEvent* event : selected)
    {
        if (!event->isA("MMidiPartEvent")) continue;
        auto* part = static_cast<MMidiPartEvent*>(event);
        // Minus one means nothing seen yet. With channels 0, 0, 3 the first event sets the 0, the
        // second agrees and the third raises the flag. Pitches work likewise, but from notes
        // alone, since data 1 of other events is not a pitch.
        int32 channel = -1;
        int32 pitch = -1;
        bool channels = false;
        bool pitches = false;
        for (MEvent* child : dissolveEventsOf(part->getChildNode()))
        {
            MMidiEvent* midi = dissolveMidi(child);
            if (!midi) continue;
            if (channel < 0)
                channel = midi->getChannel();
            else if (midi->getChannel() != channel)
                channels = true;
            if (dissolveIsNote(midi))
            {
                if (pitch < 0)
                    pitch = midi->getData1();
                else if (midi->getData1() != pitch)
                    pitches = true;
            }
            if (checkOnly && (channels || pitches)) return true;
            if (channels && pitches) break;
        }
        // A part that mixes both goes into both lists, and the dialog's choice decides which list
        // is used. The search keeps a part selected twice from being dissolved twice.
        if (channels && std::find(channelParts.begin(), channelParts.end(), part) == channelParts.end())
            channelParts.push_back(part);
        if (pitches && std::find(pitchParts.begin(), pitchParts.end(), part) == pitchParts.end())
            pitchParts.push_back(part);
    }
    if (checkOnly) return false;
    if (channelParts.empty() && pitchParts.empty()) return true;

    bool optimized = true;
    int32 mode = PMidiDissolveOptionsDialog::kSeparateChannels;
    {
        // The dialog is told which of the two ways apply. Cancelling leaves before any command or
        // new part exists, so there is nothing to release.
        PMidiDissolveOptionsDialog dialog(!channelParts.empty(), !pitchParts.empty(), &optimized);
        dialog.run();
        if (dialog.isCancelled()) return false;
        mode = dialog.getChoice()->getValue();
    }
    const bool byPitch = mode == PMidiDissolveOptionsDialog::kSeparatePitches;
    MRoot* root = unit->getFirstRoot();
    if (!root) return false;
    auto* macro = new MMacroCommand;
    using TrackMap = DissolveMap<int32, MMidiTrackEvent*>;
    // Outlives the loop over the sources, so parts from one track share the new tracks: two parts
    // on it that both hold channels 0 and 3 give two new tracks, not four.
    DissolveMap<MMidiTrackEvent*, TrackMap> newTracks;
    for (MMidiPartEvent* source : byPitch ? pitchParts : channelParts)
    {
        DissolveMap<int32, MMidiPartEvent*> newParts;
        bool setAside = false;
        const std::vector<MEvent*> events = dissolveEventsOf(source->getChildNode());
        for (MEvent* event : events)
        {
            MMidiEvent* midi = dissolveMidi(event);
            int32 key = 0;
            // The full set of pitches is not known until the last note is read, so other MIDI
            // events wait for the second walk. A controller ahead of notes 60 and 64 ends up
            // copied into both parts.
            if (byPitch && midi && !dissolveIsNote(midi))
            {
                setAside = true;
                continue;
            }
            if (midi) key = byPitch ? midi->getData1() : (midi->getChannel() & 15);
            MMidiPartEvent** found = newParts.find(key);
            if (!found)
            {
                auto* made = new MMidiPartEvent(*source, MMidiPartEvent::kCopyWithoutContent);
                // Without content the copy has no node: it gets an empty one.
                auto* node = new MMidiPart(source->getName());
                node->setDomain(source->getChildNode()->getDomain());
                made->setChildNode(node);
                node->releaseRef();
                made->setStart(source->getStart());
                made->setLength(source->getLength());
                made->setOffset(source->getOffset());
                found = &newParts.add(key, made);
            }
            if (CmObject* copy = event->clone())
                if (!dissolveInsert((*found)->getChildNode(), static_cast<MEvent*>(copy))) copy->releaseRef();
        }
        // Controllers and the like sound with every pitch.
        if (byPitch && setAside)
            for (MEvent* event : events)
            {
                MMidiEvent* midi = dissolveMidi(event);
                if (!midi || dissolveIsNote(midi)) continue;
                for (auto& entry : newParts.entries)
                    if (CmObject* copy = event->clone())
                        if (!dissolveInsert(entry.second->getChildNode(), static_cast<MEvent*>(copy)))
                            copy->releaseRef();
            }
        MDataNode* lane = source->getParentNode();
        MContext* trackContext = lane ? MContext::createContext(lane) : nullptr;
        MEvent* owner = trackContext ? trackContext->getOwner() : nullptr;
        auto* track = owner && owner->isA("MMidiTrackEvent") ? static_cast<MMidiTrackEvent*>(owner) : nullptr;
        for (auto& entry : newParts.entries)
        {
            MMidiPartEvent* made = entry.second;
            // New parts whose source does not lie on a MIDI track have no track to be copied from,
            // so they are released.
            if (!track || !trackContext)
            {
                made->releaseRef();
                continue;
            }
            TrackMap* perKey = newTracks.find(track);
            if (!perKey) perKey = &newTracks.add(track, TrackMap());
            MMidiTrackEvent** target = perKey->find(entry.first);
            if (!target)
            {
                MEvent* copy = track->duplicate(1);
                auto* newTrack = copy && copy->isA("MMidiTrackEvent") ? static_cast<MMidiTrackEvent*>(copy) : nullptr;
                if (!newTrack)
                {
                    if (copy) copy->releaseRef();
                    made->releaseRef();
                    continue;
                }
                newTrack->setName(track->getName());
                // Split by channel, the key is the channel, so events under key 3 land on a track
                // set to channel 3. Split by pitch, the track keeps the source's channel.
                newTrack->setMidiChannel(byPitch ? track->getMidiChannel() : entry.first);
                target = &perKey->add(entry.first, newTrack);
            }
            // The order of the test matters: a plain insert is tried when optimising is off or
            // made no fragments. The release then covers both a part replaced by fragments and one
            // the node refused.
            MMidiTrackEvent* newTrack = *target;
            // Fragments, when the display optimisation made any, stand in for
            // the part; the node takes over the part otherwise.
            if ((optimized && newTrack->insertOptimizedParts(made, trackContext, macro, 2)) ||
                !dissolveInsert(newTrack->getChildNode(), made))
                made->releaseRef();
        }
        if (trackContext) trackContext->releaseRef();
        if (!source->isMuted()) macro->add(new MMuteCommand(source, lane, true));
    }
    // The tracks are queued after all sources are done, since a later source may still add parts
    // to a track made for an earlier one.
    for (auto& perSource : newTracks.entries)
    {
        MDataNode* list = perSource.first->getParentNode();
        for (auto& entry : perSource.second.entries)
        {
            macro->add(new MInsertTrackCommand(entry.second, list, -1));
        }
    }
    bool done = true;
    if (macro->countCommands() > 0)
    {
        MCommandPreparer preparer(root, nullptr, false);
        preparer.addCommand(macro);
        // The preparer has the macro from here on. Clearing the pointer keeps the release below
        // for a macro that stayed empty and was not handed over.
        macro = nullptr;
        if (action)
            preparer.commitWithAction(action, MMidiFunctionTexts::get(u"Dissolve Part"));
        else
            preparer.commit(MMidiFunctionTexts::get(u"Dissolve Part"));
    }
    if (macro) macro->releaseRef();
    return done;
}
