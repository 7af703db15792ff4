#include "audio/channels/aslot.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/engine/qeboperator.h"
#include "audio/mixer/qebpluginrecord.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/qebopeffect.h"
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

ASlot::ASlot(const char8* name) : PDeviceNode(name)
{
    hasDevice.setValue(0);
}

ASlot::ASlot(const ASlot& other)
    : PDeviceNode(other), hasDevice(other.hasDevice), index(other.index), kind(other.kind),
      automationAllowed(other.automationAllowed), active(other.active)
{
    hasDevice.setValue(0);
}

ASlot::~ASlot()
{
    setDevice(nullptr, true);
    holdOperator(nullptr);
    if (routing) routing->releaseRef();
    routing = nullptr;
}

void ASlot::setDevice(PDevice* newDevice, bool release)
{
    if (newDevice == device) return;
    if (device)
    {
        PDevice* old = device;
        old->removeDependent(this);
        device = nullptr;
        // Taking the device out of the children hands the list's reference
        // to us: released here, or passed on to the caller.
        if (release)
        {
            if (old->isA("QebCtrlEffect")) static_cast<QebCtrlEffect*>(old)->unloadPlugin();
            removeChild(old);
            old->releaseRef();
        }
        else
            FNode::removeChild(old);
        hasDevice.setValue(0);
    }
    if (!newDevice) return;
    newDevice->retain();
    // The child list holds the slot's reference; a device that is a child
    // already keeps the one it has. Added before the field is set, so that
    // findChild does not answer the device for the name check.
    if (indexOfChild(newDevice) >= 0)
        newDevice->releaseRef();
    else
        addChild(newDevice);
    device = newDevice;
    if (!automationAllowed && newDevice->findValueByPath("readEnable"))
    {
        if (UValue* read = newDevice->findValueByPath("readEnable")) read->setEnabled(false);
        if (UValue* write = newDevice->findValueByPath("writeEnable")) write->setEnabled(false);
    }
    newDevice->addDependent(this);
    hasDevice.setValue(1);
}

QebOperator* ASlot::getOperator() const
{
    if (op) return op;
    if (device && device->isA("QebCtrlEffect")) return static_cast<QebCtrlEffect*>(device)->getOperator();
    return nullptr;
}

Veltraxon::FUnknown* ASlot::getInterface(const char8* name)
{
    if (!device || !name || std::strcmp(name, "fxdevice") != 0) return nullptr;
    return static_cast<IController*>(device);
}

void ASlot::setAutomationAllowed(bool allowed)
{
    automationAllowed = allowed;
    setNodeFlags(allowed ? (getNodeFlags() & ~kNoAutomationFlag) : (getNodeFlags() | kNoAutomationFlag));
    if (device && device->isA("QebCtrlPanner"))
        static_cast<QebCtrlEffect*>(device)->setAutomationEnabled(allowed);
}

bool ASlot::loadCopy(FArchive& archive)
{
    return readBinary(archive);
}

FNode* ASlot::findChild(const char8* id) const
{
    if (FNode* child = PDeviceNode::findChild(id)) return child;
    return device;
}

UValue* ASlot::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "hasDevice") == 0) return &hasDevice;
    return PDeviceNode::findValueByPath(path);
}

bool ASlot::isAutomatable(int32 tag)
{
    return automationAllowed && PDeviceNode::isAutomatable(tag);
}

void ASlot::setActive(bool state)
{
    if (state == active) return;
    active = state;
    changed(kActiveSwitched);
}

void ASlot::holdOperator(QebOperator* newOperator)
{
    cmHoldInstead(op, newOperator);
}

// ---------------------------------------------------------------------------
// ASendSlot

ASendSlot::ASendSlot() : patcher(new QebOpOutputPatcher(u"send patcher")), volumeValue(new QEBVolumeValue)
{
    // The base owns the routing operator from here on.
    setRouting(patcher);
    setKind(kSendSlot);
    static_cast<QEBVolumeValue*>(volumeValue)->resetToDefault();
    volumeValue->setFormatter(this, 0, false);
    prePostValue.setFormatter(this, 0, false);
    panValue.setFloat(0.5f);
}

ASendSlot::~ASendSlot()
{
    volumeValue->setFormatter(nullptr, 0, false);
    prePostValue.setFormatter(nullptr, 0, false);
    volumeValue->releaseRef();
    holdOperator(nullptr);
    // Our reference may not be the last one; the patcher must not keep
    // pointing at this slot's automation.
    patcher->setLevelAutomation(nullptr);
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
    holdOperator(pannerOperator);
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

void ASlotFolder::reset()
{
    for (ASlot* slot : slots)
    {
        if (auto* synth = dynamic_cast<ASynthSlot*>(slot))
            synth->reset();
        else if (auto* insert = dynamic_cast<APluginSlot*>(slot))
        {
            insert->removePlugin();
            insert->getOnValue().setValue(1);
            insert->setActive(true);
        }
    }
    bypass.setValue(0);
}

namespace
{

// The plug-in of that class in the slot; a placeholder that keeps the state
// when the class is not installed.
QebCtrlEffect* aslotCreateOrPlaceholder(APluginSlot* slot, const char8* classId, const char8* subCategory)
{
    if (QebCtrlEffect* plugin = slot->createPlugin(classId)) return plugin;
    const bool instrument = dynamic_cast<ASynthSlot*>(slot) != nullptr;
    QebPluginRegistry::instance().registerPlaceholder(classId, classId, instrument, subCategory);
    return slot->createPlugin(classId);
}

} // namespace

bool ASlotFolder::storeAttributes(FAttributes& attributes)
{
    for (ASlot* slot : slots)
    {
        auto* insert = dynamic_cast<APluginSlot*>(slot);
        QebCtrlEffect* plugin = insert ? insert->getPluginDevice() : nullptr;
        if (!plugin) continue;
        auto* item = new FAttributes;
        item->setInt("Index", slot->getIndex());
        item->setString("ClassID", plugin->getClassId().c_str());
        item->setInt("On", insert->getOnValue().getValue());
        if (plugin->getPluginName().length() > 0)
            item->setWideString("Name", plugin->getPluginName().text16());
        const std::vector<uint8>& state = plugin->getState();
        item->setBinary("State", state.data(), static_cast<uint32>(state.size()));
        attributes.queueObject("Slots", item);
    }
    if (bypass.getValue() != 0) attributes.setInt("Bypass", 1);
    return true;
}

bool ASlotFolder::restoreAttributes(FAttributes& attributes)
{
    bool ok = true;
    attributes.rewindList("Slots");
    while (FAttributes* item = attributes.nextObject("Slots"))
    {
        const CmRef<FAttributes> hold(item);
        int32 slotIndex = -1;
        const char8* classId = item->getStringPtr("ClassID");
        auto* insert = dynamic_cast<APluginSlot*>(slotAt(item->getInt("Index", slotIndex) ? slotIndex : -1));
        if (!insert || !classId || !*classId)
        {
            ok = false;
            continue;
        }
        QebCtrlEffect* plugin = aslotCreateOrPlaceholder(insert, classId, "");
        if (!plugin)
        {
            ok = false;
            continue;
        }
        const uint32 size = item->getBinarySize("State");
        std::vector<uint8> state(size);
        if (size > 0 && !item->getBinary("State", state.data(), size)) ok = false;
        FMemoryStream stream(state.data(), static_cast<int32>(state.size()));
        if (!plugin->restoreState(stream)) ok = false;
        if (const char16* pluginName = item->getWideStringPtr("Name")) plugin->setPluginName(pluginName);
        int32 on = 1;
        item->getInt("On", on);
        insert->getOnValue().setValue(on != 0 ? 1 : 0);
    }
    attributes.rewindList("Slots");
    int32 bypassed = 0;
    attributes.getInt("Bypass", bypassed);
    bypass.setValue(bypassed != 0 ? 1 : 0);
    return ok;
}

bool ASlotFolder::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 count = 0;
    if (!stream->readInt32(count) || count < 0 || count > countSlots()) return false;
    for (int32 i = 0; i < count; ++i)
    {
        // Our folders may hold more slots than the older record allowed:
        // any slot of this folder is a good index, and no other.
        QebPluginRecord record;
        if (!readPluginRecordHeader(*stream, record, countSlots() - 1)) return false;
        Veltraxon::String displayName;
        ASlot* slot = slotAt(record.slotIndex);
        const QebRestoreOutcome outcome =
            restorePluginRecord(*stream, record, slot, QebPluginSection::kInstrument, displayName);
        if (auto* insert = dynamic_cast<APluginSlot*>(slot); insert && insert->hasPlugin())
            insert->getOnValue().setValue(record.on != 0 ? 1 : 0);
        // The state bytes are still there: step over them.
        if (outcome == QebRestoreOutcome::kFailed && !skipPluginState(*stream, record)) return false;
    }
    return true;
}

bool ASlotFolder::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    std::vector<APluginSlot*> filled;
    for (ASlot* slot : slots)
        if (auto* insert = dynamic_cast<APluginSlot*>(slot); insert && insert->getPluginDevice())
            filled.push_back(insert);
    bool ok = stream->writeInt32(static_cast<int32>(filled.size()));
    for (APluginSlot* insert : filled)
    {
        QebCtrlEffect* plugin = insert->getPluginDevice();
        const std::string& classId = plugin->getClassId();
        const std::vector<uint8>& state = plugin->getState();
        ok = ok && stream->writeInt32(insert->getIndex());
        ok = ok && stream->writeInt32(static_cast<int32>(classId.size() + 1));
        ok = ok && stream->writeRaw(classId.c_str(), static_cast<int64>(classId.size() + 1)) ==
                       static_cast<int64>(classId.size() + 1);
        ok = ok && stream->writeInt16(0) && stream->writeInt16(0);
        ok = ok && stream->writeInt16(static_cast<int16>(insert->getOnValue().getValue() != 0 ? 1 : 0));
        ok = ok && stream->writeInt32(static_cast<int32>(state.size()));
        ok = ok && stream->writeRaw(state.data(), static_cast<int64>(state.size())) ==
                       static_cast<int64>(state.size());
    }
    return ok;
}
