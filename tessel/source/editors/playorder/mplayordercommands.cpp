/*
 * Carries out play order edits by exchanging the value in the command with the one in the model.
 * After each run the command holds what the next undo or redo must put back, so runs have to
 * alternate. A command without a target clears its undoable flag and changes nothing.
 */
#include "editors/playorder/mplayordercommands.h"

#include "editors/playorder/mplayorderlist.h"
#include "model/root/mroot.h"

CM_IMPLEMENT_CLASS(MPlayOrderNameChangeCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MPlayOrderRepeatChangeCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MPlayOrderRepeatModeCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MProjectLengthCommand, MCommand, 0);

MPlayOrderNameChangeCommand::MPlayOrderNameChangeCommand(MPlayOrderList* chain, const char16* name)
    : chain(chain), name(name ? name : u"")
{
}

void MPlayOrderNameChangeCommand::doIt()
{
    // An empty name is refused here because the chain's setName() would ignore it.
    if (!chain || name.isEmpty())
    {
        clearFlags(kCommandUndoable);
        return;
    }
    FString previous(chain->getName());
    chain->setName(name.text16());
    name = previous;
    chain->changed(1);
}

void MPlayOrderRepeatChangeCommand::doIt()
{
    if (!item)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    // With 2 repeats in the item and 4 in the command, doing leaves 4 and 2, and undoing leaves 2
    // and 4.
    const int32 previous = item->getRepeats();
    item->setRepeats(repeats);
    repeats = previous;
    if (chain) chain->changed(1);
}

void MPlayOrderRepeatModeCommand::doIt()
{
    if (!item)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    const int32 previous = item->getItemFlags();
    item->setItemFlags(flags);
    flags = previous;
    // The track hears the chain and brings its engine up to date.
    if (chain) chain->changed(1);
}

void MProjectLengthCommand::doIt()
{
    if (!root)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    const double previous = root->getProjectLength();
    root->setProjectLength(length);
    length = previous;
}
