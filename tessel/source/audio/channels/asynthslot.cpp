#include "audio/channels/asynthslot.h"

#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/qebchannel.h"
#include "audio/engine/qeboperator.h"
#include "audio/mixer/qebmixerdevice.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevicenode.h"

#include <algorithm>

ASynthSlot::ASynthSlot()
{
    readEnable.setFormatter(nullptr, PDeviceNode::kReadEnableTag, false);
    writeEnable.setFormatter(nullptr, PDeviceNode::kWriteEnableTag, false);
    readEnable.setValue(1);
    writeEnable.setValue(1);
}

ASynthSlot::~ASynthSlot()
{
    for (QEBSynthChannel* channel : outputs)
        if (channel) forgetChannel(channel);
    for (QebOpFreezePlayer* player : freezePlayers)
        if (player) player->releaseRef();
}

int32 ASynthSlot::countOutputs() const
{
    int32 count = getOperator() ? getOperator()->getOutputCount() : 0;
    for (int32 i = static_cast<int32>(outputs.size()); i > count; --i)
        if (outputs[static_cast<size_t>(i - 1)]) count = i;
    return count;
}

QEBSynthChannel* ASynthSlot::getSynthChannel(int32 output) const
{
    return output >= 0 && output < static_cast<int32>(outputs.size()) ? outputs[static_cast<size_t>(output)]
                                                                      : nullptr;
}

QEBSynthChannel* ASynthSlot::activateOutput(int32 output)
{
    if (output < 0 || output >= kMaxOutputs) return nullptr;
    if (QEBSynthChannel* existing = getSynthChannel(output)) return existing;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return nullptr;
    auto* channel = dynamic_cast<QEBSynthChannel*>(mixer->createChannel(this, PMixerChannel::kSynth));
    if (!channel) return nullptr;
    if (!attachChannel(output, channel)) return nullptr;
    return channel;
}

bool ASynthSlot::attachChannel(int32 output, QEBSynthChannel* channel)
{
    if (output < 0 || output >= kMaxOutputs || !channel) return false;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i] == channel && static_cast<int32>(i) != output) return false;
    if (static_cast<int32>(outputs.size()) <= output)
        outputs.resize(static_cast<size_t>(output) + 1, nullptr);
    QEBSynthChannel*& place = outputs[static_cast<size_t>(output)];
    if (place == channel) return true;
    if (place) forgetChannel(place);
    place = channel;
    channel->setInstrumentDevice(getDevice());
    channel->addDependent(this);
    return true;
}

void ASynthSlot::forgetChannel(QEBSynthChannel* channel)
{
    channel->removeDependent(this);
    if (channel->getInstrumentDevice() == getDevice()) channel->setInstrumentDevice(nullptr);
}

bool ASynthSlot::detachChannel(const QEBChannel* channel)
{
    bool found = false;
    for (QEBSynthChannel*& held : outputs)
        if (channel && held == channel)
        {
            forgetChannel(held);
            held = nullptr;
            found = true;
        }
    while (!outputs.empty() && !outputs.back())
        outputs.pop_back();
    return found;
}

void ASynthSlot::setPlugin(PDevice* pluginDevice, QebOperator* pluginOperator)
{
    APluginSlot::setPlugin(pluginDevice, pluginOperator);
    for (QEBSynthChannel* channel : outputs)
        if (channel) channel->setInstrumentDevice(getDevice());
}

void ASynthSlot::removePlugin()
{
    // The channels never point at a device the slot no longer holds.
    for (QEBSynthChannel* channel : outputs)
        if (channel) channel->setInstrumentDevice(nullptr);
    APluginSlot::removePlugin();
}

void ASynthSlot::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    // The mixer took the channel out; someone else may still hold it, so the
    // slot lets go now rather than when it is destroyed.
    if (code == QEBMixerDevice::kChannelGoing)
    {
        for (QEBSynthChannel* held : outputs)
            if (static_cast<CmObject*>(held) == sender)
            {
                detachChannel(held);
                break;
            }
        return;
    }
    if (code != 2) return;
    // The channel is being destroyed: only its address is compared.
    for (QEBSynthChannel*& held : outputs)
        if (static_cast<CmObject*>(held) == sender)
        {
            sender->removeDependent(this);
            held = nullptr;
        }
    while (!outputs.empty() && !outputs.back())
        outputs.pop_back();
}

bool ASynthSlot::ownsChannel(const QEBChannel* channel) const
{
    return channel && std::find(outputs.begin(), outputs.end(), channel) != outputs.end();
}

int32 ASynthSlot::countFreezePlayers() const
{
    return static_cast<int32>(std::count_if(freezePlayers.begin(), freezePlayers.end(),
                                            [](const QebOpFreezePlayer* player)
                                            { return player != nullptr; }));
}

QebOpFreezePlayer* ASynthSlot::getFreezePlayer(int32 index) const
{
    if (index < 0) return nullptr;
    for (QebOpFreezePlayer* player : freezePlayers)
        if (player && index-- == 0) return player;
    return nullptr;
}

bool ASynthSlot::setFreezePlayer(int32 output, QebOpFreezePlayer* player)
{
    if (output < 0 || output >= kMaxOutputs) return false;
    if (static_cast<int32>(freezePlayers.size()) <= output)
    {
        if (!player) return true;
        freezePlayers.resize(static_cast<size_t>(output) + 1, nullptr);
    }
    cmHoldInstead(freezePlayers[static_cast<size_t>(output)], player);
    return true;
}

bool ASynthSlot::hasFreezeFiles() const
{
    return std::any_of(freezePlayers.begin(), freezePlayers.end(),
                       [](const QebOpFreezePlayer* player) { return player && player->getStream(); });
}

void ASynthSlot::reset()
{
    for (QEBSynthChannel* channel : outputs)
        if (channel) forgetChannel(channel);
    outputs.clear();
    removePlugin();
    for (QebOpFreezePlayer*& player : freezePlayers)
        cmHoldInstead(player, nullptr);
    freezePlayers.clear();
    readEnable.setValue(1);
    writeEnable.setValue(1);
    getOnValue().setValue(1);
    setActive(true);
}
