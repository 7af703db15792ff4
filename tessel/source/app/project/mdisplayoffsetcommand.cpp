/*
 * Exchanges the offsets a command holds with those in effect, which makes doIt its own inverse.
 * The shared base class keeps the setup alive and tells whether the old values come from the
 * transport device or from the setup. The setup is written in either case.
 */
#include "app/project/mdisplayoffsetcommand.h"

#include "app/project/parrangesetup.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transportdevices/transportdevice.h"

MProjectOffsetCommand::MProjectOffsetCommand(MRoot* root, PArrangeSetup* setup) : root(root), setup(setup)
{
    if (setup) setup->retain();
}

MProjectOffsetCommand::MProjectOffsetCommand(const MProjectOffsetCommand& other)
    : MCommand(other), root(other.root), setup(other.setup)
{
    // Each copy takes its own reference, because each destructor releases one.
    if (setup) setup->retain();
}

MProjectOffsetCommand::~MProjectOffsetCommand()
{
    if (setup) setup->releaseRef();
}

TransportDevice* MProjectOffsetCommand::activeTransport() const
{
    MProject* projects = MProject::instance();
    // The root is only compared here, not dereferenced; the command holds no reference to it.
    if (!root || !projects || projects->getActiveRoot() != root) return nullptr;
    return TransportDevice::getInstance();
}

// ---------------------------------------------------------------------------

MDisplayOffsetCommand::MDisplayOffsetCommand(MRoot* root, PArrangeSetup* setup, const TTime& start,
                                             const TTime& displayOffset)
    : MProjectOffsetCommand(root, setup), start(start), displayOffset(displayOffset)
{
}

void MDisplayOffsetCommand::doIt()
{
    if (!setup)
    {
        // Without a setup nothing is exchanged, so the command withdraws from undo.
        clearFlags(kCommandUndoable);
        return;
    }
    // What is in effect now, counted in the held times' own domains.
    TTime previousStart(start.domain, 0.0);
    TTime previousOffset(displayOffset.domain, 0.0);
    if (TransportDevice* transport = activeTransport())
    {
        // The old values are read before the new ones are set; the other way round, undo would
        // restore the new ones.
        previousStart.setTime(transport->getTimecodeOffset());
        previousOffset.setTime(transport->getDisplayOffset());
        transport->setTimecodeOffset(start);
        transport->setDisplayOffset(displayOffset);
    }
    else
    {
        previousStart.setTime(setup->start);
        previousOffset.setTime(setup->displayOffset);
    }
    setup->start.setTime(start);
    setup->displayOffset.setTime(displayOffset);
    // Only the number is taken over and the domain stays. Holding 10 with 4 in effect, one call
    // leaves 10 in effect and 4 held, and the next swaps them back.
    start.value = previousStart.value;
    displayOffset.value = previousOffset.value;
}

// ---------------------------------------------------------------------------

MBarOffsetCommand::MBarOffsetCommand(MRoot* root, PArrangeSetup* setup, int32 barOffset)
    : MProjectOffsetCommand(root, setup), barOffset(barOffset)
{
}

void MBarOffsetCommand::doIt()
{
    if (!setup)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    // The setup's value counts unless the project is active, when the device's replaces it.
    int32 previous = setup->barOffset;
    if (TransportDevice* transport = activeTransport())
    {
        previous = transport->getBarDisplayOffset();
        transport->setBarDisplayOffset(barOffset);
    }
    setup->barOffset = barOffset;
    barOffset = previous;
}
