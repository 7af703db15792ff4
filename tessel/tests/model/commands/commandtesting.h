#pragma once
// What the command tests share: a command that changes a counter and logs
// its steps (or changes nothing, or fails), a named event, and a project root
// with its own history, a switchable active state, and counted renumbering
// and renaming.

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <string>
#include <vector>

namespace CommandTesting
{

using Journal = std::vector<std::string>;

class StepCommand : public MCommand
{
    CM_DECLARE_CLASS_NO_RECORD(StepCommand, MCommand)

    enum Behaviour
    {
        kChanges,
        kNoChange,
        kFails,
    };

    StepCommand(std::string name, Journal* journal, int* value = nullptr, Behaviour behaviour = kChanges)
        : name(std::move(name)), journal(journal), value(value), behaviour(behaviour)
    {
    }
    StepCommand(const StepCommand& other) = default;

    void doIt() override
    {
        if (journal) journal->push_back("do " + name);
        if (behaviour == kNoChange) clearFlags(kCommandUndoable);
        if (behaviour == kFails) setFlags(kCommandFailed);
        if (behaviour == kChanges && value) ++*value;
    }
    void undoIt() override
    {
        if (journal) journal->push_back("undo " + name);
        if (value) --*value;
    }
    bool uniteWith(MCommand* newer) override
    {
        if (journal) journal->push_back("unite " + name + " with " + static_cast<StepCommand*>(newer)->name);
        return unites;
    }
    void collectObjects(CmContainer* nodes, CmContainer* events) override
    {
        for (MDataNode* node : touchedNodes)
            if (nodes) nodes->add(node);
        for (MEvent* event : touchedEvents)
            if (events) events->add(event);
    }

    std::string name;
    Journal* journal;
    int* value;
    Behaviour behaviour;
    bool unites = false;
    std::vector<MDataNode*> touchedNodes;
    std::vector<MEvent*> touchedEvents;
};

// Another command class, for the tests of exact class matches.
class OtherStepCommand : public StepCommand
{
    CM_DECLARE_CLASS_NO_RECORD(OtherStepCommand, StepCommand)

    using StepCommand::StepCommand;
    OtherStepCommand(const OtherStepCommand& other) = default;
};

// An event without child node whose name is its own.
class NamedEvent : public ModelTesting::TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(NamedEvent, TimedEvent)

    explicit NamedEvent(const char16* text = u"", double start = 0.0) : TimedEvent(start, 1.0), text(text) {}
    NamedEvent(const NamedEvent& other) = default;

    void setName(const char16* name) override { text = name ? name : u""; }
    const char16* getName() const override { return text.c_str(); }

    std::u16string text;
};

// Counts how often it is attached to and detached from the engine.
class AttachedEvent : public NamedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(AttachedEvent, NamedEvent)

    explicit AttachedEvent(const char16* text = u"", double start = 0.0) : NamedEvent(text, start) {}
    AttachedEvent(const AttachedEvent& other) = default;

    bool refreshContent() override
    {
        ++attached;
        return true;
    }
    bool invalidateContexts() override
    {
        ++detached;
        return true;
    }

    int attached = 0;
    int detached = 0;
};

class CommandRoot : public ModelTesting::TestRoot
{
    CM_DECLARE_CLASS_NO_RECORD(CommandRoot, TestRoot)

    CommandRoot() { history->setClock(&CommandRoot::noUniting); }
    CommandRoot(const CommandRoot& other) : TestRoot(other) {}
    ~CommandRoot() override { history->releaseRef(); }

    GActionProcessor* getActionHistory() const override { return history; }
    bool isActive() const override { return active; }
    void makeNameUnique(MEvent* event) override
    {
        ++renamed;
        std::u16string name = event->getName() ? event->getName() : u"";
        event->setName((name + u" 02").c_str());
    }
    void renumberTracks() override { ++renumbered; }
    // The root of a project is a part, the group of its tracks.
    bool isPart() const override { return true; }
    // Hands a message about an action to the action's command, as the
    // project root does.
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName());
        CmObject* action = message.getObject("Action");
        CmObject* command = action ? static_cast<GAction*>(action)->getObject(MCommand::kCommandKey) : nullptr;
        return command && command->notify(message);
    }

    // Every action comes later than the unite window after the previous one.
    static int64 noUniting()
    {
        static int64 now = 0;
        return now += 1000;
    }

    GActionProcessor* history = new GActionProcessor;
    bool active = false;
    int renamed = 0;
    int renumbered = 0;
    std::vector<std::string> messages;
};

// A root with its list node of the given name, as the tests' project.
struct CommandTree
{
    CommandTree() : root(new CommandRoot), top(new MListNode(u"Tracks"))
    {
        root->setChildNode(top);
        top->setRoot(root);
    }
    ~CommandTree()
    {
        top->releaseRef();
        root->releaseRef();
    }
    CommandTree(const CommandTree&) = delete;
    CommandTree& operator=(const CommandTree&) = delete;

    CommandRoot* root;
    MListNode* top;
};

} // namespace CommandTesting
