#include "midi/trackservices/pmidipartcontroller.h"

#include "base/containers/cmcontainer.h"
#include "base/object/fclass.h"
#include "midi/commands/mmidicommands.h"
#include "midi/model/mmidipartevent.h"
#include "model/quantize/mgridquantize.h"
#include "model/nodes/mdatanode.h"

CM_IMPLEMENT_CLASS(MMidiPartQuantizeCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiPartSwingCommand, MCommand, 1);

namespace
{

void collect(CmContainer* nodes, CmContainer* events, MDataNode* node, CmObject* part)
{
    if (nodes && node) nodes->add(node);
    if (events && part) events->add(part);
}

void announce(MDataNode* node, MMidiPartEvent* part)
{
    if (!node) return;
    node->notifyEventChanged(part, true);
    node->changed(1);
}

} // namespace

void MMidiPartQuantizeCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collect(nodes, events, node, part);
}

void MMidiPartQuantizeCommand::doIt()
{
    MGridQuantize* settings = part ? part->getQuantize() : nullptr;
    if (!settings) return;
    const int16 oldGrid = settings->getGrid();
    const int16 oldType = settings->getType();
    const int16 oldTuplet = settings->getTuplet();
    settings->setGrid(grid);
    settings->setType(type);
    settings->setTuplet(tuplet);
    grid = oldGrid;
    type = oldType;
    tuplet = oldTuplet;
    announce(node, part);
}

void MMidiPartSwingCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collect(nodes, events, node, part);
}

void MMidiPartSwingCommand::doIt()
{
    MGridQuantize* settings = part ? part->getQuantize() : nullptr;
    if (!settings) return;
    const double old = settings->getSwing();
    settings->setSwing(swing);
    swing = old;
    announce(node, part);
}

MCommand* PMidiPartController::makeRootKeyCommand(MMidiPartEvent* part, MDataNode* node, int16 key)
{
    return part ? new MMidiPartRootKeyCommand(part, node, key) : nullptr;
}

MCommand* PMidiPartController::makeQuantizeCommand(MMidiPartEvent* part, MDataNode* node, int16 grid,
                                                   int16 type, int16 tuplet)
{
    return part ? new MMidiPartQuantizeCommand(part, node, grid, type, tuplet) : nullptr;
}

MCommand* PMidiPartController::makeSwingCommand(MMidiPartEvent* part, MDataNode* node, double swing)
{
    return part ? new MMidiPartSwingCommand(part, node, swing) : nullptr;
}
