/*
 * Ties the controls of a MIDI surface to program values through exchangeable banks. The control
 * map turns a MIDI event into a control index and a number, the binding at that index receives it,
 * and the active bank's row of the same index says which value the binding holds. Choosing a bank
 * drops the old one, caches the new one's devices and selected-channel values, then resolves its
 * rows. Notices from devices, values and banks unbind or post a message for a later rebind, and
 * queued sends leave in the idle pass. Map and banks are also read and written as XML or binary.
 */
#include "remote/remotetext.h"
#include "remote/puniremote.h"

#include "base/actions/gaction.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/streams/ffilestream.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/graphics/urect.h"
#include "gui/commands/gcommand.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmidievent.h"
#include "platform/files/fileops.h"
#include "remote/fremotexml.h"
#include "model/devices/studio/pstudio.h"
#include "remote/premotecontrol.h"
#include "remote/premotedevicedirectory.h"
#include "remote/puniremotecontrol.h"
#include "remote/puniremotecontrolmap.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cstring>
#include <string>

CM_IMPLEMENT_CLASS(PUniRemote, PMidiRemote, 1);

using RemoteText::translated;
using RemoteText::utf8Of;

using Veltraxon::String;

namespace
{



// The registry calls this to make a remote; context and description are not used, so a remote made
// here starts with the component name.
CmObject* createGenericRemote(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    return new PUniRemote(PUniRemote::kComponentName);
}

void startUpRemotes()
{
    // The category goes in first, because the component is registered under PRemote::kCategory.
    // The constructor repeats this call, so a remote made by another route finds the category too.
    PRemote::registerCategory();
    PUniRemote::registerComponent();
    // The registration gets the address of the function's static object, which lives until the
    // program ends. A temporary FFileType here would leave a dangling pointer.
    FFileType::registerFileType(const_cast<FFileType*>(&PUniRemote::getXmlFileType()));
    FFileType::registerFileType(const_cast<FFileType*>(&PUniRemote::getBinaryFileType()));
}

// Constructing this object hands startUpRemotes to the initializer mechanism, so no other code
// here has to call it.
FInitializer gRemoteStartUp(&startUpRemotes, "PUniRemote");


} // namespace

void PUniRemote::registerComponent()
{
    // Stays false while there is no registry or the registration fails, so a later call tries
    // again; after one success the component is not registered a second time.
    static bool registered = false;
    if (!registered)
        if (FComponentRegistry* registry = FComponentRegistry::instance())
            registered = registry->registerComponent(PRemote::kCategory, kComponentName, 0x7FFFFFFF,
                                                     createGenericRemote);
    // Runs on every call, but the pool is filled only while it is empty, so settings that are
    // already there are not overwritten by these starting values.
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* shared = pool->getDefaults(kComponentName, 0, true); shared && shared->isEmpty())
        {
            shared->setObject("Status Window Location", new UPoint(50, 50));
            shared->setObject("Setup Window Location", new UPoint(50, 50));
            // A path, as the remote stores its script; older files hold an
            // empty text here, which the readers take for no script.
            shared->setObject("RemoteScript", new FNPath(FPath::kFile));
        }
}

void PUniBankValue::toString(Veltraxon::String& out) const
{
    // The text is emptied first, so a value without a remote or outside the banks shows nothing.
    // With four banks, 0 to 3 show a name and -1 shows an empty text.
    out.assign("");
    if (!remote) return;
    if (PUniRemoteBank* bank = remote->getBank(getValue())) out.assign(bank->getName());
}

// ---------------------------------------------------------------------------
// Construction

PUniRemote::PUniRemote(const char8* name) : PMidiRemote(name)
{
    PRemote::registerCategory();
    autoSelect = new UValue;
    autoSelect->setValue(1);
    catchMode = new UValue;
    catchMode->setValue(1);
    autoSelect->setTag(kAutoSelectTag);
    catchMode->setTag(kCatchModeTag);
    smartSwitchDelay.setValue(250);
    smartSwitchDelay.setTag(kSmartSwitchTag);
    bankValue.setTag(kBankTag);
    // No channel shift is possible until a bank is chosen; selectBank then sets the range from
    // that bank.
    channelShift.setMax(0);
    // Heard at once: a change is stored or acted on before anything else runs.
    for (UValue* own : {autoSelect, static_cast<UValue*>(&smartSwitchDelay), static_cast<UValue*>(&bankValue)})
    {
        own->setImmediateNotify(true);
        own->addDependent(this);
    }
}

PUniRemote::~PUniRemote()
{
    // The windows keep a plain pointer to the remote.
    closeWindows();
    // Posted messages such as "updateBank" name this object as their receiver and must not arrive
    // once it is gone.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (commandTarget) GCommandManager::instance().removeInterpreter(this);
    // Both lists hold plain pointers to bindings, so they are emptied before the bindings are
    // released below.
    pendingSends.clear();
    pendingReleases.clear();
    for (int32 i = 0; i < kMaxBindings; ++i)
        if (PUniRemoteControl* binding = bindings[std::size_t(i)])
        {
            // The slot is emptied before the binding lets go of its value, so a call back through
            // getBinding during setValue finds null and not a binding that is half taken down.
            bindings[std::size_t(i)] = nullptr;
            binding->setValue(nullptr);
            binding->detachRemote();
            binding->releaseRef();
        }
    for (PDevice* device : bankDevices)
        if (device) device->removeDependent(this);
    for (UValue* selected : selectedChannelValues)
        if (selected) selected->removeDependent(this);
    watchValue(transportValue, false);
    transportValue = nullptr;
    // Plain pointer into banks; the reference belongs to the list that is released next.
    activeBank = nullptr;
    for (PUniRemoteBank* bank : banks)
    {
        bank->removeDependent(this);
        bank->releaseRef();
    }
    banks.clear();
    if (controlMap) controlMap->releaseRef();
    for (UValue* own : {autoSelect, static_cast<UValue*>(&smartSwitchDelay), static_cast<UValue*>(&bankValue)})
        own->removeDependent(this);
    autoSelect->releaseRef();
    catchMode->releaseRef();
}

// Null is accepted, so callers can pass transportValue without asking whether the transport was
// ever found.
void PUniRemote::watchValue(UValue* value, bool on)
{
    if (!value) return;
    if (on)
        value->addDependent(this);
    else
        value->removeDependent(this);
}

// Subclasses can supply their own table type here; importBinary and exportBinary make their tables
// through this call.
PUniRemoteControlMap* PUniRemote::newControlMap(const char8* name)
{
    return new PUniRemoteControlMap(name);
}

PUniRemoteBank* PUniRemote::newBank(PUniRemoteControlMap* map, const char8* name)
{
    return new PUniRemoteBank(map, name);
}

// Takes over the caller's reference without adding one, and null leaves the remote without a map.
// Passing the map already in use returns early; otherwise the release would hit the very object
// that is about to be stored.
void PUniRemote::setControlMap(PUniRemoteControlMap* map)
{
    if (map == controlMap) return;
    if (controlMap) controlMap->releaseRef();
    controlMap = map;
}

bool PUniRemote::isCatchModeOn() const
{
    return catchMode->getIntValue() != 0;
}

bool PUniRemote::isAutoSelectOn() const
{
    return autoSelect->getIntValue() != 0;
}

int32 PUniRemote::getSmartSwitchDelay() const
{
    return smartSwitchDelay.getValue();
}

// ---------------------------------------------------------------------------
// Values and names

UValue* PUniRemote::getParameterByTag(int32 tag)
{
    switch (tag)
    {
    case kBankTag: return &bankValue;
    case kCatchModeTag: return catchMode;
    case kAutoSelectTag: return autoSelect;
    case kSmartSwitchTag: return &smartSwitchDelay;
    // Tags not handled here go on to the base class. The bank value has a case in this function
    // but none in the two name functions below, so its name comes from the base class.
    default: return PMidiRemote::getParameterByTag(tag);
    }
}

bool PUniRemote::getParameterName(int32 tag, Veltraxon::String& out)
{
    switch (tag)
    {
    case kCatchModeTag: out.assign(translated(u"Enable Catch Mode")); return true;
    case kAutoSelectTag: out.assign(translated(u"Enable Auto Select")); return true;
    case kSmartSwitchTag: out.assign(translated(u"Smart Switch Delay")); return true;
    default: return PMidiRemote::getParameterName(tag, out);
    }
}

bool PUniRemote::getParameterShortName(int32 tag, Veltraxon::String& out, int32 maxChars)
{
    switch (tag)
    {
    case kCatchModeTag: out.assign(translated(u"Catch Mode")); return true;
    case kAutoSelectTag: out.assign(translated(u"Auto Select")); return true;
    case kSmartSwitchTag: out.assign(translated(u"Smart Sw")); return true;
    default: return PMidiRemote::getParameterShortName(tag, out, maxChars);
    }
}

// Finds a value by path, first as an own name, then inside a child node. "mix:level" looks for the
// child "mix" and asks it for "level". A colon is preferred to a slash, so "a/b:c" splits into
// "a/b" and "c". A path that starts with its separator, or whose child is not found, goes to the
// base class whole.
UValue* PUniRemote::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
    if (std::strcmp(path, "autoSelectEnable") == 0) return autoSelect;
    const char8* split = std::strchr(path, ':');
    if (!split) split = std::strchr(path, '/');
    if (split && split != path)
    {
        const std::string childName(path, std::size_t(split - path));
        if (FNode* child = findChild(childName.c_str()); child && child->isA("PDeviceNode"))
            return static_cast<PDeviceNode*>(child)->findValueByPath(split + 1);
    }
    return PMidiRemote::findValueByPath(path);
}

// ---------------------------------------------------------------------------
// Lifecycle

bool PUniRemote::activatePorts()
{
    // Ports come first, then the stored description, then the built-in table and banks for
    // whatever the description did not supply, and the bindings last, because their number follows
    // from the map.
    activateMidiPorts();
    if (hasStatusWindow()) registerStatusWindow(true);
    // Subclasses keep their tables elsewhere.
    if (isPlainGenericRemote())
        if (CmObject* stored = getPreference("RemoteScript", "FNPath"); stored && stored->isA("FNPath"))
        {
            // Set before the import, so the path survives a file that cannot be read just now:
            // storeDeviceSettings writes it back and the next activation tries it again.
            descriptionPath = *static_cast<FNPath*>(stored);
            importDescription(FNPath(descriptionPath));
        }
    readWindowLocations();
    const std::string group = preferenceGroup();
    int32 stored = 0;
    // Without a stored number the constructor's defaults stay, 1 for auto select and 250 for the
    // delay. Setting the value reaches update() at once, which writes the same number back.
    if (PStudio::getPreferenceInt(group.c_str(), "Auto Select", stored)) autoSelect->setValue(stored);
    if (PStudio::getPreferenceInt(group.c_str(), "Smart Switch Delay", stored)) smartSwitchDelay.setValue(stored);
    // selectBank changes this text in place and does not create one, so it has to exist before a
    // bank is chosen.
    if (!getPreference("defaultBank", "CmString")) setPreference("defaultBank", new CmString(""));
    // Reached without a map only when no description was imported, so an imported table is not
    // replaced.
    if (!controlMap) controlMap = new PUniStandardMIDIControlMap;
    if (banks.empty())
        for (int32 first : {0, 16, 32, 48})
        {
            // Four banks, starting at 0, 16, 32 and 48. A bank that addBank refuses is still owned
            // here and is released.
            auto* bank = new PUniStandardMIDIRemoteBank(controlMap, first);
            if (!addBank(bank)) bank->releaseRef();
        }
    prepareBindings();
    return true;
}

// Can run again at any time: it renews the transport value, fills empty binding slots and adds the
// command interpreter once. Existing bindings are kept. activatePorts and resume both use it, and
// tearDownBindings undoes it.
void PUniRemote::prepareBindings()
{
    if (PStudio* studio = PStudio::instance())
    {
        if (PDevice* transport = studio->findDeviceByName(u"Transport"))
        {
            UValue* value = transport->getParameterByTag(4016);
            // The watch moves only when the transport hands out another value. Without this test a
            // repeated call would drop and renew the same dependency for nothing.
            if (value != transportValue)
            {
                watchValue(transportValue, false);
                transportValue = value;
                watchValue(transportValue, true);
            }
        }
    }
    // A table of 200 controls gives 200 bindings if kMaxBindings allows it, otherwise
    // kMaxBindings; without a table none are made here.
    const int32 n = controlMap ? std::min(controlMap->count(), int32(kMaxBindings)) : 0;
    for (int32 i = 0; i < n; ++i)
        if (!bindings[std::size_t(i)]) bindings[std::size_t(i)] = new PUniRemoteControl(this, i);
    if (!commandTarget)
    {
        GCommandManager::instance().addInterpreter(this);
        commandTarget = true;
    }
}

// An index outside the range or an empty slot does nothing.
void PUniRemote::releaseBinding(int32 index)
{
    PUniRemoteControl* binding = getBinding(index);
    if (!binding) return;
    // Out of the pending lists first: a freed binding must never hear
    // "setvalue" or "untouch".
    removeFromPending(binding);
    bindings[std::size_t(index)] = nullptr;
    binding->setValue(nullptr);
    binding->detachRemote();
    binding->releaseRef();
}

// erase and remove together take the pointer out wherever it stands and keep the order of the
// rest.
void PUniRemote::removeFromPending(PUniRemoteControl* control)
{
    pendingSends.erase(std::remove(pendingSends.begin(), pendingSends.end(), control), pendingSends.end());
    pendingReleases.erase(std::remove(pendingReleases.begin(), pendingReleases.end(), control),
                          pendingReleases.end());
}

// Leaves the remote without bindings, active bank or command interpreter, but keeps the map and
// the list of banks, so prepareBindings and a bank choice bring it back.
void PUniRemote::tearDownBindings()
{
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (commandTarget)
    {
        GCommandManager::instance().removeInterpreter(this);
        commandTarget = false;
    }
    watchValue(transportValue, false);
    transportValue = nullptr;
    // These two steps need the active bank and return at once without one, so they come before
    // clearBank. Edits end before the values are taken away.
    releaseLocks();
    unbindDevice(nullptr);
    pendingSends.clear();
    pendingReleases.clear();
    clearBank();
    // Slots are filled from 0 without gaps, so the first empty one ends the loop.
    for (int32 i = 0; i < kMaxBindings && bindings[std::size_t(i)]; ++i)
        releaseBinding(i);
}

// Undoes activatePorts in reverse. The MIDI ports go last, so whatever the bindings send while
// they let go still finds them open.
bool PUniRemote::deactivatePorts()
{
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (hasStatusWindow()) registerStatusWindow(false);
    closeWindows();
    tearDownBindings();
    deactivateMidiPorts();
    return true;
}

void PUniRemote::suspend()
{
    // Remembers the state at the time of the call, even when the remote is inactive and nothing
    // else is done.
    wasActive = active;
    if (!active) return;
    // Transport and idle calls stop before the bindings go, so neither reaches a half-dismantled
    // remote.
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeListener(this);
    UController::instance().removeIdleClient(this);
    tearDownBindings();
}

void PUniRemote::resume()
{
    if (!active) return;
    prepareBindings();
    // After suspend() there is no active bank, because tearDownBindings cleared it, and the
    // default branch runs. This branch serves a resume with a bank still chosen and activates that
    // bank afresh.
    PUniRemoteBank* bank = activeBank;
    clearBank();
    if (bank)
    {
        setBank(bank);
        // Unlike selectBank this sets only the range and not the position, so the user's channel
        // shift is not reset to 0.
        channelShift.setMax(bank->getMaxChannelShift());
        bindActiveBank();
        const auto at = std::find(banks.begin(), banks.end(), bank);
        bankValue.setValue(at == banks.end() ? -1 : int32(at - banks.begin()));
        bank->onSelected();
    }
    else
        selectDefaultBank();
    UController& controller = UController::instance();
    if (!controller.isIdleClient(this)) controller.addIdleClient(this);
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        // Removing first keeps a repeated resume from leaving the remote in the listener list
        // twice.
        transport->removeListener(this);
        transport->addListener(this);
    }
}

void PUniRemote::restart()
{
    deactivateMidiPorts();
    activateMidiPorts();
    reset();
}

// Clearing first matters: selectBank ignores the bank that is already active, so the same bank
// would otherwise not be activated again. selectBank stores the name of its choice as the default,
// so this normally returns to the bank chosen last.
void PUniRemote::reset()
{
    clearBank();
    selectDefaultBank();
}

void PUniRemote::storeDeviceSettings()
{
    // Other remotes keep their tables elsewhere, so only the plain generic one writes the script
    // path that activatePorts reads.
    if (isPlainGenericRemote()) setPreference("RemoteScript", new FNPath(descriptionPath));
    storeWindowLocations();
    PMidiRemote::storeDeviceSettings();
}

// ---------------------------------------------------------------------------
// Incoming MIDI and the idle pass

void PUniRemote::handleMidiEvent(PMidiEvent* event)
{
    if (!event || !controlMap) return;
    int32 index = -1;
    int32 number = 0;
    if (!controlMap->translate(*event, index, number)) return;
    if (remoteControlHook)
    {
        // The hook identifies the control by the address of its binding, and gets 0 when no
        // binding stands at that index.
        remoteControlHook->controlMoved(reinterpret_cast<std::intptr_t>(getBinding(index)));
        return;
    }
    // Only input that goes on to controlChanged moves this time; unknown events and those given to
    // the hook leave it alone.
    lastInputTime = event->getTime();
    controlChanged(index, number);
}

void PUniRemote::controlChanged(int32 index, int32 number)
{
    if (PUniRemoteControl* binding = getBinding(index)) binding->receive(number);
}

bool PUniRemote::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        // Incoming events are handled before the sends, so what they queue goes out in this same
        // pass; the second call below picks up what arrived in the meantime.
        handleQueuedEvents();
        FMessage setValue("setvalue");
        while (!pendingSends.empty())
        {
            PUniRemoteControl* binding = pendingSends.front();
            // Taken off the list before it is told, because queueSend ignores a control that is
            // still listed; one that changes again during the call can so be queued anew.
            pendingSends.erase(pendingSends.begin());
            binding->notify(setValue);
        }
        FMessage untouch("untouch");
        while (!pendingReleases.empty())
        {
            PUniRemoteControl* binding = pendingReleases.front();
            pendingReleases.erase(pendingReleases.begin());
            binding->notify(untouch);
        }
        refreshControls();
        handleQueuedEvents();
        return true;
    }
    if (interpretAction(message)) return true;
    if (message.isMessage("updateSelectedChannel"))
    {
        rebindSelectedChannel();
        return true;
    }
    if (message.isMessage("updateBank"))
    {
        // The bank may have been cleared between posting and now; then there is nothing to renew,
        // but the message still counts as handled.
        if (activeBank)
        {
            activeBank->onDeactivated();
            // A device the edit named for the first time is found now, or
            // rows assigned to it would stay unbound until another bank is
            // chosen; setBank activates the bank again.
            setBank(activeBank);
            // The edit may have changed how far the bank can shift, so the range is set before the
            // rows are resolved with the current shift.
            channelShift.setMax(activeBank->getMaxChannelShift());
            bindActiveBank();
            activeBank->onSelected();
        }
        return true;
    }
    return PMidiRemote::notify(message);
}

// Carries out a command sent as an action, true when it was taken. Cursor commands become key
// strokes; in the remote's own category the fixed names are tried first, then the layers of the
// active bank, then the banks. A layer therefore hides a bank of the same name.
bool PUniRemote::interpretAction(FMessage& message)
{
    if (!message.isMessage("Interpret")) return false;
    CmObject* object = message.getObject(GAction::kActionKey);
    if (!object || !object->isA("GAction")) return false;
    const auto& action = *static_cast<GAction*>(object);
    const std::string category = utf8Of(action.getCategory());
    const std::string name = utf8Of(action.getName());
    // The category is compared before the name, so a bank that shares its name with a command of
    // another category is not chosen by mistake.
    if (category != utf8Of(commandCategory))
    {
        if (category != "Cursor") return false;
        static constexpr std::pair<const char8*, uint8> kCursorKeys[] = {
            {"Up", UKeyCode::kUp},     {"Down", UKeyCode::kDown},     {"Left", UKeyCode::kLeft},
            {"Right", UKeyCode::kRight}, {"Enter", UKeyCode::kReturn}};
        for (const auto& [keyName, virtualKey] : kCursorKeys)
            if (name == keyName)
            {
                // The focused view hears it as a typed key.
                const UKeyCode key(u' ', virtualKey, 0);
                UPlatformController::dispatchKeyDown(key);
                UPlatformController::dispatchKeyUp(key);
                break;
            }
        // Another cursor name is swallowed.
        return GCommandManager::answer(message, 1);
    }
    // The steps of 1 and 8 go through shiftChannels, which rebinds the whole bank, while the two
    // bank steps wrap around at the ends.
    if (name == "Bank Decrement")
        previousBank();
    else if (name == "Bank Increment")
        nextBank();
    else if (name == "Channel Shift Right")
        shiftChannels(1);
    else if (name == "Channel Shift Left")
        shiftChannels(-1);
    else if (name == "Channel Shift 8 Right")
        shiftChannels(8);
    else if (name == "Channel Shift 8 Left")
        shiftChannels(-8);
    else if (activeBank && activeBank->findLayer(name.c_str()) >= 0)
        selectLayer(name.c_str());
    else if (const int32 bank = findBankByName(name.c_str()); bank >= 0)
        selectBank(bank);
    else
        return false;
    return GCommandManager::answer(message, 1);
}

// Runs the command of a bank row. One of the remote's own category goes straight to its own
// notify(); others go through the command manager. Returns true for any entry, even when nobody
// takes the command; false means there was no entry.
bool PUniRemote::performCommand(int32 /*index*/, PUniRemoteBankCommandEntry* entry)
{
    if (!entry) return false;
    const std::string category = utf8Of(entry->category);
    const std::string name = utf8Of(entry->action);
    if (category != utf8Of(commandCategory))
    {
        if (GCommand* found = GCommandManager::instance().findCommand(category.c_str(), name.c_str()))
        {
            found->execute();
            return true;
        }
        // A command nobody has registered is still sent, with a temporary object whose reference
        // is dropped right after.
        auto* once = new GCommand(category.c_str(), name.c_str());
        once->execute();
        once->releaseRef();
        return true;
    }
    FMessage interpret("Interpret");
    auto* action = new GAction(category.c_str(), name.c_str());
    interpret.setObject(GAction::kActionKey, action, 1);
    notify(interpret);
    return true;
}

// Hears the active bank, the devices of the bank and the watched values. Code 1 reports a change;
// on code 2 the sender's pointers are dropped. Changes that need rows resolved again are posted or
// deferred, so the rebind does not run inside the sender's own notification.
void PUniRemote::update(CmObject* sender, int32 code)
{
    if (!sender || statusWindowNotice(sender, code)) return;
    if (!sender->isA("UValue"))
    {
        if (sender == activeBank && code == 1)
        {
            post("updateBank", true);
            return;
        }
        auto watched = std::find(bankDevices.begin(), bankDevices.end(), sender);
        // Another sender is ignored; past this test the sender is known to be a cached device,
        // which makes the cast valid.
        if (watched == bankDevices.end()) return;
        auto* device = static_cast<PDevice*>(sender);
        if (code == 2)
        {
            // Edits end while the bindings still hold their values; only then are they unbound and
            // the pointer given up.
            releaseLocks();
            unbindDevice(device);
            device->removeDependent(this);
            // The slot is set to null and not erased: a row's address holds the device's place in
            // this list, and erasing entry 0 would make rows for device 1 read the wrong one. All
            // slots are searched, as a bank can name a device twice.
            for (auto& one : bankDevices)
                if (one == device) one = nullptr;
        }
        else if (code == 1 && device->isA("PMixerDevice"))
        {
            // The mixer's channels may have been rearranged, so its rows let go at once. The
            // bank's deferred change notice then comes back to this method as code 1 and posts
            // "updateBank", which resolves them again.
            releaseLocks();
            unbindDevice(device);
            extendRefreshDeadline(kMixerRefresh);
            if (activeBank) activeBank->deferChanged(1);
        }
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    if (code == 2)
    {
        // A value that goes away is dropped from every place that could still use it. The slot in
        // the list stays as null, for its position matches the device index.
        value->removeDependent(this);
        if (value == transportValue) transportValue = nullptr;
        for (auto& one : selectedChannelValues)
            if (one == value) one = nullptr;
        return;
    }
    if (code != 1) return;
    if (value == transportValue)
    {
        // When the watched transport value becomes 1, touched controls let go, so none of them
        // stays in an edit across that change.
        if (value->getIntValue() == 1) releaseLocks();
    }
    else if (value == &bankValue)
    {
        // A choice made through the value itself selects the bank. The flag keeps out moves that
        // come from setMax in setBankRange while the bank list is changing.
        if (!settingBankRange) selectBank(bankValue.getValue());
    }
    else if (std::find(selectedChannelValues.begin(), selectedChannelValues.end(), value) !=
             selectedChannelValues.end())
        post("updateSelectedChannel", true);
    else if (value == autoSelect)
    {
        // Written as soon as it changes, under the same group and name that activatePorts reads
        // back.
        const std::string group = preferenceGroup();
        PStudio::setPreferenceInt(group.c_str(), "Auto Select", autoSelect->getIntValue());
    }
    else if (value == &smartSwitchDelay)
    {
        const std::string group = preferenceGroup();
        PStudio::setPreferenceInt(group.c_str(), "Smart Switch Delay", smartSwitchDelay.getValue());
    }
}

// Ends open edits on the rows of the active bank. Rows beyond the last binding do no harm, since
// endTouch gets null for them.
void PUniRemote::releaseLocks()
{
    if (!activeBank) return;
    for (int32 r = 0; r < activeBank->rowCount(); ++r)
        endTouch(r);
}

// ---------------------------------------------------------------------------
// What the bindings use

PUniRemoteControl* PUniRemote::getBinding(int32 index) const
{
    // Checks both ends of the range, so callers can pass an index from MIDI or a bank row
    // unchecked and test only for null.
    return index >= 0 && index < kMaxBindings ? bindings[std::size_t(index)] : nullptr;
}

void PUniRemote::queueSend(PUniRemoteControl* control)
{
    // A control waits once however often its value changes before the next idle pass, so fast
    // changes lead to one send with the latest state.
    if (control && std::find(pendingSends.begin(), pendingSends.end(), control) == pendingSends.end())
        pendingSends.push_back(control);
}

void PUniRemote::queueRelease(PUniRemoteControl* control)
{
    if (control && std::find(pendingReleases.begin(), pendingReleases.end(), control) == pendingReleases.end())
        pendingReleases.push_back(control);
}

void PUniRemote::endTouch(int32 index)
{
    // A binding that is not being edited is left alone, so callers may end a touch twice, as
    // bindLayer does.
    if (PUniRemoteControl* binding = getBinding(index); binding && binding->isEditing()) binding->setTouched(false);
}

void PUniRemote::unbindControl(int32 index)
{
    if (PUniRemoteControl* binding = getBinding(index)) binding->setValue(nullptr);
}

void PUniRemote::transmitControl(PUniRemoteControlEntry* entry, int32 /*index*/, int32 value)
{
    if (entry && controlMap) controlMap->transmit(*this, *entry, value);
}

void PUniRemote::showValueText(PUniRemoteControlEntry* entry, int32 index, UValue* value)
{
    String text;
    if (value) value->getDisplayString(text);
    // text16() is read just below, so the text is made wide first. Without a value an empty text
    // is shown, which clears what the display held.
    text.toWideString();
    showText(entry, index, text.text16() ? text.text16() : u"");
}

// ---------------------------------------------------------------------------
// Banks

PUniRemoteBank* PUniRemote::getBank(int32 index) const
{
    return index >= 0 && index < countBanks() ? banks[std::size_t(index)] : nullptr;
}

// Takes over the caller's reference when it returns true; on false a bank passed in is still the
// caller's. Null makes a fresh bank on the current map.
bool PUniRemote::addBank(PUniRemoteBank* bank)
{
    if (!bank) bank = newBank(controlMap, nullptr);
    if (!bank) return false;
    banks.push_back(bank);
    bank->addDependent(this);
    // The highest index is one below the count: with four banks the value runs up to 3. The bank
    // is already in the list when the range grows.
    setBankRange(countBanks() - 1);
    return true;
}

// Refuses to remove the last bank, so a non-empty list never becomes empty here.
bool PUniRemote::removeBank(int32 index)
{
    PUniRemoteBank* bank = getBank(index);
    if (countBanks() < 2 || !bank) return false;
    bank->removeDependent(this);
    banks.erase(banks.begin() + index);
    // The index still shows the old place while the next bank is chosen.
    if (bank == activeBank) nextBank();
    setBankRange(countBanks() - 1);
    if (activeBank == bank) clearBank();
    // Released last, because choosing the next bank or clearing still calls onDeactivated() on
    // this one.
    bank->releaseRef();
    return true;
}

void PUniRemote::setBankRange(int32 maximum)
{
    // Lowering the maximum can move the value, and its immediate notice would make update() choose
    // a bank while the caller is still rearranging the list.
    settingBankRange = true;
    bankValue.setMax(maximum);
    settingBankRange = false;
}

void PUniRemote::nextBank()
{
    const int32 i = bankValue.getValue();
    // Past the end it starts again: with four banks 2 goes to 3 and 3 goes to 0. From -1, the mark
    // for no bank, it goes to 0.
    selectBank(i + 1 < countBanks() ? i + 1 : 0);
}

void PUniRemote::previousBank()
{
    const int32 i = bankValue.getValue();
    // With four banks 0 goes to 3; -1 gives 3 as well.
    selectBank(i - 1 < 0 ? countBanks() - 1 : i - 1);
}

// The full change of bank. An unknown index or the bank already active changes nothing, which also
// ends the recursion when bankValue is set below and its notice calls back here.
void PUniRemote::selectBank(int32 index)
{
    PUniRemoteBank* bank = getBank(index);
    if (!bank || bank == activeBank) return;
    clearBank();
    setBank(bank);
    channelShift.setMax(bank->getMaxChannelShift());
    // The shift returns to 0 before the rows are bound, because resolveTarget adds it to every
    // fixed channel number.
    channelShift.setValue(0);
    bindActiveBank();
    const auto at = std::find(banks.begin(), banks.end(), activeBank);
    bankValue.setValue(at == banks.end() ? -1 : int32(at - banks.begin()));
    bank->onSelected();
    // Remembers the choice by name and not by index, so it survives a change in the order of the
    // banks.
    if (CmObject* stored = getPreference("defaultBank", "CmString"); stored && stored->isA("CmString"))
        static_cast<CmString*>(stored)->assign(bank->getName());
}

// Makes the bank active and caches, for each device it names, the device and its selection value.
// It neither deactivates the previous bank nor binds rows; callers do both. Null just empties the
// caches and returns false, otherwise the result is that of the bank's onActivated().
bool PUniRemote::setBank(PUniRemoteBank* bank)
{
    activeBank = bank;
    for (PDevice* device : bankDevices)
        if (device) device->removeDependent(this);
    bankDevices.clear();
    for (UValue* selected : selectedChannelValues)
        if (selected) selected->removeDependent(this);
    selectedChannelValues.clear();
    if (!bank) return false;
    // Instruments may have come or gone since: their numbered names follow.
    PRemoteDeviceDirectory::markChanged();
    const std::string own = getDeviceName();
    for (int32 i = 0; i < bank->deviceCount(); ++i)
    {
        const std::string name = utf8Of(*bank->getDeviceName(i));
        PDevice* device = name == own ? this : findDeviceByName(name.c_str());
        // Pushed even when the device was not found, as is its selection value below, so both
        // lists keep the bank's own device numbering.
        bankDevices.push_back(device);
        UValue* selected = nullptr;
        if (device)
        {
            // A bank may name the remote itself; it is used as a device then but does not become
            // its own dependent.
            if (device != this) device->addDependent(this);
            selected = device->getParameterByTag(PDevice::kSelectionTag);
            if (selected) selected->addDependent(this);
        }
        selectedChannelValues.push_back(selected);
    }
    return bank->onActivated();
}

// Drops the active bank and the watches made for it. It does not itself take values from the
// bindings; unbindDevice, bindActiveBank and releaseBinding do that.
void PUniRemote::clearBank()
{
    // The bank is told while it is still active and its devices are still cached.
    if (activeBank) activeBank->onDeactivated();
    activeBank = nullptr;
    for (PDevice* device : bankDevices)
        if (device && device != this) device->removeDependent(this);
    bankDevices.clear();
    for (UValue* selected : selectedChannelValues)
        if (selected) selected->removeDependent(this);
    selectedChannelValues.clear();
}

void PUniRemote::selectDefaultBank()
{
    if (CmObject* stored = getPreference("defaultBank", "CmString"); stored && stored->isA("CmString"))
    {
        const std::string name = utf8Of(*static_cast<CmString*>(stored));
        selectBankByName(name.c_str());
    }
    // Catches a missing preference and a name that no longer fits any bank: the first bank is
    // taken. With no banks at all none becomes active.
    if (!activeBank) selectBank(0);
}

int32 PUniRemote::findBankByName(const char8* name) const
{
    if (!name) return -1;
    // With equal names the first bank wins; null or an unknown name gives -1.
    for (int32 i = 0; i < countBanks(); ++i)
        if (banks[std::size_t(i)]->getName() == name) return i;
    return -1;
}

int32 PUniRemote::selectBankByName(const char8* name)
{
    const int32 index = findBankByName(name);
    if (index >= 0) selectBank(index);
    return index;
}

// Moves the window of channels and resolves all rows again, since a row's channel depends on the
// shift. The limit comes from the channelShift range set when the bank was chosen.
void PUniRemote::shiftChannels(int32 delta)
{
    channelShift.setValue(channelShift.getValue() + delta);
    bindActiveBank();
}

bool PUniRemote::selectLayer(const char8* layerName)
{
    const int32 layer = activeBank ? activeBank->findLayer(layerName) : -1;
    if (layer < 0) return false;
    // Only a layer of the active bank can be chosen, and the shift and the bank stay as they are.
    bindLayer(layer);
    return true;
}

// Gives each row of the active bank its value. Touches end first, missing bindings are made, those
// beyond the last row are released, and then every row is resolved from its base entry, which
// getEntry returns for layer -1. Without an active bank it returns false.
bool PUniRemote::bindActiveBank()
{
    if (!activeBank) return false;
    releaseLocks();
    // At most as many rows as there are bindings.
    const int32 n = std::min(activeBank->rowCount(), int32(kMaxBindings));
    for (int32 i = 0; i < n; ++i)
        if (!bindings[std::size_t(i)]) bindings[std::size_t(i)] = new PUniRemoteControl(this, i);
    // For example, after a bank of 40 rows one of 32 keeps bindings 0 to 31 and releases 32 to 39,
    // so no control outside the bank goes on moving an old value.
    for (int32 i = n; i < kMaxBindings && bindings[std::size_t(i)]; ++i)
        releaseBinding(i);
    for (int32 r = 0; r < n; ++r)
    {
        PUniDescription* entry = activeBank->getEntry(r, -1);
        // An entry of another kind, such as a command, and a missing entry give null, which
        // empties the binding; the value of the bank before must not stay there.
        UValue* target = entry && entry->getKind() == PUniRemoteBankValueEntry::kKind
                             ? resolveValue(static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress())
                             : nullptr;
        bindings[std::size_t(r)]->setValue(target);
    }
    extendRefreshDeadline(kRebindRefresh);
    return true;
}

// Lays a layer over what is bound. Rows without an entry in the layer keep their value, and a row
// whose target is the same keeps its binding, though its touch ends.
void PUniRemote::bindLayer(int32 layerIndex)
{
    if (!activeBank) return;
    const int32 n = std::min(activeBank->rowCount(), int32(kMaxBindings));
    for (int32 r = 0; r < n; ++r)
    {
        PUniDescription* entry = activeBank->getEntry(r, layerIndex);
        // This is what makes a layer partial: if it has entries for rows 0 and 1 only, the rows
        // from 2 on go on controlling what they did.
        if (!entry) continue;
        PUniRemoteControl* binding = getBinding(r);
        if (entry->getKind() == PUniRemoteBankValueEntry::kKind)
        {
            endTouch(r);
            UValue* target = resolveValue(static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress());
            // The value is set again only if it differs, so an unchanged row is not bound afresh.
            if (binding && target != binding->getValue())
            {
                endTouch(r);
                binding->setValue(target);
            }
            else if (!target)
            {
                endTouch(r);
                unbindControl(r);
            }
        }
        else if (binding)
        {
            endTouch(r);
            unbindControl(r);
        }
    }
    extendRefreshDeadline(kRebindRefresh);
}

// The same steps for a single row, using its base entry. The other rows, and any touch on them,
// are left alone.
void PUniRemote::rebindRow(int32 row)
{
    if (!activeBank) return;
    PUniDescription* entry = activeBank->getEntry(row, -1);
    if (!entry) return;
    PUniRemoteControl* binding = getBinding(row);
    if (entry->getKind() == PUniRemoteBankValueEntry::kKind)
    {
        endTouch(row);
        UValue* target = resolveValue(static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress());
        if (binding && target != binding->getValue())
        {
            endTouch(row);
            binding->setValue(target);
        }
        else if (!target)
        {
            endTouch(row);
            unbindControl(row);
        }
    }
    else if (binding)
    {
        endTouch(row);
        unbindControl(row);
    }
    extendRefreshDeadline(kRebindRefresh);
}

// Ends the edits of rows whose address has this channel code, for all devices. The code is
// compared as stored, so a special code such as kSelectedChannel works like a channel number and
// the shift plays no part.
void PUniRemote::untouchChannel(int32 channelCode)
{
    if (!activeBank) return;
    for (int32 r = 0; r < std::min(activeBank->rowCount(), int32(kMaxBindings)); ++r)
    {
        PUniDescription* entry = activeBank->getEntry(r, -1);
        if (getBinding(r) && entry && entry->getKind() == PUniRemoteBankValueEntry::kKind &&
            static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress().channel == channelCode)
            endTouch(r);
    }
}

// Counterpart of untouchChannel that takes the values away; call that one first, so an open edit
// ends on the value it began on.
void PUniRemote::unbindChannel(int32 channelCode)
{
    if (!activeBank) return;
    for (int32 r = 0; r < std::min(activeBank->rowCount(), int32(kMaxBindings)); ++r)
    {
        PUniDescription* entry = activeBank->getEntry(r, -1);
        if (getBinding(r) && entry && entry->getKind() == PUniRemoteBankValueEntry::kKind &&
            static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress().channel == channelCode)
            unbindControl(r);
    }
}

// Runs when a device reports another selected channel. Rows that follow the selection let go of
// the old channel's value before the new one is looked up; rows with fixed channels are not
// touched.
void PUniRemote::rebindSelectedChannel()
{
    if (!activeBank) return;
    untouchChannel(UniValueAddress::kSelectedChannel);
    unbindChannel(UniValueAddress::kSelectedChannel);
    for (int32 r = 0; r < std::min(activeBank->rowCount(), int32(kMaxBindings)); ++r)
    {
        PUniDescription* entry = activeBank->getEntry(r, -1);
        PUniRemoteControl* binding = getBinding(r);
        if (!binding || !entry || entry->getKind() != PUniRemoteBankValueEntry::kKind) continue;
        const UniValueAddress& address = static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress();
        if (address.channel == UniValueAddress::kSelectedChannel) binding->setValue(resolveValue(address));
    }
    extendRefreshDeadline(kRebindRefresh);
}

// Takes the values from the rows that address this device, or from all rows when device is null.
// Needs the active bank and the device cache, so it has to run before clearBank.
void PUniRemote::unbindDevice(PDevice* device)
{
    if (!activeBank) return;
    const int32 rows = std::min(activeBank->rowCount(), int32(kMaxBindings));
    if (!device)
    {
        for (int32 r = 0; r < rows; ++r)
            unbindControl(r);
        return;
    }
    for (int32 d = 0; d < int32(bankDevices.size()) && bankDevices[std::size_t(d)]; ++d)
    {
        // No break after a match, because the device may stand at more than one index and each
        // index has its own rows.
        if (bankDevices[std::size_t(d)] != device) continue;
        for (int32 r = 0; r < rows; ++r)
        {
            PUniDescription* entry = activeBank->getEntry(r, -1);
            if (getBinding(r) && entry && entry->getKind() == PUniRemoteBankValueEntry::kKind &&
                static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress().device == d)
                unbindControl(r);
        }
    }
}

// Moves the time of the next surface refresh later, never earlier. 0 means that none is due, so a
// computed time of 0 becomes 1.
void PUniRemote::extendRefreshDeadline(uint32 milliseconds)
{
    const uint32 due = UController::getSystemTime32() + milliseconds;
    // The signed difference survives the wrap of the 32-bit clock: from 0xFFFFFFF0 to 0x00000010
    // it is 32, so the new time counts as later although its number is smaller.
    if (refreshDeadline == 0 || static_cast<int32>(due - refreshDeadline) > 0) refreshDeadline = due == 0 ? 1 : due;
}

// Runs in each idle pass and usually returns at once. It clears the surface of the bindings when 1
// to 31 unbindings were counted or when the deadline has passed; a larger count alone waits for
// the deadline.
void PUniRemote::refreshControls()
{
    const bool soon = unboundCount >= 1 && unboundCount <= 31;
    const bool due = refreshDeadline != 0 && UController::isTimeReached(UController::getSystemTime32(), refreshDeadline);
    if (!soon && !due) return;
    // Both triggers are reset before the bindings are called, so a request made during the loop is
    // kept for a later pass.
    unboundCount = 0;
    refreshDeadline = 0;
    const int32 n = controlMap ? std::min(controlMap->count(), int32(kMaxBindings)) : 0;
    for (int32 i = 0; i < n; ++i)
        if (PUniRemoteControl* binding = bindings[std::size_t(i)]) binding->clearSurface();
}

// ---------------------------------------------------------------------------
// Addressing

PDevice* PUniRemote::getBankDevice(int32 deviceIndex) const
{
    // Null covers both an index outside the bank's list and a device that was not found or has
    // gone.
    return deviceIndex >= 0 && deviceIndex < int32(bankDevices.size()) ? bankDevices[std::size_t(deviceIndex)]
                                                                         : nullptr;
}

UValue* PUniRemote::getSelectedChannelValue(int32 deviceIndex) const
{
    return deviceIndex >= 0 && deviceIndex < int32(selectedChannelValues.size())
               ? selectedChannelValues[std::size_t(deviceIndex)]
               : nullptr;
}

// Tries the exact name in the studio, then the mixer under its present name, then the directory,
// which knows numbered names. Null when there is no studio or no name.
PDevice* PUniRemote::findDeviceByName(const char8* name) const
{
    PStudio* studio = PStudio::instance();
    if (!studio || !name) return nullptr;
    String wide(name);
    wide.toWideString();
    if (PDevice* device = studio->findDeviceByName(wide.text16())) return device;
    // Banks and description files name the mixer by its older names.
    if (std::strcmp(name, "QEB Mixer") == 0 || std::strcmp(name, "Mixer") == 0)
        if (PDevice* mixer = studio->findDeviceByName(u"Qeb Mixer")) return mixer;
    return PRemoteDeviceDirectory::findDeviceByName(name);
}

PDeviceNode* PUniRemote::getChannel(PDevice* device, int32 number)
{
    return PRemoteDeviceDirectory::getChannel(device, number);
}

// Finds the node an address means: a channel of the device, the device itself or its selected
// channel. Null for an unknown device or another negative code, and the row then stays unbound.
PDeviceNode* PUniRemote::resolveTarget(const UniValueAddress& address)
{
    PDevice* device = getBankDevice(address.device);
    if (!device) return nullptr;
    if (address.channel >= 0)
    {
        const int32 shift = channelShift.getValue();
        // The bank can map the shifted number further. Channel 2 with a shift of 8 passes 10 and 8
        // to mapIndex; without a bank the number is simply 10.
        const int32 n = activeBank ? activeBank->mapIndex(address.channel + shift, shift) : address.channel + shift;
        return getChannel(device, n);
    }
    if (address.channel == UniValueAddress::kDeviceItself) return device;
    if (address.channel == UniValueAddress::kSelectedChannel)
    {
        UValue* selected = getSelectedChannelValue(address.device);
        return selected ? device->getChannel(selected->getIntValue()) : nullptr;
    }
    return nullptr;
}

// Looks for a value inside a named part of the node, which is either a device node itself or an
// object that offers IController.
UValue* PUniRemote::findSubControllerValue(PDeviceNode& node, const std::string& controllerName,
                                           const std::string& valueName)
{
    CmObject* sub = node.queryValue(controllerName.c_str());
    if (!sub) return nullptr;
    if (sub->isA("PDeviceNode")) return static_cast<PDeviceNode*>(sub)->findValueByPath(valueName.c_str());
    void* controller = nullptr;
    if (sub->queryInterface(IController::iid, &controller) != Veltraxon::kResultOk || !controller) return nullptr;
    auto* face = static_cast<IController*>(controller);
    UValue* found = face->getValue(valueName.c_str());
    // queryInterface gave a reference, which is returned here; the found value is handed on
    // without one of its own.
    face->release();
    return found;
}

// Turns an address into a value, by tag or by name. Tag -1 means no value. A name is tried as a
// path on the target first, then "a:b" as value "b" of controller "a", and a name without a colon
// as a value of the controller "track".
UValue* PUniRemote::resolveValue(const UniValueAddress& address)
{
    if (!address.hasValueName)
    {
        if (address.tag == -1) return nullptr;
        PDeviceNode* target = resolveTarget(address);
        return target ? target->getParameterByTag(address.tag) : nullptr;
    }
    PDeviceNode* target = resolveTarget(address);
    if (!target) return nullptr;
    const std::string name = utf8Of(address.valueName);
    if (UValue* found = target->findValueByPath(name.c_str())) return found;
    if (const std::size_t colon = name.find(':'); colon != std::string::npos)
        return findSubControllerValue(*target, name.substr(0, colon), name.substr(colon + 1));
    return findSubControllerValue(*target, "track", name);
}

// ---------------------------------------------------------------------------
// The description file

const FFileType& PUniRemote::getXmlFileType()
{
    // Built on the first call and the same object ever after, which the registered pointer relies
    // on. The translated name is therefore fixed by the language at that moment.
    static const FFileType type(translated(u"Generic Remote"), u"TEXT", u"xml", u"xml");
    return type;
}

const FFileType& PUniRemote::getBinaryFileType()
{
    static const FFileType type(translated(u"Generic Remote"), u"GRMT", u"grmt", u"grmt");
    return type;
}

namespace
{

// What `read` makes of the file's stream; false when the file cannot be
// opened.
bool readUniRemoteFile(const FNPath& path, const std::function<bool(FStream&)>& read)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    // A copy, because openFile takes a pointer it could write through and the caller's path is
    // const.
    FNPath source(path);
    int error = 0;
    FStream* stream = files->openFile(&source, FFileSystem::kReadMode, &error);
    if (!stream) return false;
    const bool done = read(*stream);
    // The stream is closed whatever the reader returned, so `read` must not keep it.
    files->closeFile(stream);
    return done;
}

} // namespace

bool PUniRemote::importDescription(const FNPath& path)
{
    const bool imported = readUniRemoteFile(path, [&](FStream& stream) { return importDescription(stream); });
    // Only a successful import changes the remembered path; after a failure it still names the
    // earlier file.
    if (imported) descriptionPath = path;
    return imported;
}

// Reads the XML form completely before anything in the remote changes, so a file that does not
// parse leaves the present map and banks at work.
bool PUniRemote::importDescription(FStream& stream)
{
    std::vector<PUniRemoteBank*> read;
    PUniRemoteControlMap* map = nullptr;
    {
        FRemoteXmlParser parser(*this, &stream);
        if (!parser.parse(nullptr) || parser.getState() != FRemoteXmlParser::kDocument) return false;
        // The map and the banks are taken out of the parser before it ends with this block; from
        // then on they belong to this function, which hands them to adoptDescription.
        map = parser.takeControlMap();
        if (!map) return false;
        read = parser.takeBanks();
    }
    adoptDescription(map, read);
    return true;
}

namespace
{
// More banks than a file may claim: the count comes from outside.
constexpr int32 kUniRemoteBinaryMostBanks = 1024;
} // namespace

// Reads a table and its banks from a binary stream. It fails only before the first bank is made,
// so on false nothing was added to the caller's list. The banks are built on the given map, which
// has to stay alive with them.
bool PUniRemote::readBinaryForm(FStream& stream, PUniRemoteControlMap& map,
                                const std::function<PUniRemoteBank*(PUniRemoteControlMap*)>& makeBank,
                                std::vector<PUniRemoteBank*>& banks)
{
    FNewArchive archive(&stream, false);
    FStream* in = archive.getStream();
    int32 count = 0;
    // The table's reader keeps what it could read; the bank count after it
    // tells a whole table from a cut or foreign file.
    if (!in || !map.readBinary(archive) || !in->readInt32(count) || count < 0 ||
        count > kUniRemoteBinaryMostBanks)
        return false;
    for (int32 i = 0; i < count; ++i)
    {
        PUniRemoteBank* bank = makeBank(&map);
        bank->readBinary(archive);
        banks.push_back(bank);
    }
    return true;
}

bool PUniRemote::importBinary(FStream& stream)
{
    PUniRemoteControlMap* map = newControlMap(nullptr);
    std::vector<PUniRemoteBank*> read;
    if (!readBinaryForm(
            stream, *map, [this](PUniRemoteControlMap* on) { return newBank(on, nullptr); }, read))
    {
        // Only the map has to be given back, because a failed read has made no banks.
        map->releaseRef();
        return false;
    }
    adoptDescription(map, read);
    return true;
}

bool PUniRemote::exportBinary(FStream& stream)
{
    FNewArchive archive(&stream, true);
    FStream* out = archive.getStream();
    if (!out) return false;
    // Without a map an empty one is written, so the stream still begins with the table that the
    // reader expects before the bank count.
    PUniRemoteControlMap* map = controlMap ? controlMap : newControlMap(nullptr);
    bool written = map->writeBinary(archive);
    if (map != controlMap) map->releaseRef();
    // The && stops at the first failure, and nothing more is written to the stream after it.
    written = written && out->writeInt32(static_cast<int32>(banks.size()));
    for (PUniRemoteBank* bank : banks)
        written = written && bank->writeBinary(archive);
    return written;
}

// Replaces map and banks with those read and takes over their references. Bindings let go first,
// the new banks are added, listeners are told, and the old banks are released at the very end. No
// bank is active afterwards unless a listener chooses one.
void PUniRemote::adoptDescription(PUniRemoteControlMap* map, std::vector<PUniRemoteBank*>& read)
{
    if (activeBank)
    {
        releaseLocks();
        // Every binding gives up its value while the old bank is still active, since unbindDevice
        // goes by its rows.
        unbindDevice(nullptr);
    }
    std::vector<PUniRemoteBank*> old;
    old.swap(banks);
    for (PUniRemoteBank* bank : old)
        bank->removeDependent(this);
    // Views may still show the old table in this pass.
    if (controlMap) UController::instance().addDeferredRelease(controlMap);
    controlMap = map;
    for (PUniRemoteBank* bank : read)
        if (!addBank(bank)) bank->releaseRef();
    descriptionImported();
    // Without banks countBanks() - 1 is -1; the range then ends at 0.
    setBankRange(std::max(countBanks() - 1, 0));
    changed(1);
    // activeBank can still point into the old list until this call, and clearBank calls
    // onDeactivated() on it. That is why the old banks are released only below.
    clearBank();
    for (PUniRemoteBank* bank : old)
        bank->releaseRef();
}

// Writes the map and, if asked, the banks as XML. Each step runs even after a failure, with `&&
// written` last, so the elements opened are also closed and the result still reports the first
// error.
bool PUniRemote::exportDescription(FStream& stream, bool withBanks)
{
    static constexpr const char8* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r";
    bool written = stream.write(kDeclaration, int32(std::strlen(kDeclaration))) == Veltraxon::kResultOk;
    FRemoteXmlWriter writer(&stream, FXmlWriter::kEscapeAttributes);
    written = writer.openElementWithAttributes("remotedescription", {{"version", "1.1"}}) && written;
    if (controlMap) written = controlMap->writeXml(writer) && written;
    if (withBanks)
        for (PUniRemoteBank* bank : banks)
            written = bank->writeXml(writer) && written;
    return writer.closeElement("remotedescription", true) && written;
}

namespace
{

// The file goes to a name of its own beside the target and replaces it only
// once it is complete and on the disk: a failed write leaves the old file.
bool writeUniRemoteFile(const FNPath& path, const std::function<bool(FStream&)>& write)
{
    FNFileSystem* files = FNFileSystem::instance();
    std::string target;
    if (!files || !path.toNative(target) || target.empty()) return false;
    const std::string pending = target + ".new";
    // In the same folder as the target, so the final step is a rename and not a copy between
    // volumes.
    FNPath pendingPath = FNPath::fromNative(pending, FPath::kFile);
    // Removes what an interrupted earlier attempt may have left under this name.
    files->removeFile(&pendingPath);
    int error = 0;
    FStream* stream = files->createFile(&pendingPath, FFileSystem::kWriteMode, &error);
    if (!stream) return false;
    bool written = write(*stream);
    if (stream->isTypeOf("FFileStream"))
    {
        auto* file = static_cast<FFileStream*>(stream);
        // The order matters: the data is forced to disk, then the file is closed, then renamed.
        // Renaming first could leave the target's name on incomplete data after a power loss.
        written = file->sync() && written;
        written = file->close() && written;
    }
    else
        written = false;
    // The call stands before `&& written`, so the stream is given back to the file system even
    // when writing failed.
    written = files->closeFile(stream) && written;
    // Reached only with a complete file. Syncing the parent folder puts the rename itself on disk,
    // not just the contents.
    written = written && Platform::renameEntry(pending.c_str(), target.c_str(), true, nullptr) &&
              Platform::syncParentFolder(target.c_str(), nullptr);
    if (!written) files->removeFile(&pendingPath);
    return written;
}

} // namespace

bool PUniRemote::exportDescription(const FNPath& path, bool withBanks)
{
    // The next start reads this file: a damaged one would be overwritten with
    // presets.
    if (!writeUniRemoteFile(path, [&](FStream& stream) { return exportDescription(stream, withBanks); }))
        return false;
    // Set only after the file is in place, so the settings do not point to a file that was never
    // written.
    descriptionPath = path;
    return true;
}

// Leaves descriptionPath alone, as does the binary import below: the path stored with the settings
// goes on naming the XML description.
bool PUniRemote::exportBinary(const FNPath& path)
{
    return writeUniRemoteFile(path, [&](FStream& stream) { return exportBinary(stream); });
}

bool PUniRemote::importBinary(const FNPath& path)
{
    return readUniRemoteFile(path, [&](FStream& stream) { return importBinary(stream); });
}
