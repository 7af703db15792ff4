/*
 * Runs a row of channel slots as one rack: it holds the slots, resolves paths such as "slot2:on"
 * to their values, shows a common active and bypass state, and moves plug-ins between slots.
 * Changes to the rack's values arrive in `update`, which switches the slots' bypass or resets
 * them. `updateActive` and `updateBypass` work the other way, from the slots to the shown values.
 * The state is stored in three forms: attributes, which presets use too, a size-prefixed binary
 * block, and records of the older mixer.
 */
#include "audio/channels/aslot.h"

#include "audio/channels/aslotblock.h"
#include "audio/channels/aslotview.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/engine/qeboperator.h"
#include "audio/mixer/qebpluginrecord.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmbitset.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetlistvalue.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// What the folder asks of its slots, whatever their kind

namespace
{

UTranslatedString gResetQuestion(u"Are you sure you want to reset this rack?");
UTranslatedString gResetButton(u"Reset");
UTranslatedString gNoButton(u"No");

// The position counts: entry i names `values[i]`, whose tag is `kBypassTag + i`. `update`, `reset`
// and the row state use these numbers directly, so "reset" has to stay at 3 and "resetWarn" at 4.
constexpr const char8* kValueNames[] = {"bypass", "active", "edit", "reset", "resetWarn", "infoList"};

// Null comes back for a null slot as well as for another kind, so callers can pass on whatever
// `slotAt` returns without a check of their own.
APluginSlot* afolderInsert(ASlot* slot)
{
    return slot && slot->isA("APluginSlot") ? static_cast<APluginSlot*>(slot) : nullptr;
}

ASendSlot* afolderSend(ASlot* slot)
{
    return slot && slot->isA("ASendSlot") ? static_cast<ASendSlot*>(slot) : nullptr;
}

// A send counts while it is on or switched off by the bypass; other slots
// answer themselves.
bool afolderIsActive(ASlot* slot)
{
    if (ASendSlot* send = afolderSend(slot)) return send->isSendActive();
    // An active slot without a device does not count. Empty slots therefore neither light the
    // rack's active state nor keep its bypass from showing as on.
    return slot && slot->isActive() && slot->getDevice();
}

// Sets the value without telling its dependents: the slots keep their own
// bypass, the folder does not switch them.
void afolderShowSilently(UValue& value, int32 number)
{
    // With notification on, a new bypass value would reach `update` and from there
    // `bypassSwitched`, which overwrites the bypass of the slots. Notification is on after this
    // call, whatever it was before.
    value.enableNotify(false);
    value.setValue(number);
    value.enableNotify(true);
}

bool afolderIsBypassed(ASlot* slot)
{
    return slot && slot->isBypassed();
}

void afolderSetBypass(ASlot* slot, bool on)
{
    if (slot) slot->setBypass(on);
}

void afolderResetSlot(ASlot* slot)
{
    if (ASendSlot* send = afolderSend(slot))
        send->reset();
    else if (APluginSlot* insert = afolderInsert(slot))
        insert->reset();
}

bool afolderHasDevice(ASlot* slot)
{
    return slot && slot->getDevice();
}

// A plug-in taken out of its slot, waiting to go into another: the device,
// and the operator the engine handed in beside it when it is not the
// device's own.
struct AfolderHeldPlugin
{
    CmRef<PDevice> device;
    CmRef<QebOperator> op;
};

void afolderTake(APluginSlot& slot, AfolderHeldPlugin& held)
{
    // Detaching hands the slot's reference to the device over to us.
    PDevice* device = slot.getDevice();
    // Operator and effect are read before the detach, as the slot is asked for them while it still
    // holds the plug-in.
    QebOperator* op = slot.getOperator();
    QebCtrlEffect* effect = slot.getPluginDevice();
    if (op && (!effect || static_cast<QebOperator*>(effect->getOperator()) != op))
    {
        // `reset` takes over a reference without adding one, so the operator gets its own here.
        // The device below needs none, because the slot's reference passes to `held`.
        op->retain();
        held.op.reset(op);
    }
    slot.detachDevice();
    held.device.reset(device);
}

void afolderPut(APluginSlot& slot, AfolderHeldPlugin& held)
{
    if (held.op)
        slot.setPlugin(held.device.get(), held.op.get());
    else
        slot.attachDevice(held.device.get());
}

// Takes the plug-in out for good, unasked: its changes are not kept.
void afolderUnload(APluginSlot& slot)
{
    // The removal can still leave the device in its slot, so `moveSlot` asks `getDevice` again
    // after each call instead of taking success for granted.
    if (PDevice* device = slot.getDevice()) device->clearModified();
    slot.removePlugin();
}

// A plug-in of the class: by class identifier when the text is one, else
// from the engine's plug-in registry.
PDevice* afolderLoadClass(APluginSlot& slot, const char8* classId)
{
    // The registry is also the second try for a valid identifier whose `loadPlugin` gives no
    // device, so null comes back only when `createPlugin` finds nothing either.
    Veltraxon::FUID uid;
    if (classId && uid.fromString(classId) && uid.isValid())
        if (PDevice* device = slot.loadPlugin(uid, false, false, false)) return device;
    return slot.createPlugin(classId);
}

} // namespace

// ---------------------------------------------------------------------------
// ASlotFolder

class ASlotFolder::PresetStorage final : public Veltraxon::IPresetStorage
{
public:
    explicit PresetStorage(ASlotFolder& folder) : folder(folder) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid) ||
            Veltraxon::iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<Veltraxon::IPresetStorage*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // Lives as long as the folder.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // The folder is both the source and the target of its presets; the objects that the list
    // passes in are ignored here and in `applyPresetObject`.
    CmObject* createPresetObject(CmObject* /*source*/) override { return folder.createPresetData(&folder); }
    bool applyPresetObject(CmObject* /*context*/, CmObject* preset) override
    {
        return folder.applyPresetData(&folder, preset);
    }

private:
    ASlotFolder& folder;
};

ASlotFolder::ASlotFolder(const char8* folderName)
    : name(folderName ? folderName : ""), preFaderCount(kDefaultSeparation)
{
    // The folder becomes the formatter of all six values, with tags counting up from `kBypassTag`.
    // `getRackValue` turns a tag back into an index by the same sum, and the destructor has to
    // undo the link.
    for (int32 i = 0; i < 6; ++i)
    {
        values[i].setImmediateNotify(true);
        values[i].setFormatter(this, kBypassTag + i, false);
    }
}

ASlotFolder::~ASlotFolder()
{
    for (UValue& value : values)
        value.setFormatter(nullptr, value.getTag(), false);
    if (bypassMemory) bypassMemory->releaseRef();
    // The preset value exists only if someone asked for it. It was given the storage's address, so
    // it is unlinked and released before the storage is deleted.
    if (presetValue)
    {
        presetValue->setFormatter(nullptr, 0, false);
        presetValue->releaseRef();
    }
    delete presetStorage;
    for (ASlot* slot : slots)
    {
        if (!slot) continue;
        // Others may still hold the slot after this release, so its pointer back to the folder is
        // cleared first; otherwise it would point at a destroyed object.
        slot->folder = nullptr;
        slot->releaseRef();
    }
}

// Takes over the caller's reference: none is added here, and the destructor releases one for each
// slot. A null slot is stored too and keeps its position, which is why the loops over `slots` test
// for null.
void ASlotFolder::addSlot(ASlot* slot)
{
    if (slot)
    {
        slot->folder = this;
        // The count is read before the slot is appended, so it equals the slot's position: the
        // third slot gets index 2. Appending first would make every index one too high.
        slot->index = countSlots();
        if (ASendSlot* send = afolderSend(slot)) send->getOutputBusValue().setSendIndex(slot->index);
    }
    slots.push_back(slot);
}

// Any index is allowed; one outside the row gives null, just like an empty position. Other methods
// rely on this and pass -1 or unchecked numbers.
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

// A tag outside the six falls back to the bypass value, so the reference is valid for any number.
// `kBypassTag + 3` gives `values[3]`, the reset value.
UValue& ASlotFolder::getRackValue(int32 tag)
{
    const int32 at = tag - kBypassTag;
    return values[at >= 0 && at < 6 ? at : 0];
}

// ---------------------------------------------------------------------------
// Lookup

ASlot* ASlotFolder::findSlotController(const char8* path) const
{
    if (!path || std::strncmp(path, "slot", 4) != 0) return nullptr;
    const char8* digits = path + 4;
    // `strtol` would accept blanks or a sign before the number, so the first character has to be a
    // digit.
    if (*digits < '0' || *digits > '9') return nullptr;
    char8* end = nullptr;
    const long number = std::strtol(digits, &end, 10);
    // Paths count from 1, the row from 0: "slot3:on" stops at the colon, gives 3 and finds index
    // 2. The range is checked on the `long`, before the cast could cut off a large number.
    if (number < 1 || number > countSlots()) return nullptr;
    return slotAt(static_cast<int32>(number - 1));
}

Veltraxon::tresult ASlotFolder::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

Veltraxon::tresult ASlotFolder::handleMessage(FMessage* message)
{
    return message && notify(*message) ? 1 : 0;
}

UValue* ASlotFolder::getValue(const char8* path)
{
    CmObject* found = findValue(path);
    return found && found->isA("UValue") ? static_cast<UValue*>(found) : nullptr;
}

CmObject* ASlotFolder::queryValue(const char8* name)
{
    // No reference added: the folder holds its slots.
    return name && !std::strchr(name, ':') ? findSlotController(name) : nullptr;
}

UView* ASlotFolder::createSubView(FViewNode* node)
{
    return node ? createView(node->getName().c_str(), node) : nullptr;
}

UView* ASlotFolder::createView(const char8* viewName, FViewNode* node)
{
    if (!viewName || !node || slots.empty()) return nullptr;
    // The marker may stand anywhere in the view's name and is followed by the slot number, counted
    // from 1: "SlotDragView2" makes a drag view for index 1. Without a digit after it, or with a
    // number outside the row, no view is made.
    const char8* at = std::strstr(viewName, "SlotDragView");
    if (!at) return nullptr;
    at += std::strlen("SlotDragView");
    if (*at < '0' || *at > '9') return nullptr;
    const long number = std::strtol(at, nullptr, 10);
    if (number < 1 || number > countSlots()) return nullptr;
    ASlot* slot = slotAt(static_cast<int32>(number - 1));
    return slot ? new ASlotDragView(node->getRect(), this, slot) : nullptr;
}

CmObject* ASlotFolder::findValue(const char8* path)
{
    if (!path) return nullptr;
    // The rack's own names are compared in full and come first. What remains has to be a slot path
    // with a colon; "slot2" alone names a slot, not a value, and gives null here, while
    // `queryValue` finds it.
    for (int32 i = 0; i < 6; ++i)
        if (std::strcmp(path, kValueNames[i]) == 0) return &values[i];
    if (std::strcmp(path, "preset") == 0) return getPresetValue();
    ASlot* slot = findSlotController(path);
    const char8* rest = slot ? std::strchr(path, ':') : nullptr;
    if (!rest) return nullptr;
    ++rest;
    if (ASendSlot* send = afolderSend(slot)) return send->findValue(rest);
    APluginSlot* insert = afolderInsert(slot);
    if (!insert) return nullptr;
    if (std::strcmp(rest, "on") == 0) return &insert->getOnValue();
    if (std::strcmp(rest, "bypass") == 0) return insert->getParameterByTag(APluginSlot::kBypassTag);
    // "param<id>": the plug-in's parameter of that identifier.
    if (std::strncmp(rest, "param", 5) == 0 && rest[5] >= '0' && rest[5] <= '9')
    {
        char8* end = nullptr;
        // "slot2:param15" asks the device for tag `kFirstPluginTag` + 15. Text after the digits is
        // refused, and the upper limit keeps the sum below from overflowing an `int32`.
        const long id = std::strtol(rest + 5, &end, 10);
        PDevice* device = insert->getDevice();
        if (*end != 0 || id > 0x7FFFFFFF - QebCtrlEffect::kFirstPluginTag || !device) return nullptr;
        return device->getParameterByTag(QebCtrlEffect::kFirstPluginTag + static_cast<int32>(id));
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Row state

void ASlotFolder::updateActive()
{
    bool any = false;
    for (ASlot* slot : slots)
        if (afolderIsActive(slot))
        {
            any = true;
            break;
        }
    values[1].setValue(any ? 1 : 0);
}

void ASlotFolder::updateBypass()
{
    // Slots that are not active are left out. With two active slots, both bypassed, the rack shows
    // 1; if one of them is not bypassed it shows 0, and so does a rack with no active slot at all.
    bool anyActive = false;
    bool all = true;
    for (ASlot* slot : slots)
    {
        if (!afolderIsActive(slot)) continue;
        anyActive = true;
        if (!afolderIsBypassed(slot))
        {
            all = false;
            break;
        }
    }
    // Only the shown state: the slots keep their own bypass.
    afolderShowSilently(values[0], anyActive && all ? 1 : 0);
}

void ASlotFolder::setChannelName(const char16* text)
{
    // The name is kept as well as passed on, because a plug-in moved into a slot later gets it
    // from `channelName`.
    channelName = text ? text : u"";
    channelName.toWideString();
    for (ASlot* slot : slots)
        if (slot) slot->setChannelName(channelName);
}

void ASlotFolder::updateSendDestinations(QEBChannel* channel)
{
    for (ASlot* slot : slots)
        if (ASendSlot* send = afolderSend(slot)) send->updateDestination(channel);
}

int32 ASlotFolder::countPluginsNamed(const char16* text) const
{
    if (!text) return 0;
    int32 count = 0;
    for (ASlot* slot : slots)
    {
        APluginSlot* insert = afolderInsert(slot);
        QebCtrlEffect* plugin = insert ? insert->getPluginDevice() : nullptr;
        if (plugin && plugin->getPluginName() == text) ++count;
    }
    return count;
}

bool ASlotFolder::isEmpty() const
{
    for (ASlot* slot : slots)
        if (afolderHasDevice(slot)) return false;
    return true;
}

bool ASlotFolder::getPluginClassId(int32 slotIndex, std::string& classId) const
{
    APluginSlot* insert = afolderInsert(slotAt(slotIndex));
    QebCtrlEffect* plugin = insert ? insert->getPluginDevice() : nullptr;
    // `classId` is written only on success, so the caller's text is unchanged when the slot is
    // empty, of another kind or holds a plug-in without an identifier.
    if (!plugin || plugin->getClassId().empty()) return false;
    classId = plugin->getClassId();
    return true;
}

CmObject* ASlotFolder::loadPlugin(const char8* classId, int32 slotIndex, bool activate, bool /*openEditor*/)
{
    APluginSlot* insert = afolderInsert(slotAt(slotIndex));
    if (!insert) return nullptr;
    CmObject* device = afolderLoadClass(*insert, classId);
    // Without `activate` the slot's on value stays as the loading left it; it is not switched off
    // here.
    if (device && activate) insert->getOnValue().setValue(1);
    return device;
}

void ASlotFolder::closeEditors()
{
    for (ASlot* slot : slots)
        if (APluginSlot* insert = afolderInsert(slot))
            if (QebCtrlEffect* plugin = insert->getPluginDevice()) plugin->closeEditor();
}

void ASlotFolder::setPanSetting(int32 value)
{
    for (ASlot* slot : slots)
        if (slot) slot->setPanSetting(value);
}

void ASlotFolder::freezeSlots(bool frozen, bool releaseInstance, int32 first, int32 last, bool keepOnState)
{
    // The range includes `last` and is cut to the row: 2 to 99 in a row of four locks indices 2
    // and 3. A `last` below `first` touches no slot.
    for (int32 i = std::max(first, 0); i <= last && i < countSlots(); ++i)
        if (ASlot* slot = slotAt(i)) slot->freezeLock(frozen, releaseInstance, keepOnState);
    // These controls follow `frozen` whatever the range was, as each of them could change the
    // content of frozen slots. The call also creates the preset value if it did not exist yet.
    getPresetValue()->setEnabled(!frozen);
    for (int32 tag : {kResetTag, kResetWarnTag, kEditTag})
        getRackValue(tag).setEnabled(!frozen);
}

void ASlotFolder::reset()
{
    for (ASlot* slot : slots)
        afolderResetSlot(slot);
    // The remembered bypass bits describe the plug-ins that were just reset. Kept, they would be
    // applied to new ones at the next switch-off.
    if (bypassMemory)
    {
        bypassMemory->releaseRef();
        bypassMemory = nullptr;
    }
    // Clears the first five values and leaves "infoList" alone. They are set silently, since a
    // notified bypass of 0 would run `bypassSwitched` on the slots.
    for (int32 i = 0; i < 5; ++i)
        afolderShowSilently(values[i], 0);
}

void ASlotFolder::bypassSwitched(bool on)
{
    const int32 count = countSlots();
    if (on)
    {
        // The slots' own bypass is recorded in full before any slot is switched, because the next
        // loop overwrites it. With slot 1 bypassed and slot 2 not, the bits are 1 and 0, and after
        // it both slots are bypassed.
        if (!bypassMemory) bypassMemory = new CmBitSet(count);
        bypassMemory->setSize(count);
        for (int32 i = 0; i < count; ++i)
        {
            ASlot* slot = slots[static_cast<size_t>(i)];
            afolderIsBypassed(slot) ? bypassMemory->setBit(i) : bypassMemory->clearBit(i);
        }
        for (ASlot* slot : slots)
            if (afolderIsActive(slot) && !afolderIsBypassed(slot)) afolderSetBypass(slot, true);
        return;
    }
    // Slots added since the memory was made restore as not bypassed.
    if (bypassMemory) bypassMemory->setSize(count);
    // Switching off puts back the recorded bits, so a slot that was bypassed by itself before
    // stays bypassed. Without a memory, as after `reset`, every active slot that is bypassed is
    // opened.
    for (int32 i = 0; i < count; ++i)
    {
        ASlot* slot = slots[static_cast<size_t>(i)];
        if (afolderIsActive(slot) && afolderIsBypassed(slot))
            afolderSetBypass(slot, bypassMemory && bypassMemory->getBit(i));
    }
}

void ASlotFolder::update(CmObject* sender, int32 code)
{
    if (code != UValue::kChanged) return;
    if (presetValue && sender == presetValue)
    {
        // The choice applied the preset through the storage already.
    }
    else if (sender == &values[0])
    {
        // Reached only by notified changes. `updateBypass`, `load` and `restoreAttributes` show
        // the bypass silently and so do not come through here.
        bypassSwitched(values[0].getValue() != 0);
    }
    else if (sender == &values[3] && values[3].getValue() != 0)
    {
        // The value works as a push button: it returns to 0 before the reset runs. The change to 0
        // fails the test above, so it does not start a second reset.
        values[3].setValue(0);
        reset();
    }
    else if (sender == &values[4] && values[4].getValue() != 0)
    {
        values[4].setValue(0);
        // The value is already back at 0 when the question appears, so declining leaves nothing to
        // undo. Only an answer of 1 resets the rack.
        if (UAlert::showMessage(gResetQuestion.getText(), gResetButton.getText(), gNoButton.getText()) == 1)
            reset();
    }
}

// ---------------------------------------------------------------------------
// Moving plug-ins

bool ASlotFolder::moveSlotContent(int32 from, int32 to)
{
    APluginSlot* source = afolderInsert(slotAt(from));
    APluginSlot* target = afolderInsert(slotAt(to));
    // Refuses an empty source and an occupied target before anything is changed, so false means
    // that both slots are as they were.
    if (!source || !target || source == target || !source->getDevice() || target->getDevice()) return false;
    PDevice* device = source->getDevice();
    FAttributes stored;
    // The state is read while the device is still in its slot and written back once it sits in the
    // other, so settings survive even if detaching or attaching changes them.
    device->storeAttributes(stored);
    const bool wasOn = source->getOnValue().getValue() >= 1;
    // The plug-in is switched off before it leaves its slot and on again only after its state is
    // restored in the new one.
    if (wasOn) source->getOnValue().setValue(0);
    AfolderHeldPlugin held;
    afolderTake(*source, held);
    afolderPut(*target, held);
    target->setChannelName(channelName);
    if (PDevice* moved = target->getDevice())
    {
        stored.rewindLists();
        moved->restoreAttributes(stored);
    }
    if (wasOn) target->getOnValue().setValue(1);
    return true;
}

// Within one folder a move hands over the device itself. A copy, or a move between folders into an
// empty slot, makes a new plug-in of the same class and gives it the stored state. True also comes
// back when there was nothing to do: no target at the index, or a drop onto the source itself.
bool ASlotFolder::moveSlot(ASlotFolder* sourceFolder, int32 sourceIndex, int32 targetIndex, bool copy,
                           bool replace)
{
    if (!sourceFolder) return false;
    APluginSlot* target = afolderInsert(slotAt(targetIndex));
    APluginSlot* source = afolderInsert(sourceFolder->slotAt(sourceIndex));
    // 1. Nowhere to drop: nothing to do.
    if (!target) return true;
    if (!source) return false;
    const bool cross = sourceFolder != this;
    if (!cross && source == target) return true;
    bool targetEmpty = !target->getDevice();
    // 2. A replacing drop empties the target first.
    if (replace && !targetEmpty)
    {
        afolderUnload(*target);
        if (target->getDevice()) return false;
        targetEmpty = true;
    }
    // 3. A copy, or a move from another folder, into an empty target: a new
    // plug-in of the class with the source's state.
    if ((copy || cross) && targetEmpty && source->getDevice())
    {
        auto* plugin = source->getPluginDevice();
        if (!plugin) return false;
        // The identifier is copied and the state stored before the source may be unloaded below;
        // after that `plugin` must not be used any more.
        const std::string classId = plugin->getClassId();
        FAttributes deviceState;
        plugin->storeAttributes(deviceState);
        const int32 on = source->getOnValue().getValue();
        bool removed = true;
        if (cross && !copy)
        {
            afolderUnload(*source);
            removed = !source->getDevice();
        }
        if (PDevice* made = afolderLoadClass(*target, classId.c_str()))
        {
            deviceState.rewindLists();
            made->restoreAttributes(deviceState);
            target->getOnValue().setValue(on);
        }
        return copy ? true : removed;
    }
    // 4. An empty target (or emptied within this folder): a plain move.
    if (targetEmpty) return !cross && moveSlotContent(sourceIndex, targetIndex);
    // 5. The target holds a plug-in: the row is pushed aside towards the
    // nearest empty slot, then the dropped plug-in goes into the target.
    int32 empty = -1;
    // Within this folder the source's own slot becomes free, so there is always room. A plug-in
    // from another folder needs a slot that is empty already, and this is settled before the
    // source is touched.
    if (!cross)
        empty = sourceIndex;
    else
        for (int32 i = 0; i < countSlots() && empty < 0; ++i)
            if (APluginSlot* slot = afolderInsert(slotAt(i)); slot && !slot->getDevice()) empty = i;
    if (empty < 0) return false;
    PDevice* device = source->getDevice();
    if (!device) return false;
    FAttributes stored;
    device->storeAttributes(stored);
    const bool wasOn = source->getOnValue().getValue() >= 1;
    if (wasOn) source->getOnValue().setValue(0);
    // The source's plug-in waits outside any slot while the row moves.
    AfolderHeldPlugin held;
    afolderTake(*source, held);
    // The search goes to the right of the target first and to the left only if nothing is free
    // there. With target 2 and free slots 1 and 5 it picks 5. The source's slot was emptied just
    // above and can be the one found.
    int32 free = -1;
    for (int32 i = targetIndex + 1; i < countSlots() && free < 0; ++i)
        if (APluginSlot* slot = afolderInsert(slotAt(i)); slot && !slot->getDevice()) free = i;
    for (int32 i = targetIndex - 1; i >= 0 && free < 0; --i)
        if (APluginSlot* slot = afolderInsert(slotAt(i)); slot && !slot->getDevice()) free = i;
    if (free < 0)
    {
        afolderPut(*source, held);
        return false;
    }
    // Works from the free slot back to the target, so that each move finds its destination empty.
    // With target 1 and free slot 3, slot 2 goes to 3, then 1 to 2, and slot 1 is open for the
    // dropped plug-in. The other direction mirrors this.
    if (free > targetIndex)
        for (int32 i = free; i > targetIndex; --i)
            moveSlotContent(i - 1, i);
    else
        for (int32 i = free; i < targetIndex; ++i)
            moveSlotContent(i + 1, i);
    afolderPut(*target, held);
    target->setChannelName(channelName);
    if (PDevice* moved = target->getDevice())
    {
        stored.rewindLists();
        moved->restoreAttributes(stored);
    }
    if (wasOn) target->getOnValue().setValue(1);
    if (cross)
    {
        afolderUnload(*source);
        return !source->getDevice();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Presets

FAttributes* ASlotFolder::createPresetData(CmObject* object)
{
    auto* data = new FAttributes;
    if (object) object->storeAttributes(*data);
    return data;
}

UValue* ASlotFolder::getPresetValue()
{
    // Built on first use and kept until the destructor. `findValue` and `freezeSlots` come through
    // here as well, so either can be the first caller.
    if (!presetValue)
    {
        presetStorage = new PresetStorage(*this);
        presetValue = new UPresetListValue(
            this, FPresetPool::instance().findList("InsertsFolderPresets", FPresetPool::kCreate),
            presetStorage);
        presetValue->setImmediateNotify(true);
        presetValue->setFormatter(this, 0, false);
    }
    return presetValue;
}

bool ASlotFolder::applyPresetData(CmObject* object, CmObject* data)
{
    if (!data || !data->isA("FAttributes")) return false;
    auto* attributes = static_cast<FAttributes*>(data);
    attributes->rewindLists();
    // Resetting first clears what the preset does not mention: one with two slot states leaves
    // slots 3 and 4 of a longer rack empty instead of keeping their old plug-ins. Data of another
    // type is refused before this point and changes nothing.
    reset();
    if (!object || !object->isA("ASlotFolder")) return false;
    return static_cast<ASlotFolder*>(object)->restoreAttributes(*attributes);
}

// ---------------------------------------------------------------------------
// Storage

bool ASlotFolder::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("Bypass", values[0].getValue());
    attributes.setInt("SeparationPosition", preFaderCount);
    for (ASlot* slot : slots)
    {
        if (!slot) continue;
        auto* item = new FAttributes;
        slot->storeAttributes(*item);
        attributes.queueObject("Slot", item);
    }
    return true;
}

bool ASlotFolder::restoreAttributes(FAttributes& attributes)
{
    int32 number = 0;
    // A missing entry leaves the present value as it is. The bypass is only shown, since each slot
    // restores its own state below.
    if (attributes.getInt("Bypass", number))
    {
        afolderShowSilently(values[0], number != 0 ? 1 : 0);
    }
    if (attributes.getInt("SeparationPosition", number)) preFaderCount = number;
    attributes.rewindList("Slot");
    for (ASlot* slot : slots)
    {
        if (!slot) break;
        // States are matched by order, not by index. When they run out, the remaining slots keep
        // what they have; a preset has emptied them beforehand.
        FAttributes* item = attributes.nextObject("Slot");
        if (!item) break;
        const CmRef<FAttributes> hold(item);
        slot->restoreAttributes(*item);
    }
    // Rewound again at the end, so the same attributes can be read once more from the first state.
    attributes.rewindList("Slot");
    return true;
}

bool ASlotFolder::load(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 version = 0;
    // The version stands in front of the size-prefixed block and is not counted in its size.
    if (!stream->readInt32(version) || version > 1000) return false;
    AslotBoundedBlock block(*stream);
    if (!block.begin()) return false;
    int32 bypassed = 0;
    int32 separation = 0;
    int32 count = 0;
    bool ok = stream->readInt32(bypassed) && stream->readInt32(separation) && stream->readInt32(count) &&
              block.inside() && count >= 0;
    if (ok)
    {
        afolderShowSilently(values[0], bypassed != 0 ? 1 : 0);
        preFaderCount = separation;
        // Each state takes at least its version word: a count the block
        // cannot hold is a damaged file.
        ok = count <= block.remaining() / 4;
    }
    for (int32 i = 0; ok && i < count; ++i)
    {
        ASlot* slot = slotAt(i);
        // States beyond the folder's slots: the reading stops, the block end
        // is reached below.
        if (!slot)
        {
            ok = false;
            break;
        }
        // `loadForCopy` sets the flag to choose the other reader; the file's layout is the same
        // for both. A slot that read past the block's end ends the loop, even if it reported
        // success.
        ok = (copyLoading ? slot->loadCopy(archive) : slot->readBinary(archive)) && block.inside();
    }
    // Done even when a slot failed, so that whatever follows the folder in the archive is read
    // from the right place.
    const bool ended = block.finish();
    // The shown states are worked out again from the slots and replace the stored bypass: a file
    // that says 1 but fills no slot ends with 0.
    updateBypass();
    updateActive();
    return ok && ended;
}

bool ASlotFolder::loadForCopy(FArchive& archive)
{
    copyLoading = true;
    const bool loaded = load(archive);
    // Cleared whether or not the loading worked, or a later plain `load` would still take the copy
    // path.
    copyLoading = false;
    return loaded;
}

bool ASlotFolder::save(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(kBinaryVersion)) return false;
    AslotBlockWriter block(*stream);
    bool ok = block.begin() && stream->writeInt32(values[0].getValue()) &&
              stream->writeInt32(preFaderCount) && stream->writeInt32(countSlots());
    // A null slot makes the save fail, because the count written above includes it. After a
    // failure nothing more is written and the size stays 0. An empty row gives a size of 12:
    // bypass, separation and count.
    for (ASlot* slot : slots)
        ok = ok && slot && slot->writeBinary(archive);
    return ok && block.finish();
}

// ---------------------------------------------------------------------------
// The older mixer's plug-in records

namespace
{

// The plug-in of that class in the slot; a placeholder that keeps the state
// when the class is not installed.
QebCtrlEffect* aslotCreateOrPlaceholder(APluginSlot* slot, const char8* classId, const char8* subCategory)
{
    // The placeholder is registered under the same identifier, so the second `createPlugin` can
    // find it. The identifier also serves as its name until a stored name replaces it.
    if (QebCtrlEffect* plugin = slot->createPlugin(classId)) return plugin;
    const bool instrument = dynamic_cast<ASynthSlot*>(slot) != nullptr;
    QebPluginRegistry::instance().registerPlaceholder(classId, classId, instrument, subCategory);
    return slot->createPlugin(classId);
}

} // namespace

bool ASlotFolder::storePluginRecords(FAttributes& attributes)
{
    for (ASlot* slot : slots)
    {
        auto* insert = afolderInsert(slot);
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
    if (getBypassValue().getValue() != 0) attributes.setInt("Bypass", 1);
    return true;
}

bool ASlotFolder::restorePluginRecords(FAttributes& attributes)
{
    bool ok = true;
    attributes.rewindList("Slots");
    while (FAttributes* item = attributes.nextObject("Slots"))
    {
        const CmRef<FAttributes> hold(item);
        int32 slotIndex = -1;
        const char8* classId = item->getStringPtr("ClassID");
        // A record without an index becomes -1, which no slot answers. Such a record makes the
        // result false, but the loop goes on and the other plug-ins are still restored.
        auto* insert = afolderInsert(slotAt(item->getInt("Index", slotIndex) ? slotIndex : -1));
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
        // Records without an "On" entry count as switched on.
        int32 on = 1;
        item->getInt("On", on);
        insert->getOnValue().setValue(on != 0 ? 1 : 0);
    }
    attributes.rewindList("Slots");
    int32 bypassed = 0;
    attributes.getInt("Bypass", bypassed);
    // Set last and, unlike in `restoreAttributes`, with notification: `bypassSwitched` acts only
    // on active slots, so the plug-ins have to be in place and switched on by then.
    getBypassValue().setValue(bypassed != 0 ? 1 : 0);
    return ok;
}

bool ASlotFolder::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 count = 0;
    // The count can't exceed the number of slots, as `writeBinary` writes at most one record for
    // each.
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
        if (auto* insert = afolderInsert(slot); insert && insert->hasPlugin())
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
    // The filled slots are gathered first because their count precedes the records. Empty slots
    // are left out, so each record carries its slot index.
    std::vector<APluginSlot*> filled;
    for (ASlot* slot : slots)
        if (auto* insert = afolderInsert(slot); insert && insert->getPluginDevice()) filled.push_back(insert);
    bool ok = stream->writeInt32(static_cast<int32>(filled.size()));
    for (APluginSlot* insert : filled)
    {
        QebCtrlEffect* plugin = insert->getPluginDevice();
        const std::string& classId = plugin->getClassId();
        const std::vector<uint8>& state = plugin->getState();
        ok = ok && stream->writeInt32(insert->getIndex());
        // The length includes the closing zero, which is written along with the text: an
        // identifier of 32 characters is stored as 33 bytes.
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
