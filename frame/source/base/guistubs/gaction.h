#pragma once
// GAction, an action of the framework: what a menu item, a key command or an
// edit hands to the command handlers and the action history. It stands in
// until the values and commands layer exists, which extends it.
//
// An action has a category and a name (which together say what it does), a
// title shown for undo and redo, a description text, whether it can be undone,
// a target object to which the history sends the action's messages (not
// held), named object parameters (held or not, as the caller says) and
// sub-actions (held).

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

#include <string>
#include <vector>

class GAction : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GAction, CmObject)

    GAction(const char8* category, const char8* name);
    // Takes its own references to the held parameters and sub-actions.
    GAction(const GAction& other);
    GAction& operator=(const GAction&) = delete;
    ~GAction() override;

    const FString& getCategory() const { return category; }
    const FString& getName() const { return name; }
    // Whether the action is of this category and name (exact texts).
    bool isAction(const char8* categoryText, const char8* nameText) const;

    // Null is the empty text.
    void setTitle(const char16* text);
    const FString& getTitle() const { return title; }
    void setDescription(const char16* text);
    const FString& getDescription() const { return description; }

    // Actions start as not undoable.
    void setUndoable(bool state) { undoable = state; }
    bool isUndoable() const { return undoable; }

    // The object that receives the action's messages; not held.
    void setTarget(CmObject* object) { target = object; }
    CmObject* getTarget() const { return target; }

    // Stores an object under a name, replacing (and releasing, when held) what
    // was there. With `owned` the action takes over the caller's reference.
    void setObject(const char8* key, CmObject* object, bool owned);
    // Null when nothing is stored under the name; no reference added.
    CmObject* getObject(const char8* key) const;
    // Removes the entry (releasing a held object); false when there was none.
    bool removeObject(const char8* key);

    // Takes over the caller's reference.
    void addSubAction(GAction* action);
    int32 countSubActions() const { return static_cast<int32>(subActions.size()); }
    GAction* getSubAction(int32 index) const;

private:
    struct Parameter
    {
        std::string key;
        CmObject* object;
        bool owned;
    };

    FString category;
    FString name;
    FString title;
    FString description;
    bool undoable = false;
    CmObject* target = nullptr;
    std::vector<Parameter> parameters;
    std::vector<GAction*> subActions;
};

// Picks actions out of a history: an identifier says whether an action is one
// it looks for (for example one that refers to an object about to go).
class GActionIdentifier
{
public:
    GActionIdentifier() = default;
    GActionIdentifier(const GActionIdentifier&) = default;
    GActionIdentifier& operator=(const GActionIdentifier&) = default;
    virtual ~GActionIdentifier() = default;

    virtual bool matches(GAction* action) = 0;
};
