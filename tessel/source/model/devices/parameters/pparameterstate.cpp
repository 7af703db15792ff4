/*
 * Saves the normalized values of a device node tree into nested attribute lists and applies them
 * again. Storing walks the node's own parameters, or the records of a selection, and then calls
 * itself for the children, building a list for each device child. Restoring reads the pairs in the
 * same order, turns them back into whole numbers through restoredNumber, and matches each sub-list
 * to a child before descending. The tag and value lists run in step, so an entry goes into both or
 * the store fails.
 */
#include "model/devices/parameters/pparameterstate.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/nodes/pdevicenode.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr const char8* kTagsKey = "Parameter Tags";
constexpr const char8* kValuesKey = "Parameter Values";
constexpr const char8* kSubSnapshotsKey = "SubSnapshots";

PDeviceNode* stateAsNode(FNode* node)
{
    return node && node->isA("PDeviceNode") ? static_cast<PDeviceNode*>(node) : nullptr;
}

bool addPair(FAttributes& attributes, int32 tag, double value)
{
    return attributes.addInt(kTagsKey, tag) && attributes.addFloat(kValuesKey, value);
}

// The first child whose identity is the text, exactly (titles do not count).
PDeviceNode* childWithIdentity(PDeviceNode& node, const char8* identity)
{
    for (int32 i = 0; i < node.countChildren(); ++i)
        if (PDeviceNode* child = stateAsNode(node.getChild(i)); child && child->getID() == identity)
            return child;
    return nullptr;
}

} // namespace

int32 PParameterState::restoredNumber(const UValue& value, float normalized)
{
    const double low = value.getMin();
    // Widened before the subtraction, so a range from -2147483648 to 2147483647 does not overflow
    // an int32.
    const double range = static_cast<double>(value.getMax()) - low;
    const double exact = low + range * static_cast<double>(normalized);
    // A stored whole number comes back a hair off it either way; the nudge
    // (far below one step) keeps truncation from taking it one step down.
    const double nudge = 1e-6 * range;
    // With a range of 0 to 127 the nudge is 0.000127: 63.999998 becomes 64.000125 and gives 64.
    // Below zero it is subtracted, so with -64 to 63 the number -9.999998 gives -10.
    const double number = exact >= 0.0 ? std::trunc(exact + nudge) : std::trunc(exact - nudge);
    return value.bound(static_cast<int32>(number));
}

bool PDeviceNode::storeParameterState(FAttributes& attributes, PParameterSelection* selection)
{
    bool storedOwn = false;
    bool ownHandled = false;
    if (selection)
    {
        // A node that takes no part stores nothing of its own but still visits its children; one
        // with 0 records falls through to the full list below.
        if (!selection->takesPart(this))
            ownHandled = true;
        else if (selection->countRecords(this) > 0)
        {
            ownHandled = true;
            CmArray records(0, 10);
            records.ownership = 1;
            selection->getRecords(this, records);
            for (int32 i = 0; i < records.count(); ++i)
            {
                CmObject* element = records.at(i);
                if (!element || !element->isA("ParameterTagState")) continue;
                auto* record = static_cast<ParameterTagState*>(element);
                double value = record->value;
                if (!record->hasValue)
                {
                    // A record without a value takes the parameter's current one, or 0.0 when the
                    // node has no such tag.
                    UValue* parameter = getParameterByTag(record->tag);
                    value = parameter ? parameter->getNormalized() : 0.0;
                }
                if (!addPair(attributes, record->tag, value)) return false;
                storedOwn = true;
            }
        }
    }
    if (!ownHandled)
        for (int32 i = 0; i < countParameters(); ++i)
        {
            const int32 tag = getParameterTag(i);
            if (tag < 0) return false;
            if (UValue* parameter = getParameterByTag(tag))
            {
                if (!addPair(attributes, tag, parameter->getNormalized())) return false;
                storedOwn = true;
            }
        }

    const int32 children = countChildren();
    for (int32 i = 0; i < children; ++i)
    {
        FNode* childNode = getChild(i);
        if (!childNode) return false;
        PDeviceNode* child = stateAsNode(childNode);
        if (!child) continue;
        auto* sub = new FAttributes;
        bool written = sub->setString("SubNodeName", child->getID().text8());
        // The stored index counts children that are not device nodes too, because restoring passes
        // it to getChild.
        written = sub->setInt("SubNodeIndex", i) && written;
        written = sub->setString("SubNodeClass", child->getClassName().text8()) && written;
        if (!written)
        {
            sub->releaseRef();
            return false;
        }
        // False here drops this child's list, whether it had nothing to store or failed, and the
        // remaining children are still stored.
        if (!child->storeParameterState(*sub, selection))
        {
            sub->releaseRef();
            continue;
        }
        if (!attributes.queueObject(kSubSnapshotsKey, sub))
        {
            sub->releaseRef();
            return false;
        }
    }
    return storedOwn || children > 0;
}

bool PDeviceNode::restoreParameterState(FAttributes& attributes)
{
    const bool onGuiThread = UController::isMainThread();
    // The lists are read with a running position, so a list read before must start again at its
    // first entry.
    attributes.rewindList(kTagsKey);
    attributes.rewindList(kValuesKey);
    attributes.rewindList(kSubSnapshotsKey);

    int64 tag = 0;
    double stored = 0.0;
    while (attributes.nextInt(kTagsKey, tag) && attributes.nextFloat(kValuesKey, stored))
    {
        const float normalized = static_cast<float>(stored);
        // Written as a negated range so that NaN fails too. Pairs applied before a bad one keep
        // their new values.
        if (tag < 0 || tag > std::numeric_limits<int32>::max() || !(normalized >= 0.0f && normalized <= 1.0f))
            return false;
        UValue* parameter = getParameterByTag(static_cast<int32>(tag));
        if (!parameter) return false;
        // Off the GUI thread the dependents hear of it on the GUI thread.
        const bool immediate = parameter->isImmediate();
        if (!onGuiThread) parameter->setImmediate(false);
        parameter->setValueAndUpdate(PParameterState::restoredNumber(*parameter, normalized));
        if (!onGuiThread) parameter->setImmediate(immediate);
    }

    // From here a failure is remembered but does not stop the loop, so the other children still
    // get their values.
    bool result = true;
    while (FAttributes* sub = attributes.nextObject(kSubSnapshotsKey))
    {
        const char8* name = sub->getString8Ptr("SubNodeName");
        int64 index = 0;
        const bool hasIndex = sub->getInt64("SubNodeIndex", index);
        const char8* className = sub->getString8Ptr("SubNodeClass");
        if (!name || !hasIndex || !className)
        {
            result = false;
            sub->releaseRef();
            continue;
        }
        PDeviceNode* atIndex = index >= 0 && index < countChildren()
                                   ? stateAsNode(getChild(static_cast<int32>(index)))
                                   : nullptr;
        PDeviceNode* byIdentity = childWithIdentity(*this, name);
        PDeviceNode* target = nullptr;
        // The class must match in each case. Name and position together win, then the name (a
        // child moved from 1 to 3), then the position (a child renamed in place).
        if (atIndex && atIndex->getID() == name && atIndex->getClassName() == className)
            target = atIndex;
        else if (byIdentity && byIdentity->getClassName() == className)
            target = byIdentity;
        else if (atIndex && atIndex->getClassName() == className)
            target = atIndex;
        if (!target || !target->restoreParameterState(*sub)) result = false;
        sub->releaseRef();
    }
    return result;
}
