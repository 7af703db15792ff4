// Transpose and Velocity: the pitch and the note-on velocity of the notes
// the user means, each from its option dialog.

#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidifunctionpass.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "base/settings/fdefaultpool.h"
#include "midi/commands/mmidicommands.h"
#include "midi/dialogs/pmidioptiondialogs.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mscaleevent.h"

#include <cmath>
#include <cstdlib>

namespace
{

// A pitch folded by octaves into 0-127: the scale map and a note's data byte
// hold no other.
int32 noteFunctionFold(int32 pitch)
{
    // Steps of 12 keep the note name and change the octave alone: 130 becomes 118, and -5 becomes
    // 7. A pitch brought down from above 127 lands in 116-127, so the second loop then has nothing
    // to do.
    while (pitch > 127)
        pitch -= 12;
    while (pitch < 0)
        pitch += 12;
    return pitch;
}

// The cast is not checked at run time, so pass in only events that one of the note filters let
// through.
MMidiEvent* noteFunctionMidi(MEvent* event)
{
    return static_cast<MMidiEvent*>(event);
}

} // namespace

// The steps run in a fixed order: shift, scale correction, range. The range comes last so that it
// has the final word over a pitch the scale map has moved. A null processor skips the correction.
int32 MMidiEditFunctions::transposedPitch(const PTransposeSettings& settings, MScaleProcessor* processor,
                                          int32 pitch)
{
    int32 p = noteFunctionFold(pitch + settings.amount);
    // The map is asked with a pitch already folded into 0-127, and its answer is folded again
    // before the range sees it.
    if (settings.useScaleCorrection && processor) p = noteFunctionFold(processor->mapNote(0, p));
    if (settings.useRange)
    {
        // A range narrower than an octave may hold no octave of the pitch. With bottom 55 and top
        // 60, a pitch of 62 drops to 50, climbs back to 62, and the final min sets it to 60.
        while (p > settings.topNote)
            p -= 12;
        while (settings.bottomNote > p)
            p += 12;
        p = std::min(p, settings.topNote);
    }
    return p;
}

bool MMidiEditFunctions::transpose(MEditUnit* unit, GAction* action, bool checkOnly)
{
    // A check ends here, before the option dialog can open.
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    PTransposeSettings settings;
    {
        PTransposeSetupDialog dialog(settings);
        dialog.run();
        if (!dialog.isConfirmed()) return false;
    }
    // With no shift, no range and no correction every pitch would stay as it is, so the run ends
    // without a commit.
    if (settings.amount == 0 && !settings.useRange && !settings.useScaleCorrection) return false;
    MScaleProcessor processor;
    // The map is prepared once for the whole run, before transposedPitch first reads it.
    processor.prepareNoteMap(settings.scaleNumber, settings.keyNote, settings.keyContext, settings.oldScale,
                             settings.amount);
    MMidiNoteOrChordFilter notes;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        for (MEvent* event : part.events(&notes, true))
        {
            MMidiEvent* note = noteFunctionMidi(event);
            const int32 pitch = transposedPitch(settings, &processor, note->getData1());
            // Notes whose pitch comes out the same add no command.
            if (pitch != note->getData1()) pass.addCommand(new MMidiPitchCommand(note, part.node, pitch));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Transpose"));
}

int32 MMidiEditFunctions::velocityOf(int32 type, int32 value1, int32 value2, double averageSelected,
                                     int32 shift, int32 velocity)
{
    const int32 v = velocity;
    switch (type)
    {
    case PVelocitySetupDialog::kAddSubtract:
        return std::clamp(v + value1, 0, 127);
    case PVelocitySetupDialog::kCompressExpand:
    {
        // At 100 percent the velocity returns untouched, and the shift is not applied either.
        if (value1 == 100) return v;
        // Below 100 the ratio is the part of the distance to be taken away, above 100 the part to
        // be added. With an average of 80, a velocity of 100 and a value of 60, the ratio is 40,
        // the distance 20 and the step 8, which gives 92 before the shift.
        const double ratio = value1 <= 99 ? 100.0 - value1 : double(value1);
        const int32 d = int32(std::trunc(v - averageSelected));
        const bool compressing = value1 < 100;
        int32 room = 0;
        if (compressing)
            room = int32(std::trunc(std::fabs(v - averageSelected)));
        else
            room = v > averageSelected ? 128 - v : v;
        int32 c = int32(std::trunc(std::abs(d) * ratio / 100.0));
        // An expansion that would overrun the room is worked out again from the room. Velocity 100
        // over an average of 80 at 150 percent has room 28 and step 30, so the step becomes 42 and
        // the sum of 142 ends at 127 below.
        if (room < c) c = int32(std::trunc(room * ratio / 100.0));
        int32 n = 0;
        if (compressing)
            n = d > 0 ? v - c : v + c;
        else
            n = d > 0 ? v + c : v - c;
        n += shift;
        // This case ends in 1-127, while Add/Subtract can reach 0.
        if (n <= 0) n = 1;
        if (n >= 127) n = 127;
        return n;
    }
    case PVelocitySetupDialog::kLimit:
        // The first value is the ceiling and the second the floor: with 100 and 40, 120 becomes
        // 100, 20 becomes 40 and 70 stays.
        if (value1 < v) return value1;
        if (value2 > v) return value2;
        return v;
    default:
        return v;
    }
}

bool MMidiEditFunctions::velocity(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    {
        PVelocitySetupDialog dialog;
        dialog.run();
        if (!dialog.isConfirmed()) return false;
    }
    // The dialog hands back no settings object. Its choices are read from its defaults group once
    // it has been confirmed, and without that group nothing is changed.
    FDefaults* group = FDefaultPool::instance()->getDefaults(PVelocitySetupDialog::kGroup, 0, false);
    if (!group) return false;
    const int32 type = group->getInt("Type");
    const int32 value1 = group->getInt("Value 1");
    const int32 value2 = group->getInt("Value 2");
    MMidiNoteFilter notes;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        // The average of the notes taken, and how far it lies from that of
        // the whole part: compressing a few notes keeps them where the part
        // as a whole sits.
        double allSum = 0.0;
        double selectedSum = 0.0;
        int32 allCount = 0;
        int32 selectedCount = 0;
        // This walk covers every note of the part, and takes() picks out those that count as
        // selected.
        for (MEvent* event : part.events(&notes, false))
        {
            const int32 v = noteFunctionMidi(event)->getData2();
            allSum += v;
            ++allCount;
            if (!part.takes(event)) continue;
            selectedSum += v;
            ++selectedCount;
        }
        const double averageSelected = selectedCount > 0 ? selectedSum / selectedCount : 0.0;
        const double averageAll = allCount > 0 ? allSum / allCount : 0.0;
        // Only Compress/Expand uses the shift. With a part average of 70 and a selected average of
        // 90 it is -20, so velocity 100 at 50 percent goes to 95 and then to 75.
        const int32 shift = int32(std::trunc(averageAll - averageSelected));
        // A second walk is needed because both averages must be complete before the first velocity
        // is worked out.
        for (MEvent* event : part.events(&notes, true))
        {
            MMidiEvent* note = noteFunctionMidi(event);
            const int32 v = note->getData2();
            const int32 n = velocityOf(type, value1, value2, averageSelected, shift, v);
            if (n != v) pass.addCommand(new MMidiCVerticalCommand(note, part.node, n));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Velocity"));
}
