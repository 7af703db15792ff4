#include "gui/values/uvaluelinker.h"

#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"

#include <algorithm>

UValueLinker::UValueLinker(const UValueLinker& other) : CmObject(other), linked(other.linked)
{
    for (UValue* value : linked)
        value->addDependent(this);
    if (other.master)
    {
        master = other.master;
        master->addDependent(this);
    }
}

UValueLinker::~UValueLinker()
{
    setMaster(nullptr);
    for (UValue* value : linked)
        value->removeDependent(this);
}

void UValueLinker::setMaster(UValue* value)
{
    // A master that is also linked stays watched for its linked entry.
    const auto isLinked = [this](UValue* v)
    { return std::find(linked.begin(), linked.end(), v) != linked.end(); };
    if (master && !isLinked(master)) master->removeDependent(this);
    master = value;
    if (!master) return;
    master->addDependent(this);
    syncLinkedValues();
}

void UValueLinker::addLinkedValue(UValue* value)
{
    if (!value || std::find(linked.begin(), linked.end(), value) != linked.end()) return;
    linked.push_back(value);
    value->addDependent(this);
    syncLinkedValues();
}

void UValueLinker::removeLinkedValue(UValue* value)
{
    auto found = std::find(linked.begin(), linked.end(), value);
    if (found == linked.end()) return;
    linked.erase(found);
    if (value != master) value->removeDependent(this);
}

void UValueLinker::syncLinkedValues()
{
    if (!master) return;
    const float normalized = master->getNormalized();
    // A linked value's edit may come back here; walk a copy.
    const std::vector<UValue*> targets = linked;
    for (UValue* value : targets)
        if (std::find(linked.begin(), linked.end(), value) != linked.end())
            value->setNormalizedValue(normalized, true);
}

void UValueLinker::update(CmObject* sender, int32 code)
{
    if (!sender || !sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    if (code == UValue::kDestroyed)
    {
        auto found = std::find(linked.begin(), linked.end(), value);
        if (found != linked.end()) linked.erase(found);
        if (value == master) setMaster(nullptr);
        return;
    }
    if (value == master) syncLinkedValues();
}

void UValueEnableGroup::addValue(UValue* value)
{
    if (!value) return;
    values.push_back(value);
    changed.resize(values.size(), false);
}

void UValueEnableGroup::addValues(UValueContainer& container)
{
    for (int32 index = 0; index < container.countValues(); ++index)
        addValue(container.getValueAt(index));
}

void UValueEnableGroup::applyEnabled(bool newState)
{
    std::fill(changed.begin(), changed.end(), false);
    for (size_t index = 0; index < values.size(); ++index)
    {
        if (values[index]->isEnabled() == newState) continue;
        values[index]->setEnabled(newState);
        changed[index] = true;
    }
    state = newState;
}

void UValueEnableGroup::revert()
{
    for (size_t index = 0; index < values.size(); ++index)
        if (changed[index]) values[index]->setEnabled(!state);
    std::fill(changed.begin(), changed.end(), false);
}
