#pragma once
// What the document model sees of a plug-in device: its type and whether the
// slot holding it sounds. Plug-in hosting takes the class over; the model
// recognises it by class name.

#include "model/devices/nodes/pdevicenode.h"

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

private:
    int32 type;
    bool slotFlag = false;
};
