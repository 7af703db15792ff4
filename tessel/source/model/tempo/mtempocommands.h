#pragma once
// The two undoable changes of one tempo event. Each keeps one value and swaps
// it with the event's own, so do and undo are the same operation. Both report
// their change with bit 1 of the node's change word, so the writing accessor
// they hold refreshes the start times of every later event. Consecutive
// changes of one event unite into one undo step.

#include "model/commands/mcommand.h"

class MTempoEvent;

class MSetTempoCommand : public MCommand
{
    CM_DECLARE_CLASS(MSetTempoCommand, MCommand)

    MSetTempoCommand() = default;
    MSetTempoCommand(MTempoEvent* event, MDataNode* node, float bpm) : event(event), node(node), bpm(bpm) {}
    MSetTempoCommand(const MSetTempoCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

    float getBpm() const { return bpm; }

private:
    MTempoEvent* event = nullptr;
    MDataNode* node = nullptr;
    float bpm = 120.0f;
};

class MTempoTypeCommand : public MCommand
{
    CM_DECLARE_CLASS(MTempoTypeCommand, MCommand)

    MTempoTypeCommand() = default;
    MTempoTypeCommand(MTempoEvent* event, MDataNode* node, int32 function)
        : event(event), node(node), function(function)
    {
    }
    MTempoTypeCommand(const MTempoTypeCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

private:
    MTempoEvent* event = nullptr;
    MDataNode* node = nullptr;
    int32 function = 0;
};
