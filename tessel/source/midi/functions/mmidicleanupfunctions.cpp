// Delete Doubles, Delete Controllers, Delete Overlaps, Delete Notes, Thin
// Out, Restrict Polyphony, Pedals to Note Length and Fixed Velocity.

#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidifunctionpass.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "base/settings/fdefaultpool.h"
#include "midi/commands/mmidicommands.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"

#include <set>

namespace
{

// What each channel's controllers, pressures, program and bend last said;
// -1 while unknown.
class CleanupChannelState
{
public:
    CleanupChannelState() { reset(); }
    void reset()
    {
        for (auto& channel : values)
        {
            // MIDI data bytes run from 0 to 127, so -1 matches no message and the first of its
            // kind on a channel is never taken for a repeat.
            for (int32& v : channel.controllers)
                v = -1;
            for (int32& v : channel.polyPressure)
                v = -1;
            channel.program = channel.pressure = channel.bend = -1;
        }
    }
    // Whether the message repeats what its channel holds.
    bool isRedundant(int32 status, int32 channel, int32 data1, int32 data2) const
    {
        // The masks keep the indices inside the tables: the channel within 0 to 15, the controller
        // or key number within 0 to 127.
        const Channel& c = values[channel & 15];
        switch (status)
        {
        case 0xA0:
            return c.polyPressure[data1 & 127] == data2;
        case 0xB0:
            return c.controllers[data1 & 127] == data2;
        case 0xC0:
            return c.program == data1;
        case 0xD0:
            return c.pressure == data1;
        case 0xE0:
            // The two data bytes form one value, low byte first: data1 0 and data2 64 give 0 + 128
            // * 64 = 8192, the centre of the bend.
            return c.bend == data1 + 128 * data2;
        // Notes (0x90) and other kinds end here and are never redundant, so a walk over all MIDI
        // events leaves them alone.
        default:
            return false;
        }
    }
    void update(int32 status, int32 channel, int32 data1, int32 data2)
    {
        Channel& c = values[channel & 15];
        switch (status)
        {
        case 0xA0:
            c.polyPressure[data1 & 127] = data2;
            break;
        case 0xB0:
            c.controllers[data1 & 127] = data2;
            break;
        case 0xC0:
            c.program = data1;
            break;
        case 0xD0:
            c.pressure = data1;
            break;
        case 0xE0:
            // Must combine the bytes exactly as isRedundant does, or repeated bends would no
            // longer be recognised.
            c.bend = data1 + 128 * data2;
            break;
        default:
            break;
        }
    }

private:
    struct Channel
    {
        int32 controllers[128];
        int32 polyPressure[128];
        int32 program;
        int32 pressure;
        int32 bend;
    };
    Channel values[16];
};

void cleanupRemove(MMidiFunctionPass& pass, MMidiFunctionPart& part, MEvent* event, bool deselect)
{
    // The event is deselected directly, before its command is made; a caller that passes false
    // leaves the selection as it is.
    if (deselect) event->setSelected(false);
    pass.addCommand(new MRemoveCommand(event, part.node));
}

// Whether a macro holds a command other than empty macros (a part's
// thinning always adds its own macro, empty or not).
bool cleanupHoldsWork(MMacroCommand* macro)
{
    for (int32 i = 0; i < macro->countCommands(); ++i)
    {
        MCommand* command = macro->commandAt(i);
        if (!command) continue;
        // A nested macro counts only when something inside it does: two empty macros in a macro
        // give false, a single length command at any depth gives true.
        if (!command->isA("MMacroCommand") || cleanupHoldsWork(static_cast<MMacroCommand*>(command)))
            return true;
    }
    return false;
}

MMidiEvent* cleanupMidi(MEvent* event)
{
    // The cast is unchecked, so pass only events that a note or MMidiEvent filter has let through.
    return static_cast<MMidiEvent*>(event);
}

} // namespace

bool MMidiEditFunctions::deleteDoubles(MEditUnit* unit, GAction* action, bool checkOnly)
{
    // A check is answered before the pass is built, here and in the other edit functions below.
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MMidiNoteFilter notes;
    MEventTypeFilter midi("MMidiEvent");
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        std::set<MEvent*> removed;
        for (MEvent* event : part.events(&notes, false))
        {
            MMidiEvent* note = cleanupMidi(event);
            // Only followers with the same start are compared, and the earlier note stays. Of
            // three equal notes A, B and C, A takes out B and C; when B has its turn it is already
            // in removed and takes out nothing, so no note gets two remove commands from this
            // loop.
            for (MMidiEvent* next = note->findNextOfKind(); next && next->getStart() == note->getStart();
                 next = next->findNextOfKind())
                if (next->getData1() == note->getData1() && next->getChannel() == note->getChannel() &&
                    !removed.count(next) && !removed.count(note))
                {
                    removed.insert(next);
                    cleanupRemove(pass, part, next, true);
                }
        }
        // The state is new for each part, so a message is measured only against earlier ones of
        // its own part.
        CleanupChannelState state;
        for (MEvent* event : part.events(&midi, false))
        {
            MMidiEvent* message = cleanupMidi(event);
            if (removed.count(message)) continue;
            const int32 status = message->getStatus();
            // A redundant message needs no update, as the state already holds its value:
            // controller 7 with the values 100, 100, 90, 100 loses only the second.
            if (state.isRedundant(status, message->getChannel(), message->getData1(), message->getData2()))
                cleanupRemove(pass, part, message, true);
            else
                state.update(status, message->getChannel(), message->getData1(), message->getData2());
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Delete Doubles"));
}

bool MMidiEditFunctions::deleteControllers(MEditUnit* unit, GAction* action, bool checkOnly,
                                           bool continuousOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MEventTypeFilter midi("MMidiEvent");
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        for (MEvent* event : part.events(&midi, false))
        {
            MMidiEvent* message = cleanupMidi(event);
            const int32 status = message->getStatus();
            const int32 number = message->getData1();
            // Numbers 64, 65 and 120 to 127 are not continuous: with continuousOnly, controller 7
            // goes while 64 and 123 stay. Pressure and bend messages go in both modes, program
            // changes in neither.
            const bool continuous = number != 64 && number != 65 && (number < 120 || number > 127);
            if (status == 0xA0 || status == 0xD0 || status == 0xE0 ||
                (status == 0xB0 && (!continuousOnly || continuous)))
                cleanupRemove(pass, part, message, true);
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(continuousOnly ? u"Delete Continous Controllers"
                                                                      : u"Delete Controllers"));
}

bool MMidiEditFunctions::deleteOverlaps(MEditUnit* unit, GAction* action, bool checkOnly, bool mono)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MMidiNoteFilter notes;
    MEventIsSelected selected;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        // Built anew for each part, since selectedOnly belongs to the part. It stores bare
        // pointers to its members, so notes and selected are declared outside the loop and outlive
        // it.
        MEventMacroFilter filter;
        filter.add(&notes);
        if (part.selectedOnly) filter.add(&selected);
        const std::vector<MEvent*> list = part.events(&filter, false);
        if (mono)
        {
            for (size_t k = 0; k < list.size(); ++k)
            {
                MEvent* note = list[k];
                const double end = note->getStart() + note->getLength();
                // Only the next note of the same pitch matters, and the break leaves after it
                // whether it overlaps or not. A note at 0 with length 480 is cut to 300 when its
                // pitch comes again at 300; other pitches in between are passed over.
                for (size_t m = k + 1; m < list.size(); ++m)
                {
                    if (cleanupMidi(list[m])->getData1() != cleanupMidi(note)->getData1()) continue;
                    if (list[m]->getStart() < end)
                        pass.addCommand(
                            new MLengthCommand(note, part.node, list[m]->getStart() - note->getStart()));
                    break;
                }
            }
            continue;
        }
        if (list.empty()) continue;
        // Notes with the same start form a group, such as a chord, and groupEnd is the furthest
        // end within it. Reading entry 0 is why an empty list is skipped first.
        double groupStart = list[0]->getStart();
        double groupEnd = groupStart + list[0]->getLength();
        for (size_t k = 1; k < list.size(); ++k)
        {
            MEvent* note = list[k];
            const double start = note->getStart();
            const double end = start + note->getLength();
            if (start == groupStart)
            {
                groupEnd = std::max(groupEnd, end);
                continue;
            }
            // The new start falls inside the previous group. With notes at 0 of length 480 and 240
            // and the next note at 360, the first is cut to 360, while the second ends at 240 and
            // keeps its length. Groups further back need no look, as each was cut where its
            // successor began.
            if (start < groupEnd)
            {
                const double previousStart = list[k - 1]->getStart();
                // Walks back over the group just before note k. The index is tested first and then
                // lowered, so entry 0 is included and the unsigned index is not used once it has
                // wrapped.
                for (size_t back = k; back-- > 0 && list[back]->getStart() == previousStart;)
                {
                    MEvent* held = list[back];
                    if (held->getStart() + held->getLength() < start) continue;
                    double length = start - held->getStart();
                    // Written as a negation so that a length that is not a number takes the
                    // fallback too.
                    if (!(length > 0.0)) length = 12.0;
                    pass.addCommand(new MLengthCommand(held, part.node, length));
                }
            }
            groupStart = start;
            groupEnd = end;
        }
    }
    return pass.commit(action,
                       MMidiFunctionTexts::get(mono ? u"Delete Overlaps (mono)" : u"Delete Overlaps (poly)"));
}

bool MMidiEditFunctions::deleteNotes(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    PRemoveNotesSetupDialog dialog;
    // Runs only when the pass has something in it; the settings are read after the dialog has
    // closed, not before.
    dialog.run();
    if (!dialog.isConfirmed()) return false;
    FDefaults* group = FDefaultPool::instance()->getDefaults(PRemoveNotesSetupDialog::kGroup, 0, false);
    if (!group) return false;
    const double minimumTicks = double(group->getInt("Minimum Ticks"));
    const int32 minimumVelocity = group->getInt("Minimum Velocity");
    const bool useTicks = group->getInt("Use Ticks") != 0;
    const bool useVelocity = group->getInt("Use Velocity") != 0;
    const int32 combination = group->getInt("Combination");
    if (!useTicks && !useVelocity) return false;
    MMidiNoteFilter notes;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        for (MEvent* event : part.events(&notes, true))
        {
            // Both limits are strict: a note exactly at the minimum length or velocity is kept.
            const bool shortNote = event->getLength() < minimumTicks;
            const bool softNote = cleanupMidi(event)->getData2() < minimumVelocity;
            bool remove = false;
            // With both tests on, combination 0 needs both to hold and 1 needs either; another
            // value removes nothing. With minimums of 60 ticks and velocity 20, a note of length
            // 30 and velocity 90 stays under 0 and goes under 1.
            if (useTicks && !useVelocity)
                remove = shortNote;
            else if (useVelocity && !useTicks)
                remove = softNote;
            else if (combination == 0)
                remove = shortNote && softNote;
            else if (combination == 1)
                remove = shortNote || softNote;
            if (remove) cleanupRemove(pass, part, event, false);
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Delete Notes"));
}

bool MMidiEditFunctions::thinOut(MEditUnit* unit, GAction* /*action*/, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    // The parts write into this macro and not into the pass, so there is no commit here; the pass
    // only supplies the parts and the root.
    auto* macro = new MMacroCommand;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        if (part.context) part.part->thinOut(macro, part.context);
    }
    // A macro without work is not pushed. The reference that came with new is dropped either way,
    // and the result is true even when nothing was thinned.
    if (cleanupHoldsWork(macro))
        MCommand::pushPerformed(macro, MMidiFunctionTexts::get(u"Thin Out"), pass.getRoot(), true);
    macro->releaseRef();
    return true;
}

bool MMidiEditFunctions::restrictPolyphony(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    const int32 voices =
        askNumber(MMidiFunctionTexts::get(u"Allow"), MMidiFunctionTexts::get(u"Voices"), 1, 1, 100);
    // With at least one voice, the oldest and newest entries compared below are never the same
    // one.
    if (voices <= 0) return false;
    MMidiNoteFilter notes;
    struct Sounding
    {
        double start;
        double length;
        MEvent* note;
    };
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        // The notes still sounding, in the order entered, with their lengths as already cut. The
        // limit is kept against these working lengths, not by reading the events again.
        std::vector<Sounding> sounding;
        for (MEvent* event : part.events(&notes, true))
        {
            sounding.push_back({event->getStart(), event->getLength(), event});
            const double now = event->getStart();
            // Runs after the new note is entered, so a note without length drops out at once and
            // takes no voice; one that ends just as another starts is gone as well.
            std::erase_if(sounding, [now](const Sounding& s) { return s.start + s.length <= now; });
            const int32 count = int32(sounding.size());
            if (count <= voices) continue;
            // With 2 voices and notes at 0, 100 and 200, each 480 long, the third makes three
            // sounding: the oldest is cut to 200 - 0 = 200.
            for (int32 j = 0; j < count - voices; ++j)
            {
                Sounding& older = sounding[size_t(j)];
                const Sounding& newer = sounding[size_t(count - 1 - j)];
                const double distance = newer.start - older.start;
                if (distance > 0.0)
                {
                    pass.addCommand(new MLengthCommand(older.note, part.node, distance));
                    // The entry takes the new length too, so that it ends here for the count and
                    // gives its voice back when the next note comes.
                    older.length = distance;
                }
                else
                {
                    // Notes that start together leave no length to cut to, so the one entered
                    // first is removed.
                    pass.addCommand(new MRemoveCommand(older.note, part.node));
                    older.length = 0.0;
                }
            }
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Restrict Polyphony"));
}

bool MMidiEditFunctions::pedalsToNoteLength(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MEventTypeFilter midi("MMidiEvent");
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        const std::vector<MEvent*> list = part.events(&midi, false);
        double down[16];
        // A value of -1 means that no press is pending on the channel; 0 would not do, as a press
        // at time 0 is valid.
        for (double& time : down)
            time = -1.0;
        for (MEvent* event : list)
        {
            MMidiEvent* pedal = cleanupMidi(event);
            if (pedal->getStatus() != 0xB0 || pedal->getData1() != 64) continue;
            const int32 channel = pedal->getChannel() & 15;
            if (pedal->getData2() != 0)
            {
                down[channel] = pedal->getStart();
                pass.addCommand(new MRemoveCommand(pedal, part.node));
                continue;
            }
            // A release without an earlier press stays in the part and changes no note.
            if (!(down[channel] >= 0.0 && down[channel] < pedal->getStart())) continue;
            const double pressed = down[channel];
            const double released = pedal->getStart();
            down[channel] = -1.0;
            for (MEvent* other : list)
            {
                // This relies on the list being in order of start: what follows then begins after
                // the release too.
                if (other->getStart() > released) break;
                MMidiEvent* note = cleanupMidi(other);
                if (note->getStatus() != 0x90 || note->getChannel() != channel) continue;
                if (part.selectedOnly && !note->isSelected()) continue;
                // Only notes that end while the pedal is held grow. With a press at 100 and the
                // release at 500, a note at 50 of length 100 ends at 150 and gets 500 - 50 = 450;
                // one that ends at 100 or at 600 keeps its length.
                const double end = note->getStart() + note->getLength();
                if (end > pressed && end < released)
                    pass.addCommand(new MLengthCommand(note, part.node, released - note->getStart()));
            }
            pass.addCommand(new MRemoveCommand(pedal, part.node));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Pedals to Note Length"));
}

bool MMidiEditFunctions::fixedVelocity(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    PMidiSetup* setup = PMidiSetup::instance();
    const int32 velocity = setup ? setup->getInsertVelocity() : PMidiSetup::kDefaultInsertVelocity;
    MMidiNoteFilter notes;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        // Notes that already have the velocity get no command, so a part where all of them do adds
        // nothing to the pass.
        for (MEvent* event : part.events(&notes, true))
            if (cleanupMidi(event)->getData2() != velocity)
                pass.addCommand(new MMidiCVerticalCommand(cleanupMidi(event), part.node, velocity));
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Fixed Velocity"));
}
