#pragma once
// The undoable changes of an audio clip's grid definition. Each command holds
// the grid, the clip that owns it (neither counted: the clip outlives its
// commands in the history and keeps the grid) and one stored value; doing
// swaps the stored value with the grid's, so undo is the same swap again and
// redo once more. Every run ends by telling the grid's dependents (`changed`
// with 1), which makes the clip apply the grid's change flags. A command
// without grid or owner does nothing.
//
// Tempo, signature, offset, bar tempo and line moves of one grid and clip
// unite (bar tempo: of one bar; line moves: of one position), so that a drag
// is one undo step that keeps the value from before its first command.

#include "model/commands/mcommand.h"

class FAttributes;
class PGridDefinition;

// The common part; not a class of the registry: each command registers with
// MCommand as its parent.
class MGridCommand : public MCommand
{
    CM_DECLARE_CLASS_IDENTITY(MGridCommand, MCommand)

    PGridDefinition* getGrid() const { return grid; }
    CmObject* getOwner() const { return owner; }

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void undoIt() override { doIt(); }

protected:
    MGridCommand(PGridDefinition* grid, CmObject* owner) : grid(grid), owner(owner) {}
    MGridCommand(const MGridCommand& other) = default;

    bool ready() const { return grid && owner; }
    // Of the same class, grid and owner.
    bool sameTarget(MCommand* newer) const;
    void announce();

    PGridDefinition* grid;
    CmObject* owner;
};

class MGridBaseTempoCommand : public MGridCommand
{
    CM_DECLARE_CLASS(MGridBaseTempoCommand, MGridCommand)

    MGridBaseTempoCommand(PGridDefinition* grid = nullptr, CmObject* owner = nullptr, float tempo = 120.0f)
        : MGridCommand(grid, owner), tempo(tempo)
    {
    }

    void doIt() override;
    bool uniteWith(MCommand* newer) override { return sameTarget(newer); }

private:
    float tempo;
};

class MGridSigCommand : public MGridCommand
{
    CM_DECLARE_CLASS(MGridSigCommand, MGridCommand)

    MGridSigCommand(PGridDefinition* grid = nullptr, CmObject* owner = nullptr, int32 numerator = 4,
                    int32 denominator = 4)
        : MGridCommand(grid, owner), numerator(numerator), denominator(denominator)
    {
    }

    // A stored denominator of 0 leaves the signature, but the grid's still
    // becomes the stored one.
    void doIt() override;
    bool uniteWith(MCommand* newer) override { return sameTarget(newer); }

private:
    int32 numerator;
    int32 denominator;
};

class MGridOffsetCommand : public MGridCommand
{
    CM_DECLARE_CLASS(MGridOffsetCommand, MGridCommand)

    MGridOffsetCommand(PGridDefinition* grid = nullptr, CmObject* owner = nullptr, double offset = 0.0)
        : MGridCommand(grid, owner), offset(offset)
    {
    }

    void doIt() override;
    bool uniteWith(MCommand* newer) override { return sameTarget(newer); }

private:
    double offset;
};

class MGridTempiCommand : public MGridCommand
{
    CM_DECLARE_CLASS(MGridTempiCommand, MGridCommand)

    MGridTempiCommand(PGridDefinition* grid = nullptr, CmObject* owner = nullptr, int32 bar = 0,
                      float tempo = 120.0f)
        : MGridCommand(grid, owner), bar(bar), tempo(tempo)
    {
    }

    // A bar without a mark of its own gets its mark taken away again on the
    // swap back, rather than one at the tempo it followed.
    void doIt() override;
    bool uniteWith(MCommand* newer) override;

private:
    int32 bar;
    float tempo;
    bool marked = true;
};

class MGridVariationCommand : public MGridCommand
{
    CM_DECLARE_CLASS(MGridVariationCommand, MGridCommand)

    // Moves the line at (index, level) to `time` seconds.
    MGridVariationCommand(PGridDefinition* grid = nullptr, CmObject* owner = nullptr, int32 index = 0,
                          int32 level = 0, double time = 0.0)
        : MGridCommand(grid, owner), index(index), level(level), time(time)
    {
    }

    // The first run pins the untouched neighbours; undo moves the line back
    // and removes those pins; redo pins them again.
    void doIt() override;
    bool uniteWith(MCommand* newer) override;

private:
    int32 index;
    int32 level;
    bool pinnedBefore = false;
    bool pinnedAfter = false;
    double time;
};

class MGridRemovePositionCommand : public MGridCommand
{
    CM_DECLARE_CLASS(MGridRemovePositionCommand, MGridCommand)

    MGridRemovePositionCommand(PGridDefinition* grid = nullptr, CmObject* owner = nullptr, int32 index = 0,
                               int32 level = 0)
        : MGridCommand(grid, owner), index(index), level(level)
    {
    }

    // Removes the line's mark, keeping its time for undo.
    void doIt() override;
    // Puts the line back at its time without leaving pins of its own.
    void undoIt() override;

private:
    int32 index;
    int32 level;
    double time = -1.0;
};

class MGridSetCommand : public MGridCommand
{
    CM_DECLARE_CLASS(MGridSetCommand, MGridCommand)

    // Takes a reference of its own of the grid state to put in.
    MGridSetCommand(PGridDefinition* grid = nullptr, CmObject* owner = nullptr, FAttributes* state = nullptr);
    MGridSetCommand(const MGridSetCommand& other);
    ~MGridSetCommand() override;

    // Exchanges the whole grid with the held state and marks every change.
    void doIt() override;

private:
    FAttributes* state;
};
