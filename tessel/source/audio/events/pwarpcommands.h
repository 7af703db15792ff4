#pragma once
// The undoable commands that change a clip's warp scale: exchange the whole
// scale, insert, remove or move one tab; and the one that exchanges its slice
// list. The scale, move and slice commands swap a
// kept state with the clip's, so undo is do again; insert and remove are
// each other's reverse. The clip is not held: it outlives its commands in
// the history. Each change sets the clip's change bits 0x10000 and 3 and
// announces it.

#include "model/commands/mcommand.h"

#include <string>

class AiffRexData;
class PAudioClip;
class PWarpTab;

class PWarpScaleSetCommand : public MCommand
{
    CM_DECLARE_CLASS(PWarpScaleSetCommand, MCommand)

    // Takes over the caller's reference of the scale (which may be null).
    PWarpScaleSetCommand(PAudioClip* clip = nullptr, CmObject* scale = nullptr,
                         const char8* key = "Warpscale");
    PWarpScaleSetCommand(const PWarpScaleSetCommand& other);
    PWarpScaleSetCommand& operator=(const PWarpScaleSetCommand&) = delete;
    ~PWarpScaleSetCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    // A later exchange of the same clip's scale.
    bool uniteWith(MCommand* newer) override;

    // The scale the next run puts in; no reference added.
    CmObject* getKeptScale() const { return scale; }

private:
    PAudioClip* clip;
    CmObject* scale;
    std::string key;
};

class PWarpInsertTabCommand : public MCommand
{
    CM_DECLARE_CLASS(PWarpInsertTabCommand, MCommand)

    // Takes over the caller's reference of the tab.
    PWarpInsertTabCommand(PAudioClip* clip = nullptr, PWarpTab* tab = nullptr);
    PWarpInsertTabCommand(const PWarpInsertTabCommand& other);
    PWarpInsertTabCommand& operator=(const PWarpInsertTabCommand&) = delete;
    // The tab goes with the command while it is outside the scale.
    ~PWarpInsertTabCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override { insert(); }
    void undoIt() override { remove(); }

    PWarpTab* getTab() const { return tab; }

protected:
    void insert();
    void remove();

    PAudioClip* clip;
    PWarpTab* tab;
};

class PWarpRemoveTabCommand : public PWarpInsertTabCommand
{
    CM_DECLARE_CLASS(PWarpRemoveTabCommand, PWarpInsertTabCommand)

    // Takes a reference of its own: the tab is in the scale.
    PWarpRemoveTabCommand(PAudioClip* clip = nullptr, PWarpTab* tab = nullptr);
    PWarpRemoveTabCommand(const PWarpRemoveTabCommand& other);
    ~PWarpRemoveTabCommand() override;

    void doIt() override { remove(); }
    void undoIt() override { insert(); }
};

class PWarpMoveTabCommand : public MCommand
{
    CM_DECLARE_CLASS(PWarpMoveTabCommand, MCommand)

    // Takes a reference of its own on the tab.
    PWarpMoveTabCommand(PAudioClip* clip = nullptr, PWarpTab* tab = nullptr, double position = 0.0,
                        double warped = 0.0);
    PWarpMoveTabCommand(const PWarpMoveTabCommand& other);
    PWarpMoveTabCommand& operator=(const PWarpMoveTabCommand&) = delete;
    ~PWarpMoveTabCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    // Negative values are ignored.
    void doIt() override;
    void undoIt() override { doIt(); }
    // A later move of the same tab of the same clip: moving another tab is
    // a step of its own, or its undo would be lost.
    bool uniteWith(MCommand* newer) override;

    PWarpTab* getTab() const { return tab; }
    double getPosition() const { return position; }
    double getWarped() const { return warped; }

private:
    PAudioClip* clip;
    PWarpTab* tab;
    double position;
    double warped;
};

// Exchanges the clip's slice list ("RexAttribute"); a list without slices,
// or none, removes the slicing. Never unites.
class PAudioSliceCommand : public MCommand
{
    CM_DECLARE_CLASS(PAudioSliceCommand, MCommand)

    // Takes over the caller's reference of the list (which may be null).
    PAudioSliceCommand(PAudioClip* clip = nullptr, AiffRexData* slices = nullptr);
    PAudioSliceCommand(const PAudioSliceCommand& other);
    PAudioSliceCommand& operator=(const PAudioSliceCommand&) = delete;
    ~PAudioSliceCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

    AiffRexData* getKeptSlices() const { return slices; }

private:
    PAudioClip* clip;
    AiffRexData* slices;
};
