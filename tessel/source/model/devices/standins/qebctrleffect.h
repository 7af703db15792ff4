#pragma once
// What the document model sees of a plug-in device: its type and whether the
// slot holding it sounds. Plug-in hosting takes the class over; the model
// recognises it by class name.
//
// The engine also restores a device's state from a stream and gives it a
// name. The stand-in keeps the state bytes as they came, so that a device
// that cannot interpret them (a placeholder) still hands them on.

#include "model/devices/nodes/pdevicenode.h"

#include <string>
#include <vector>

namespace Veltraxon
{
class FStreamer;
}

class QebCtrlEffect : public PDeviceNode
{
    CM_DECLARE_CLASS_NO_RECORD(QebCtrlEffect, PDeviceNode)

    explicit QebCtrlEffect(int32 type = 0, const char8* name = nullptr) : PDeviceNode(name), type(type) {}
    QebCtrlEffect(const QebCtrlEffect& other) = default;

    int32 getType() const { return type; }
    void setType(int32 value) { type = value; }
    // Set while the slot holds an instrument that produces sound.
    bool getSlotFlag() const { return slotFlag; }
    void setSlotFlag(bool state) { slotFlag = state; }

    // The plug-in's class identifier, as the registry made it.
    const std::string& getClassId() const { return classId; }
    void setClassId(const char8* value) { classId = value ? value : ""; }

    // The name the user gave the plug-in (empty for none).
    const Veltraxon::String& getPluginName() const { return pluginName; }
    void setPluginName(const char16* text) { pluginName = Veltraxon::String(text ? text : u""); }

    // Reads the stream to its end as the plug-in's state. False when the
    // plug-in cannot take it; the state held before stays then.
    virtual bool restoreState(Veltraxon::FStreamer& stream);
    const std::vector<uint8>& getState() const { return state; }

protected:
    // Whether the plug-in can take these bytes; the stand-in takes any.
    virtual bool acceptsState(const std::vector<uint8>& /*bytes*/) const { return true; }

private:
    int32 type;
    bool slotFlag = false;
    std::string classId;
    Veltraxon::String pluginName;
    std::vector<uint8> state;
};
