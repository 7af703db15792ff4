#pragma once
// Two helpers over groups of values.
//
// UValueLinker keeps any number of values at the normalized value of one
// master: whenever the master changes, each linked value is set to it and
// signals an edit. It holds no references, so it watches every value it
// knows: a master or linked value that is destroyed drops out by itself
// (code 2) instead of leaving a pointer the next sync would write through.
//
// UValueEnableGroup enables or disables a set of values in one step and
// later undoes exactly the changes it made.

#include "base/object/cmobject.h"

#include <vector>

class UValue;
class UValueContainer;

class UValueLinker : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UValueLinker, CmObject)

    UValueLinker() = default;
    // The same values linked to the same master, registered with it.
    UValueLinker(const UValueLinker& other);
    UValueLinker& operator=(const UValueLinker&) = delete;
    ~UValueLinker() override;

    // Follows a new master (null: none) and syncs; the same master again
    // re-registers and syncs again.
    void setMaster(UValue* value);
    UValue* getMaster() const { return master; }
    // Appends and syncs all; a value already linked changes nothing.
    void addLinkedValue(UValue* value);
    // No sync.
    void removeLinkedValue(UValue* value);
    // Every linked value from the master's normalized value, as an edit.
    void syncLinkedValues();
    int32 countLinkedValues() const { return static_cast<int32>(linked.size()); }

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

private:
    std::vector<UValue*> linked;
    UValue* master = nullptr;
};

class UValueEnableGroup
{
public:
    UValueEnableGroup() = default;
    // The group holds no references: its owner keeps the values alive.
    void addValue(UValue* value);
    void addValues(UValueContainer& container);
    // Sets the state on every value that differs and remembers which.
    void applyEnabled(bool state);
    // Gives the values changed last their earlier state back.
    void revert();

private:
    std::vector<UValue*> values;
    std::vector<bool> changed;
    bool state = true;
};
