#pragma once
// The command manager: the registry of every command of the program (in
// categories), the key command table, and the switchboard through which a
// fired command reaches the object that performs it.
//
// A fired command becomes an action, wrapped in a message ("Interpret", or
// "CanInterpret" to ask) and offered along the responder chain: with a window
// in the desktop's modal plane 1 only that plane's foremost window is asked;
// otherwise the foremost windows of planes 0, 2 and 4, then the handler chain
// (the global manager first), then the application object. The first answer
// that is not 0 decides: above 0 handled, below 0 refused.
//
// `notify` answers a bool, so a responder that must say more than "handled"
// (refused: -1) leaves the integer under "Answer" in the message (`answer`);
// the chain reads it, and a bool alone counts as 1 or 0.
//
// Key commands bind a key to a command by category and name. The table is
// kept sorted by category, then name (all bindings of one command adjacent,
// oldest first) and holds each normalized key at most once: a key fires at
// most one command, a command may have several keys.
//
// GUI thread only, except `executeCommand`: off the GUI thread it posts copies
// of the two names to the global manager, which looks the command up when the
// message is delivered, so the registry is never walked from another thread.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/iactionmanager.h"
#include "gui/commands/ukeycode.h"

#include <string>
#include <vector>

class FAttributes;
class GAction;
class GMacroCommand;
class UMenu;
class UWindow;

// One row of a command table: the key is a character, else a virtual key
// number (0 for none), with the modifier bits of UKeyCode. `flags` is unused.
struct GCommandEntry
{
    const char8* category;
    const char8* name;
    char16 character;
    int32 virtualKey;
    int32 modifiers;
    int32 flags;
};

// A key bound to a command, by category and name. Equal (and ordered) by the
// command alone, never by the key.
class GKeyCommand : public CmObject
{
    CM_DECLARE_CLASS(GKeyCommand, CmObject)

    GKeyCommand() = default;
    // A letter from A to Z is kept in lower case.
    GKeyCommand(const char8* category, const char8* name, const UKeyCode& key);
    GKeyCommand(const GKeyCommand& other) = default;
    GKeyCommand& operator=(const GKeyCommand&) = delete;

    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;

    const UKeyCode& getKey() const { return key; }
    uint32 getPackedKey() const { return packedKey; }
    const std::string& getCategory() const { return category; }
    const std::string& getName() const { return name; }
    bool isCommand(const char8* categoryText, const char8* nameText) const
    {
        return categoryText && nameText && category == categoryText && name == nameText;
    }

    // The record of the factory file "Key Commands.bin": category and name as
    // binary texts, then three bytes: the character's low byte; the virtual
    // key, or the character's high byte when bit 7 of the third is set; the
    // modifiers. True when the archive reports no error.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

private:
    UKeyCode key;
    uint32 packedKey = 0;
    std::string category;
    std::string name;
};

// A plug-in's command handler in the handler chain; holds a reference.
class GPlugCommandHandler : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GPlugCommandHandler, CmObject)

    explicit GPlugCommandHandler(Veltraxon::ICommandHandler* handler);
    GPlugCommandHandler(const GPlugCommandHandler& other);
    GPlugCommandHandler& operator=(const GPlugCommandHandler&) = delete;
    ~GPlugCommandHandler() override;

    Veltraxon::ICommandHandler* getHandler() const { return handler; }
    bool notify(FMessage& message) override;

private:
    Veltraxon::ICommandHandler* handler;
};

class GCommandManager : public CmObject, public Veltraxon::IActionManager2
{
    CM_DECLARE_CLASS(GCommandManager, CmObject)

    // Options.
    static constexpr uint32 kPersist = 1;
    static constexpr uint32 kLocked = 2;
    static constexpr uint32 kMacrosEnabled = 4;

    // A manager of its own (not the global one), empty, options kPersist.
    GCommandManager();
    // Copies the categories (their commands shared), the key tables and the
    // options; the copy is never the global manager.
    GCommandManager(const GCommandManager& other);
    GCommandManager& operator=(const GCommandManager&) = delete;
    ~GCommandManager() override;

    // The global manager, made on first use; it is the first member of its
    // own handler chain.
    static GCommandManager& instance();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // "Interpret"/"CanInterpret" of "Toggle Alternate Key Commands",
    // "PerformAction" (a command fired in the idle pass) and "ExecuteCommand"
    // (a command fired on another thread).
    bool notify(FMessage& message) override;

    uint32 getOptions() const { return options; }
    void setOptions(uint32 bits) { options = bits; }
    // While locked nothing is created: no category, command or key binding.
    void setLocked(bool state) { options = state ? (options | kLocked) : (options & ~kLocked); }
    bool isLocked() const { return (options & kLocked) != 0; }

    // ----- Responder chain -----
    // Offers the message along the chain (see above); 0 when nobody took it.
    static int32 dispatch(FMessage& message);
    // What `responder` answers to the message, from its bool and "Answer".
    static int32 ask(CmObject* responder, FMessage& message);
    // The same for a handler reached otherwise (a base class's notify, an
    // interface that is no object): `handle()` answers whether it took it.
    template <typename Handle>
    static int32 askThrough(FMessage& message, Handle handle)
    {
        clearAnswer(message);
        return takeAnswer(message, handle());
    }
    static void clearAnswer(FMessage& message);
    static bool hasAnswer(const FMessage& message);
    // The integer left under "Answer" (taken off the message), else 1 when
    // handled and 0 when not.
    static int32 takeAnswer(FMessage& message, bool handled);
    // For responders: stores the integer answer and answers whether it is
    // above 0 (handled).
    static bool answer(FMessage& message, int32 value);
    bool canInterpret(GAction* action);
    int32 interpret(GAction* action);
    // Gives the message (which carries an "Action") to the first handler that
    // says its editor can interpret the action; true when that one took it.
    bool dispatchToEditor(FMessage& message);
    // Appends the object unless an equal one is there already; handlers are
    // not held and leave before they go.
    bool addHandler(CmObject* object);
    void removeHandler(CmObject* object);
    bool isHandler(const CmObject* object) const;
    int32 countHandlers() const { return static_cast<int32>(handlers.size()); }

    // Runs the key command editor on this manager as a dialog when the GUI
    // description has its template "KeyCommands"; otherwise nothing happens.
    // `owner` is the one asking.
    void showKeyCommandDialog(CmObject* owner);
    // The key command editor sits above the commands (gui/preferences) and
    // installs how its dialog runs and how the action "Toggle Alternate Key
    // Commands" loads the next key command set, when the library loads.
    // Without them no dialog runs and the action fails.
    struct EditorHooks
    {
        void (*showDialog)(GCommandManager& manager) = nullptr;
        bool (*toggleAlternateKeySet)() = nullptr;
    };
    // Answers the hooks installed before.
    static EditorHooks setEditorHooks(const EditorHooks& hooks);

    // ----- Registry -----
    GCommandCategory* findCategory(const char8* name) const;
    GCommand* findCommand(const char8* category, const char8* name) const;
    int32 countCategories() const { return static_cast<int32>(categories.size()); }
    GCommandCategory* getCategoryAt(int32 index) const;
    bool addCategory(const char8* name);
    // Null while locked.
    GCommand* createCommand(const char8* category, const char8* name, const UKeyCode* key = nullptr,
                            const char16* title = nullptr);
    // Takes over the caller's reference (released when it fails); binds the
    // pending key commands of the command.
    GCommand* addCommandObject(GCommand* command);
    // The existing command, else a new one.
    GCommand* addCommand(const char8* category, const char8* name, const char16* title = nullptr);
    GCommand* addCommandWithKey(const char8* category, const char8* name, const UKeyCode& key);
    // Nothing while locked or for a count below 1.
    void registerCommands(const GCommandEntry* table, int32 count);

    // ----- Key commands -----
    // False while locked or when the key is taken; true, unchanged, for the
    // empty key.
    bool addKeyCommand(const char8* category, const char8* name, const UKeyCode& key);
    bool removeKeyCommand(const UKeyCode& key);
    GKeyCommand* findKeyCommand(const UKeyCode& key) const;
    // Appends the command's bindings in table order (no references added).
    bool findKeyCommands(const char8* category, const char8* name, std::vector<GKeyCommand*>& out) const;
    bool removeKeyCommandsOf(const char8* category, const char8* name);
    // Empties the table and the pending bindings, then binds every command's
    // default keys again.
    void resetKeyCommands();
    void clearKeyCommands();
    int32 countKeyCommands() const { return static_cast<int32>(keyTable.size()); }
    // A binding read for a command that does not exist yet: bound when the
    // command is added. Takes over the caller's reference.
    void addPendingKeyCommand(GKeyCommand* binding);
    int32 countPendingKeyCommands() const { return static_cast<int32>(pendingKeys.size()); }
    // "(" + the bindings' display texts joined by ", " + ")"; false, text
    // untouched, when the command has none.
    bool getKeyText(const char8* category, const char8* name, Veltraxon::String& text) const;
    // A key press nobody else consumed: true when it was bound.
    bool handleKey(const UKeyCode& key);
    void setMenuShortcut(GCommand* command, const UKeyCode& key);
    void updateMenuShortcuts();
    static uint32 keyHash(const UKeyCode& key) { return key.normalized().toInt(); }

    // ----- Macros: only while kMacrosEnabled is set -----
    static constexpr const char8* kMacroCategory = "Macro";
    bool areMacrosEnabled() const { return (options & kMacrosEnabled) != 0; }
    // The macro "Macro"/name, made when missing; null while locked, and for a
    // name a plain command holds.
    GMacroCommand* addMacro(const char8* name, const char16* title = nullptr);
    // The command "Macro"/name (of any class), made as a macro when missing,
    // bound to the key too.
    GCommand* addMacroWithKey(const char8* name, const UKeyCode& key);
    // Undo and Redo never go into a macro.
    static bool isAllowedInMacro(const char8* category, const char8* name);
    // A new menu of the macros ("Macros", flags 1024); the manager keeps it
    // filled until it goes.
    UMenu* createMacroMenu();
    void fillMacroMenu(UMenu& menu);
    void updateMacroMenus();
    bool removeMacroMenu(UMenu* menu);
    // The "Macros" entries of the key command settings.
    bool storeMacros(FAttributes& attributes);
    // Only the given commands of "Macro" (in their order), whether macros
    // are on or not.
    bool storeMacros(FAttributes& attributes, const std::vector<GCommand*>& macros);
    bool restoreMacros(FAttributes& attributes);
    // A menu that goes is no macro menu any more (while the global manager
    // exists).
    static void menuDestroyed(UMenu* menu);

    // ----- Key command files -----
    // The user's settings file, an XML attribute archive, and the factory
    // file beside the program, read when the settings file cannot be.
    static constexpr const char16* kSettingsFile = u"Key Commands";
    static constexpr const char8* kSettingsRoot = "KeyCommands";
    static constexpr const char16* kFactoryFile = u"Key Commands.bin";
    // The settings store's loader and saver (kPersist decides), and the
    // key command editor's write, which always writes.
    static void loadKeyCommands();
    static bool saveKeyCommands();
    static bool writeKeyCommands();
    // The factory file's form: a count, then the bindings of registered
    // commands and a record with the empty key for every command without
    // one. A damaged record ends the read with the alert "Could not read
    // keycommands"; what was read before stays.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // The settings file's form: "Categories" (every command with its keys),
    // then "Macros".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The command's keys as the settings file's command record holds them
    // ("Key", one text or a list); false when it has none.
    bool storeKeys(const char8* category, const char8* name, FAttributes& record) const;

    // ----- The action manager interfaces, in slot order -----
    tresult declareCommand(const char8* category, const char8* name) override;
    tresult removeCommand(const char8* category, const char8* name) override;
    tresult registerCommandHandler(Veltraxon::ICommandHandler* handler) override;
    tresult unregisterCommandHandler(Veltraxon::ICommandHandler* handler) override;
    // Off the GUI thread: posts the firing and answers 0.
    tresult executeCommand(const char8* category, const char8* name) override;
    tresult canExecuteCommand(const char8* category, const char8* name) override;
    int32 getCategoryCount() override { return countCategories(); }
    tresult getCategoryName(int32 index, const char8** name) override;
    int32 findCategoryIndex(const char8* name) override;
    tresult getCategoryTitle(int32 index, const char8** title) override;
    int32 getCommandCount(int32 categoryIndex) override;
    tresult getCommandName(int32 categoryIndex, int32 commandIndex, const char8** name) override;
    tresult getCommandTitle(int32 categoryIndex, int32 commandIndex, const char8** title) override;
    int32 findCommandIndex(int32 categoryIndex, const char8* name) override;
    tresult getLastCommand(const char8** category, const char8** name) override;
    tresult getCategoryTitleW(int32 index, const char16** title) override;
    tresult getCommandTitleW(int32 categoryIndex, int32 commandIndex, const char16** title) override;

    // ----- Earlier names -----
    void addInterpreter(CmObject* object) { addHandler(object); }
    void removeInterpreter(CmObject* object) { removeHandler(object); }
    bool isInterpreter(const CmObject* object) const { return isHandler(object); }
    void setLoading(bool state) { setLocked(state); }
    bool isLoading() const { return isLocked(); }
    // Every command of every category.
    int32 countCommands() const;
    // Removes the category with its commands and every key binding of it.
    void removeCommands(const char8* category);

private:
    struct GlobalTag
    {
    };
    explicit GCommandManager(GlobalTag);

    void collectMenuBars(std::vector<UMenu*>& bars) const;
    template <typename Visit>
    void walkMenuItems(Visit visit) const;
    void changedRegistry();
    GCommandCategory* findOrCreateCategory(const char8* name);
    // Takes the command out of every macro's steps before it goes.
    void forgetInMacros(GCommand* command);
    void restoreKeyCommandList(FAttributes& attributes);

    std::vector<CmObject*> handlers;
    std::vector<GCommandCategory*> categories;
    std::vector<GKeyCommand*> keyTable;
    std::vector<GKeyCommand*> pendingKeys;
    std::vector<UMenu*> macroMenus; // not held: each tells the manager when it goes
    uint32 options = kPersist;
    bool isGlobal = false;
};
