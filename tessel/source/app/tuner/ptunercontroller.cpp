#include "app/tuner/ptunercontroller.h"

#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebctrleq.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/object/finitializer.h"
#include "base/values/uvalueproxy.h"
#include "gui/values/uvaluecontainer.h"
#include "model/devices/channels/psolomanager.h"

#include <cstring>

namespace
{

PTunerController* tunerInstance = nullptr;

FTerminator tunerTerminator(&PTunerController::releaseInstance, "PTunerController");

// The channels whose inserts and EQs the tuner bypasses, and the FX channels
// it mutes.
constexpr int32 kTunerBypassedKinds[] = {PMixerChannel::kDisk, PMixerChannel::kInstrument};

} // namespace

PTunerController* PTunerController::getInstance()
{
    if (!tunerInstance) tunerInstance = new PTunerController;
    return tunerInstance;
}

PTunerController* PTunerController::existing()
{
    return tunerInstance;
}

void PTunerController::releaseInstance()
{
    PTunerController* held = tunerInstance;
    tunerInstance = nullptr;
    if (held) held->releaseRef();
}

PTunerController::PTunerController() : values(new UValueContainer)
{
    enable = values->addBoolValue(this, kEnableTag, "enableTuner");
    for (const Binding& binding : kBindings)
        values->addValueProxy(nullptr, 0, binding.name);
}

PTunerController::~PTunerController()
{
    if (tunerInstance == this) tunerInstance = nullptr;
    for (const Remembered& entry : remembered)
        entry.channel->releaseRef();
    // Values go first: the proxies let go of their targets.
    values->releaseRef();
}

int32 PTunerController::releaseRef()
{
    // The last user going leaves only the program's reference: the
    // controller goes with it.
    if (tunerInstance == this && getRefCount() == 2)
    {
        tunerInstance = nullptr;
        FController::releaseRef();
        FController::releaseRef();
        return 0;
    }
    return FController::releaseRef();
}

UValue* PTunerController::findValue(const char8* name)
{
    return values->findValue(name);
}

IController* PTunerController::findSubController(const char8* name)
{
    if (!name || std::strcmp(name, "mixerdevice") != 0) return nullptr;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    return mixer ? static_cast<IController*>(mixer) : nullptr;
}

void PTunerController::update(CmObject* sender, int32 code)
{
    if (sender && sender == enable && code == UValue::kChanged) setTunerEnabled(enable->getValue() >= 1);
}

void PTunerController::bindDisplayValues(QEBMixerDevice& mixer)
{
    auto* output = dynamic_cast<PDeviceNode*>(mixer.findObjectByName("outputChannel1"));
    if (!output) return;
    for (const Binding& binding : kBindings)
        if (auto* proxy = dynamic_cast<UValueProxy*>(values->findValue(binding.name)))
            proxy->setTarget(output->findValueByPath(binding.path));
}

UValue* PTunerController::settingValue(QEBChannel& channel, Setting setting)
{
    switch (setting)
    {
    case kInsertsBypass:
        return channel.getInserts() ? &channel.getInserts()->getBypassValue() : nullptr;
    case kEqBypass:
        return channel.getEQ() ? &channel.getEQ()->getBypassValue() : nullptr;
    case kMute:
        return &channel.getMuteValue();
    case kSlotBypass:
        return channel.findValueByPath("inserts/slot1:bypass");
    case kSlotOn:
        return channel.findValueByPath("inserts/slot1:on");
    }
    return nullptr;
}

bool PTunerController::put(QEBChannel& channel, Setting setting, int32 number)
{
    UValue* value = settingValue(channel, setting);
    if (!value || value->getValue() == number) return false;
    // The mute goes to the channel's switch: through the solo manager a
    // mute during a solo would be taken as a solo request.
    if (setting == kMute)
        channel.setMute(number != 0);
    else
        // An edit: the owner (the folder, the EQ, the plug-in) acts at once,
        // so the output's section bypass is carried out before slot 1 is
        // taken out of it again.
        value->editValue(number);
    return true;
}

void PTunerController::putBack(const Remembered& entry)
{
    UValue* value = settingValue(*entry.channel, entry.setting);
    if (!value) return;
    // Edited even when the number shows already: the section bypass shows
    // what its slots are, and only its edit gives them their own bypass back.
    if (entry.setting == kMute)
        entry.channel->setMute(entry.previous != 0);
    else
        value->editValue(entry.previous);
}

PTunerController::Remembered* PTunerController::remember(QEBChannel& channel, Setting setting)
{
    UValue* value = settingValue(channel, setting);
    if (!value) return nullptr;
    for (Remembered& entry : remembered)
        if (entry.channel == &channel && entry.setting == setting) return &entry;
    channel.retain();
    remembered.push_back({&channel, setting, value->getValue(), false});
    return &remembered.back();
}

void PTunerController::apply(QEBChannel& channel, Setting setting, int32 number)
{
    if (Remembered* entry = remember(channel, setting))
        if (put(channel, setting, number)) entry->changed = true;
}

void PTunerController::setTunerEnabled(bool on)
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (mixer) bindDisplayValues(*mixer);
    if (on)
    {
        if (!mixer) return;
        // Switching on again starts from the user's settings.
        if (switchedOn) switchOff();
        switchOn(*mixer);
    }
    else if (switchedOn)
    {
        // Nothing to put back when the tuner never switched the mix (the
        // lower zone leaving the tuner, say): the user's solos stay.
        switchOff();
    }
    if (enable->getValue() != (switchedOn ? 1 : 0)) enable->setValue(switchedOn ? 1 : 0);
}

void PTunerController::switchOn(QEBMixerDevice& mixer)
{
    PDeviceNode* selected = mixer.getSelectedChannel(0);
    if (!selected || !selected->isA("QEBChannel")) return;
    auto* channel = static_cast<QEBChannel*>(selected);
    // The FX mutes as the user left them: the solo shows its own mutes on
    // the same switches.
    for (int32 i = 0; i < mixer.countChannelsOfKind(PMixerChannel::kFxMixer); ++i)
        if (QEBChannel* each = mixer.channelOfKind(PMixerChannel::kFxMixer, i)) remember(*each, kMute);
    mixer.selectChannel(channel, true, PMixerDevice::kModeExclusive);
    PSoloManager::instance().setSolo(channel, true, PSoloManager::kExclusiveMode);
    switchedOn = true;

    for (const int32 kind : kTunerBypassedKinds)
        for (int32 i = 0; i < mixer.countChannelsOfKind(kind); ++i)
            if (QEBChannel* each = mixer.channelOfKind(kind, i))
            {
                apply(*each, kInsertsBypass, 1);
                apply(*each, kEqBypass, 1);
            }
    for (int32 i = 0; i < mixer.countChannelsOfKind(PMixerChannel::kFxMixer); ++i)
        if (QEBChannel* each = mixer.channelOfKind(PMixerChannel::kFxMixer, i)) apply(*each, kMute, 1);
    if (QEBChannel* output = mixer.channelOfKind(PMixerChannel::kOutput, 0))
    {
        // The section bypass takes every insert out; slot 1 comes back in.
        apply(*output, kInsertsBypass, 1);
        apply(*output, kSlotBypass, 0);
        apply(*output, kSlotOn, 1);
        apply(*output, kEqBypass, 1);
    }
}

void PTunerController::switchOff()
{
    switchedOn = false;
    PSoloManager::instance().deactivateAllSolo();
    // Last set, first put back: slot 1 gets its own state again before the
    // output's section bypass restores the slots it took out.
    std::vector<Remembered> undo;
    undo.swap(remembered);
    for (auto entry = undo.rbegin(); entry != undo.rend(); ++entry)
        if (entry->changed) putBack(*entry);
    for (const Remembered& entry : undo)
        entry.channel->releaseRef();
}
