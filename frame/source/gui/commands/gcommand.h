#pragma once
// Commands: named operations of the program, addressed by category ("File",
// "Edit", "Transport") and name ("Save", "Undo", "Start"). A command does no
// work itself: firing it makes an action of the same category and name and
// hands it to the command manager, which asks the responder chain for an
// object that interprets it (gcommandmanager.h). Menus, key commands, values
// that act as buttons, remote devices and plug-ins fire commands.
//
// Every firing (except of "File" commands and "Key Commands") is copied into
// the process-wide last-command record. A command fired while the controller
// runs its idle pass is posted to the manager and performed at the next
// delivery of posted messages, so that idle clients never run a command in
// the middle of their own pass. GUI thread only: other threads fire through
// GCommandManager::executeCommand.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/commands/ukeycode.h"

#include <vector>

class GCommand : public CmObject
{
    CM_DECLARE_CLASS(GCommand, CmObject)

    // Flags.
    static constexpr uint32 kEnabled = 1;
    static constexpr uint32 kApplicationCommand = 2;

    // Empty texts (the class registry's create function).
    GCommand();
    // A null title shows the translated name.
    GCommand(const char8* category, const char8* name, const char16* title = nullptr);
    // The key goes into the default keys unless it is the empty key.
    GCommand(const char8* category, const char8* name, const UKeyCode& key);
    GCommand(const GCommand& other) = default;
    GCommand& operator=(const GCommand&) = delete;
    ~GCommand() override = default;

    // Fires the command: 1 fired (or queued), 0 nobody interpreted it, -1
    // refused (disabled). `keyCode` is the packed key that fired it, 0 when no
    // key did.
    virtual int32 execute(int32 keyCode = 0);
    // Whether firing would be interpreted; a "MenuItem" of the message goes to
    // the interpreter with the question.
    virtual bool canExecute(FMessage* message);
    // False for plug-in declared commands and the framework's standard menu
    // commands, which cannot be disabled.
    virtual bool isApplicationCommand() const;

    // "MenuSelect" fires and answers 1 whatever the firing gave;
    // "MenuCanSelect" answers 1 or -1 (through "Answer").
    bool notify(FMessage& message) override;
    // A value this command controls fires it when it changes to non-zero.
    void update(CmObject* sender, int32 code) override;

    const Veltraxon::String& getCategory() const { return category; }
    const Veltraxon::String& getName() const { return name; }
    const Veltraxon::String& getTitle() const { return title; }
    bool isCommand(const char8* categoryText, const char8* nameText) const;
    // A macro renamed in the key command editor; the caller moves its keys.
    void setName(const char8* text) { name.assign(text ? text : ""); }
    void setTitle(const char16* text) { title.assign(text ? text : u""); }

    int32 countKeys() const { return static_cast<int32>(keys.size()); }
    // The empty key outside 0..count - 1.
    UKeyCode getKey(int32 index) const;
    void addKey(const UKeyCode& key) { keys.push_back(key); }

    uint32 getFlags() const { return flags; }
    // Commands that plug-ins add lose kApplicationCommand.
    void clearFlags(uint32 bits) { flags &= ~bits; }
    bool isEnabled() const { return (flags & kEnabled) != 0; }
    // Standard and plug-in commands stay enabled whatever is asked.
    void setEnabled(bool state);
    void setApplicationCommand(bool state);

    // The record of the last fired command; empty until a command fires.
    static GCommand& lastCommand();
    // Copies the texts, keys and flags of `other` (the record's update).
    void assign(const GCommand& other);

private:
    Veltraxon::String category;
    Veltraxon::String name;
    Veltraxon::String title;
    std::vector<UKeyCode> keys;
    uint32 flags = kEnabled | kApplicationCommand;
};

// A named group of commands, in the order they were added; it holds one
// reference to each.
class GCommandCategory : public CmObject
{
    CM_DECLARE_CLASS(GCommandCategory, CmObject)

    GCommandCategory() = default;
    // The title is the translated name.
    explicit GCommandCategory(const char8* name);
    // Takes its own references to the commands.
    GCommandCategory(const GCommandCategory& other);
    GCommandCategory& operator=(const GCommandCategory&) = delete;
    ~GCommandCategory() override;

    const Veltraxon::String& getName() const { return name; }
    const Veltraxon::String& getTitle() const { return title; }
    int32 countCommands() const { return static_cast<int32>(commands.size()); }
    // Null outside 0..count - 1.
    GCommand* getCommand(int32 index) const;
    GCommand* findCommand(const char8* commandName) const;
    // Takes over the caller's reference.
    void addCommand(GCommand* command);
    // Releases the category's reference; false when it is not there.
    bool removeCommand(GCommand* command);
    void removeAll();

    auto begin() const { return commands.begin(); }
    auto end() const { return commands.end(); }

private:
    Veltraxon::String name;
    Veltraxon::String title;
    std::vector<GCommand*> commands;
};
