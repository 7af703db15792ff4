#pragma once
// Automation capture and the flat numbering of a device's parameters.
//
// Before a bulk change of a device (a plug-in or EQ preset loads), a
// PAutomationParamCollector on the stack notes the normalized value of every
// automatable parameter of the device's node tree. When it goes, after the
// change, it writes two automation points at its time for each of them, the
// old value and the new one, through the automation link in charge, so that
// the change shows as a step in the automation. While a point is written the
// value carries the automation-write mark, which keeps the node from setting
// it from automation meanwhile.
//
// The flat numbering counts the parameters of a node and then, depth first in
// child order, those of every node below it, in one running index.

#include "base/object/ftypes.h"

#include <cstddef>
#include <vector>

class PDeviceNode;
class UValue;

class PAutomationParamCollector
{
public:
    struct State
    {
        PDeviceNode* owner; // the node whose automation link records it
        UValue* value;
        float oldValue;
        float newValue;
    };

    // Collects (see collect).
    PAutomationParamCollector(double time, PDeviceNode* node, int32 maxCount);
    // Writes the old and the new value of every collected parameter.
    ~PAutomationParamCollector();
    PAutomationParamCollector(const PAutomationParamCollector&) = delete;
    PAutomationParamCollector& operator=(const PAutomationParamCollector&) = delete;

    // Notes the automatable parameters of the node and of the nodes below it
    // (down to the next automation owners) that an automation link records.
    // With maxCount above 0, more than that many collect nothing (false).
    // True when at least one was collected.
    bool collect(PDeviceNode* node, int32 maxCount);

    int32 countStates() const { return static_cast<int32>(states.size()); }
    const State& getState(int32 index) const { return states[static_cast<std::size_t>(index)]; }

    // The node whose automation link records the node's parameters: the node
    // itself or the nearest one above with a link, not passing an automation
    // owner; null when there is none.
    static PDeviceNode* findAutomationHolder(PDeviceNode* node);

private:
    double time;
    std::vector<State> states;
};

// The node's parameters and those of every node below it.
int32 countAllParameters(PDeviceNode* node);
// The node and tag of a flat index; false beyond the tree.
bool findParameterByFlatIndex(PDeviceNode* node, int32 index, PDeviceNode*& outNode, int32& outTag);
