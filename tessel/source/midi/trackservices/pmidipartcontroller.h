#pragma once
// PMidiPartController, the command side of the MIDI part's info view: it
// makes the undoable commands that set a part's root key, its quantize grid
// (grid, type and tuplet of the part's own quantize settings) and its swing.
// The view itself comes with the MIDI views.

#include "model/commands/mcommand.h"

class MDataNode;
class MMidiPartEvent;

// Exchanges the part's quantize grid (grid, type, tuplet).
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

private:
    MMidiPartEvent* part;
    MDataNode* node;
    int16 grid;
    int16 type;
    int16 tuplet;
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

class PMidiPartController
{
public:
    // New commands (one reference each); null without a part. The node is
    // the data node that holds the part event.
    static MCommand* makeRootKeyCommand(MMidiPartEvent* part, MDataNode* node, int16 key);
    static MCommand* makeQuantizeCommand(MMidiPartEvent* part, MDataNode* node, int16 grid, int16 type,
                                         int16 tuplet);
    static MCommand* makeSwingCommand(MMidiPartEvent* part, MDataNode* node, double swing);
};
