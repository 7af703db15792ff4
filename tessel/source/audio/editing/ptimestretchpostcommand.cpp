/*
 * Carries the result of a finished time stretch over to an audio event through up to three
 * commands, performed in a fixed order: clip, size, snap point. Nothing on the event is touched
 * unless the work reports itself done. The work stays referenced for this object's lifetime, the
 * clip only until its replacement has run.
 */
#include "audio/editing/ptimestretchpostcommand.h"

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/process/paudioprocess.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"

CM_IMPLEMENT_CLASS(PTimeStretchPostCommand, MCommand, 0);

PTimeStretchPostCommand::PTimeStretchPostCommand(MMacroCommand* macro, PAudioWork* work, PAudioClip* newClip,
                                                 MAudioEvent* event, MDataNode* contextNode, bool moveStart,
                                                 double newStart, double factor, int32 newOffset)
    : macro(macro), work(work), newClip(newClip), event(event), contextNode(contextNode), moveStart(moveStart),
      newStart(newStart), factor(factor), newOffset(newOffset)
{
    // Event and context node are stored without a reference, so both must outlive this command.
    if (work) work->retain();
    if (newClip) newClip->retain();
}

PTimeStretchPostCommand::PTimeStretchPostCommand(const PTimeStretchPostCommand& other)
    : MCommand(other), macro(other.macro), work(other.work), newClip(other.newClip), event(other.event),
      contextNode(other.contextNode), moveStart(other.moveStart), newStart(other.newStart), factor(other.factor),
      newOffset(other.newOffset)
{
    // Each copy needs its own references, because each destructor releases them.
    if (work) work->retain();
    if (newClip) newClip->retain();
}

PTimeStretchPostCommand::~PTimeStretchPostCommand()
{
    if (newClip) newClip->releaseRef();
    if (work) work->releaseRef();
}

void PTimeStretchPostCommand::doIt()
{
    // A missing work, as after default construction, counts as a failed stretch.
    if (!work || !(work->getFlags() & PAudioWork::kWorkDone))
    {
        setFlags(kCommandFailed);
        return;
    }
    if (macro && event)
    {
        // Each follow-up runs now: the macro has taken its list of commands
        // to run before this one ran.
        const auto follow = [this](MCommand* command)
        {
            MCommand::perform(command);
            // Asked only after the command ran, since running can clear the flag, as this class
            // does itself.
            if (command->isUndoable())
                macro->add(command);
            else
                command->releaseRef();
        };
        if (newClip)
        {
            auto* replace = new MAudioClipReplaceCommand(event, contextNode, newClip, 0);
            replace->setFlags(MAudioClipReplaceCommand::kReplaceInPool);
            follow(replace);
            newClip->releaseRef();
            // Keeps the destructor from releasing the clip a second time.
            newClip = nullptr;
        }
        // Rounds to the nearest whole length: 1001 at factor 1.5 gives 1501.5, stored as 1502.
        const auto length = static_cast<int32>(event->getLength() * factor + 0.5);
        auto* size = new MSizeCommand(event, contextNode);
        size->applyLength(static_cast<double>(length));
        size->applyOffset(static_cast<double>(newOffset));
        if (moveStart) size->applyStart(newStart);
        // The snap point moves with the material; the command holds it inside
        // the clip, where the new offset begins the event.
        const double snap = event->getSnapPosition() * factor;
        follow(size);
        // With snap 200, factor 1.5 and new offset 50 the command gets 350; a snap of zero needs
        // none.
        if (snap != 0.0) follow(new MSnapPointCommand(event, contextNode, snap + static_cast<double>(newOffset)));
    }
    clearFlags(kCommandUndoable);
}
