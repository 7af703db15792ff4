/*
 * Switches a clip's transpose lock by adding or removing one attribute, as a command that can run
 * backwards. A run compares the wanted state with the clip's, asks for write access, changes the
 * attribute and then keeps the opposite state for the next run. Both constructors take a clip
 * reference that the destructor gives back, so the clip stays alive as long as a command points to
 * it.
 */
#include "audio/events/paudiocliptransposelockcommand.h"

#include "audio/events/paudioclip.h"
#include "base/containers/cmcontainer.h"
#include "model/commands/mwriteaccess.h"

PAudioClipTransposeLockCommand::PAudioClipTransposeLockCommand(PAudioClip* clip, bool lock)
    : clip(clip), lock(lock)
{
    if (clip) clip->retain();
}

PAudioClipTransposeLockCommand::PAudioClipTransposeLockCommand(const PAudioClipTransposeLockCommand& other)
    : MCommand(other), clip(other.clip), lock(other.lock)
{
    if (clip) clip->retain();
}

PAudioClipTransposeLockCommand::~PAudioClipTransposeLockCommand()
{
    if (clip) clip->releaseRef();
}

bool PAudioClipTransposeLockCommand::isLocked(const PAudioClip& clip)
{
    // Older files store the switch as a number of either kind.
    FStringIDAttribute* entry = clip.find(kAttribute);
    if (!entry) return false;
    if (entry->getKind() == FAttributeValue::kFloat) return entry->getFloat() != 0.0;
    if (entry->getKind() == FAttributeValue::kInteger) return entry->getInt() != 0;
    return false;
}

void PAudioClipTransposeLockCommand::collectObjects(CmContainer* nodes, CmContainer* /*events*/)
{
    if (nodes && clip) nodes->add(clip);
}

void PAudioClipTransposeLockCommand::doIt()
{
    if (!clip || isLocked(*clip) == lock)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    MWriteAccess access(clip);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    // The check above proved that the clip was in the state !lock. Locking an unlocked clip thus
    // stores false, and the next run removes the attribute again.
    const bool previous = !lock;
    // An unlocked clip carries no attribute, as one never locked.
    if (lock)
        clip->setInt(kAttribute, 1);
    else
        clip->removeAttribute(kAttribute);
    lock = previous;
    // The events of the clip play with another transpose.
    clip->setFlags(PAudioClip::kClipSwitchChanged | 0x3);
    clip->changed(1);
}

bool PAudioClipTransposeLockCommand::uniteWith(MCommand* newer)
{
    // Nothing is taken over from the newer command, so this one keeps the state from before its
    // own run.
    return newer && newer->isTypeOf("PAudioClipTransposeLockCommand") &&
           static_cast<PAudioClipTransposeLockCommand*>(newer)->clip == clip;
}
