/*
 * Turns a change of many parameters into automation steps: construction notes the normalized
 * values of a node and the nodes below it, and destruction reports each old and new value to an
 * automation link at one given time. The object must therefore live across the change. A failed
 * collection leaves it empty, so nothing is reported. Two separate functions number a tree's
 * parameters depth first.
 */
#include "model/devices/parameters/pautomationparamcollector.h"

#include "base/values/uvalue.h"
#include "model/devices/nodes/pdevicenode.h"

#include <deque>

namespace
{

PDeviceNode* asNode(FNode* node)
{
    return node && node->isA("PDeviceNode") ? static_cast<PDeviceNode*>(node) : nullptr;
}

} // namespace

PAutomationParamCollector::PAutomationParamCollector(double time, PDeviceNode* node, int32 maxCount)
    : time(time)
{
    collect(node, maxCount);
}

PDeviceNode* PAutomationParamCollector::findAutomationHolder(PDeviceNode* node)
{
    for (PDeviceNode* current = node; current; current = asNode(current->getParent()))
    {
        if (current->getAutomationLink()) return current;
        // An automation owner without a link ends the search: the links above
        // it record other nodes.
        if (current->getNodeFlags() & PDeviceNode::kAutomationOwner) return nullptr;
    }
    return nullptr;
}

// Walks breadth first and keeps all or nothing: with `maxCount` 2, the third parameter found
// empties the list and answers false. A `maxCount` of 0 or less sets no limit.
bool PAutomationParamCollector::collect(PDeviceNode* node, int32 maxCount)
{
    states.clear();
    if (!node) return false;
    std::deque<PDeviceNode*> work{node};
    while (!work.empty())
    {
        PDeviceNode* current = work.front();
        work.pop_front();
        if (PDeviceNode* holder = findAutomationHolder(current))
            for (int32 i = 0; i < current->countParameters(); ++i)
            {
                int32 tag = -1;
                if (!current->getAutomatableTag(i, tag)) continue;
                // The parameter belongs to the node being walked; asking the
                // node the walk started at would give another node's value of
                // the same tag, or none.
                UValue* value = current->getParameterByTag(tag);
                if (!value) continue;
                states.push_back({holder, value, value->getNormalized(), 0.0f});
                if (maxCount > 0 && countStates() > maxCount)
                {
                    states.clear();
                    return false;
                }
            }
        // A child with its own automation switches is left out with everything below it; the start
        // node may be such an owner itself.
        for (int32 i = 0; i < current->countChildren(); ++i)
            if (PDeviceNode* child = asNode(current->getChild(i));
                child && !(child->getNodeFlags() & PDeviceNode::kAutomationOwner))
                work.push_back(child);
    }
    return !states.empty();
}

PAutomationParamCollector::~PAutomationParamCollector()
{
    // Every value goes back to its old state before the first report, with notification off so
    // that the step back is not announced.
    for (State& state : states)
    {
        state.newValue = state.value->getNormalized();
        state.value->enableNotify(false);
        state.value->setNormalized(state.oldValue);
    }
    for (State& state : states)
    {
        if (IDeviceAutomation* link = state.owner->getAutomationLink())
        {
            state.value->setMarked(true);
            // Two reports at the same time, old value then new, make a step rather than a ramp
            // from an earlier point.
            link->parameterChanged(time, state.owner, state.value);
            state.value->setNormalized(state.newValue);
            link->parameterChanged(time, state.owner, state.value);
            state.value->setMarked(false);
        }
        state.value->enableNotify(true);
    }
}

int32 countAllParameters(PDeviceNode* node)
{
    if (!node) return 0;
    int32 count = node->countParameters();
    for (int32 i = 0; i < node->countChildren(); ++i)
        count += countAllParameters(asNode(node->getChild(i)));
    return count;
}

bool findParameterByFlatIndex(PDeviceNode* node, int32 index, PDeviceNode*& outNode, int32& outTag)
{
    if (!node || index < 0) return false;
    const int32 own = node->countParameters();
    if (index < own)
    {
        outNode = node;
        outTag = node->getParameterTag(index);
        return true;
    }
    // With 3 own parameters and children holding 2 and 4, index 6 becomes 3 here, misses the first
    // child, drops to 1 and names the second child's parameter 1. The order must match
    // `countAllParameters`.
    index -= own;
    for (int32 i = 0; i < node->countChildren(); ++i)
    {
        PDeviceNode* child = asNode(node->getChild(i));
        if (!child) continue;
        if (findParameterByFlatIndex(child, index, outNode, outTag)) return true;
        index -= countAllParameters(child);
    }
    return false;
}
