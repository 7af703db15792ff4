#pragma once
// Parameter state snapshots: the normalized values of all parameters of a
// device node and of the nodes below it, written into an attribute list
// (PDeviceNode::storeParameterState) and read back (restoreParameterState).
// Presets of the program's own format and device settings use them.
//
// A snapshot holds "Parameter Tags" (integers) and "Parameter Values"
// (normalized floats) for the node's own parameters in table order, and one
// sub-list per child under "SubSnapshots", naming the child by identity
// ("SubNodeName"), position ("SubNodeIndex") and class ("SubNodeClass"), so
// that a child that was renamed or moved still gets its values back.
//
// A store may be limited by a selection of parameters (PParameterSelection),
// whose records (ParameterTagState) name the tags to store and may carry the
// value to store in place of the current one.

#include "base/object/cmobject.h"

class CmContainer;
class PDeviceNode;
class UValue;

// One parameter of a selection.
class ParameterTagState : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(ParameterTagState, CmObject)

    ParameterTagState(int32 tag = 0, float value = 0.0f, bool hasValue = false)
        : tag(tag), value(value), hasValue(hasValue ? 1 : 0)
    {
    }
    ParameterTagState(const ParameterTagState& other) = default;
    ParameterTagState& operator=(const ParameterTagState& other) = default;

    int32 tag;
    // Normalized; stored in place of the parameter's value when hasValue is set.
    float value;
    uint8 hasValue;
};

// What a caller of a store passes to limit it.
class PParameterSelection
{
public:
    virtual ~PParameterSelection() = default;
    // Whether the node takes part (a node that does not stores none of its
    // own parameters).
    virtual bool takesPart(PDeviceNode* node) = 0;
    // How many records the selection holds for the node (0: all of its
    // parameters).
    virtual int32 countRecords(PDeviceNode* node) = 0;
    // Adds the node's records to the container, each with a reference for it.
    virtual void getRecords(PDeviceNode* node, CmContainer& out) = 0;
};

namespace PParameterState
{

// The number a normalized value restores on a value: minimum + (maximum -
// minimum) x normalized, truncated toward zero after a nudge away from zero far
// below one step, so that every whole number stored comes back unchanged.
int32 restoredNumber(const UValue& value, float normalized);

} // namespace PParameterState
