// The insert slot: loading, replacing and restoring the plug-in device it
// holds, the proxies onto the device's switches, the locks and the freeze.

#include "audio/channels/aslot.h"

#include "audio/channels/apluginslotchoicecommand.h"

#include "audio/engine/qeboperator.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebpluginrecord.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/builtin/qebplugmissing.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/qebpluginregistry.h"
#include "base/archive/farchive.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/object/cmref.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "storage/archive/fsimplearchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using Veltraxon::FUID;
using Veltraxon::String;

namespace
{

// Both classIdOfMenuIndex and findSecondGenerationClass search this category, so menu numbers and
// the wrapped classes are looked up among the same components.
constexpr const char8* kModuleCategory = "Audio Module Class";
// readSettings makes a new device for this class even when the slot already holds one of the same
// type.
constexpr const char8* kExternalEffectClass = "QebCtrlExternalEffect";
// The device's change code when its placeholder state may have changed.
constexpr int32 kDeviceMissingChanged = 1030;
// The highest menu index a value can hold.
constexpr int32 kMaxMenuIndex = std::numeric_limits<int32>::max();

bool gWarnDiscardEffect = false;
bool gOpenEditorAfterInstanciate = false;
// Holds a reference of its own once registerPreferences has found a manager, and is null until
// then, so mayDiscard tests it before saving.
GPrefBoolValue* gWarnDiscardPreference = nullptr;

// The rows of getInfo pick these by position, so a title moved or inserted here has to be matched
// there: index 3 belongs to the effectType row.
UTranslatedString gSlotTitles[] = {
    UTranslatedString(u"On"),
    UTranslatedString(u"Edit"),
    UTranslatedString(u"Bypass"),
    UTranslatedString(u"Effect Type"),
    UTranslatedString(u"Resize Channel"),
    UTranslatedString(u"Input Midi Signal"),
    UTranslatedString(u"Temporary Disabled"),
};

const char16* translated(const char16* key)
{
    return UTranslator::global()->translate(key);
}

// Gives null both for no device and for a device that is not an effect, so callers need one test
// before they use the effect's own methods.
QebCtrlEffect* asEffect(PDevice* device)
{
    return device && device->isA("QebCtrlEffect") ? static_cast<QebCtrlEffect*>(device) : nullptr;
}

// The name a device carries: the plug-in name the user gave, else its title.
String deviceName(PDevice* device)
{
    if (QebCtrlEffect* effect = asEffect(device); effect && effect->getPluginName().length() > 0)
        return effect->getPluginName();
    return device ? device->getTitleString() : String();
}

void registerPluginSlotPreferences()
{
    APluginSlot::registerPreferences();
}

FInitializer gPluginSlotRecord(registerPluginSlotPreferences, "APluginSlot");

// Replaces the first occurrence only, as the older reader did.
void replaceFirst(std::string& text, const char8* from, const char8* to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, std::strlen(from), to);
}

} // namespace

CM_IMPLEMENT_CLASS(ASlot, PDeviceNode, 1);
CM_IMPLEMENT_CLASS(APluginSlot, ASlot, 1);

// ---------------------------------------------------------------------------
// Construction

APluginSlot::APluginSlot() : APluginSlot(new QebOpPatcher(u"insert patcher")) {}

APluginSlot::APluginSlot(QebOpPatcher* patcher)
    : ASlot("Slot"), tempDisabled(0, 1), effectType(QebEffectTypeValue::kEffects)
{
    // Every registration number fits, whatever the menu lists now.
    effectType.setMin(0);
    effectType.setMax(kMaxMenuIndex);
    setRouting(patcher);
    setNodeFlags(getNodeFlags() | kNoAutomationFlag);
    setKind(kInsertSlot);
    // The slot hears the menu at once: choosing an entry loads it.
    effectType.setFormatter(this, kEffectTypeTag, false);
    effectType.setImmediateNotify(true);
    tempDisabled.setValue(0);
    // Runs while the slot does not yet depend on bypassProxy, so the retargeting of the proxies in
    // reset does not come back through that dependency into update.
    reset();
    setNodeFlags(getNodeFlags() | kAutomationOwnerFlag);
    bypassProxy.addDependent(this);
}

// The effect type is copied with its value although no device comes along, which is why the menu
// is set back to 0 below. The patcher is made new, so that the two slots do not share one set of
// routes.
APluginSlot::APluginSlot(const APluginSlot& other)
    : ASlot(other), resizePatcher(other.resizePatcher), tempDisabled(other.tempDisabled),
      effectType(other.effectType), loading(false), missing(false), frozen(false),
      disabledTemporarily(other.disabledTemporarily), unloadInFreeze(other.unloadInFreeze),
      wasOnBeforeFreeze(other.wasOnBeforeFreeze), adoptArrangement(other.adoptArrangement)
{
    // The copy holds no plug-in: its menu shows none and its locks are its own.
    setRouting(new QebOpPatcher(u"insert patcher"));
    effectType.setFormatter(this, kEffectTypeTag, false);
    effectType.setImmediateNotify(true);
    setMenuSilently(0);
    updateLocks();
    bypassProxy.addDependent(this);
}

// The order matters: the slot first stops listening to the bypass and the menu, so that taking the
// device away cannot call back into update through them, and then lets go of the device and the
// operator.
APluginSlot::~APluginSlot()
{
    forgetBypassProxy();
    effectType.setFormatter(nullptr, 0, false);
    setDevice(nullptr, true);
    holdOperator(nullptr);
}

void APluginSlot::forgetBypassProxy()
{
    bypassProxy.removeDependent(this);
}

// ---------------------------------------------------------------------------
// Preferences and the menu index

bool& APluginSlot::warnDiscardEffect()
{
    return gWarnDiscardEffect;
}

bool& APluginSlot::openEditorAfterInstanciate()
{
    return gOpenEditorAfterInstanciate;
}

void APluginSlot::registerPreferences()
{
    auto* warn = new GPrefBoolValue(translated(u"Warn Before Removing Modified Effects"), &gWarnDiscardEffect);
    warn->setDefaultsLocation(kPreferenceGroup, kWarnDiscardKey);
    auto* open = new GPrefBoolValue(translated(u"Open Effect Editor After Loading it"), &gOpenEditorAfterInstanciate);
    open->setDefaultsLocation(kPreferenceGroup, kOpenEditorKey);
    // Both values are loaded before the manager is looked up, so the stored settings are read even
    // when there is no manager to list them.
    warn->load();
    open->load();
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager)
    {
        warn->releaseRef();
        open->releaseRef();
        return;
    }
    const char16* path[] = {u"QEB", translated(u"Plug-ins"), nullptr};
    // The slot stores it when the user switches it off; held, since the
    // manager may go first.
    warn->retain();
    // A second registration replaces the held preference, so the reference to the earlier one is
    // given back first.
    if (gWarnDiscardPreference) gWarnDiscardPreference->releaseRef();
    gWarnDiscardPreference = warn;
    manager->addPreference(warn, path);
    manager->addPreference(open, path);
}

// The menu index is the component's unique number plus one, which leaves 0 free for no plug-in:
// number 41 becomes index 42. An invalid or unregistered class also gives 0.
int32 APluginSlot::menuIndexOf(const FUID& classId)
{
    if (!classId.isValid()) return 0;
    FComponentDescription* description = FComponentRegistry::instance()->findById(classId);
    return description ? description->getUniqueNumber() + 1 : 0;
}

// The inverse of menuIndexOf: index 42 looks up number 41. The id is cleared first, so on failure
// the caller holds an invalid id; menuChosen ignores the result and relies on that to mean no
// plug-in.
bool APluginSlot::classIdOfMenuIndex(int32 index, FUID& classId)
{
    classId = FUID();
    if (index <= 0) return false;
    FComponentDescription* description =
        FComponentRegistry::instance()->findByNumber(kModuleCategory, index - 1);
    if (!description) return false;
    classId = description->getClassId();
    return classId.isValid();
}

// Skips the first two characters, reads the rest as a hexadecimal number and reverses its four
// bytes. The result, behind a fixed six-digit start, is compared with the class ids of the
// category. For "0x11223344" the reversed value is 44332211 and the prefix 51454244332211. The
// first match in registry order wins; without one the id is left invalid and the display name
// untouched.
bool APluginSlot::findSecondGenerationClass(const char8* text, FUID& classId, String& displayName)
{
    classId = FUID();
    if (!text || std::strlen(text) < 3) return false;
    const uint32 value = static_cast<uint32>(std::strtoul(text + 2, nullptr, 16));
    const uint32 reversed = ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) |
                            ((value >> 24) & 0xFFu);
    char8 prefix[16] = {};
    std::snprintf(prefix, sizeof(prefix), "%06X%08X", 0x514542u, reversed);
    FComponentRegistry* registry = FComponentRegistry::instance();
    const int32 count = registry->countComponents(kModuleCategory);
    for (int32 i = 0; i < count; ++i)
    {
        FComponentDescription* description = registry->getDescription(kModuleCategory, i);
        if (!description) continue;
        // Room for the 32 digits of a class id and the terminator; only the first 14 digits, six
        // fixed and eight from the number, are compared below.
        char8 digits[33] = {};
        description->getClassId().toString(digits);
        if (std::strncmp(digits, prefix, 14) != 0) continue;
        classId = description->getClassId();
        displayName = description->getNameString();
        return true;
    }
    return false;
}

// Sets the menu without loading anything: while settingMenu is true, update ignores what
// effectType reports. The flag's former value is put back rather than false, so a call nested in
// another leaves the outer one silent.
void APluginSlot::setMenuSilently(int32 value)
{
    const bool was = settingMenu;
    settingMenu = true;
    effectType.setValue(value);
    // Read back from the value instead of taken from the argument, so menuShown matches what
    // effectType really holds if it limited the number.
    menuShown = effectType.getValue();
    settingMenu = was;
}

// Loads whatever effectType shows now. The early return covers a refused load, after which the
// present device stays, and the choice of no plug-in, for which loadPlugin also returns null after
// emptying the slot. Only a real load goes on to switch the device on and, if the preference says
// so, to open its editor.
void APluginSlot::menuChosen()
{
    menuShown = effectType.getValue();
    FUID classId;
    classIdOfMenuIndex(menuShown, classId);
    if (!loadPlugin(classId, false, false, false)) return;
    if (onProxy.getValue() == 0) onProxy.setValue(1);
    pluginLoaded();
    if (editProxy.getValue() == 0 && gOpenEditorAfterInstanciate) editProxy.setValue(1);
}

// Wraps menuChosen in a recorded command. The attributes are stored before the choice, because
// afterwards the old device and its state may be gone.
void APluginSlot::chooseFromMenu()
{
    if (!APluginSlotChoiceCommand::isRecording())
    {
        menuChosen();
        return;
    }
    auto* before = new FAttributes;
    storeAttributes(*before);
    // The new device is made before the present one goes, so a change of
    // device is a new address.
    const PDevice* present = getDevice();
    menuChosen();
    // The same address means a refused choice, or no plug-in chosen in an empty slot: there is
    // nothing to record, and the stored state is released. Choosing the same plug-in again makes a
    // new device and is recorded.
    if (getDevice() == present)
    {
        before->releaseRef();
        return;
    }
    auto* after = new FAttributes;
    storeAttributes(*after);
    // Both attribute sets go with this call; nothing here releases them afterwards.
    APluginSlotChoiceCommand::record(this, before, after);
}

// ---------------------------------------------------------------------------
// Devices

void APluginSlot::setDevice(PDevice* newDevice, bool release)
{
    ASlot::setDevice(newDevice, release);
    if (PDevice* held = getDevice())
    {
        UValue* read = findValueByPath("readEnable");
        UValue* write = findValueByPath("writeEnable");
        held->setReadEnable(read && read->getValue() > 0, true);
        held->setWriteEnable(write && write->getValue() > 0, true);
    }
    else
        effectType.setEnabled(true);
    refreshProxies();
}

// The removal flag is up for the whole step, and meanwhile isActive and the "hasOperator" property
// answer false. kPluginRemoved goes out while device and operator are still held, so that
// listeners can let go of them; the callers send kPluginGone once both are gone.
void APluginSlot::dropDevice(bool release)
{
    setRemoving(true);
    changed(kPluginRemoved);
    holdOperator(nullptr);
    setDevice(nullptr, release);
    setRemoving(false);
}

// Passes false for the release, where the other removals in the slot pass true. An empty slot is a
// success, without any notification.
bool APluginSlot::detachDevice()
{
    if (!getDevice()) return true;
    dropDevice(false);
    changed(kPluginGone);
    menuIndex = 0;
    setMenuSilently(0);
    return true;
}

// Also accepts null, which empties the slot. A device that is not an effect, or whose class is not
// registered, is held all the same, but the menu then shows 0.
bool APluginSlot::attachDevice(PDevice* newDevice)
{
    holdOperator(nullptr);
    setDevice(newDevice, true);
    FUID classId;
    QebCtrlEffect* effect = asEffect(newDevice);
    menuIndex = effect && effect->getClassId(classId) ? menuIndexOf(classId) : 0;
    setMenuSilently(menuIndex);
    changed(kPluginSet);
    if (newDevice) newDevice->deferChanged(kDeviceAttached);
    return true;
}

// Effects hand out their on and edit values directly, other devices are asked by tag, and without
// a device each proxy loses its target. The lookups below call this again, so that a proxy is
// pointed at the device's current value before it is given out.
void APluginSlot::refreshProxies()
{
    PDevice* device = getDevice();
    QebCtrlEffect* effect = asEffect(device);
    onProxy.setTarget(effect ? &effect->getOnValue()
                             : (device ? device->getParameterByTag(kOnTag) : nullptr));
    editProxy.setTarget(effect ? &effect->getEditValue()
                               : (device ? device->getParameterByTag(kEditTag) : nullptr));
    bypassProxy.setTarget(device ? device->findValueByPath("bypass") : nullptr);
    inputSignalProxy.setTarget(device ? device->getParameterByTag(kInputSignalTag) : nullptr);
}

// Applies the state of isLocked to the proxies, the menu and the device's own switches, so it has
// to run after whatever changes a lock reason or the missing flag. A missing plug-in keeps the
// bypass disabled even when nothing else locks the slot.
void APluginSlot::updateLocks()
{
    const bool locked = isLocked();
    onProxy.setEnabled(!locked);
    editProxy.setEnabled(!locked);
    // The menu greys with any lock, the bypass only for a missing plug-in.
    if (missing)
        bypassProxy.setEnabled(false);
    else
        bypassProxy.setEnabled(!locked);
    effectType.setEnabled(!locked);
    if (PDevice* device = getDevice())
        for (int32 tag : kLockedDeviceTags)
            if (UValue* value = device->getParameterByTag(tag)) value->setEnabled(!locked);
    // Shows the outcome of isLocked, whatever the reason for the lock, and not just the state
    // given to setTempDisabled.
    tempDisabled.setValue(locked ? 1 : 0);
}

// The caller owns the reference it gets. A component that is an effect itself is used as it is;
// anything else, a failed creation included, is released and the class is wrapped in an internal
// effect. A device that did not load is thrown away here, so loadPlugin can refuse before it
// touches the present one.
PDevice* APluginSlot::makeDevice(const FUID& classId)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* made = registry->createComponentById(nullptr, classId);
    PDevice* device = nullptr;
    if (made && made->isA("QebCtrlEffect"))
        device = static_cast<PDevice*>(made);
    else
    {
        if (made) made->releaseRef();
        auto* internal = new QebCtrlInternalEffect;
        internal->setPlugin(classId, nullptr);
        device = internal;
    }
    QebCtrlEffect* effect = asEffect(device);
    if (!effect || !effect->isLoaded())
    {
        device->releaseRef();
        return nullptr;
    }
    effect->setKind(getKind());
    return device;
}

// Asks only about a modified device and only while the warning preference is on; otherwise the
// answer is yes at once.
bool APluginSlot::mayDiscard()
{
    PDevice* device = getDevice();
    if (!device || !device->isModified() || !gWarnDiscardEffect) return true;
    // A frozen plug-in cannot be asked about: its state is what the freeze
    // files were made from.
    if (frozen && !missing) return false;
    String question;
    question.printf(translated(kDiscardQuestion), deviceName(device).text16());
    bool dontAskAgain = false;
    const int32 answer = UAlert::ask(question.text16(), translated(kDiscardButton), translated(kKeepButton),
                                     nullptr, &dontAskAgain);
    // Any answer but the first button keeps the device. The wish not to be asked again is looked
    // at after this, so it takes effect only together with a discard.
    if (answer != 1) return false;
    if (dontAskAgain)
    {
        gWarnDiscardEffect = false;
        if (gWarnDiscardPreference) gWarnDiscardPreference->save();
    }
    return true;
}

// The editor state is read first, since editProxy loses its target with the device; loadPlugin
// uses the result to reopen the editor for the successor. Switching off also needs the device
// still in place. The menu index is left to the caller.
bool APluginSlot::discardDevice()
{
    const bool editorWasOpen = editProxy.getValue() > 0;
    onProxy.setValue(0);
    dropDevice(true);
    missing = false;
    changed(kPluginGone);
    deferChanged(UValue::kChanged);
    return editorWasOpen;
}

// Null is returned for a refusal as well as for an invalid id, which is the request to empty the
// slot; only a refusal keeps the device. With keepWithoutAsking the present device is replaced
// without the question from mayDiscard.
PDevice* APluginSlot::loadPlugin(const FUID& classId, bool activate, bool openEditor, bool keepWithoutAsking)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    FComponentDescription* description = classId.isValid() ? registry->findById(classId) : nullptr;
    auto refuse = [&]() -> PDevice*
    {
        // Puts the menu back on the plug-in the slot still holds, since the user's choice has
        // already moved it.
        if (menuIndex != 0) setMenuSilently(menuIndex);
        return nullptr;
    };
    // Plug-in classes are made through their module, the others through
    // their create function.
    if (description && !description->getCreateFunction() && !description->isA("FPluginComponent"))
        return refuse();

    if (getDevice())
    {
        setModified();
        if (!keepWithoutAsking && !mayDiscard()) return refuse();
    }

    if (!classId.isValid())
    {
        // No question here: mayDiscard has been asked above, unless the caller waived it.
        if (getDevice()) discardDevice();
        menuIndex = 0;
        setMenuSilently(0);
        return nullptr;
    }

    // The new plug-in is made and checked before the present one goes: a
    // class that is unknown or does not load keeps what the user has.
    if (!description) return refuse();
    PDevice* device = makeDevice(classId);
    if (!device) return refuse();

    bool editorWasOpen = false;
    // From here on nothing can refuse any more: the new device is loaded and waits for its place.
    if (getDevice()) editorWasOpen = discardDevice();

    // The flag comes from the registry entry, whose subcategories name a placeholder. The
    // temporary string lives only to the end of this statement, so the search result is compared
    // at once and not kept.
    missing = description->getSubCategories().length() > 0 &&
              std::strstr(String(description->getSubCategories()).text8(), "Missing") != nullptr;
    setDevice(device, true);
    // The slot has its own reference by now; this gives back the one from makeDevice.
    device->releaseRef();
    menuIndex = menuIndexOf(classId);
    setMenuSilently(menuIndex);
    setChannelName(folderChannelName());
    // Comes after the missing flag and the device are set, because it reads both.
    updateLocks();
    // The preference is needed in either case: with it off, even an editor that was open for the
    // former plug-in stays closed.
    if (gOpenEditorAfterInstanciate && (editorWasOpen || openEditor)) editProxy.setValue(1);
    changed(kPluginSet);
    if (activate && onProxy.getValue() == 0) onProxy.setValue(1);
    // readBinary raises the loading flag, so a plug-in that comes from a file does not mark the
    // slot as modified.
    if (!loading) setModified();
    deferChanged(UValue::kChanged);
    return getDevice();
}

void APluginSlot::reset()
{
    clearModified();
    unloadInFreeze = false;
    wasOnBeforeFreeze = false;
    frozen = false;
    freezeLock(false, false, false);
    // Through the menu: choosing no plug-in throws the present one away.
    setMenuSilently(0);
    menuChosen();
    refreshProxies();
}

// ---------------------------------------------------------------------------
// Switches and locks

void APluginSlot::setBypass(bool on)
{
    // Switching on is skipped when the bypass is on already, while switching off is passed on in
    // any case.
    if (on)
    {
        if (bypassProxy.getValue() == 0) bypassProxy.setValue(1);
    }
    else
        bypassProxy.setValue(0);
}

bool APluginSlot::isBypassed() const
{
    return bypassProxy.getValue() != 0;
}

// The folder's name counts if there is one; a slot without a folder falls back on the name last
// given to setChannelName.
String APluginSlot::folderChannelName() const
{
    if (ASlotFolder* folder = getFolder()) return folder->getChannelName();
    return channelName;
}

// The name is kept even while the slot is empty. The number in the title counts from 1, so the
// slot with index 0 is shown as 1.
void APluginSlot::setChannelName(const String& name)
{
    channelName = name;
    PDevice* device = getDevice();
    if (!device) return;
    String title;
    title.printf(translated(kDeviceNameFormat), name.text16(), getIndex() + 1);
    device->setTitle(title.text16());
}

// Acts only on a change of the frozen state; asking for the present state again does nothing. A
// plug-in that was on is remembered, switched off for the freeze and switched on again at the end.
// With keepOnState the remembered value is left alone, for a caller that has set it already.
void APluginSlot::freezeLock(bool freeze, bool releaseInstance, bool keepOnState)
{
    if (freeze && !frozen)
    {
        // Must be read before the next line switches the plug-in off, or it would be remembered as
        // off.
        if (!keepOnState) wasOnBeforeFreeze = onProxy.getValue() > 0;
        onProxy.setValue(0);
        frozen = true;
        updateLocks();
        editProxy.setValue(0);
        if (PDevice* device = getDevice()) device->setFreezeLock(true);
        if (releaseInstance) releaseForFreeze();
    }
    else if (!freeze && frozen)
    {
        frozen = false;
        // The instance is loaded again before the switches are released and turned on, so that
        // they act on a running plug-in.
        if (unloadedForFreeze) restoreAfterFreeze();
        unloadedForFreeze = false;
        updateLocks();
        // The device enables its own switches again as it unfreezes; the
        // other lock reasons still hold.
        if (PDevice* device = getDevice()) device->setFreezeLock(false);
        if (isLocked()) updateLocks();
        if (wasOnBeforeFreeze) onProxy.setValue(1);
    }
}

// Keeps no earlier on state, unlike freezeLock: ending the disablement switches the plug-in on.
void APluginSlot::setTempDisabled(bool disabled)
{
    disabledTemporarily = disabled;
    onProxy.setValue(disabled ? 0 : 1);
    updateLocks();
}

// Whether the effect really unloaded is kept: freezeLock then knows that it must reload, and
// storeAttributes writes the state for a released instance.
void APluginSlot::releaseForFreeze()
{
    if (QebCtrlEffect* effect = asEffect(getDevice())) unloadedForFreeze = effect->unloadKeepingState();
}

// Does nothing unless releaseForFreeze unloaded the instance, or readSettings found it unloaded.
void APluginSlot::restoreAfterFreeze()
{
    QebCtrlEffect* effect = asEffect(getDevice());
    if (!effect || !unloadedForFreeze) return;
    effect->reloadPlugin();
    if (effect->isLoaded()) unloadedForFreeze = false;
}

// ---------------------------------------------------------------------------
// Device-node operations

bool APluginSlot::isActive() const
{
    if (isRemoving() || !ASlot::isActive()) return false;
    // Without a device the engine's operator alone counts.
    return !getDevice() || onProxy.getValue() != 0;
}

// The slot's own values come before the device's, so a name both know gives the slot's. The device
// is asked only for names the slot lacks.
UValue* APluginSlot::findValueByPath(const char8* path)
{
    if (UValue* own = ASlot::findValueByPath(path))
    {
        refreshProxies();
        return own;
    }
    PDevice* device = getDevice();
    return device ? device->findValueByPath(path) : nullptr;
}

// The proxies are pointed at the device's current values before one of them is handed out; tags
// not listed here go to the base class.
UValue* APluginSlot::getParameterByTag(int32 tag)
{
    UValue* value = nullptr;
    switch (tag)
    {
    case kOnTag:
        value = &onProxy;
        break;
    case kEditTag:
        value = &editProxy;
        break;
    case kBypassTag:
        value = &bypassProxy;
        break;
    case kEffectTypeTag:
        value = &effectType;
        break;
    default:
        return ASlot::getParameterByTag(tag);
    }
    refreshProxies();
    return value;
}

std::intptr_t APluginSlot::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    static const PParamInfo rows[] = {
        {kOnTag, PPARAM_MEMBER(APluginSlot, onProxy), "on", &gSlotTitles[0], nullptr, 0, 0},
        {kEditTag, PPARAM_MEMBER(APluginSlot, editProxy), "edit", &gSlotTitles[1], nullptr, 0, 0},
        {kBypassTag, PPARAM_MEMBER(APluginSlot, bypassProxy), "bypass", &gSlotTitles[2], nullptr, 0, 0},
        {kEffectTypeTag, PPARAM_MEMBER(APluginSlot, effectType), "effectType", &gSlotTitles[3], nullptr, 0,
         0},
        {kResizePatcherTag, PPARAM_MEMBER(APluginSlot, resizePatcher), "resizePatcher", &gSlotTitles[4],
         nullptr, 0, 0},
        {kInputSignalTag, PPARAM_MEMBER(APluginSlot, inputSignalProxy), "inputSignal", &gSlotTitles[5],
         nullptr, 0, 0},
        {kTempDisabledTag, PPARAM_MEMBER(APluginSlot, tempDisabled), "tempDisabled", &gSlotTitles[6], nullptr,
         0, 0},
    };
    // Counted from the table, so a new row needs no second change here.
    constexpr int32 count = static_cast<int32>(sizeof(rows) / sizeof(rows[0]));
    if (selector == kInfoCount) return count;
    return lookupInfo(this, selector, indexOrTag, name, rows, count);
}

FString APluginSlot::getParameterCategory(int32 /*tag*/)
{
    return FString("inserts");
}

// The freeze property holds even for an empty slot, while the questions about programs are passed
// to the device and are false without one.
bool APluginSlot::hasProperty(const char8* name)
{
    if (!name) return false;
    if (std::strcmp(name, "hasOperator") == 0) return !isRemoving() && getOperator() != nullptr;
    if (std::strcmp(name, "freeze") == 0) return true;
    if (std::strcmp(name, "multiProgram") == 0 || std::strcmp(name, "hasProgram") == 0)
        return getDevice() && getDevice()->hasProperty(name);
    return false;
}

// Turns messages from the device, the bypass proxy and the menu into the slot's own notifications.
// Those three are finished here; any other sender goes to the base class.
void APluginSlot::update(CmObject* sender, int32 code)
{
    PDevice* device = getDevice();
    if (sender && device && sender == device)
    {
        switch (code)
        {
        case QebCtrlInternalEffect::kBusesChanging:
            // Sent on as a pair with the case below: listeners hear that the operator is going
            // before the buses change, and that it is available again afterwards.
            changed(kOperatorGoing);
            break;
        case QebCtrlInternalEffect::kBusesChanged:
            changed(kOperatorAvailable);
            break;
        case QebCtrlEffect::kActivating:
            changed(kActiveSwitched);
            break;
        case QebCtrlEffect::kActivated:
            changed(kLatencyChanged);
            if (ASlotFolder* folder = getFolder()) folder->updateActive();
            break;
        case kDeviceMissingChanged:
            // Updated before the locks, since updateLocks decides on the bypass by this flag.
            if (QebCtrlEffect* effect = asEffect(device)) missing = effect->isPlaceholder();
            updateLocks();
            break;
        default:
            if (ASlotFolder* folder = getFolder())
            {
                folder->updateActive();
                folder->updateBypass();
            }
            break;
        }
        return;
    }
    if (sender == &bypassProxy)
    {
        if (ASlotFolder* folder = getFolder()) folder->updateBypass();
        return;
    }
    if (sender == &effectType)
    {
        // Only a new choice loads: enabling and greying notify as well.
        if (code == UValue::kChanged && !settingMenu && effectType.getValue() != menuShown) chooseFromMenu();
        return;
    }
    ASlot::update(sender, code);
}

// ---------------------------------------------------------------------------
// Attributes

bool APluginSlot::storeAttributes(FAttributes& attributes)
{
    PDevice* device = getDevice();
    if (device)
    {
        attributes.setString("Plugin isA", device->className());
        auto* own = new FAttributes;
        device->storeAttributes(*own);
        attributes.setObject("Plugin", own, 1);
        if (QebOpPatcher* patcher = getPatcher())
        {
            auto* patch = new FAttributes;
            patcher->storeAttributes(*patch);
            attributes.setObject("Patcher", patch, 1);
        }
        attributes.setInt("WasEnableBeforeFreeze", wasOnBeforeFreeze ? 1 : 0);
    }
    int32 state = kStateEmpty;
    if (device) state = frozen ? (unloadedForFreeze ? kStateFrozenReleased : kStateFrozen) : kStateLoaded;
    // Written for an empty slot too, because readSettings refuses attributes without a state. The
    // patcher and the on state are stored only along with a device.
    attributes.setInt("State", state);
    return true;
}

bool APluginSlot::restoreAttributes(FAttributes& attributes)
{
    return readSettings(attributes, 0);
}

// Restores into the present device if its type fits, otherwise into a new one made from the stored
// class name. Unlike loadPlugin, a failure after the old device has been given up leaves the slot
// empty; only a missing state or a class that cannot be made returns with the slot as it was.
bool APluginSlot::readSettings(FAttributes& attributes, int32 mode)
{
    int32 state = 0;
    if (!attributes.getInt("State", state)) return false;
    // Only the low 16 bits count, as a signed number: 65535 becomes -1 and resets the slot, and
    // 65537 becomes 1.
    state = static_cast<int16>(state);
    if (state < 1)
    {
        reset();
    }
    else
    {
        const char8* className = attributes.getStringPtr("Plugin isA");
        PDevice* present = getDevice();
        PDevice* device = present;
        bool made = false;
        // Without a stored class name a present device is kept, while an empty slot ends in the
        // failure below.
        if (!present || (className && (!present->isTypeOf(className) ||
                                       std::strcmp(className, kExternalEffectClass) == 0)))
        {
            // Only device classes are made from the stored name.
            const FClass* record = className ? FClassRegistry::instance()->find(className) : nullptr;
            CmObject* object = record && record->isA("PDevice") ? record->createInstance() : nullptr;
            if (!object || !object->isA("PDevice"))
            {
                if (object) object->releaseRef();
                return false;
            }
            device = static_cast<PDevice*>(object);
            made = true;
        }
        QebCtrlEffect* effect = asEffect(device);
        if (effect) effect->setKind(getKind());
        // Sent even when the device stays, so that listeners let go of it during the restore;
        // kPluginSet further down tells them to take it up again.
        changed(kPluginRemoved);
        if (made)
        {
            holdOperator(nullptr);
            setDevice(nullptr, true);
            changed(kPluginGone);
        }
        // Empties the slot and tells the listeners. A device made here has not been given to the
        // slot yet, so its only reference is released; a reused one goes with setDevice.
        auto fail = [&]
        {
            if (made) device->releaseRef();
            holdOperator(nullptr);
            setDevice(nullptr, true);
            menuIndex = 0;
            setMenuSilently(0);
            changed(kPluginGone);
            updateLocks();
            return false;
        };
        FAttributes* own = attributes.getSubAttributes("Plugin");
        bool restored = false;
        if (own)
        {
            if (device->isA("QebCtrlInternalEffect"))
                restored = static_cast<QebCtrlInternalEffect*>(device)->restoreAttributesEx(*own, mode);
            else
                restored = device->restoreAttributes(*own);
        }
        if (!restored) return fail();
        FUID classId;
        // A device that is not an effect, or has no class id, counts as a failure even if its
        // attributes were restored.
        if (!effect || !effect->getClassId(classId)) return fail();
        // Whether the instance is unloaded is asked of the effect itself, while the frozen flag
        // follows the stored state. Both are set directly, not through freezeLock, so the on state
        // is not recorded anew.
        unloadedForFreeze = effect->isUnloaded();
        frozen = state == kStateFrozen || state == kStateFrozenReleased;
        if (made)
        {
            setDevice(device, true);
            device->releaseRef();
        }
        menuIndex = menuIndexOf(classId);
        if (menuIndex != 0) setMenuSilently(menuIndex);
        if (effect->isPlaceholder())
        {
            missing = true;
            // Comes before setChannelName, which replaces the title that deviceName falls back on.
            reportMissing(deviceName(device), folderChannelName());
        }
        else
            missing = false;
        setChannelName(folderChannelName());
        refreshProxies();
        changed(kPluginSet);
        // Attributes without this entry count as having been on.
        int32 wasOn = 1;
        attributes.getInt("WasEnableBeforeFreeze", wasOn);
        wasOnBeforeFreeze = wasOn > 0;
        if (UValue* sideChain = device->findValueByPath("activateSidechain"))
            sideChain->changed(UValue::kChanged);
        // Announces the value without changing it, so that dependents read what was restored into
        // the device.
        onProxy.changed(UValue::kChanged);
    }
    updateLocks();
    if (QebOpPatcher* patcher = getPatcher())
    {
        if (attributes.getSubAttributes("Patcher") && attributes.restoreObject("Patcher", patcher))
            changed(kConnectionsChanged);
    }
    return true;
}

// The slot number in the text counts from 1, and the wording follows the kind of slot. Without a
// mixer device the warning is dropped.
void APluginSlot::reportMissing(const String& pluginName, const String& channel)
{
    String line;
    switch (getKind())
    {
    case kRackInstrumentSlot:
        line.printf(translated(kMissingSynthWarning), pluginName.text16(), getIndex() + 1);
        break;
    case kInstrumentTrackSlot:
        line.printf(translated(kMissingTrackWarning), pluginName.text16());
        break;
    default:
        line.printf(translated(kMissingInsertWarning), pluginName.text16(), getIndex() + 1, channel.text16());
        break;
    }
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->addWarning(line.text16());
}

// ---------------------------------------------------------------------------
// The older binary form

bool APluginSlot::readBinary(FArchive& archive)
{
    loading = true;
    reset();
    FStream* stream = archive.getStream();
    int32 version = 0;
    int32 size = 0;
    if (!stream || !stream->readInt32(version) || !stream->readInt32(size) || size < 0)
    {
        loading = false;
        return false;
    }
    const int64 blockStart = stream->tell();
    // Added in 64 bits, so a large size cannot overflow the sum.
    const int64 blockEnd = blockStart + size;
    // Nothing of the block is read beyond its end: its content goes through
    // a window of exactly that many bytes.
    std::vector<uint8> block;
    bool ok = readPluginBytes(*stream, size, block);
    if (ok)
    {
        FMemoryStream window(block.data(), static_cast<int32>(block.size()));
        // The window takes over the stream's byte order, or the numbers inside the block would be
        // read differently from the two before it.
        window.setByteOrder(stream->getByteOrder());
        FSimpleArchive inner(&window, false);
        ok = readPluginSection(inner, version);
    }
    // Never moves forward past what was read. For a block of 200 bytes at 1000, a section that
    // fails after a full read leaves the stream at 1200, the next entry; if the data ended at
    // 1050, it stays there.
    if (!ok && blockStart >= 0) stream->seek(std::min<int64>(blockEnd, stream->tell()), 0);
    loading = false;
    return ok && archive.getError() == 0;
}

// The fields carry no names, so each has to be read or stepped over in this order, even when its
// value is not used.
bool APluginSlot::readPluginSection(FArchive& archive, int32 version)
{
    // Always the window over the block (see readBinary).
    auto& stream = static_cast<FMemoryStream&>(*archive.getStream());
    missing = false;
    int16 state = 0;
    if (!stream.readInt16(state)) return false;
    if (state > 0)
    {
        String stored;
        if (!FString::readFromStreamer(stored, stream, true)) return false;
        std::string name(stored.text8() ? stored.text8() : "");
        if (!name.empty())
        {
            // Stored spellings are changed before the name is turned into a class id.
            replaceFirst(name, "MIDIGate", "MIDI Gate");
            replaceFirst(name, "UV22 HR", "UV22HR");
            replaceFirst(name, "SMPTE Generator", "SMPTEGenerator");
        }
        String text(name.c_str());
        text.toWideString();
        FUID classId;
        String displayName;
        QebCtrlEffect::classIdFromText(text.text16(), classId, displayName);
        // Unknown: perhaps a second-generation plug-in that was wrapped.
        FUID wrapped;
        String wrappedName;
        // Tried only when the text gave an id that the registry does not know; a known class is
        // kept as it is.
        if (classId.isValid() && !FComponentRegistry::instance()->findById(classId) &&
            findSecondGenerationClass(name.c_str(), wrapped, wrappedName))
        {
            classId = wrapped;
            displayName = wrappedName;
        }
        if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
            mixer->setProgressText(displayName.text16());

        int32 on = 0;
        int32 bypass = 0;
        int32 dataFlag = 0;
        int32 dataSize = 0;
        if (!stream.readInt32(on) || !stream.readInt32(bypass) || !stream.readInt32(dataFlag) ||
            !stream.readInt32(dataSize))
            return false;
        wasOnBeforeFreeze = true;
        PDevice* device = loadPlugin(classId, false, false, false);
        if (!device && classId.isValid())
        {
            String placeholderName(displayName);
            placeholderName.toMultiByte();
            // Registers a placeholder under the same class id, so that the second load can find a
            // description where the first one failed.
            registerMissingPlugin(placeholderName.text8(), classId, getKind() == kRackInstrumentSlot,
                                  "QEB 2.x");
            device = loadPlugin(classId, false, false, false);
        }
        if (!device)
        {
            // Nothing to restore into: the rest of the block is skipped.
            return true;
        }
        // The state size is bounded by what the block holds.
        if (dataSize < 0 || dataSize > stream.getSize() - stream.tell()) return false;
        if (dataSize > 0)
        {
            std::vector<uint8> bytes;
            if (!readPluginBytes(stream, dataSize, bytes)) return false;
            // The effect gets a stream of its own over a copy of the state. It cannot read into
            // the fields behind it, and the outer position is right however much it takes.
            FMemoryStream memory(bytes.data(), static_cast<int32>(bytes.size()));
            if (QebCtrlEffect* effect = asEffect(device))
            {
                Veltraxon::FStreamer& streamer = memory;
                (void)dataFlag;
                effect->restoreState(streamer);
            }
        }
        // Two speaker arrangements, read and dropped.
        for (int32 i = 0; i < 2; ++i)
        {
            int32 count = 0;
            // The rest is divided by 4 instead of multiplying the count, which could overflow:
            // with 24 bytes left, at most 6 entries are accepted.
            if (!stream.readInt32(count) || count < 0 || count > (stream.getSize() - stream.tell()) / 4)
                return false;
            stream.seek(stream.tell() + int64(count) * 4, 0);
        }
        // Set after the state, so that the stored switches have the last word over anything the
        // state brought with it.
        onProxy.setValue(on);
        bypassProxy.setValue(bypass);
    }
    // Read for an empty slot as well, whose block goes on here directly after the state number.
    int16 routingFlag = 0;
    if (!stream.readInt16(routingFlag)) return false;
    if (routingFlag != 0)
        if (QebOpPatcher* patcher = getPatcher())
        {
            // A patcher that cannot take the routes steps over them.
            if (patcher->readBinary(archive)) changed(kConnectionsChanged);
        }
    // The later fields build on one another: a version 3 block holds this string and then the
    // three numbers, of which only the last is used.
    if (version >= 2)
    {
        String dropped;
        if (!FString::readFromStreamer(dropped, stream, true)) return false;
    }
    if (version >= 3)
    {
        int16 values[3] = {};
        if (!stream.readInt16(values[0]) || !stream.readInt16(values[1]) || !stream.readInt16(values[2]))
            return false;
        unloadInFreeze = values[2] > 0;
    }
    return true;
}

bool APluginSlot::writeBinary(FArchive& archive)
{
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// The engine's names

void APluginSlot::setPlugin(PDevice* pluginDevice, QebOperator* pluginOperator)
{
    if (pluginDevice == getDevice() && pluginOperator == getHeldOperator()) return;
    // Either may be the one the slot holds now: keep it alive through the
    // removal.
    if (pluginDevice) pluginDevice->retain();
    if (pluginOperator) pluginOperator->retain();
    // These give back the two references taken above when the method ends, by which time the slot
    // holds its own.
    const CmRef<PDevice> keepDevice(pluginDevice);
    const CmRef<QebOperator> keepOperator(pluginOperator);
    removePlugin();
    // Has to follow removePlugin, which lets go of the held operator. The operator is in place
    // before the device is set and before kPluginSet goes out.
    holdOperator(pluginOperator);
    if (pluginDevice)
    {
        setDevice(pluginDevice, true);
        FUID classId;
        QebCtrlEffect* effect = asEffect(pluginDevice);
        menuIndex = effect && effect->getClassId(classId) ? menuIndexOf(classId) : 0;
        setMenuSilently(menuIndex);
    }
    changed(kPluginSet);
}

// Asks no question about modified settings, unlike loadPlugin. A slot that holds only an operator
// is emptied too.
void APluginSlot::removePlugin()
{
    if (!getDevice() && !getHeldOperator()) return;
    dropDevice(true);
    missing = false;
    menuIndex = 0;
    setMenuSilently(0);
    updateLocks();
    changed(kPluginGone);
}

// An unknown class returns null and leaves the slot as it was. The returned pointer is kept alive
// by the slot, not by the caller, so it is good only while the slot holds the device.
QebCtrlEffect* APluginSlot::createPlugin(const char8* classId)
{
    const QebPluginRegistry& registry = QebPluginRegistry::instance();
    CmRef<QebCtrlEffect> plugin(registry.createPlugin(classId));
    if (!plugin) return nullptr;
    CmRef<QebOperator> pluginOperator(registry.createOperator(classId));
    plugin->setKind(getKind());
    setPlugin(plugin.get(), pluginOperator.get());
    // Comes after setPlugin, since the proxy has the new device's value as its target only from
    // then on.
    onProxy.setValue(1);
    return plugin.get();
}

QebCtrlEffect* APluginSlot::getPluginDevice() const
{
    return asEffect(getDevice());
}
