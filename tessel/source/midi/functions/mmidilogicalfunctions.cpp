// The logical editor's entry points of the MIDI menu, the run of its
// current preset over the candidate parts, and Export MIDI Loop.

#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidifunctionpass.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "base/actions/gaction.h"
#include "base/containers/cmcontainer.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipart.h"
#include "midi/model/mmidipartevent.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/commands/minsertcommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <vector>

namespace
{

// A copy of the source part without content, at the same start, length and
// offset, with an empty node of the same domain.
MMidiPartEvent* logicalRunNewPart(MMidiPartEvent* source)
{
    // The new part comes back with the reference duplicate() gave. A null result here reaches
    // applyLogicalPreset as a failed part and ends the run.
    MEvent* made = source->duplicate(MMidiPartEvent::kCopyWithoutContent);
    if (!made) return nullptr;
    auto* part = static_cast<MMidiPartEvent*>(made);
    MDataNode* content = source->getChildNode();
    // A source part without a node still gets one here, with an empty name, because the caller
    // writes into the part's child node and needs it to exist.
    auto* node = new MMidiPart(content ? content->getName().text16() : u"");
    if (content) node->setDomain(content->getDomain());
    part->setChildNode(node);
    // The part holds the node from here on, so the local reference is given up. Callers read it
    // back with getChildNode() and don't own it.
    node->releaseRef();
    part->setStart(source->getStart());
    part->setLength(source->getLength());
    part->setOffset(source->getOffset());
    return part;
}

// The new track of Copy and Extract for the source track: the map's, or a
// copy of the source track without content at the end of its list.
MEvent* logicalRunTrackFor(logicalPreset& preset, MCommandPreparer& preparer, MEvent* sourceTrack)
{
    // The map belongs to the preset and lasts from part to part of a run, so that parts of one
    // track end up together: three candidate parts on one source track make one new track with
    // three new parts.
    logicalPreset::TrackMap& map = preset.getTrackMap();
    auto found = map.find(sourceTrack);
    if (found != map.end()) return found->second;
    MDataNode* list = sourceTrack->getParentNode();
    // A source track outside an MTrackList has no list to take the copy. The null answer makes the
    // run stop instead of skipping the part.
    if (!list || !list->isA("MTrackList")) return nullptr;
    MEvent* track = sourceTrack->duplicate(1);
    if (!track) return nullptr;
    // The new parts are inserted into the track's child node, so a copy without one is useless. It
    // is released here by hand because the preparer has not been given it yet.
    if (!track->getChildNode())
    {
        track->releaseRef();
        return nullptr;
    }
    preparer.prepareInsertTrack(track, list, -1, false);
    // Entered only after the preparer has the track, so that a failed copy never leaves an entry
    // for the next part to find.
    map[sourceTrack] = track;
    return track;
}

} // namespace

bool MMidiEditFunctions::openLogicalEditor(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    const LogicalSettings::EditorHooks* hooks = LogicalSettings::getEditorHooks();
    if (checkOnly)
    {
        // The finding is stored in the settings even when no editor hook is installed. The answer
        // to the menu needs both, the stored flag only the events.
        const bool available = hasMidiEventsToProcess(unit, nullptr);
        LogicalSettings::setMidiEventsAvailable(available);
        // Offered only once an editor exists to open.
        return available && hooks && hooks->openMidiEditor;
    }
    if (!hooks || !hooks->openMidiEditor) return false;
    hooks->openMidiEditor();
    return true;
}

bool MMidiEditFunctions::processLogicalPreset(MEditUnit* unit, GAction* action, bool checkOnly)
{
    // Nothing applied is no success: without the editor there is no stored
    // preset to apply, and the command is not offered.
    const LogicalSettings::EditorHooks* hooks = LogicalSettings::getEditorHooks();
    if (checkOnly)
    {
        // The stored presets' menu follows what this finds.
        const bool available = hasMidiEventsToProcess(unit, nullptr);
        LogicalSettings::setMidiEventsAvailable(available);
        return available && hooks && hooks->applyStoredPreset;
    }
    // The action is required here because its name is the key by which the hook finds the stored
    // preset.
    if (!hooks || !hooks->applyStoredPreset || !action) return false;
    return hooks->applyStoredPreset(action->getName().text16(), MEditUnit::toObject(unit));
}

// Runs the settings' current preset over each candidate part and gathers the results in one
// preparer. Each part is begun twice: first without a target, to ask whether there is work, then
// with the target node that Copy and Extract write to. Everything is committed together at the
// end, or nothing is.
bool MMidiEditFunctions::applyLogicalPreset(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly)
    {
        const bool available = hasMidiEventsToProcess(unit, nullptr);
        LogicalSettings::setMidiEventsAvailable(available);
        return available;
    }
    logicalPreset* preset = LogicalSettings::instance()->getCurrentPreset(true);
    if (!preset) return false;
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MCommandPreparer& preparer = pass.getPreparer();
    const int32 function = preset->getFunction();
    const bool makesParts = function == logicalPreset::kCopy || function == logicalPreset::kExtract;
    bool completed = true;
    for (int32 i = 0; i < pass.count() && completed; ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        // Begun without a target so that hasWork() can be asked before a track or part is made. A
        // part without work then leaves no empty copies behind.
        preset->beginPart(&preparer, part.node, part.context, nullptr);
        if (!preset->hasWork()) continue;
        MDataNode* target = nullptr;
        MEvent* newTrack = nullptr;
        if (makesParts)
        {
            // While nothing is prepared yet, entries in the map can only stem from an earlier run.
            // Their tracks are unknown to this preparer and must not be picked up again.
            if (preparer.isEmpty()) preset->getTrackMap().clear();
            MEvent* sourceTrack = part.context ? part.context->getTrack() : nullptr;
            newTrack = sourceTrack ? logicalRunTrackFor(*preset, preparer, sourceTrack) : nullptr;
            MMidiPartEvent* newPart = newTrack ? logicalRunNewPart(part.part) : nullptr;
            if (!newPart)
            {
                // A missing context, track or copy all end here as a null part. Stopping the whole
                // run avoids a result in which some parts were copied and others were not.
                completed = false;
                break;
            }
            // Borrowed from the new part, which the insert command below takes over. The pointer
            // is good as long as that part lives.
            target = newPart->getChildNode();
            preparer.addCommand(new MInsertCommand(newPart, newTrack->getChildNode()));
        }
        preset->beginPart(&preparer, part.node, part.context, target);
        for (MEvent* event : part.events(nullptr, false))
        {
            // Select has to see unselected events too, since it may turn them into selected ones.
            // The other functions respect a part that is limited to its selection.
            if (part.selectedOnly && !event->isSelected() && function != logicalPreset::kSelect) continue;
            // A true answer from the range leaves the event out; it does not let it in.
            if (part.range->accepts(event)) continue;
            logicalPreset::EventHolder holder;
            holder.event = event;
            // Other event types are handed over without a copy, so processEvent has only the event
            // itself to work from.
            if (!event->isA("MMidiEvent"))
            {
                preset->processEvent(holder);
                continue;
            }
            auto* copy = static_cast<MMidiEvent*>(event->clone());
            holder.copy = copy;
            preset->processEvent(holder);
            // The channel is read from the source event and set again for each one, so the last
            // MIDI event visited decides: events on channels 1, 1 and 3 leave the new track on 3.
            if (function == logicalPreset::kCopy && newTrack && newTrack->isA("MMidiTrackEvent"))
                static_cast<MMidiTrackEvent*>(newTrack)->setMidiChannel(
                    static_cast<MMidiEvent*>(event)->getChannel());
            // Ends the run's own reference from clone(). A copy that is to live on needs another
            // reference by now.
            if (copy) copy->releaseRef();
        }
    }
    if (function == logicalPreset::kSelect)
    {
        // Told to the root and to the unit's selection directly, also when the run stopped early.
        if (MRoot* root = pass.getRoot()) root->changed(1);
        if (CmObject* selection = unit ? unit->getCurrentSelection() : nullptr) selection->changed(1);
    }
    // The preset is shared and outlives this pass. Its track map and its pointers to preparer,
    // node and context must be dropped before the pass goes, and before either return below.
    preset->releaseTrackMap();
    preset->beginPart(nullptr, nullptr, nullptr, nullptr);
    // A run that stopped half way commits nothing of it.
    if (!completed) return false;
    return pass.commit(action, MMidiFunctionTexts::get(u"Logical Preset"));
}

bool MMidiEditFunctions::exportMidiLoop(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    // A null unit gives a null selection and returns at once, which is why the unit is used
    // without a test further down.
    CmObject* selection = unit ? unit->getCurrentSelection() : nullptr;
    if (!selection) return false;
    CmObject* first = nullptr;
    // Two forms of selection are understood: a container, whose first member counts, or else the
    // unit's selected events, again the first. With another kind of event in front, a MIDI part
    // behind it is not looked for.
    if (selection->isA("CmContainer"))
    {
        auto* container = static_cast<CmContainer*>(selection);
        first = container->count() > 0 ? container->at(0) : nullptr;
    }
    else
    {
        std::vector<MEvent*> selected;
        unit->getSelectedEvents(selected, nullptr);
        first = selected.empty() ? nullptr : selected.front();
    }
    if (!first || !first->isA("MEvent") || !first->isA("MMidiPartEvent")) return false;
    auto* part = static_cast<MMidiPartEvent*>(first);
    MContext* context = unit->findContext(part);
    if (!context) return false;
    // A context without a track passes. If there is a track, it has to be of the instrument kind.
    if (MEvent* track = context->getTrack())
        if (!track->isKindOf("instrument")) return false;
    // Offered only while a loop-file writer is installed.
    if (checkOnly) return PMidiLoopFile::hasExporter();
    return PMidiLoopFile::exportPart(part, context, nullptr);
}
