/*
 * Runs a list of borrowed commands as one command and turns what they record into a single
 * undoable action. A run opens a group if none is open, suspends the controller's tracking,
 * executes a held copy of the steps with idle work between them, then restores the controller and
 * closes the group if it opened it. The open group is shared through GActionProcessorBase, which
 * is how nested macros find the outer one. The editing methods change only the step list, never
 * the commands themselves.
 */
#include "gui/commands/gmacrocommand.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/windows/udesktop.h"

#include <algorithm>
#include <optional>

CM_IMPLEMENT_CLASS(GMacroCommand, GCommand, 1);

GMacroCommand::GMacroCommand(const char8* category, const char8* name, const char16* title)
    : GCommand(category, name, title)
{
}

GMacroCommand::GMacroCommand(const char8* category, const char8* name, const UKeyCode& key)
    : GCommand(category, name, key)
{
}

GCommand* GMacroCommand::getStep(int32 index) const
{
    if (index < 0 || index >= countSteps()) return nullptr;
    return steps[static_cast<size_t>(index)];
}

int32 GMacroCommand::execute(int32 keyCode)
{
    if (UDesktop::getFrontModal()) return 0;
    // A macro A holding B, which holds A again, stops here: the inner A answers 0, which is not
    // -1, so B goes on with its next step.
    if (steps.empty() || running) return 0;

    // The first macro of a nested run opens the group the others add to.
    bool outer = false;
    if (!GActionProcessorBase::getOpenGroup())
    {
        auto* group = new GAction(getCategory().text8(), getName().text8());
        if (!getTitle().isEmpty())
        {
            Veltraxon::String title(getTitle());
            title.toWideString();
            group->setTitle(title.text16());
        }
        else
        {
            Veltraxon::String name(getName());
            name.toWideString();
            group->setTitle(name.text16());
        }
        // If the group is refused, outer stays false and nothing is closed below. Once opened, it
        // lives by the processor's reference after this method drops its own.
        outer = GActionProcessorBase::openGroup(group);
        group->releaseRef();
    }

    // A step may remove the macro or one of its commands while it runs.
    retain();
    // The loops walk this copy, so a step that edits the macro cannot invalidate them; a step
    // removed during the run still executes.
    std::vector<GCommand*> runningSteps = steps;
    for (GCommand* step : runningSteps)
        step->retain();
    UController& controller = UController::instance();
    // The earlier state is kept because a nested macro must not switch tracking on again while the
    // outer one is still running.
    const bool wasSuspended = controller.isTrackingSuspended();
    controller.setTrackingSuspended(true);
    // Optional so that the scope can end at a chosen point, before tracking is restored and the
    // group closed.
    std::optional<UController::ActionScope> inAction(std::in_place);
    int32 answer = 0;
    running = true;
    for (GCommand* step : runningSteps)
    {
        answer = step->execute(keyCode);
        if (answer == -1) break;
        // What the step left for the idle pass happens before the next step.
        controller.onIdle();
    }
    running = false;
    inAction.reset();
    controller.setTrackingSuspended(wasSuspended);
    for (GCommand* step : runningSteps)
        step->releaseRef();

    if (outer)
    {
        GActionProcessorBase* destination = nullptr;
        if (GAction* group = GActionProcessorBase::closeGroup(&destination))
        {
            // An empty group is dropped, so a macro that recorded nothing adds no action. With
            // recorded actions the answer becomes 1, even after a step ended the run with -1.
            if (group->countSubActions() > 0)
            {
                group->setUndoable(true);
                if (destination) destination->addAction(group);
                answer = 1;
            }
            group->releaseRef();
        }
    }
    // This may be the last reference, so no member is touched after it; the answer is a local.
    releaseRef();
    return answer;
}

bool GMacroCommand::canExecute(FMessage*)
{
    if (steps.empty() || asking) return false;
    // A macro that is its own first step, directly or through others, would otherwise ask itself
    // without end; the inner question gets false.
    asking = true;
    const bool can = steps.front()->canExecute(nullptr);
    asking = false;
    return can;
}

GCommand* GMacroCommand::addCommand(const char8* category, const char8* name, const char16* title)
{
    GCommandManager& manager = GCommandManager::instance();
    GCommand* command = manager.findCommand(category, name);
    if (!command) command = manager.createCommand(category, name, nullptr, title);
    if (!command) return nullptr;
    steps.push_back(command);
    return command;
}

bool GMacroCommand::addCommandObject(GCommand* command)
{
    if (!command) return false;
    steps.push_back(command);
    return true;
}

bool GMacroCommand::insertCommand(GCommand* command, int32 index)
{
    if (!command || index < 0 || index > countSteps()) return false;
    steps.insert(steps.begin() + index, command);
    return true;
}

bool GMacroCommand::removeCommand(const char8* category, const char8* name)
{
    GCommand* command = GCommandManager::instance().findCommand(category, name);
    return command && removeCommandObject(command);
}

// One call removes one occurrence: from A, B, A, removing A leaves B, A. To remove every
// occurrence, repeat until it answers false.
bool GMacroCommand::removeCommandObject(GCommand* command)
{
    auto found = std::find(steps.begin(), steps.end(), command);
    if (found == steps.end()) return false;
    steps.erase(found);
    return true;
}

bool GMacroCommand::removeCommandAt(int32 index)
{
    if (index < 0 || index >= countSteps()) return false;
    steps.erase(steps.begin() + index);
    return true;
}
