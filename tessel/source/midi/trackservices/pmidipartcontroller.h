#pragma once
// PMidiPartController, the info line of MIDI parts ("MidiPartInfoView"): the
// fields every part shows, and the part's root key, quantize grid and swing,
// which it turns into undoable commands for every selected part (the grid
// and type of the part's own quantize settings, or free; the swing). It is
// the "EventController" and "MultiEventController" of "MMidiPartEvent".

#include "model/commands/mcommand.h"
#include "model/events/meventinfocontroller.h"

class MDataNode;
class MMidiPartEvent;

// Exchanges the part's quantize grid (grid, type, tuplet) and, when given,
// whether it is free.
class MMidiPartQuantizeCommand : public MCommand
{
    CM_DECLARE_CLASS(MMidiPartQuantizeCommand, MCommand)

    MMidiPartQuantizeCommand() : MMidiPartQuantizeCommand(nullptr, nullptr, 0, 0, 0) {}
    MMidiPartQuantizeCommand(MMidiPartEvent* part, MDataNode* node, int16 grid, int16 type, int16 tuplet)
        : part(part), node(node), grid(grid), type(type), tuplet(tuplet)
    {
    }
    MMidiPartQuantizeCommand(const MMidiPartQuantizeCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    // The grid becomes free (or quantized) too; untouched unless set.
    void setFree(bool state) { free = state ? 1 : 0; }

private:
    MMidiPartEvent* part;
    MDataNode* node;
    int16 grid;
    int16 type;
    int16 tuplet;
    int8 free = -1;
};

// Exchanges the swing of the part's quantize settings.
class MMidiPartSwingCommand : public MCommand
{
    CM_DECLARE_CLASS(MMidiPartSwingCommand, MCommand)

    MMidiPartSwingCommand() : MMidiPartSwingCommand(nullptr, nullptr, 0.0) {}
    MMidiPartSwingCommand(MMidiPartEvent* part, MDataNode* node, double swing)
        : part(part), node(node), swing(swing)
    {
    }
    MMidiPartSwingCommand(const MMidiPartSwingCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }

private:
    MMidiPartEvent* part;
    MDataNode* node;
    double swing;
};

class PMidiPartController : public MEventInfoController
{
    CM_DECLARE_CLASS_IDENTITY(PMidiPartController, MEventInfoController)

    static constexpr const char8* kViewName = "MidiPartInfoView";
    // The index of "Free" among the quantize entries ("1/4" ... "1/64").
    static constexpr int32 kFreeQuantize = 5;

    // One part, its context set later.
    explicit PMidiPartController(MEvent* part);
    // For a selection handed over later.
    PMidiPartController();
    PMidiPartController(const PMidiPartController& other) = default;
    CmObject* clone() const override { return new PMidiPartController(*this); }

    // The base's values; the quantize and swing fields take edits here.
    UValue* getValue(const char* name) override;
    // An edit of the root key, quantize or swing field goes to every
    // selected part as one undo step; the others as the base has them.
    void update(CmObject* sender, int32 code) override;
    using MEventInfoController::update;
    MCommand* makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value, bool& refused,
                          bool& performed, MEvent* reference, MContext* referenceContext,
                          bool relative) override;

    // Registers the two controllers of "MMidiPartEvent" (once).
    static bool registerControllers();

    // New commands (one reference each); null without a part. The node is
    // the data node that holds the part event.
    static MCommand* makeRootKeyCommand(MMidiPartEvent* part, MDataNode* node, int16 key);
    static MCommand* makeQuantizeCommand(MMidiPartEvent* part, MDataNode* node, int16 grid, int16 type,
                                         int16 tuplet);
    static MCommand* makeSwingCommand(MMidiPartEvent* part, MDataNode* node, double swing);
};
