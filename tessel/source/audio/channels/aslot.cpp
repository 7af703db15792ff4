#include "audio/channels/aslot.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/engine/qeboperator.h"
#include "audio/mixer/qebpluginrecord.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/plugins/qebctrleffect.h"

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

QebCtrlEffect* APluginSlot::createPlugin(const char8* classId)
{
    const QebPluginRegistry& registry = QebPluginRegistry::instance();
    CmRef<QebCtrlEffect> plugin(registry.createPlugin(classId));
    if (!plugin) return nullptr;
    CmRef<QebOperator> pluginOperator(registry.createOperator(classId));
    setPlugin(plugin.get(), pluginOperator.get());
    return plugin.get();
}

QebCtrlEffect* APluginSlot::getPluginDevice() const
{
    CmObject* device = getDevice();
    return device && device->isA("QebCtrlEffect") ? static_cast<QebCtrlEffect*>(device) : nullptr;
}
