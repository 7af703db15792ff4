#pragma once
// What the action tests share: a log of what executors were told, an executor
// that records the action messages, a dependent that counts change codes, the
// application object that receives "UpdateEditMenus", a settable clock and a
// scope that puts the undo limit back.

#include "base/actions/gactionprocessor.h"
#include "base/controller/fguihost.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"

#include <string>
#include <vector>

namespace actiontesting
{

using Log = std::vector<std::string>;

// Answers the action messages of the protocol by logging "<message>:<name>".
// On "Execute" it marks the action undoable when told to; "UniteActions" is
// answered as told.
struct RecordingExecutor : CmObject
{
    RecordingExecutor(Log* log, const char* name, bool undoable = true)
        : log(log), name(name), undoable(undoable)
    {
    }

    bool notify(FMessage& message) override
    {
        if (log) log->push_back(std::string(message.getName()) + ":" + name);
        auto* action = static_cast<GAction*>(message.getObject(GAction::kActionKey));
        if (message.isMessage(GAction::kExecute) && action && undoable) action->setUndoable(true);
        if (message.isMessage(GAction::kUniteActions)) return unite;
        if (message.isMessage(GAction::kGetDescription))
        {
            auto* text = static_cast<CmString*>(message.getObject(GAction::kStringKey));
            if (!describe || !text) return false;
            if (!text->isEmpty()) text->append(", ");
            text->append(name.c_str());
            return true;
        }
        return true;
    }

    Log* log;
    std::string name;
    bool undoable;
    bool unite = false;
    bool describe = false;
};

// A new action "Edit"/"Command" whose executor is held by the action.
inline GAction* makeAction(CmObject* executor, const char16* title = u"")
{
    auto* action = new GAction("Edit", "Command");
    action->setTitle(title);
    if (executor)
    {
        executor->retain();
        action->setObject(GAction::kExecutorKey, executor, true);
        action->setExecutorPointer(executor);
    }
    return action;
}

struct CountingDependent : CmObject
{
    ~CountingDependent() override
    {
        if (FDependencies* dependencies = FDependencies::instance())
            dependencies->removeDependent(nullptr, this);
    }
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

// The application object while it lives (it installs itself as the GUI host
// that answers it); counts the edit-menu updates delivered to it.
struct MenuApplication : CmObject, FGuiHost
{
    MenuApplication() : previous(FGuiHost::install(this)) {}
    ~MenuApplication() override
    {
        FGuiHost::install(previous);
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    }
    bool notify(FMessage& message) override
    {
        if (message.isMessage(GActionProcessorBase::kUpdateEditMenus)) ++updates;
        return true;
    }
    // Delivers what waits and answers the updates that arrived meanwhile.
    int32 deliver()
    {
        const int32 before = updates;
        FMessenger::instance()->deliverMessages();
        FMessenger::instance()->deliverMessages();
        return updates - before;
    }
    bool waiting() const { return FMessenger::instance()->hasMessages(const_cast<MenuApplication*>(this)); }
    CmObject* getApplication() const override { return const_cast<MenuApplication*>(this); }

    FGuiHost* previous;
    int32 updates = 0;
};

inline int64 gNow = 0;
inline int64 testClock()
{
    return gNow;
}

struct UndoLimitScope
{
    explicit UndoLimitScope(int32 limit) { GActionProcessor::setUndoLimit(limit); }
    ~UndoLimitScope() { GActionProcessor::setUndoLimit(saved); }
    int32 saved = GActionProcessor::getUndoLimit();
};

} // namespace actiontesting
