// The transport device's start-up, commands and preferences, activation, and
// its settings in the defaults ("Transport"), in the project (attributes) and
// in the binary state stream.

#include "transportdevices/transportdevice.h"

#include "base/archive/farchive.h"
#include "gui/controller/ucontroller.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "base/threads/flock.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "model/devices/studio/pstudio.h"
#include "transport/transport/tgtransport.h"
#include "transport/transport/toptionvalueaccess.h"
#include "transportdevices/transportroottransport.h"
#include "transportdevices/twindspeedpreference.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr const char8* kGroup = "Transport";

// The rows of the command table, made once in registration order.
struct CommandTable
{
    // Owns the text that the rows point into, so neither vector may change once the constructor is
    // done.
    std::vector<std::string> names;
    std::vector<GCommandEntry> rows;

    CommandTable()
    {
        // The calls below make 95 rows, so 100 spares the strings a move. Nothing depends on it,
        // as the name pointers are taken only at the end; the table may grow past 100.
        names.reserve(100);
        auto add = [this](const std::string& name, char16 character, int32 virtualKey, int32 modifiers)
        {
            // The row's name stays null here and is filled in by the last loop of the constructor.
            names.push_back(name);
            rows.push_back({kGroup, nullptr, character, virtualKey, modifiers, 0});
        };
        constexpr int32 shift = UController::kShift;
        constexpr int32 command = UController::kCommand;
        add("Start", 0, 19, 0);
        add("Stop", 0, 24, 0);
        add("StartStop", 0, 7, 0);
        add("StartStop Preview", 0, 0, 0);
        add("Record", 0, 34, 0);
        add("Retrospective Record", 0, 34, shift);
        add("Rewind", 0, 37, 0);
        add("Forward", 0, 35, 0);
        add("Fast Rewind", 0, 37, shift);
        add("Fast Forward", 0, 35, shift);
        // Two rows with one name give the same command two keys.
        add("Return to Zero", 0, 38, 0);
        add("Return to Zero", u',', 0, 0);
        add("Goto End", 0, 0, 0);
        add("Cycle", 0, 39, 0);
        add("AutoPunch In", u'i', 0, 0);
        add("AutoPunch Out", u'o', 0, 0);
        add("Nudge Up", 0, 35, command);
        add("Nudge Down", 0, 37, command);
        add("Nudge Frame Up", 0, 0, 0);
        add("Nudge Frame Down", 0, 0, 0);
        add("Step Bar", 0, 0, 0);
        add("Step Back Bar", 0, 0, 0);
        add("Restart", 0, 0, 0);
        add("To Left Locator", 0, 25, 0);
        add("To Right Locator", 0, 26, 0);
        // Starts at 3 because 25 and 26 are taken by the two locators above: marker 3 gets 24 + 3
        // = 27 and marker 9 gets 33, just below the 34 of "Record".
        for (int32 n = 3; n <= 9; ++n)
            add("To Marker " + std::to_string(n), 0, 24 + n, 0);
        add("Locate Next Marker", u'n', 0, shift);
        add("Locate Previous Marker", u'b', 0, shift);
        add("Play to Next Marker", 0, 0, 0);
        // Uses the codes 25 to 33 again; the shift modifier keeps these rows apart from the
        // locator and marker rows.
        for (int32 n = 1; n <= 9; ++n)
            add("Recall Cycle Marker " + std::to_string(n), 0, 24 + n, shift);
        for (int32 n = 1; n <= 9; ++n)
            add("To Cycle Marker " + std::to_string(n), 0, 0, 0);
        add("Insert Cycle Marker", 0, 0, 0);
        add("Set Left Locator", 0, 25, command);
        add("Set Right Locator", 0, 26, command);
        for (int32 n = 3; n <= 9; ++n)
            add("Set Marker " + std::to_string(n), 0, 24 + n, command);
        // These rows go by character, so n = 1 gives u'1'. Markers 3 to 9 thereby have a second
        // row, while 1 and 2 have only this one under the name "To Marker".
        for (int32 n = 1; n <= 9; ++n)
            add("To Marker " + std::to_string(n), static_cast<char16>(u'0' + n), 0, shift);
        for (int32 n = 1; n <= 9; ++n)
            add("Set Marker " + std::to_string(n), static_cast<char16>(u'0' + n), 0, command);
        add("Input Position", u'P', 0, shift);
        add("Input Tempo", u'T', 0, shift);
        add("Input Left Locator", u'L', 0, shift);
        add("Input Right Locator", u'R', 0, shift);
        add("Insert Marker", 0, 0, 0);
        add("Metronome Setup", 0, 0, 0);
        add("Metronome On", u'c', 0, 0);
        add("Precount On", 0, 0, 0);
        add("Use External Sync", u't', 0, 0);
        add("Project Synchronization Setup", 0, 0, 0);
        add("Mastertrack On/Off", 0, 0, 0);
        add("Start Record at Left Locator", 0, 0, 0);
        add("Exchange Time Formats", u'.', 0, 0);
        add("Return to Start Position", 0, 0, 0);
        // Runs after the last add, since a growing vector moves its strings, and a short string
        // keeps its characters inside the object. A c_str() taken earlier could then point to
        // freed memory.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].name = names[i].c_str();
    }

    // Hands out a reference because the rows of a copy would still point into the names of the
    // original. The static lives until the program ends, so pointers to the rows stay valid after
    // registration.
    static const CommandTable& get()
    {
        static const CommandTable table;
        return table;
    }
};

// Tags of the switches of the "Transport" preference item.
enum OptionTag : int32
{
    // The tags index kOptionKeys and the titles in startUp, whose entry 0 is null because tags
    // begin at 1. A new option needs a tag, an entry in both arrays, a case in optionFlag and a
    // new upper bound for the loop in startUp.
    kReturnToStartOnStop = 1,
    kDeactivatePunchInOnStop = 2,
    kStopAfterAutoPunchOut = 3,
    kStopPlaybackWhileWinding = 4,
};

// The defaults keys of the options, which are also their titles.
const char8* const kOptionKeys[] = {nullptr, "Return to Start Position on Stop",
                                    "Deactivate Punch In on Stop", "Stop after Automatic Punchout",
                                    "Stop playback while winding"};

// Null for a tag outside the enum; optionChanged relies on that to ignore such a value before it
// indexes kOptionKeys.
std::atomic<bool>* optionFlag(int32 tag)
{
    TransportDevice::Options& options = TransportDevice::options();
    switch (tag)
    {
    case kReturnToStartOnStop:
        return &options.returnToStartOnStop;
    case kDeactivatePunchInOnStop:
        return &options.deactivatePunchInOnStop;
    case kStopAfterAutoPunchOut:
        return &options.stopAfterAutoPunchOut;
    case kStopPlaybackWhileWinding:
        return &options.stopPlaybackWhileWinding;
    default:
        return nullptr;
    }
}

// One switch per option; the value's tag names the option.
void optionChanged(UValue* value, int32 direction)
{
    std::atomic<bool>* flag = value ? optionFlag(value->getTag()) : nullptr;
    if (!flag) return;
    const int32 tag = value->getTag();
    // In this direction the flag is the source and the switch is set from it. In the other, the
    // switch is the source: turning on tag 3 sets stopAfterAutoPunchOut and stores 1 under "Stop
    // after Automatic Punchout".
    if (direction == GPreferenceValue::kReadState)
    {
        value->setValue(flag->load() ? 1 : 0);
        return;
    }
    const bool state = value->getValue() != 0;
    flag->store(state);
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kGroup)) group->setInt64(kOptionKeys[tag], state ? 1 : 0);
}

// Serves both interface ids that startUp registers. The reference added here belongs to the
// caller, who has to release it.
Veltraxon::FUnknown* transportDeviceGetter()
{
    TransportDevice* device = TransportDevice::getInstance();
    if (!device) return nullptr;
    device->addRef();
    return static_cast<Veltraxon::ITransportDevice2*>(device);
}

// How the global transport touches the device's option values ("prerolling",
// "timeFormat", "timeFormat2"): it asks for their plug-in face, and these are
// the value's own operations behind it.
UValue* optionValueOf(Veltraxon::IValue2* value)
{
    return static_cast<UValue*>(CmObject::castFromUnknown(value, "UValue"));
}

// Off the GUI thread (the transport punches on its timer thread) a touch
// waits for the device's next idle turn: the values are the GUI's, drawn and
// bound there, and a notice must reach their views on that thread.
struct OptionTouch
{
    UValue* value;
    bool announce;
    int32 number;
};

FLock& optionTouchLock()
{
    static FLock lock("TransportDevice option touches");
    return lock;
}

std::vector<OptionTouch>& optionTouches()
{
    static std::vector<OptionTouch> touches;
    return touches;
}

// Runs at once on the GUI thread and is queued on other threads. With announce, number is the code
// passed to changed and the value itself is not set; without it, number is the new value.
void touchOption(UValue* own, bool announce, int32 number)
{
    if (UController::isMainThread())
    {
        if (announce)
            own->changed(number);
        else
            own->setValue(number);
        return;
    }
    // Keeps the value alive while it waits in the queue. Each queued touch holds its own
    // reference, which applyOptionTouches gives back, so one value may be queued several times.
    own->retain();
    FGuard guard(optionTouchLock());
    optionTouches().push_back(OptionTouch{own, announce, number});
}

// The functions are matched to the members of TOptionValueAccess by position, so their order here
// has to follow that struct.
const TOptionValueAccess kOptionValueAccess = {
    [](Veltraxon::IValue2* value, int32 number)
    {
        if (UValue* own = optionValueOf(value)) touchOption(own, false, number);
    },
    [](Veltraxon::IValue2* value) -> int32
    {
        // Reads directly on the calling thread. A number set off the GUI thread shows here only
        // after applyOptionTouches has run.
        UValue* own = optionValueOf(value);
        return own ? own->getValue() : 0;
    },
    [](Veltraxon::IValue2* value, int32 code)
    {
        if (UValue* own = optionValueOf(value)) touchOption(own, true, code);
    },
    [](Veltraxon::IValue2* value)
    {
        if (value) value->release();
    },
};

// Not owned here. activatePorts passes it to the transport's clock, so setActivationTimer has to
// come before activation to have an effect on it.
TTimer* gActivationTimer = nullptr;

FInitializer gTransportStartUp(&TransportDevice::startUp, "TransportDevice");

} // namespace

int32 TransportDevice::countCommands()
{
    return static_cast<int32>(CommandTable::get().rows.size());
}

// Points into the same static table that countCommands measures, so pointer and count agree.
const GCommandEntry* TransportDevice::getCommandTable()
{
    return CommandTable::get().rows.data();
}

void TransportDevice::setActivationTimer(TTimer* timer)
{
    gActivationTimer = timer;
}

// ---------------------------------------------------------------------------
// Start-up

const TOptionValueAccess* TransportDevice::optionValueAccess()
{
    return &kOptionValueAccess;
}

// Has to run on the GUI thread, as it performs the sets and notices that touchOption put off to
// get them there.
void TransportDevice::applyOptionTouches()
{
    std::vector<OptionTouch> touches;
    {
        FGuard guard(optionTouchLock());
        // Takes the whole queue under the lock and applies it outside, so other threads don't wait
        // while views react. A touch that arrives meanwhile goes into the emptied queue and waits
        // for the next call.
        touches.swap(optionTouches());
    }
    // Goes in queue order, so if 1 and then 0 were queued for a value, it ends at 0.
    for (const OptionTouch& touch : touches)
    {
        if (touch.announce)
            touch.value->changed(touch.number);
        else
            touch.value->setValue(touch.number);
        touch.value->releaseRef();
    }
}

void TransportDevice::startUp()
{
    // A second call changes nothing, so commands and preferences are registered once for a device.
    if (getInstance()) return;
    auto* device = new TransportDevice;
    // Comes before the installs below, because TransportRootTransport finds the device through
    // getInstance and skips its work while that is null.
    setInstance(device);
    // From here the project's length and markers reach the device, and the
    // transport reaches its option values.
    MRootTransport::install(&TransportRootTransport::instance());
    TOptionValueAccess::install(&kOptionValueAccess);
    if (PStudio* studio = PStudio::instance())
    {
        // The studio holds the device from here on.
        device->retain();
        // If the studio refuses the device, the reference meant for it is dropped again. The one
        // that remains is released by shutDown.
        if (!studio->addDevice(device, kStudioFlags)) device->releaseRef();
    }
    FHostClasses::registerClass(Veltraxon::ITransportDevice2::iid, &transportDeviceGetter);
    FHostClasses::registerClass(Veltraxon::ITransportDevice::iid, &transportDeviceGetter);
    GCommandManager::instance().registerCommands(getCommandTable(), countCommands());
    if (GPreferenceManager* manager = GPreferenceManager::instance())
    {
        // The null entry ends the path.
        const char16* path[] = {UTranslator::global()->translate(u"Transport"), nullptr};
        FDefaultPool* pool = FDefaultPool::instance();
        FDefaults* group = pool ? pool->getDefaults(kGroup, 0, false) : nullptr;
        static const char16* const titles[] = {
            nullptr, u"Return to Start Position on Stop", u"Deactivate Punch In on Stop",
            u"Stop after Automatic Punchout", u"Stop playback while winding"};
        for (int32 tag = kReturnToStartOnStop; tag <= kStopPlaybackWhileWinding; ++tag)
        {
            std::atomic<bool>* flag = optionFlag(tag);
            int32 stored = 0;
            // Overwrites the flag only when the key is stored, so an option never saved keeps its
            // built-in default. This comes before the preference is added, so the switch reads the
            // stored state from the flag.
            if (group && group->getInt(kOptionKeys[tag], stored)) flag->store(stored != 0);
            manager->addPreference(new GPreferenceValue(GPreferenceValue::kOnOff,
                                                        UTranslator::global()->translate(titles[tag]),
                                                        &optionChanged, tag),
                                   path);
        }
        manager->addPreference(new TWindspeedPreference(device), path);
    }
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kGroup)) group->initInt64("RecordFromLeftLoc", 0);
}

void TransportDevice::shutDown()
{
    TransportDevice* device = getInstance();
    if (!device) return;
    // Cuts the model off first, then clears the instance, and only then gives up the reference. In
    // another order a call from the model could still reach a device that is already gone.
    MRootTransport::install(nullptr);
    setInstance(nullptr);
    // The studio keeps the device it may not remove until the studio goes.
    device->releaseRef();
}

// ---------------------------------------------------------------------------
// Activation

bool TransportDevice::activatePorts()
{
    // Only the base class decides the result; without a global transport the activation still goes
    // on and the steps that need one are skipped.
    const bool ports = PDevice::activatePorts();
    lastFrameRate = -1;
    TGTransport* transport = global();
    if (transport)
    {
        transport->startClock(gActivationTimer);
        transport->addDependent(this);
    }
    UController::instance().addIdleClient(this);
    GCommandManager::instance().addInterpreter(this);
    if (transport)
    {
        // Takes the transport's time domain as the starting format. It has to come before
        // loadDefaults, whose stored "TimeType" then takes precedence.
        Quiet guard(*this);
        const TTimeDomain domain = transport->getTimeDomain();
        timeDomain.setType(domain.getType());
        timeFormat.setType(domain.getType());
        target = transport;
    }
    // Synchronization starts switched off, before the list of sources is built anew.
    setQuietly(syncActive, 0);
    reloadSyncSources();
    loadDefaults();
    setQuietly(precountOn, 0);
    return ports;
}

void TransportDevice::loadDefaults()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kGroup, 0, false) : nullptr;
    // Without a stored group the values stay as they are.
    if (!group) return;
    // Stored numbers are reduced to 0 or 1, so a stored 5 counts as on.
    setQuietly(metronomeOn, group->getInt("MetronomeOn") ? 1 : 0);
    setQuietly(precountOn, group->getInt("PrecountOn") ? 1 : 0);
    setQuietly(editMode, group->getInt("EditMode") ? 1 : 0);
    usePreRoll.setValueAndUpdate(group->getInt("UsePreRoll") ? 1 : 0);
    usePostRoll.setValueAndUpdate(group->getInt("UsePostRoll") ? 1 : 0);
    setQuietly(recordMode, 1);
    setQuietly(cycleRecordMode, 0);
    setQuietly(recordFromLeftLocator, group->getInt("RecordFromLeftLoc") ? 1 : 0);
    int32 index = 0;
    // The format changes only if the key is found; otherwise the one taken from the transport in
    // activatePorts stays. The same holds for the second format, so sharing index between them
    // does no harm.
    if (group->getInt("TimeType", index)) timeFormat.setValueAndUpdate(index);
    if (group->getInt("TimeType2", index)) timeFormat2.setValueAndUpdate(index);
}

bool TransportDevice::deactivatePorts()
{
    // Synchronization ends first, while the source and the clock are still attached; after that
    // the registrations made by activatePorts are undone.
    setSyncActive(false);
    timecodeSource = nullptr;
    clock->detach();
    GCommandManager::instance().removeInterpreter(this);
    UController::instance().removeIdleClient(this);
    if (TGTransport* transport = global())
    {
        // Leaves the transport's dependents before the clock stops, so nothing sent out while it
        // stops reaches this device.
        transport->removeDependent(this);
        transport->stopClock();
    }
    // The transport may go after this (the program's quit): the device acts
    // on none until it is activated again.
    target = nullptr;
    return PDevice::deactivatePorts();
}

void TransportDevice::storeDeviceSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kGroup) : nullptr;
    if (!group) return;
    // The keys have to be spelled as in loadDefaults, which reads them at the next activation.
    group->setInt64("SyncActive", syncActive.getValue());
    group->setInt64("MetronomeOn", metronomeOn.getValue());
    group->setInt64("PrecountOn", precountOn.getValue());
    group->setInt64("EditMode", editMode.getValue());
    group->setInt64("UsePreRoll", usePreRoll.getValue());
    group->setInt64("UsePostRoll", usePostRoll.getValue());
    group->setInt64("RecordMode", recordMode.getValue());
    group->setInt64("CycleRecordMode", cycleRecordMode.getValue());
    group->setInt64("RecordFromLeftLoc", recordFromLeftLocator.getValue());
    group->setInt64("TimeType", timeFormat.getValue());
    group->setInt64("TimeType2", timeFormat2.getValue());
}

// ---------------------------------------------------------------------------
// The project's attributes

bool TransportDevice::storeAttributes(FAttributes& attributes)
{
    // Each call stands to the left of && result, so it runs even after an earlier failure: one
    // attribute that fails makes the answer false but does not keep the others from being written.
    bool result = true;
    // A switch is written only when it is on; restoreAttributes takes a missing key as off.
    if (cycle.getValue()) result = attributes.setInt("CycleOn", 1) && result;
    result = attributes.storeObject("Cycle Left", &cycleLeftTime) && result;
    result = attributes.storeObject("Cycle Right", &cycleRightTime) && result;
    // A pre-roll of zero is left out, and restoreAttributes puts the default time in its place.
    // The post-roll works the same way.
    if (preRoll.getTime().value != 0.0) result = attributes.storeObject("PreRollTime", &preRoll) && result;
    if (usePreRoll.getValue()) result = attributes.setInt("UsePreRoll", 1) && result;
    if (postRoll.getTime().value != 0.0) result = attributes.storeObject("PostRollTime", &postRoll) && result;
    if (usePostRoll.getValue()) result = attributes.setInt("UsePostRoll", 1) && result;
    if (metronomeOn.getValue()) result = attributes.setInt("MetronomeOn", 1) && result;
    // The key's spelling is what stored projects carry.
    if (syncActive.getValue()) result = attributes.setInt("AyncActive", 1) && result;
    if (precountOn.getValue()) result = attributes.setInt("PrecountOn", 1) && result;
    result = attributes.setInt("RecordMode", recordMode.getValue()) && result;
    result = attributes.setInt("CycleRecordMode", cycleRecordMode.getValue()) && result;
    return result;
}

bool TransportDevice::restoreAttributes(FAttributes& attributes)
{
    {
        Quiet guard(*this);
        // Optional: without "Time" the present time stays, and it becomes the start position in
        // either case.
        if (attributes.hasAttribute("Time")) attributes.restoreObject("Time", &time);
        startPosition = time.getTime();
        // Set in either case, because a project saved with the cycle off has no such key and would
        // otherwise inherit the state of the project before it.
        cycle.setValue(attributes.getInt64Value("CycleOn") ? 1 : 0);
        attributes.restoreObject("Cycle Left", &cycleLeftTime);
        attributes.restoreObject("Cycle Right", &cycleRightTime);
        // No stored pre-roll means it was zero when saved. Without the reset, the previous
        // project's pre-roll would carry over.
        if (!attributes.restoreObject("PreRollTime", &preRoll)) preRoll.setTime(TTime());
        usePreRoll.setValue(attributes.getInt64Value("UsePreRoll") ? 1 : 0);
        if (!attributes.restoreObject("PostRollTime", &postRoll)) postRoll.setTime(TTime());
        usePostRoll.setValue(attributes.getInt64Value("UsePostRoll") ? 1 : 0);
        metronomeOn.setValue(attributes.getInt64Value("MetronomeOn") ? 1 : 0);
        syncActive.setValue(attributes.getInt64Value("AyncActive") ? 1 : 0);
        precountOn.setValue(attributes.getInt64Value("PrecountOn") ? 1 : 0);
    }
    // Runs after the guard's block has ended, once the values all hold their restored state,
    // because it reads several of them together.
    applyRestoredState();
    // Missing attributes are no failure; they leave defaults or present values.
    return true;
}

void TransportDevice::applyRestoredState()
{
    // The second half of both restoreAttributes and readBinary: they only fill in the values, and
    // this makes the device and the transport follow. The range goes in before the cycle is
    // switched, so that the cycle does not start on the old locators.
    applyCycle(cycleLeftTime.getTime(), cycleRightTime.getTime(), false);
    setCycleActive(cycle.getValue() != 0);
    // Sets the value to what it already holds, for the sake of the update that goes with it.
    usePreRoll.setValueAndUpdate(usePreRoll.getValue());
    usePostRoll.setValueAndUpdate(usePostRoll.getValue());
    const char8* control = nullptr;
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kGroup, 0, false))
            control = group->getString8("MachineControl");
    // No entry and "None" both mean that no machine control is chosen. With one chosen,
    // synchronization is turned off whatever was restored, and the switch is set to 0 to match.
    if (control && std::strcmp(control, "None") != 0)
    {
        setSyncActive(false);
        setQuietly(syncActive, 0);
    }
    else
    {
        // Read before the sources are reloaded, so that the restored state is applied even if the
        // reload touches the switch.
        const bool synced = syncActive.getValue() != 0;
        reloadSyncSources();
        setSyncActive(synced);
    }
    if (TGTransport* transport = global())
    {
        // restoreAttributes does not load the punch switches, so after it this passes on their
        // present state; after readBinary it passes on the loaded one.
        transport->setPunchInEnabled(punchIn.getValue() != 0);
        transport->setPunchOutEnabled(punchOut.getValue() != 0);
        setCursorPosition(time.getTime(), true);
        transport->locate(time.getTime());
        // The target can be a transport other than the global one and then has to be moved too.
        // The cast makes both sides pointers to the same interface, so the global transport is not
        // located twice.
        if (target && target != static_cast<ITransport*>(transport)) target->locate(time.getTime());
    }
}

// ---------------------------------------------------------------------------
// The binary state stream

bool TransportDevice::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The order of the writes is the format, and readBinary reads in the same order. The marker in
    // front tells it which fields follow.
    bool result = stream->writeInt32(static_cast<int32>(kStreamVersion1));
    result = time.writeBinary(archive) && result;
    result = stream->writeInt32(cycle.getValue()) && result;
    result = cycleLeftTime.writeBinary(archive) && result;
    result = cycleRightTime.writeBinary(archive) && result;
    result = stream->writeInt32(punchIn.getValue()) && result;
    result = stream->writeInt32(punchOut.getValue()) && result;
    result = preRoll.writeBinary(archive) && result;
    result = postRoll.writeBinary(archive) && result;
    result = stream->writeInt32(metronomeOn.getValue()) && result;
    result = stream->writeInt32(syncActive.getValue()) && result;
    // From here on the five numbers exist only in version 1; readBinary does not look for them in
    // a version 0 stream.
    result = stream->writeInt32(precountOn.getValue()) && result;
    result = stream->writeInt32(usePreRoll.getValue()) && result;
    result = stream->writeInt32(usePostRoll.getValue()) && result;
    result = stream->writeInt32(recordMode.getValue()) && result;
    result = stream->writeInt32(cycleRecordMode.getValue()) && result;
    return result && archive.getError() == 0;
}

bool TransportDevice::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 marker = 0;
    if (!stream->readInt32(marker)) return false;
    const auto version = static_cast<uint32>(marker);
    // An unknown marker is refused before anything else is read, as the layout behind it can't be
    // known.
    if (version != kStreamVersion0 && version != kStreamVersion1) return false;

    // Everything is read into scratch values first, so that a short stream
    // leaves the device as it was.
    TTimeValue scratchTime(TTimeDomain::secondsDomain, false);
    // Copies of the device's own values, so each scratch value starts out with the settings of the
    // one it stands in for.
    TTimeValue left(cycleLeftTime);
    TTimeValue right(cycleRightTime);
    TPrerollValue pre(preRoll);
    TPrerollValue post(postRoll);
    int32 cycleOn = 0, punchInOn = 0, punchOutOn = 0, metronome = 0, sync = 0;
    // The || chain reads strictly from left to right and stops at the first failure, so its order
    // has to match writeBinary. The time is read to move past it but is not applied: the device
    // keeps its present position.
    if (!scratchTime.readBinary(archive) || !stream->readInt32(cycleOn) || !left.readBinary(archive) ||
        !right.readBinary(archive) || !stream->readInt32(punchInOn) || !stream->readInt32(punchOutOn) ||
        !pre.readBinary(archive) || !post.readBinary(archive) || !stream->readInt32(metronome) ||
        !stream->readInt32(sync))
        return false;
    // Start from the present values, since a version 0 stream has none of these five. If the
    // precount is on now, it is still on after such a stream is loaded.
    int32 precount = precountOn.getValue(), preOn = usePreRoll.getValue(), postOn = usePostRoll.getValue();
    int32 linear = recordMode.getValue(), cyclic = cycleRecordMode.getValue();
    if (version == kStreamVersion1 &&
        (!stream->readInt32(precount) || !stream->readInt32(preOn) || !stream->readInt32(postOn) ||
         !stream->readInt32(linear) || !stream->readInt32(cyclic)))
        return false;
    {
        Quiet guard(*this);
        // Reached only when every field has been read. Switches are reduced to 0 or 1, while the
        // two record modes below are taken as stored.
        cycle.setValue(cycleOn ? 1 : 0);
        cycleLeftTime.setTime(left.getTime());
        cycleRightTime.setTime(right.getTime());
        punchIn.setValue(punchInOn ? 1 : 0);
        punchOut.setValue(punchOutOn ? 1 : 0);
        preRoll.setTime(pre.getTime());
        postRoll.setTime(post.getTime());
        metronomeOn.setValue(metronome ? 1 : 0);
        syncActive.setValue(sync ? 1 : 0);
        precountOn.setValue(precount ? 1 : 0);
        usePreRoll.setValue(preOn ? 1 : 0);
        usePostRoll.setValue(postOn ? 1 : 0);
        recordMode.setValue(linear);
        cycleRecordMode.setValue(cyclic);
    }
    applyRestoredState();
    return archive.getError() == 0;
}
