/*
 * Reads the grid's present value, writes the held one and only then overwrites the held one; that
 * order lets one doIt serve do, undo and redo. Removing a line is the exception: its undo has its
 * own method, fed by the time the removal stored. ready() guards each run, and announce comes
 * after the grid is written, so dependents see the finished state. uniteWith only compares targets
 * and copies nothing, which leaves the older command's stored value intact.
 */
#include "audio/grid/mgridcommands.h"

#include "audio/grid/pgriddefinition.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"

CM_IMPLEMENT_CLASS(MGridBaseTempoCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MGridSigCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MGridOffsetCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MGridTempiCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MGridVariationCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MGridRemovePositionCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MGridSetCommand, MCommand, 0);

void MGridCommand::collectObjects(CmContainer* nodes, CmContainer*)
{
    if (nodes && owner) nodes->add(owner);
}

bool MGridCommand::sameTarget(MCommand* newer) const
{
    if (!newer || !newer->isTypeOf(className())) return false;
    const auto* other = static_cast<MGridCommand*>(newer);
    return other->grid == grid && other->owner == owner;
}

void MGridCommand::announce()
{
    grid->changed(1);
}

void MGridBaseTempoCommand::doIt()
{
    if (!ready()) return;
    const float previous = grid->getTempo();
    grid->setTempo(tempo);
    tempo = previous;
    announce();
}

void MGridSigCommand::doIt()
{
    if (!ready()) return;
    int32 oldNumerator = 4, oldDenominator = 4;
    grid->getSignature(oldNumerator, oldDenominator);
    if (denominator != 0) grid->setSignature(numerator, denominator);
    numerator = oldNumerator;
    denominator = oldDenominator;
    announce();
}

void MGridOffsetCommand::doIt()
{
    if (!ready()) return;
    const double previous = grid->getOffset();
    grid->setOffset(offset);
    offset = previous;
    announce();
}

void MGridTempiCommand::doIt()
{
    if (!ready()) return;
    float previous = 0.0f;
    // Read before the write. With base 120 and no mark at bar 5, a command for 140 stores 120 and
    // marked = false; the next run removes the mark and stores 140 and true. Bar 0 always reports
    // a mark, so it is set, never removed.
    const bool hadMark = grid->tempoAtBar(bar, previous);
    if (marked)
        grid->setTempoAtBar(bar, tempo);
    else
        grid->removeTempoAtBar(bar);
    tempo = previous;
    marked = hadMark;
    announce();
}

bool MGridTempiCommand::uniteWith(MCommand* newer)
{
    return sameTarget(newer) && static_cast<MGridTempiCommand*>(newer)->bar == bar;
}

void MGridVariationCommand::doIt()
{
    if (!ready()) return;
    double current = 0.0;
    grid->positionToTime(index, level, current);
    bool before = false, after = false;
    // The old pins must still be there during this call: setPositionTime then finds marked
    // neighbours and reports no new pins. If they were removed first, it would pin both sides
    // again.
    grid->setPositionTime(index, level, time, before, after);
    // The pins the previous run made go again.
    if (pinnedBefore) grid->removeVariation(int64(index) - 1, level);
    if (pinnedAfter) grid->removeVariation(int64(index) + 1, level);
    announce();
    pinnedBefore = before;
    pinnedAfter = after;
    time = current;
}

bool MGridVariationCommand::uniteWith(MCommand* newer)
{
    if (!sameTarget(newer)) return false;
    const auto* other = static_cast<MGridVariationCommand*>(newer);
    return other->index == index && other->level == level;
}

void MGridRemovePositionCommand::doIt()
{
    if (!ready()) return;
    // Taken before the removal, after which the line falls back to its computed time.
    grid->positionToTime(index, level, time);
    grid->removeVariation(index, level);
    announce();
}

void MGridRemovePositionCommand::undoIt()
{
    if (!ready()) return;
    bool before = false, after = false;
    grid->setPositionTime(index, level, time, before, after);
    if (before) grid->removeVariation(int64(index) - 1, level);
    if (after) grid->removeVariation(int64(index) + 1, level);
    announce();
}

MGridSetCommand::MGridSetCommand(PGridDefinition* grid, CmObject* owner, FAttributes* state)
    : MGridCommand(grid, owner), state(state)
{
    if (state) state->retain();
}

MGridSetCommand::MGridSetCommand(const MGridSetCommand& other) : MGridCommand(other), state(other.state)
{
    if (state) state->retain();
}

MGridSetCommand::~MGridSetCommand()
{
    if (state) state->releaseRef();
}

void MGridSetCommand::doIt()
{
    if (!ready() || !state) return;
    auto* current = new FAttributes;
    grid->storeAttributes(*current);
    grid->restoreAttributes(*state);
    state->releaseRef();
    // The reference from creation becomes the command's own, matched by the release in the
    // destructor or the next run.
    state = current;
    grid->markChanged(PGridDefinition::kAllChanged);
    announce();
}
