#pragma once
// GAction, the unit of work the framework executes, records for undo and
// shows in the Edit menu: what a menu item, a key command, a macro or an edit
// of the document hands to the command handlers and the action histories.
//
// An action does no work of its own. It names an executor, any object that
// answers the action messages ("Execute", "Undo", "Redo", "UniteActions",
// "Get Action Description", each carrying the action under "Action") in its
// `notify`, and holds child actions, which run before the executor and are
// undone after it, in reverse order. The executor field holds no reference:
// whoever attaches an executor also stores it as an owned object parameter
// ("Executor", "Command", ...), which keeps it alive as long as the action.
//
// Parameters live in an attribute list made on the first write, so an action
// that carries none costs one pointer. Children are held, one reference each.
//
// A new action is not undoable: its executor marks it while it executes, and
// a history records only what ended up undoable.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class FAttributeListImp;
class GActionIdentifier;

class GAction : public CmObject
{
    CM_DECLARE_CLASS(GAction, CmObject)

    // The message names of the action protocol.
    static constexpr const char8* kExecute = "Execute";
    static constexpr const char8* kUndo = "Undo";
    static constexpr const char8* kRedo = "Redo";
    static constexpr const char8* kUniteActions = "UniteActions";
    static constexpr const char8* kGetDescription = "Get Action Description";
    // The keys of its parameters and messages.
    static constexpr const char8* kExecutorKey = "Executor";
    static constexpr const char8* kActionKey = "Action";
    static constexpr const char8* kPrevActionKey = "PrevAction";
    static constexpr const char8* kStringKey = "String";

    // Empty category and name.
    GAction();
    // The texts are copied; null is the empty text.
    GAction(const char8* category, const char8* name);
    // The same flags, executor pointer and texts, a copy of the parameters
    // (held objects are held by the copy too) and copies of the children.
    GAction(const GAction& other);
    GAction& operator=(const GAction&) = delete;
    // Releases the children and the parameters (and with them the executor).
    ~GAction() override;

    // A new action of the same category and name with a copy of the
    // parameters and the title, but no executor and no children.
    GAction* cloneWithoutExecutor() const;

    const FString& getCategory() const { return category; }
    const FString& getName() const { return name; }
    void setCategory(const char8* text) { category.assign(text ? text : ""); }
    void setName(const char8* text) { name.assign(text ? text : ""); }
    // Whether the action is of this category and name (exact texts).
    bool isAction(const char8* categoryText, const char8* nameText) const;

    // Null is the empty text.
    void setTitle(const char16* text);
    const FString& getTitle() const { return title; }

    // A text of its own about the action, kept beside what the executors
    // describe (below); null is the empty text.
    void setDescription(const char16* text) { description.assign(text ? text : u""); }
    const FString& getDescription() const { return description; }

    void setUndoable(bool state) { undoable = state; }
    bool isUndoable() const { return undoable; }

    // Whether a key command invoked the action (a held key acts while down).
    void setFromKey(bool state) { fromKey = state; }
    bool isFromKey() const { return fromKey; }

    // Writes the executor field alone; see the header note on who holds it.
    void setExecutorPointer(CmObject* object) { executor = object; }
    CmObject* getExecutor() const { return executor; }
    // Earlier names of the two.
    void setTarget(CmObject* object) { setExecutorPointer(object); }
    CmObject* getTarget() const { return getExecutor(); }

    // ----- Parameters (null names are refused) -----
    bool setInt(const char8* key, int64 value);
    // 0 when missing.
    int64 getInt(const char8* key) const;
    // False, value untouched, when nothing is stored under the name.
    bool getInt(const char8* key, int64& value) const;
    bool setFloat(const char8* key, double value);
    // 0.0 when missing.
    double getFloat(const char8* key) const;
    // A copy of the text.
    bool setString(const char8* key, const char16* text);
    // Null when missing; valid while the parameter is unchanged.
    const char16* getString(const char8* key) const;
    // With `owned` the action takes over the caller's reference (also when
    // the store fails, so the caller never has to check); else the object is
    // only referred to. Replaces what was stored under the name.
    bool setObject(const char8* key, CmObject* object, bool owned);
    // The object stored under the name (an interface stored there when its
    // object is a framework object), or null, also for a number or a text.
    // No reference added.
    CmObject* getObject(const char8* key) const;
    // Releases what the parameter held; false when there was none.
    bool removeParameter(const char8* key);
    bool removeObject(const char8* key) { return removeParameter(key); }

    // ----- Children -----
    // Takes over the caller's reference; false (nothing taken) for null.
    bool addSubAction(GAction* action);
    // The children, or with `recursive` every descendant.
    int32 countSubActions(bool recursive = false) const;
    GAction* getSubAction(int32 index) const;
    // The first descendant (depth first, the action itself not included) that
    // the identifier matches, or null.
    GAction* findSubAction(GActionIdentifier& identifier) const;
    // Removes a descendant; a child through which it was removed goes as well
    // when no executor is left in it. False when no descendant is the action.
    bool removeSubAction(GAction* action);
    // Adds every descendant to the container, each child before its own
    // descendants; always true.
    bool collectSubActions(CmContainer& container) const;

    // Whether this action or a descendant has an executor / this executor.
    bool hasExecutor() const;
    bool usesExecutor(const CmObject* object) const;

    // Runs the children in order and drops those that stayed not undoable,
    // then sends "Execute" to the executor; an action left with children is
    // undoable. Always true.
    bool execute();
    // Children from the last to the first, then the executor.
    bool undo();
    // Children from the first to the last, then the executor.
    bool redo();
    // Asks the executor, then every child, to describe itself into the text;
    // true when any of them did.
    bool getDescription(CmString& text);

private:
    // Sends the message carrying this action (and the text under "String")
    // to the executor; false without one.
    bool sendToExecutor(const char8* message, CmString* text = nullptr);
    FAttributeListImp& parameterList();

    bool undoable = false;
    bool fromKey = false;
    CmObject* executor = nullptr;
    FString title;
    FString category;
    FString name;
    FString description;
    FAttributeListImp* parameters = nullptr;
    // Holds one reference per child.
    CmLinkedList children;
};

// Picks actions out of a history or a tree of actions: whether an action is
// one it looks for (for example one that refers to an object about to go).
class GActionIdentifier
{
public:
    GActionIdentifier() = default;
    GActionIdentifier(const GActionIdentifier&) = default;
    GActionIdentifier& operator=(const GActionIdentifier&) = default;
    virtual ~GActionIdentifier() = default;

    virtual bool matches(GAction* action) = 0;
};
