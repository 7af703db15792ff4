#pragma once
// Edit modifiers: which modifier keys choose which variant of an editing
// action (Command while dragging copies). Each tool or editor registers a
// named group of actions with their default keys in the one process-wide
// pool; at a mouse action it looks its action up and compares the keys
// assigned with the keys held. A missing group or action reads as "not
// assigned" (0), so the action is never chosen.
//
// Persistent form, one sub-list per group under its name, one text per
// action: the keys as the platform controller writes them ("Shift+Command"),
// "none" when not assigned. A stored set that gives one combination to two
// actions of a group is rejected as a whole.

#include "base/containers/cmarray.h"
#include "base/containers/cmorderedarray.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "base/values/fattributelist.h"
#include "base/values/fattributevalue.h"

class GEditModifiers : public CmObject
{
    CM_DECLARE_CLASS(GEditModifiers, CmObject)

    GEditModifiers() = default;
    explicit GEditModifiers(const char8* groupName);
    // The name and every entry.
    GEditModifiers(const GEditModifiers& other);
    GEditModifiers& operator=(const GEditModifiers&) = delete;

    const Veltraxon::String& getName() const { return name; }
    // Sets the action's keys, adding the action when missing.
    bool addAction(const char8* action, int64 modifiers);
    // 0 for an action the group lacks.
    int32 getModifiers(const char8* action) const;
    // By position in name order; null or 0 (and false) without an entry.
    const char8* getActionName(int32 index) const;
    int32 getModifiersAt(int32 index) const;
    bool setModifiersAt(int32 index, int64 modifiers);
    int32 countActions() const;
    // Two different actions carry the same non-zero keys.
    bool hasDuplicates() const;
    // Whether the action's keys are not 0 and exactly the keys held now.
    bool isHeld(const char8* action) const;

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    using ActionList = FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>;
    Veltraxon::String name;
    ActionList actions;
};

class GEditModifierPool : public CmObject
{
    CM_DECLARE_CLASS(GEditModifierPool, CmObject)

    GEditModifierPool();
    // Clones of every group.
    GEditModifierPool(const GEditModifierPool& other);
    GEditModifierPool& operator=(const GEditModifierPool&) = delete;

    // The one pool of the program, made on first use.
    static GEditModifierPool& global();

    // The first group of exactly that name (letter case counts), or null.
    GEditModifiers* findGroup(const char8* groupName) const;
    // Takes over the caller's reference; null is refused.
    bool addGroup(GEditModifiers* group);
    int32 countGroups() const { return groups.count(); }
    GEditModifiers* getGroup(int32 index) const { return static_cast<GEditModifiers*>(groups.at(index)); }

    // Every group under its name.
    bool storeAttributes(FAttributes& attributes) override;
    // Only the groups the pool has; reading never makes one.
    bool restoreAttributes(FAttributes& attributes) override;

    // ----- On the global pool -----
    static GEditModifiers* find(const char8* groupName) { return global().findGroup(groupName); }
    // The first group added while a preference manager exists also makes the
    // page that lets the user reassign the keys, filed under "Editing" - only
    // with the page switch on (off in the program: every group keeps the keys
    // it was registered with).
    static bool add(GEditModifiers* group);
    // What `add` does on this pool.
    bool registerGroup(GEditModifiers* group);
    static void setPageEnabled(bool state);
    static bool isPageEnabled();
    // The keys of an action of a group; 0 without the group or the action.
    static int32 getModifiers(const char8* groupName, const char8* action);
    // Whether that action is held now (see GEditModifiers::isHeld).
    static bool isHeld(const char8* groupName, const char8* action);

private:
    CmArray groups;
};
