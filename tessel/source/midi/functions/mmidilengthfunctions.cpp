// Legato, LegatoSliding and Fixed Lengths.

#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidifunctionpass.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "midi/commands/mmidicommands.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/pmidilengthsnap.h"
#include "model/root/mroot.h"

#include <cmath>
#include <memory>

namespace
{

// The next note of the kind with another start than the note's.
MMidiEvent* lengthFunctionNextStart(MMidiNote* note)
{
    // Notes of a chord share one start, so they are skipped until a later one appears; otherwise
    // the target would be the note's own start. Null means that no later start follows.
    MMidiEvent* next = note->findNextOfKind();
    while (next && next->getStart() == note->getStart())
        next = next->findNextOfKind();
    return next;
}

} // namespace

bool MMidiEditFunctions::legato(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    PMidiSetup* setup = PMidiSetup::instance();
    // Without a setup there is no overlap and the last notes are drawn out to the end of the part.
    const double overlapTicks = setup ? double(setup->getLegatoOverlap()) : 0.0;
    const bool betweenSelected = setup && setup->isLegatoBetweenSelected();
    MMidiNoteFilter notes;
    MEventIsSelected selected;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        const double end = part.localEnd();
        double overlap = overlapTicks;
        double smallest = 1.0;
        if (part.isLinear())
        {
            const double partStart = part.localStart();
            // The overlap is set in ticks, but this part does not count in ticks. It is converted
            // once, at the part's start, and that value serves all its notes. The smallest length
            // is likewise replaced by one in the part's own time.
            overlap = part.toLocal(part.toTicks(partStart) + overlapTicks) - partStart;
            smallest = 0.004;
        }
        const bool amongSelected = part.selectedOnly && betweenSelected;
        MEventMacroFilter filter;
        filter.add(&notes);
        if (amongSelected) filter.add(&selected);
        // Two lists: the pitch check below must see unselected notes too, while the search for the
        // next note may be limited to selected ones.
        const std::vector<MEvent*> all = part.events(&notes, false);
        const std::vector<MEvent*> list = part.events(&filter, false);
        for (size_t k = 0; k < list.size(); ++k)
        {
            auto* note = static_cast<MMidiNote*>(list[k]);
            if (!part.takes(note)) continue;
            double target = 0.0;
            if (amongSelected)
            {
                size_t next = k + 1;
                while (next < list.size() && list[next]->getStart() == note->getStart())
                    ++next;
                // The last selected note has no selected successor and keeps its length.
                if (next >= list.size()) continue;
                target = list[next]->getStart();
            }
            else if (MMidiEvent* next = lengthFunctionNextStart(note))
                target = next->getStart();
            else if (!betweenSelected)
                target = end;
            else
                continue;
            bool samePitch = false;
            // Looks for a note of the same pitch at the target, since an overlap would run into
            // it. With a note at 0, a target of 480 and an overlap of 10, the length is 490 for
            // another pitch and 479 for the same one. An overlap of -20 gives 460 in both cases.
            for (MEvent* other : all)
                if (other->getStart() == target &&
                    static_cast<MMidiNote*>(other)->getData1() == note->getData1())
                    samePitch = true;
            // A note that already reaches the target is left alone, so existing overlaps are not
            // trimmed.
            if (!(note->getStart() + note->getLength() < target)) continue;
            double length = target - note->getStart();
            if (samePitch)
                length += overlap < 0.0 ? overlap : -smallest;
            else
                length += overlap;
            // A negative overlap larger than the gap would give a negative length.
            if (length < 0.0) length = smallest;
            pass.addCommand(new MLengthCommand(note, part.node, length));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Legato"));
}

bool MMidiEditFunctions::legatoSliding(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    PMidiSetup* setup = PMidiSetup::instance();
    CmObject* project = setup ? setup->getQuantize() : nullptr;
    if (!project || !project->isA("MGridQuantize")) return false;
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MMidiNoteFilter notes;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        // The part's own grid takes precedence over the project's.
        MGridQuantize* grid = part.part->getQuantize();
        if (!grid) grid = static_cast<MGridQuantize*>(project);
        const double L = double(grid->getLegato());
        for (MEvent* event : part.events(&notes, true))
        {
            auto* note = static_cast<MMidiNote*>(event);
            MMidiEvent* next = lengthFunctionNextStart(note);
            if (!next) continue;
            const double T = next->getStart();
            const double start = note->getStart();
            // The base is the length plus the note's initial length offset, not the current length
            // alone.
            const double O = note->getLength() + note->getInitialLengthOffset();
            // From 50 upwards, a note whose successor starts within its first 80 percent is
            // skipped. With a base of 480 from start 0, that means a next start at 384 or earlier.
            if (L >= 50.0 && T <= start + 0.8 * O) continue;
            double length = O;
            // 50 is neutral and keeps the base length. With a base of 240 and the next note 480
            // after the start, 75 closes half the gap and gives 360, 100 gives 480, and 25 halves
            // the base to 120.
            if (L > 50.0)
                length = O + (L - 50.0) / 50.0 * std::fabs(T - start - O);
            else if (L < 50.0)
                length = L / 50.0 * O;
            // A setting of 0 would shrink the note to nothing, so a length of 1 is kept.
            if (length <= 0.0) length = 1.0;
            if (length == note->getLength()) continue;
            pass.addCommand(new MNoteQuantizeCommand(note, part.node, length, MNoteQuantizeCommand::kLength));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Legato"));
}

bool MMidiEditFunctions::fixedLengths(MEditUnit* unit, GAction* action, bool checkOnly)
{
    // Fetched before the check, so the entry also answers false when no length is available.
    PMidiLengthSnap* snap = getLengthSnap(unit, action);
    if (!snap) return false;
    // Releases the snap on every return path below.
    std::unique_ptr<PMidiLengthSnap, void (*)(PMidiLengthSnap*)> held(snap, [](PMidiLengthSnap* s)
                                                                      { s->releaseRef(); });
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    // Worked out once from position 0, so all notes of the run get the same length in ticks.
    const double fixed =
        snap->snapLength(0.0, pass.getRoot() ? pass.getRoot()->getSignatureTrack() : nullptr, 0.0);
    MMidiNoteFilter notes;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        for (MEvent* event : part.events(&notes, true))
        {
            const double start = event->getStart();
            // In a part that does not count in ticks, the end is found in ticks from the note's
            // own start and converted back, so the local length can differ from note to note when
            // the tempo changes.
            const double length = part.isLinear() ? part.toLocal(part.toTicks(start) + fixed) - start : fixed;
            // Skipping unchanged notes keeps a run without effect from committing anything.
            if (length == event->getLength()) continue;
            pass.addCommand(new MLengthCommand(event, part.node, length));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Fixed Lengths"));
}
