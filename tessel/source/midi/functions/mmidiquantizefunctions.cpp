// Quantize, Iterative Quantize, Auto Quantize, Undo and Freeze Quantize,
// Quantize Lengths and Quantize Ends.

#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidifunctionpass.h"
#include "midi/functions/mmidifunctiontexts.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmarray.h"
#include "midi/commands/mmidicommands.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/pmidilengthsnap.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

namespace
{

// Null when there is no setup, when it holds no quantize, or when the object is of another class;
// the type test has to come before the cast. Callers end their run on null.
MMidiQuantize* quantizeFunctionProjectGrid()
{
    PMidiSetup* setup = PMidiSetup::instance();
    CmObject* quantize = setup ? setup->getQuantize() : nullptr;
    return quantize && quantize->isA("MMidiQuantize") ? static_cast<MMidiQuantize*>(quantize) : nullptr;
}

// A pass without a root gives a null signature track, which the callers hand on to the grid as it
// is.
Veltraxon::ISignatureTrack* quantizeFunctionSignature(MMidiFunctionPass& pass)
{
    return pass.getRoot() ? pass.getRoot()->getSignatureTrack() : nullptr;
}

// The comparison is exact, so even a tiny offset counts as a quantize that can be undone or
// frozen.
bool quantizeFunctionNotZero(double value)
{
    return !(value == 0.0);
}

} // namespace

// Each note is measured in ticks, matched to the grid from its position before any quantize, and
// written back in the part's own time unit. Start, length and velocity become separate commands,
// gathered in the pass and committed together at the end.
bool MMidiEditFunctions::quantize(MEditUnit* unit, GAction* action, bool checkOnly, bool iterative)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MMidiQuantize* grid = quantizeFunctionProjectGrid();
    if (!grid) return false;
    Veltraxon::ISignatureTrack* signature = quantizeFunctionSignature(pass);
    // The setup needs no null test here, since a grid was found and it can only have come from the
    // setup.
    const PMidiSetup::QuantizeOptions& options = PMidiSetup::instance()->getQuantizeOptions();
    // The floor matters when the setting is zero: the test below asks for a distance smaller than
    // the tolerance, and with zero not even an unmoved note would pass it.
    const double tolerance = std::max(0.00001, double(options.nonQuantize));
    const double random = double(options.randomQuantize);
    // The setup keeps the strength in percent.
    const double strength = std::clamp(double(options.iterativeStrength) / 100.0, 0.0, 1.0);
    MMidiNoteOrChordFilter filter;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        // A part's own setting serves it and every later part without one.
        if (MGridQuantize* own = part.part->getQuantize()) grid = own;
        // The part's start in ticks is the reference handed to the grid for each of its notes.
        const double reference = part.toTicks(part.localStart());
        for (MEvent* event : part.events(&filter, true))
        {
            auto* note = static_cast<MMidiNote*>(event);
            const double start = note->getStart();
            // Adding the stored offset gives the start before earlier quantizing. The grid works
            // from there, so repeated runs do not build on each other's result.
            const double initial = start + note->getInitialStartOffset();
            const double length = note->getLength();
            const double I = part.toTicks(initial);
            const double S = part.toTicks(start);
            double L =
                part.isLinear() ? part.toTicks(start + length) - S : part.toTicks(initial + length) - S;
            // quantizeNote takes length and velocity by reference and may change both, so the
            // values given are kept for the comparison below.
            const double givenLength = L;
            int32 V = note->getData2();
            const int32 givenVelocity = V;
            const double Q = grid->quantizeNote(I, signature, 0, reference, L, V);
            double T = Q;
            // An iterative run moves the note from its present start S only part of the way to Q.
            // With S at 100, Q at 120 and a strength of 60 percent, T is 120 - 20 * 0.4 = 112. The
            // random spread is left out in this mode.
            if (iterative)
                T = Q + (S - Q) * (1.0 - strength);
            else if (random > 0.0)
                T = Q + (2.0 * double(std::rand()) / 2147483647.0 - 1.0) * random;
            const bool lengthChanged = L != givenLength;
            const bool velocityChanged = V != givenVelocity;
            // The tolerance covers the start alone and is in ticks. A changed length or velocity
            // gets the note past this test, and it then receives a start command as well, even if
            // the start hardly moves.
            if (std::fabs(S - T) < tolerance && !lengthChanged && !velocityChanged) continue;
            const double localT = part.toLocal(T);
            // The start command goes in before the length command. Auto Quantize relies on this:
            // it takes a macro for a quantize when the first MNoteQuantizeCommand in it has the
            // start mode.
            pass.addCommand(new MNoteQuantizeCommand(note, part.node, localT, MNoteQuantizeCommand::kStart));
            if (lengthChanged)
            {
                // In seconds the local time of T and the length in ticks go
                // through the tempo as they stand.
                double newLength = L;
                if (part.isLinear() && part.context)
                    newLength = part.context->ppqToSeconds(localT + L) - part.context->ppqToSeconds(localT);
                pass.addCommand(
                    new MNoteQuantizeCommand(note, part.node, newLength, MNoteQuantizeCommand::kLength));
            }
            if (velocityChanged) pass.addCommand(new MMidiData2Command(note, part.node, V));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Quantize"));
}

namespace
{

// Whether a macro is a quantize of exactly the candidates' nodes (and, from
// an editor, only of events the new run would take).
bool quantizeFunctionIsReplaceable(MMacroCommand* macro, MMidiFunctionPass& pass)
{
    // The first quantize command decides what the macro is. Quantize puts a start command first,
    // while Quantize Lengths and Quantize Ends add length commands alone, so their macros are
    // turned down here.
    MNoteQuantizeCommand* first = nullptr;
    for (int32 i = 0; i < macro->countCommands(); ++i)
        if (MCommand* command = macro->commandAt(i); command && command->isA("MNoteQuantizeCommand"))
        {
            first = static_cast<MNoteQuantizeCommand*>(command);
            break;
        }
    if (!first || first->getMode() != MNoteQuantizeCommand::kStart) return false;
    CmArray nodes;
    CmArray events;
    macro->collectObjects(&nodes, &events);
    std::set<CmObject*> changed;
    for (int32 i = 0; i < nodes.count(); ++i)
        changed.insert(nodes.at(i));
    std::set<CmObject*> candidates;
    for (int32 i = 0; i < pass.count(); ++i)
        candidates.insert(pass.at(i).node);
    // The two sets must be equal. A macro that touched one node more or one node less than the new
    // run would is not replaced.
    if (changed != candidates) return false;
    if (!pass.isFromContexts()) return true;
    MMidiNoteOrChordFilter filter;
    std::set<CmObject*> taken;
    for (int32 i = 0; i < pass.count(); ++i)
        for (MEvent* event : pass.at(i).events(&filter, true))
            taken.insert(event);
    // One event outside the new run is enough to refuse. Undoing the macro would put that event
    // back, and the new run would not quantize it again.
    for (int32 i = 0; i < events.count(); ++i)
        if (!taken.count(events.at(i))) return false;
    return true;
}

// Lists the action itself and then its sub-actions, depth first, so an outer macro is looked at
// before those nested in it.
void quantizeFunctionGather(GAction* action, std::vector<GAction*>& out)
{
    out.push_back(action);
    for (int32 i = 0; i < action->countSubActions(); ++i)
        quantizeFunctionGather(action->getSubAction(i), out);
}

} // namespace

// When the last step in the history was a quantize of the same material, it is undone and
// replaced, so that repeated runs leave one step. Otherwise this is a plain, non-iterative
// quantize.
bool MMidiEditFunctions::autoQuantize(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    GAction* last = nullptr;
    MMacroCommand* replaced = nullptr;
    GActionProcessorBase* history = nullptr;
    {
        // The block ends the life of this pass before quantize() makes its own over the same unit.
        MMidiFunctionPass pass(unit);
        if (pass.isEmpty()) return false;
        history = MCommand::historyOf(pass.getRoot());
        // Only the latest action is a candidate. Any other edit made in between leaves the older
        // quantize standing as a step of its own.
        last = history ? history->getLastAction() : nullptr;
        std::vector<GAction*> gathered;
        if (last) quantizeFunctionGather(last, gathered);
        for (GAction* candidate : gathered)
        {
            CmObject* command = candidate->getObject(MCommand::kCommandKey);
            if (!command || !command->isA("MMacroCommand")) continue;
            auto* macro = static_cast<MMacroCommand*>(command);
            if (!quantizeFunctionIsReplaceable(macro, pass)) continue;
            // The first macro that fits ends the search even if it could not be undone. In that
            // case replaced stays null and the new run is added as an ordinary step.
            if (MCommand::undoIfDone(macro)) replaced = macro;
            break;
        }
    }
    // The undone step leaves the history before the new one goes in, so the
    // two are never united; it comes back when the new run fails.
    if (replaced)
    {
        // Both references are taken before the action leaves the history, which may hold the last
        // one. They keep action and macro alive for the way back and are given up at the end in
        // either case.
        last->retain();
        replaced->retain();
        history->removeAction(last);
    }
    const bool done = quantize(unit, action, false, false);
    if (replaced)
    {
        if (!done)
        {
            // The way back mirrors the way in: the macro was undone and then its action removed,
            // so it is performed again before the action returns to the history.
            MCommand::perform(replaced);
            history->addAction(last);
        }
        replaced->releaseRef();
        last->releaseRef();
    }
    return done;
}

// Each note carries the distance from its present start and length to those before quantizing, and
// adding both restores it. A start of 100 with an offset of -7 goes back to 93.
bool MMidiEditFunctions::undoQuantize(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MMidiNoteFilter filter;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        for (MEvent* event : part.events(&filter, true))
        {
            auto* note = static_cast<MMidiNote*>(event);
            const double startOffset = note->getInitialStartOffset();
            const double lengthOffset = note->getInitialLengthOffset();
            // A note with both offsets at zero is already where it was, so it gets no command.
            if (!quantizeFunctionNotZero(startOffset) && !quantizeFunctionNotZero(lengthOffset)) continue;
            pass.addCommand(new MSizeCommand(note, part.node, note->getStart() + startOffset,
                                             note->getLength() + lengthOffset, 0.0, true));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Undo Quantize"));
}

bool MMidiEditFunctions::freezeQuantize(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MMidiNoteFilter filter;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        for (MEvent* event : part.events(&filter, true))
        {
            auto* note = static_cast<MMidiNote*>(event);
            // The same test as in Undo Quantize, so both functions pick the same notes.
            if (!quantizeFunctionNotZero(note->getInitialStartOffset()) &&
                !quantizeFunctionNotZero(note->getInitialLengthOffset()))
                continue;
            pass.addCommand(new MNoteFreezeCommand(note, part.node));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Freeze Quantize"));
}

bool MMidiEditFunctions::quantizeLengths(MEditUnit* unit, GAction* action, bool checkOnly)
{
    // The snap arrives with a reference that this function must give up; the deleter does so on
    // every way out. It is fetched ahead of the check, so without a snap the check answers false
    // too.
    std::unique_ptr<PMidiLengthSnap, void (*)(PMidiLengthSnap*)> snap(getLengthSnap(unit, action),
                                                                      [](PMidiLengthSnap* s)
                                                                      {
                                                                          if (s) s->releaseRef();
                                                                      });
    if (!snap) return false;
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    Veltraxon::ISignatureTrack* signature = quantizeFunctionSignature(pass);
    MMidiNoteFilter filter;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        for (MEvent* event : part.events(&filter, true))
        {
            auto* note = static_cast<MMidiNote*>(event);
            const double start = note->getStart();
            // The length before quantizing is the one snapped, so choosing another length later
            // does not start from an already snapped one.
            const double initialLength = note->getLength() + note->getInitialLengthOffset();
            const double S = part.toTicks(start);
            // In a linear part the length in ticks depends on where the note lies, so it is taken
            // as the distance between its converted end and start. Otherwise the length is used as
            // it stands.
            const double L0 = part.isLinear() ? part.toTicks(start + initialLength) - S : initialLength;
            double length = snap->snapLength(S, signature, L0);
            // The way back goes through the end position too, for the same reason: the snapped end
            // is converted and the start taken off.
            if (part.isLinear()) length = part.toLocal(S + length) - start;
            if (length == note->getLength()) continue;
            pass.addCommand(new MNoteQuantizeCommand(note, part.node, length, MNoteQuantizeCommand::kLength));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Quantize Lengths"));
}

// Moves the end of each note to the grid and leaves the start alone, so the result is a length
// command. The project's grid serves all parts here; a part's own quantize is not consulted.
bool MMidiEditFunctions::quantizeEnds(MEditUnit* unit, GAction* action, bool checkOnly)
{
    if (checkOnly) return hasMidiEventsToProcess(unit, nullptr);
    MMidiFunctionPass pass(unit);
    if (pass.isEmpty()) return false;
    MMidiQuantize* grid = quantizeFunctionProjectGrid();
    if (!grid) return false;
    Veltraxon::ISignatureTrack* signature = quantizeFunctionSignature(pass);
    MMidiNoteFilter filter;
    for (int32 i = 0; i < pass.count(); ++i)
    {
        MMidiFunctionPart& part = pass.at(i);
        for (MEvent* event : part.events(&filter, true))
        {
            auto* note = static_cast<MMidiNote*>(event);
            const double start = note->getStart();
            const double S = part.toTicks(start);
            // The end is measured with the length before quantizing, but from the present start.
            const double E = part.toTicks(start + note->getLength() + note->getInitialLengthOffset());
            double Q = grid->quantizeGrid(E, signature, 0, 0.0);
            // A grid position at or before the start would leave no length. The grid is then asked
            // once more with mode 2, and if that does not lie past the start either, the note
            // stays as it is.
            if (!(Q > S)) Q = grid->quantizeGrid(E, signature, 2, 0.0);
            if (!(Q > S)) continue;
            const double length = part.toLocal(Q) - start;
            // The length is tested again after the conversion to local time, and an unchanged one
            // adds no command.
            if (!(length > 0.0) || length == note->getLength()) continue;
            pass.addCommand(new MNoteQuantizeCommand(note, part.node, length, MNoteQuantizeCommand::kLength));
        }
    }
    return pass.commit(action, MMidiFunctionTexts::get(u"Quantize Ends"));
}
