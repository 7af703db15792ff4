#include "audio/channels/aslot.h"

#include "audio/channels/qebchannel.h"
#include "audio/engine/qeboperator.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/patchers/qeboppatcher.h"
#include "base/object/cmref.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// ASlot

ASlot::~ASlot()
{
    holdDeviceAndOperator(nullptr, nullptr);
}

void ASlot::setActive(bool state)
{
    if (state == active) return;
    active = state;
    changed(kActiveSwitched);
}

void ASlot::holdDeviceAndOperator(CmObject* newDevice, QebOperator* newOperator)
{
    cmHoldInstead(device, newDevice);
    cmHoldInstead(op, newOperator);
}

// ---------------------------------------------------------------------------
// APluginSlot

APluginSlot::APluginSlot() : patcher(new QebOpPatcher(u"insert patcher"))
{
    onValue.setFormatter(nullptr, kOnTag, false);
    onValue.setValue(1);
}

APluginSlot::~APluginSlot()
{
    holdDeviceAndOperator(nullptr, nullptr);
    patcher->releaseRef();
}

void APluginSlot::setPlugin(CmObject* pluginDevice, QebOperator* pluginOperator)
{
    if (pluginDevice == getDevice() && pluginOperator == getOperator()) return;
    // Either may be the one the slot holds now: keep it alive through the
    // removal.
    if (pluginDevice) pluginDevice->retain();
    if (pluginOperator) pluginOperator->retain();
    removePlugin();
    holdDeviceAndOperator(pluginDevice, pluginOperator);
    if (pluginDevice) pluginDevice->releaseRef();
    if (pluginOperator) pluginOperator->releaseRef();
    changed(kPluginSet);
}

void APluginSlot::removePlugin()
{
    if (!getDevice() && !getOperator()) return;
    // The unit unlinks the operator while it is still held.
    changed(kPluginRemoved);
    holdDeviceAndOperator(nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// ASendSlot

ASendSlot::ASendSlot() : patcher(new QebOpOutputPatcher(u"send patcher")), volumeValue(new QEBVolumeValue)
{
    volumeValue->setFormatter(this, 0, false);
    prePostValue.setFormatter(this, 0, false);
    panValue.setFloat(0.5f);
}

ASendSlot::~ASendSlot()
{
    volumeValue->setFormatter(nullptr, 0, false);
    prePostValue.setFormatter(nullptr, 0, false);
    volumeValue->releaseRef();
    holdDeviceAndOperator(nullptr, nullptr);
    // Our reference may not be the last one; the patcher must not keep
    // pointing at this slot's automation.
    patcher->setLevelAutomation(nullptr);
    patcher->releaseRef();
}

QebOpPatcher* ASendSlot::getPatcher() const
{
    return patcher;
}

void ASendSlot::setTargetBus(int32 busId)
{
    if (busId == outputBus.getBusId()) return;
    outputBus.setBusId(busId);
    changed(kRoutingRebuilt);
}

void ASendSlot::refreshTarget()
{
    outputBus.touch();
    changed(kRoutingRebuilt);
}

void ASendSlot::setPanner(QebOperator* pannerOperator)
{
    if (pannerOperator == getOperator()) return;
    QebOperator* previous = getOperator();
    if (previous) previous->retain();
    const CmRef<QebOperator> keep(previous);
    holdDeviceAndOperator(getDevice(), pannerOperator);
    changed(kOperatorChanged);
}

void ASendSlot::switchOn(bool on)
{
    storeActive(on);
    changed(on ? kSwitchedOn : kSwitchedOff);
}

void ASendSlot::setLevel(float gain)
{
    if (level.exchange(gain, std::memory_order_relaxed) != gain) changed(kLevelChanged);
}

void ASendSlot::setPrePost(int32 value)
{
    if ((value != 0) == (prePost != 0))
    {
        prePost = value;
        return;
    }
    prePost = value;
    changed(kPrePostSwitched);
}

void ASendSlot::update(CmObject* sender, int32 code)
{
    if (code != UValue::kChanged) return;
    if (sender == volumeValue)
        setLevel(static_cast<QEBVolumeValue*>(volumeValue)->getGain());
    else if (sender == &prePostValue)
        setPrePost(prePostValue.getValue());
}

void ASendSlot::processLevelAutomation(double /*t0*/, double /*t1*/)
{
    automationPasses.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// ASlotFolder

ASlotFolder::ASlotFolder(const char8* folderName) : name(folderName ? folderName : "")
{
    bypass.setFormatter(nullptr, kBypassTag, false);
}

ASlotFolder::~ASlotFolder()
{
    for (ASlot* slot : slots)
    {
        if (!slot) continue;
        slot->folder = nullptr;
        slot->releaseRef();
    }
}

void ASlotFolder::addSlot(ASlot* slot)
{
    if (slot)
    {
        slot->folder = this;
        slot->index = countSlots();
    }
    slots.push_back(slot);
}

ASlot* ASlotFolder::slotAt(int32 slotIndex) const
{
    return slotIndex >= 0 && slotIndex < countSlots() ? slots[static_cast<size_t>(slotIndex)] : nullptr;
}

int32 ASlotFolder::indexOf(const ASlot* slot) const
{
    for (int32 i = 0; slot && i < countSlots(); ++i)
        if (slots[static_cast<size_t>(i)] == slot) return i;
    return -1;
}

CmObject* ASlotFolder::findValue(const char8* path)
{
    if (!path) return nullptr;
    if (std::strcmp(path, "bypass") == 0) return &bypass;
    // "slot%d:<name>", counted from 1, exactly.
    int32 number = 0;
    int32 consumed = 0;
    if (std::sscanf(path, "slot%d:%n", &number, &consumed) != 1 || consumed == 0) return nullptr;
    auto* send = dynamic_cast<ASendSlot*>(slotAt(number - 1));
    if (!send) return nullptr;
    const char8* name = path + consumed;
    if (std::strcmp(name, "outputBus") == 0) return &send->getOutputBusValue();
    if (std::strcmp(name, "volume") == 0) return &send->getVolumeValue();
    if (std::strcmp(name, "prePost") == 0) return &send->getPrePostValue();
    if (std::strcmp(name, "panner:panX") == 0) return &send->getPanValue();
    return nullptr;
}
