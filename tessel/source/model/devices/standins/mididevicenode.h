#pragma once
// The nodes of a MIDI device definition as the document model recognises
// them: by their qualified class names. The MIDI device definitions take
// these classes over.

#include "model/devices/nodes/pdevicenode.h"

#include <cstring>

namespace Midi::Device
{

class NodeBase : public PDeviceNode
{
public:
    explicit NodeBase(const char8* name = nullptr) : PDeviceNode(name) {}
    NodeBase(const NodeBase& other) = default;

    const char* className() const override { return "Midi::Device::NodeBase"; }
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, className()) == 0; }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "Midi::Device::NodeBase") == 0) || PDeviceNode::isA(name);
    }
    CmObject* clone() const override { return new NodeBase(*this); }
};

class Device : public NodeBase
{
public:
    explicit Device(const char8* name = nullptr) : NodeBase(name) {}
    Device(const Device& other) = default;

    const char* className() const override { return "Midi::Device::Device"; }
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, className()) == 0; }
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "Midi::Device::Device") == 0) || NodeBase::isA(name);
    }
    CmObject* clone() const override { return new Device(*this); }
};

} // namespace Midi::Device
