// A channel back at its defaults, whether it still is, and its inserts
// bypassed as a group while the audio device needs it.

#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/notify/fhostclasses.h"
#include "gui/presets/upresetlistvalue.h"
#include "model/tracks/itracktemplatehook.h"

void QEBChannel::resetChannel(bool hard)
{
    for (ASlotFolder* folder : {insertFolder, sendFolder, outputFolder, foldbackFolder})
        if (folder) folder->reset();
    if (eq) eq->reset();
    if (panner) panner->reset();

    inputGain.setNormalized(0.5f);
    inputPhase.setValue(0);
    volume.setGain(1.0);

    if (hard)
    {
        inputBusValue.resetToDefault();
        outputBusValue.resetToDefault();
    }
    else
    {
        inputBusValue.clear();
        outputBusValue.clear();
    }
    monitor.setValue(0);
    getSelectedValue().setValue(0);

    // Input and output channels own the buses on both their sides.
    if (kind != kInput && kind != kOutput) setOutputBus(outputBusValue.getBus());
    if (kind == kDisk)
    {
        setInputBus(inputBusValue.getBus());
        setMonitorState(monitor.getValue());
    }

    auto* mixer = QEBMixerDevice::getInstance();
    vuSelect.setMin(0);
    if (UValue* meterType = mixer ? mixer->getParameterByTag(QEBMixerDevice::kMeterPositionTag) : nullptr)
    {
        vuSelect.setMax(meterType->getMax());
        vuSelect.setValue(meterType->getValue());
    }
    else
        vuSelect.setValue(0);
    vuRange.setValue(0);

    resetMeters(true, true);

    listen.setValue(0);
    listen.setEnabled(mixer && mixer->getListenMode() != 0);
    if (UValue* position = mixer ? mixer->getParameterByTag(QEBMixerDevice::kListenPosTag) : nullptr)
        listenPos.setValue(position->getValue());

    linkedPanner.setValue(0);
    if (processChannel) handValuesToUnit();
    setModified();
}

bool QEBChannel::isDefault() const
{
    if (eq && !eq->isInactive()) return false;
    for (ASlotFolder* folder : {insertFolder, sendFolder, foldbackFolder})
        if (folder && !folder->isInactive()) return false;
    return true;
}

void QEBChannel::attachPresetList(ASlotFolder* folder, const char16* title, const char8* storageKey,
                                  const char8* templateKey)
{
    // The folder's preset value keeps its own list of the preset pool; the
    // descriptor of what its presets are stored as stays with the folder,
    // where the preset and track-template code finds it.
    UValue* value = folder ? folder->getPresetValue() : nullptr;
    if (!value || !value->isA("UPresetListValue")) return;
    folder->setPresetDescriptor(title, storageKey, templateKey);

    // The folder's preset menu also takes the folder's part of a track preset
    // (its "From Track Preset..." entry), through the program's extract hook;
    // without that host class the menu has no such entry.
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::ITrackTemplateExtractHook::iid);
    if (!made) return;
    void* found = nullptr;
    if (made->queryInterface(Veltraxon::ITrackTemplateExtractHook::iid, &found) == Veltraxon::kResultOk &&
        found)
    {
        auto* hook = static_cast<Veltraxon::ITrackTemplateExtractHook*>(found);
        hook->setAttributeKey(storageKey);
        hook->setFilterKey(templateKey);
        hook->setTitle(title);
        static_cast<UPresetListValue*>(value)->addHook(hook);
        hook->release();
    }
    made->release();
}

void QEBChannel::suspendInserts(bool on)
{
    if (!insertFolder) return;
    const int32 count = std::min(insertFolder->countSlots(), 32);
    if (on)
    {
        for (int32 i = 0; i < count; ++i)
            if (ASlot* slot = insertFolder->slotAt(i); slot && slot->isBypassed()) bypassMask |= 1u << i;
        insertFolder->getBypassValue().setValue(1);
        return;
    }
    if (bypassMask == 0)
    {
        insertFolder->getBypassValue().setValue(0);
        return;
    }
    for (int32 i = 0; i < count; ++i)
        if (ASlot* slot = insertFolder->slotAt(i)) slot->setBypass((bypassMask & (1u << i)) != 0);
    bypassMask = 0;
}
