/*
 * Connects the transport panel's values with the global transport, in both directions. A value
 * changed on the panel or through the interface reports to update, which hands it to
 * handleValueChange. A change notice from the transport goes the other way through
 * transportChanged, which writes the values under a Quiet guard so that they do not come back as
 * commands. Between notices onIdle carries the running position to the fields, the registered
 * displays and an atomic copy for other threads. Work that must not run under the idle lock is
 * posted as a message and done later in notify.
 */
#include "transportdevices/transportdevice.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/iids.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "transport/clock/tzolslave.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/imarkersource.h"
#include "transport/transport/imarkertrack.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/itransportdisplay.h"
#include "transportdevices/transportservices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

QUIVRA_DEFINE_IID(Veltraxon::ITransportDisplay, "51F827A47E434BFDBAFAA5E572D5269F");

namespace
{

// Filled by setInstance, not by the constructor; getInstance answers null until then.
std::atomic<TransportDevice*> gTransportDevice{nullptr};

// The first upper limit of the position fields in seconds (30 minutes), until setProjectLength
// gives another.
constexpr double kProjectLength = 1800.0;
// How long after a cursor move the "Idle" turn applies it by a locate.
constexpr double kCursorDelay = 2.0;

TTime secondsTime(double seconds)
{
    return TTime(TTimeDomain::secondsDomain, seconds);
}

} // namespace

// The 67 rows of the device's parameter table.
struct TransportDeviceTable
{
    static constexpr int32 kRows = TransportDevice::kParameterRows;
    static const PParamInfo rows[kRows];
};

// A row stores which member is meant, not the address of a value, so one static table serves
// whichever device is passed to row.member.
#define TRANSPORT_ROW(tag, member, name)                                                                     \
    {                                                                                                        \
        tag, PPARAM_MEMBER(TransportDevice, member), name, nullptr, nullptr, 0, 0                            \
    }

// More rows than kRows do not compile, but fewer leave zeroed rows at the end, which bindValues
// would still walk. The constant and this list have to change together.
const PParamInfo TransportDeviceTable::rows[kRows] = {
    TRANSPORT_ROW(4015, startValue, "start"),
    TRANSPORT_ROW(4016, stopValue, "stop"),
    TRANSPORT_ROW(4017, forward, "forward"),
    TRANSPORT_ROW(4018, rewind, "rewind"),
    TRANSPORT_ROW(4113, fastForward, "fastForward"),
    TRANSPORT_ROW(4112, fastRewind, "fastRewind"),
    TRANSPORT_ROW(1, returnToZeroValue, "returnToZero"),
    TRANSPORT_ROW(2, gotoEndValue, "gotoEnd"),
    TRANSPORT_ROW(3, gotoNextMarker, "gotoNextMarker"),
    TRANSPORT_ROW(4, gotoPrevMarker, "gotoPrevMarker"),
    TRANSPORT_ROW(4019, record, "record"),
    TRANSPORT_ROW(4116, onButtonRecord, "onButtonRecord"),
    TRANSPORT_ROW(4096, nudgeUp, "nudgeUp"),
    TRANSPORT_ROW(4097, nudgeDown, "nudgeDown"),
    TRANSPORT_ROW(5, stepBar, "stepBar"),
    TRANSPORT_ROW(6, stepBackBar, "stepBackBar"),
    TRANSPORT_ROW(4020, punchIn, "punchIn"),
    TRANSPORT_ROW(4021, punchOut, "punchOut"),
    TRANSPORT_ROW(4022, cycle, "cycle"),
    TRANSPORT_ROW(4023, time, "time"),
    TRANSPORT_ROW(4102, time2, "time2"),
    TRANSPORT_ROW(4024, displayTime, "displayTime"),
    TRANSPORT_ROW(4028, punchInTime, "punchInTime"),
    TRANSPORT_ROW(4029, punchOutTime, "punchOutTime"),
    TRANSPORT_ROW(4030, cycleLeftTime, "cycleLeftTime"),
    TRANSPORT_ROW(4031, cycleRightTime, "cycleRightTime"),
    TRANSPORT_ROW(4032, preRoll, "preRoll"),
    TRANSPORT_ROW(4033, postRoll, "postRoll"),
    TRANSPORT_ROW(4025, timeFormat, "timeFormat"),
    TRANSPORT_ROW(4103, timeFormat2, "timeFormat2"),
    TRANSPORT_ROW(4104, timeDomain, "timeDomain"),
    TRANSPORT_ROW(4105, timeDomain2, "timeDomain2"),
    TRANSPORT_ROW(4106, swapTimeFormats, "swapTimeFormats"),
    TRANSPORT_ROW(4026, tempo, "tempo"),
    TRANSPORT_ROW(4027, signature, "signature"),
    TRANSPORT_ROW(4034, syncActive, "syncActive"),
    TRANSPORT_ROW(4098, message, "message"),
    TRANSPORT_ROW(4099, metronomeOn, "metronomeOn"),
    TRANSPORT_ROW(4100, precountOn, "precountOn"),
    TRANSPORT_ROW(4101, masterOn, "masterOn"),
    TRANSPORT_ROW(4036, editMode, "editMode"),
    TRANSPORT_ROW(4037, usePreRoll, "usePreRoll"),
    TRANSPORT_ROW(4038, usePostRoll, "usePostRoll"),
    TRANSPORT_ROW(4107, recordMode, "recordMode"),
    TRANSPORT_ROW(4108, cycleRecordMode, "cycleRecordMode"),
    TRANSPORT_ROW(4109, recordFromLeftLocator, "recordFromLeftLocator"),
    TRANSPORT_ROW(4110, midiInActivity, "midiInActivity"),
    TRANSPORT_ROW(4111, midiOutActivity, "midiOutActivity"),
    TRANSPORT_ROW(1304, markerButtonL, "markerButtonL"),
    TRANSPORT_ROW(1305, markerButtonR, "markerButtonR"),
    TRANSPORT_ROW(1200, markerButtons[0], "markerButton1"),
    TRANSPORT_ROW(1201, markerButtons[1], "markerButton2"),
    TRANSPORT_ROW(1202, markerButtons[2], "markerButton3"),
    TRANSPORT_ROW(1203, markerButtons[3], "markerButton4"),
    TRANSPORT_ROW(1204, markerButtons[4], "markerButton5"),
    TRANSPORT_ROW(1205, markerButtons[5], "markerButton6"),
    TRANSPORT_ROW(1206, markerButtons[6], "markerButton7"),
    TRANSPORT_ROW(1207, markerButtons[7], "markerButton8"),
    TRANSPORT_ROW(1208, markerButtons[8], "markerButton9"),
    TRANSPORT_ROW(1209, markerButtons[9], "markerButton10"),
    TRANSPORT_ROW(1210, markerButtons[10], "markerButton11"),
    TRANSPORT_ROW(1211, markerButtons[11], "markerButton12"),
    TRANSPORT_ROW(1212, markerButtons[12], "markerButton13"),
    TRANSPORT_ROW(1213, markerButtons[13], "markerButton14"),
    TRANSPORT_ROW(1214, markerButtons[14], "markerButton15"),
    TRANSPORT_ROW(0, markerWindow, "markerWindow"),
    TRANSPORT_ROW(3000, rehearsalTempo, "rehearsalTempo"),
};

#undef TRANSPORT_ROW

// ---------------------------------------------------------------------------
// Construction

TransportDevice::TransportDevice()
    : PDevice("Transport", nullptr), time(TTimeDomain::secondsDomain, false),
      time2(TTimeDomain::secondsDomain), displayTime(TTimeDomain::secondsDomain, false),
      punchInTime(TTimeDomain::secondsDomain, false), punchOutTime(TTimeDomain::secondsDomain, false),
      cycleLeftTime(TTimeDomain::secondsDomain, false), cycleRightTime(TTimeDomain::secondsDomain, false),
      preRoll(TTimeDomain::secondsDomain, false), postRoll(TTimeDomain::secondsDomain, false),
      timeFormat(TTimeDomain::kSeconds, 1.0), timeFormat2(TTimeDomain::kSeconds, 1.0),
      timeDomain(TTimeDomain::kSeconds, 1.0), timeDomain2(TTimeDomain::kSeconds, 1.0),
      message(UTranslator::global()->translate(u"Offline")), cursorTwin(TTimeDomain::secondsDomain, false)
{
    stopValue.setValue(1);
    time.setMaxTime(secondsTime(kProjectLength));
    displayTime.setMaxTime(secondsTime(kProjectLength));
    // The proxy holds a reference on time, a member of the same object, which is why the
    // destructor lets go of the target explicitly.
    time2.setTarget(&time);
    tempo.setDigits(3);
    savedTempo = tempo.getFloat();
    static const char16* const recordModes[] = {u"Normal", u"Merge", u"Replace"};
    for (const char16* label : recordModes)
        recordMode.appendString(UTranslator::global()->translate(label));
    static const char16* const cycleModes[] = {u"Mix (MIDI)", u"Overwrite (MIDI)", u"Keep Last"};
    for (const char16* label : cycleModes)
        cycleRecordMode.appendString(UTranslator::global()->translate(label));
    // Stacked laps, muted (3) or audible (4): chosen by value, no entry.
    cycleRecordMode.setMax(4);
    // 500 is the middle of the jog range.
    jog.setRange(0, 1000);
    jog.setValue(500);
    shuttle.setValue(500);
    prerolling = new UValue;
    // Without a pool or a "Transport" group the three fields keep their initial values.
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults("Transport", 0, false))
        {
            group->getInt("DropOutFrames", dropOutFrames);
            group->getInt("LockFrames", lockFrames);
            group->getInt("InhibitMilliseconds", inhibitMilliseconds);
        }
    bindValues();
    // Done last, when the values behind the host's answers are in place: another thread may ask
    // for the running display as soon as the host is installed.
    TTransportDisplayHost::install(this);
}

TransportDevice::~TransportDevice()
{
    // Both global pointers are cleared only while they still name this device, so another device
    // installed in the meantime stays in place.
    if (gTransportDevice.load() == this) gTransportDevice.store(nullptr);
    if (TTransportDisplayHost::get() == this) TTransportDisplayHost::install(nullptr);
    // Posted "TransportStop" and "TransportLocate" messages name this object as their receiver and
    // must not arrive after it is gone.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    time2.setTarget(nullptr);
    setMarkerTrack(nullptr);
    applyOptionTouches();
    if (prerolling)
    {
        // Somebody else may still hold a reference on the value, so it is left at 0 and not in its
        // last state.
        prerolling->setValue(0);
        prerolling->releaseRef();
        prerolling = nullptr;
    }
    for (TZolSlave* slave : slaves)
        slave->releaseRef();
    slaves.clear();
    // An outside clock was given the address of jogDevice, a member, and has to forget it. It is
    // not owned, while the default clock is deleted here.
    if (clock && clock != defaultClock) clock->attach(nullptr);
    delete defaultClock;
}

// Gives the table's values and the extra controls their tags and makes the device their owner,
// which update checks. A control added below the table loop also needs its tag in findValueByTag.
void TransportDevice::bindValues()
{
    // The device acts on each change as it happens (its own settings are
    // made under `quiet`), so its values tell at once, not in the idle pass.
    auto bind = [this](UValue& value, int32 tag)
    {
        value.setFormatter(this, tag, false);
        value.setImmediateNotify(true);
    };
    for (const PParamInfo& row : TransportDeviceTable::rows)
        bind(*row.member(this), row.tag);
    // The tag carries the index: setMarkers[3] gets kSetMarker + 3, and findValueByTag subtracts
    // the base again to find it.
    for (int32 i = 0; i < 12; ++i)
    {
        bind(setMarkers[i], kSetMarker + i);
        bind(toMarkers[i], kToMarker + i);
    }
    bind(toLeftLocator, kToLeftLocator);
    bind(toRightLocator, kToRightLocator);
    bind(setLeftLocator, kSetLeftLocator);
    bind(setRightLocator, kSetRightLocator);
    bind(jogLeft, kJogLeft);
    bind(jogRight, kJogRight);
    bind(nudgeFrameUp, kNudgeFrameUp);
    bind(nudgeFrameDown, kNudgeFrameDown);
    bind(jog, kJog);
    bind(shuttle, kShuttle);
    // Gives the atomic copy its first value; from here on update keeps it in step with the
    // shuttle.
    shuttleNow.store(shuttle.getValue(), std::memory_order_relaxed);
    defaultClock = new DefaultShuttleClockProvider;
    clock = defaultClock;
}

TransportDevice* TransportDevice::getInstance()
{
    return gTransportDevice.load();
}

// Prefers the device's fields and falls back to the transport's own locators when there is no
// device. When the answer is false, left and right are untouched.
bool TransportDevice::currentLocators(double& left, double& right)
{
    if (TransportDevice* device = getInstance())
    {
        left = device->getCycleLeft();
        right = device->getCycleRight();
        return true;
    }
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        left = transport->getLeftLocator().seconds();
        right = transport->getRightLocator().seconds();
        return true;
    }
    return false;
}

void TransportDevice::setInstance(TransportDevice* device)
{
    gTransportDevice.store(device);
}

// One set of flags shared by all devices, made at the first call.
TransportDevice::Options& TransportDevice::options()
{
    static Options flags;
    return flags;
}

tresult TransportDevice::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Both interface ids are answered with the same ITransportDevice2 pointer. The reference added
    // here belongs to the caller.
    if (Veltraxon::iidEqual(iid, Veltraxon::ITransportDevice2::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::ITransportDevice::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::ITransportDevice2*>(this);
        return Veltraxon::kResultOk;
    }
    return PDevice::queryInterface(iid, obj);
}

TGTransport* TransportDevice::global() const
{
    return TGTransport::getGlobal();
}

double TransportDevice::playPosition() const
{
    TGTransport* transport = global();
    return transport ? transport->getPlayPosition() : 0.0;
}

std::intptr_t TransportDevice::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    if (selector == kInfoCount) return kParameterRows;
    return lookupInfo(this, selector, indexOrTag, name, TransportDeviceTable::rows, kParameterRows);
}

// Looks in the parameter table first, then among the controls that bindValues adds outside it; an
// unknown tag gives null.
UValue* TransportDevice::findValueByTag(int32 tag)
{
    if (UValue* value = getParameterByTag(tag)) return value;
    if (tag >= kSetMarker && tag < kSetMarker + 12) return &setMarkers[tag - kSetMarker];
    if (tag >= kToMarker && tag < kToMarker + 12) return &toMarkers[tag - kToMarker];
    switch (tag)
    {
    case kToLeftLocator:
        return &toLeftLocator;
    case kToRightLocator:
        return &toRightLocator;
    case kSetLeftLocator:
        return &setLeftLocator;
    case kSetRightLocator:
        return &setRightLocator;
    case kJogLeft:
        return &jogLeft;
    case kJogRight:
        return &jogRight;
    case kNudgeFrameUp:
        return &nudgeFrameUp;
    case kNudgeFrameDown:
        return &nudgeFrameDown;
    case kJog:
        return &jog;
    case kShuttle:
        return &shuttle;
    default:
        return nullptr;
    }
}

// The order decides between equal names: the two special names come first, then the device's own,
// and the sub-devices are asked last, so a name of the device hides the same name in a sub-device.
UValue* TransportDevice::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
    if (std::strcmp(path, "prerolling") == 0)
    {
        // Made again if it is missing. The device keeps the reference, so the caller gets a
        // borrowed pointer.
        if (!prerolling) prerolling = new UValue;
        return prerolling;
    }
    if (std::strcmp(path, "autoQuantize") == 0) return &TransportServices::autoQuantize();
    if (UValue* value = PDevice::findValueByPath(path)) return value;
    for (PDeviceNode* device : subDevices)
        if (UValue* value = device->findValueByPath(path)) return value;
    return nullptr;
}

Veltraxon::IValue2* TransportDevice::getOptionValue(const char8* name)
{
    UValue* value = findValueByPath(name);
    if (!value) return nullptr;
    void* answer = nullptr;
    // Nothing is released here, so a reference that queryInterface added goes to the caller along
    // with the pointer.
    if (value->queryInterface(Veltraxon::kIValue2Iid, &answer) != Veltraxon::kResultOk) return nullptr;
    return static_cast<Veltraxon::IValue2*>(answer);
}

void TransportDevice::addSubDevice(PDeviceNode* device)
{
    // Null and a device already in the list are ignored, so one removal is enough. The list takes
    // no reference: a sub-device has to be removed before it is destroyed.
    if (device && std::find(subDevices.begin(), subDevices.end(), device) == subDevices.end())
        subDevices.push_back(device);
}

void TransportDevice::removeSubDevice(PDeviceNode* device)
{
    subDevices.erase(std::remove(subDevices.begin(), subDevices.end(), device), subDevices.end());
}

// Only kind 0 has a view, the transport panel, which is opened when it does not exist yet. The
// window is retained for the caller; null comes back if there is still none.
CmObject* TransportDevice::createView(int32 kind, int32 /*flags*/)
{
    if (kind != 0) return nullptr;
    if (!TransportServices::panelExists()) TransportServices::openPanel();
    CmObject* window = TransportServices::panelWindow();
    if (window) window->retain();
    return window;
}

void TransportDevice::setParameterValue(int32 tag, int32 value)
{
    // Writes to this tag through the parameter interface are dropped.
    if (tag == kTimeDomain) return;
    PDevice::setParameterValue(tag, value);
}

// ---------------------------------------------------------------------------
// Quiet changes

void TransportDevice::setQuietly(UValue& value, int32 number)
{
    // The value tells its change while the guard is alive, because bindValues made its notices
    // immediate; update then finds quiet above 0 and does not act on it. With deferred notices the
    // guard would be gone too early. Guards may nest, as when transportChanged calls updateLamps.
    Quiet guard(*this);
    value.setValue(number);
}

// The value still converts the time into its domain and limits it to its range. Read the result
// back from the value where the limited time matters, as locate does.
void TransportDevice::setTimeQuietly(TTimeValue& value, const TTime& newTime)
{
    Quiet guard(*this);
    value.setTime(newTime);
}

void TransportDevice::toggle(UValue& value)
{
    // Any value but 0 counts as on: 3 becomes 0, and 0 becomes 1. The change is not quiet, so it
    // acts like a press of the button.
    value.setValueAndUpdate(value.getValue() ? 0 : 1);
}

// ---------------------------------------------------------------------------
// The interface

bool TransportDevice::start()
{
    // Without a target nothing is started and the answer is still true. Otherwise the notice of
    // startValue does the work before the call returns, and running tells the outcome.
    if (!target) return true;
    startValue.setValueAndUpdate(1);
    return running;
}

bool TransportDevice::stop()
{
    if (!target) return true;
    // Keeps the place the winding has reached on display, read from the clock before the stop is
    // handled.
    if (windingNow()) setTimeQuietly(displayTime, secondsTime(clock->getPosition()));
    // Quiet, so that only the stop value below reaches handleValueChange and one stop is handled
    // once.
    setQuietly(startValue, 0);
    stopValue.setValueAndUpdate(1);
    // Drops a cursor move that is still waiting; otherwise a later idle turn could locate to it
    // after the stop.
    pendingCursor = 0.0;
    return !running;
}

tresult TransportDevice::setRecord(bool on)
{
    record.setValueAndUpdate(on ? 1 : 0);
    return Veltraxon::kResultOk;
}

double TransportDevice::getPosition()
{
    // Reads the field and not the transport, so during playback the answer is as old as the last
    // idle turn that updated it.
    return time.getTime().seconds();
}

tresult TransportDevice::locate(double seconds)
{
    locate(secondsTime(seconds), 0);
    return Veltraxon::kResultOk;
}

double TransportDevice::getDisplayPosition()
{
    return displayTime.getTime().seconds();
}

tresult TransportDevice::setCursor(double seconds)
{
    // Moves only the displayed position for now; onIdle has the transport follow after the delay.
    setCursorPosition(secondsTime(seconds), false);
    return Veltraxon::kResultOk;
}

tresult TransportDevice::setCycle(double left, double right)
{
    applyCycle(secondsTime(left), secondsTime(right), false);
    return Veltraxon::kResultOk;
}

double TransportDevice::getCycleLeft()
{
    return cycleLeftTime.getTime().seconds();
}

double TransportDevice::getCycleRight()
{
    return cycleRightTime.getTime().seconds();
}

tresult TransportDevice::setCycleActive(bool on)
{
    // While oneButtonArmed is set, switching the cycle on is ignored but still answered with
    // kResultOk; switching it off goes through.
    if (on && oneButtonArmed) return Veltraxon::kResultOk;
    cycle.setValueAndUpdate(on ? 1 : 0);
    return Veltraxon::kResultOk;
}

double TransportDevice::getPreRollTime()
{
    return preRoll.getTime().seconds();
}

tresult TransportDevice::setPreRollTime(double seconds)
{
    // Not quiet: a changed time reaches handleValueChange, while setting the same time again tells
    // nothing. A negative length is limited to 0.
    preRoll.setTime(secondsTime(seconds));
    return Veltraxon::kResultOk;
}

tresult TransportDevice::setPreRollOn(bool on)
{
    usePreRoll.setValueAndUpdate(on ? 1 : 0);
    return Veltraxon::kResultOk;
}

double TransportDevice::getPostRollTime()
{
    return postRoll.getTime().seconds();
}

tresult TransportDevice::setPostRollTime(double seconds)
{
    postRoll.setTime(secondsTime(seconds));
    return Veltraxon::kResultOk;
}

tresult TransportDevice::setPostRollOn(bool on)
{
    usePostRoll.setValueAndUpdate(on ? 1 : 0);
    return Veltraxon::kResultOk;
}

tresult TransportDevice::setPunchIn(bool on)
{
    punchIn.setValueAndUpdate(on ? 1 : 0);
    return Veltraxon::kResultOk;
}

tresult TransportDevice::setPunchOut(bool on)
{
    punchOut.setValueAndUpdate(on ? 1 : 0);
    return Veltraxon::kResultOk;
}

tresult TransportDevice::addTransportDisplay(Veltraxon::ITransportDisplay* display)
{
    if (!display) return Veltraxon::kInvalidArgument;
    // No reference is taken, so a display has to remove itself before it goes. Adding it twice
    // lists it twice, and each removal takes out one entry.
    displays.push_back(display);
    return Veltraxon::kResultOk;
}

tresult TransportDevice::removeTransportDisplay(Veltraxon::ITransportDisplay* display)
{
    auto found = std::find(displays.begin(), displays.end(), display);
    if (found == displays.end()) return Veltraxon::kResultFalse;
    displays.erase(found);
    return Veltraxon::kResultOk;
}

tresult TransportDevice::addZolSlave(IZolTarget* zolTarget)
{
    if (!zolTarget) return Veltraxon::kInvalidArgument;
    // The wrapper's first reference belongs to the list and is released in removeZolSlave or in
    // the destructor.
    slaves.push_back(new TZolSlave(zolTarget));
    return Veltraxon::kResultOk;
}

tresult TransportDevice::removeZolSlave(IZolTarget* zolTarget)
{
    // Goes through the whole list, so a target that was added twice loses both wrappers. erase
    // answers the next element, which is why the iterator advances only when nothing was removed.
    for (auto it = slaves.begin(); it != slaves.end();)
    {
        if ((*it)->getTarget() == zolTarget)
        {
            (*it)->releaseRef();
            it = slaves.erase(it);
        }
        else
            ++it;
    }
    return Veltraxon::kResultOk;
}

// ---------------------------------------------------------------------------
// Locating, the cursor and the locators

void TransportDevice::locate(const TTime& requested, int32 /*mode*/)
{
    // A play-order engine may move the target into a step of its chain.
    TTime newTime(requested);
    // Comes before the target check, so the transformer hears of the locate even when the device
    // has no target. It gets a copy because it may change the time.
    TEternalToProjectTransformer::instance().locateTo(newTime);
    if (!target) return;
    // An explicit locate replaces a cursor move that is still waiting.
    pendingCursor = 0.0;
    TGTransport* transport = global();
    if (transport && transport->getTransportState() != TGTransport::kRealTime)
        transport->setTransportState(TGTransport::kRealTime);
    // The display takes the limited time from the field: with a maximum of 1800 s, a locate to
    // 2000 s shows 1800 s in both.
    setTimeQuietly(time, newTime);
    setTimeQuietly(displayTime, time.getTime());
    // The next idle pass reads the tempo and signature again, also for a
    // locate to where the transport is: that is how a changed tempo track
    // (a tapped tempo) reaches the tempo field.
    shownPosition = -1.0;
    // The quiet writes above did not reach handleValueChange, so the follow-up work for a new time
    // is called directly.
    onTimeChanged();
    clock->setPosition(newTime);
    // Back to the constructor's starting number, quietly, so that the reset is not taken for a
    // move of the shuttle.
    setQuietly(shuttle, 500);
}

void TransportDevice::setCursorPosition(const TTime& newTime, bool /*local*/)
{
    TTime cursor = secondsTime(newTime.seconds());
    TEternalToProjectTransformer::instance().cursorMoved(cursor);
    // With the play position at 10 the mark is 12, and onIdle applies the cursor once the position
    // is beyond that. Another move before then sets a new mark, so a series of moves ends in one
    // locate. Without a transport the play position stays 0 and the mark of 2 is not passed.
    pendingCursor = playPosition() + kCursorDelay;
    setTimeQuietly(displayTime, newTime);
}

void TransportDevice::locateForPlayOrder(const TTime& newTime)
{
    // Goes straight to the transport, past the transformer and the fields that the device's own
    // locate involves.
    if (TGTransport* transport = global()) transport->locate(newTime);
}

void TransportDevice::applyCycle(const TTime& left, const TTime& right, bool andStart)
{
    TGTransport* transport = global();
    TTime first = left;
    TTime second = right;
    // Locators given as 8 s and 4 s become 4 s and 8 s, but during recording they are passed on in
    // the order given.
    if (!recording && second < first) std::swap(first, second);
    if (transport)
    {
        // The fields are then filled from the transport, so they show the locators it really holds
        // and not the ones requested.
        transport->setLocators(first, second);
        setTimeQuietly(cycleLeftTime, transport->getLeftLocator());
        setTimeQuietly(cycleRightTime, transport->getRightLocator());
        transport->setPunchInTime(punchInTime.getTime());
        transport->setPunchOutTime(punchOutTime.getTime());
    }
    else
    {
        setTimeQuietly(cycleLeftTime, first);
        setTimeQuietly(cycleRightTime, second);
    }
    if (!andStart) return;
    cycle.setValueAndUpdate(1);
    TTime from = cycleLeftTime.getTime();
    // With the left locator at 10 s and a pre-roll of 2 s, playback starts at 8 s. A result below
    // 0 is limited to 0 in the position fields by locate.
    if (usePreRoll.getValue()) from = secondsTime(from.seconds() - preRoll.getTime().seconds());
    locate(from, 0);
    start();
}

void TransportDevice::setProjectLength(const TTime& length)
{
    // A position beyond the new length is pulled back to it. Both fields need the same limit
    // because positions are copied from one to the other.
    time.setMaxTime(length);
    displayTime.setMaxTime(length);
}

void TransportDevice::setTransportClock(IShuttleClockProvider* provider)
{
    // Null returns to the default clock. The provider is not owned, so it has to stay valid until
    // another one is set or the device is destroyed.
    clock = provider ? provider : defaultClock;
    clock->attach(&jogDevice);
}

void TransportDevice::postDisplayMessage(CmObject* receiver, const char16* text)
{
    FMessenger* messenger = FMessenger::instance();
    if (!messenger || !receiver) return;
    // Null text is sent as empty text, which clears the message shown by a receiving device.
    // Without a messenger or receiver nothing is sent.
    auto* posted = new FMessage("DisplayMessage");
    posted->setString16("Text", text ? text : u"");
    messenger->postMessage(receiver, posted, false);
}

// ---------------------------------------------------------------------------
// Lamps and the global transport's changes

void TransportDevice::updateLamps()
{
    Quiet guard(*this);
    stopValue.setValue(running ? 0 : 1);
    // While startLatch is set the start lamp keeps its value, so a pressed button does not go dark
    // before the transport runs. recordLatch does the same for the record lamp.
    if (!startLatch) startValue.setValue(running ? 1 : 0);
    forward.setValue(windingForward ? 1 : 0);
    rewind.setValue(windingBackward ? 1 : 0);
    if (!recordLatch) record.setValue(recording ? 1 : 0);
    // The latches are dropped only after the lamps were set, and only once the awaited state is
    // reached; from the next call on the lamps follow the transport again.
    if (recording) recordLatch = false;
    if (running) startLatch = false;
}

void TransportDevice::transportChanged()
{
    TGTransport* transport = global();
    if (!transport) return;
    // Covers the whole method, so none of the values set below is handled as a command to the
    // transport that just reported them.
    Quiet guard(*this);
    // onIdle keeps the shown position at 0 or above, so -1 differs from it and makes the next turn
    // refresh the fields and the displays even if the position is the same.
    shownPosition = -1.0;
    displayedPosition = -1.0;
    const bool transportRuns = transport->getRequestedState() == TGTransport::kRequestPlay;
    // While the transport plays, the display is left to onIdle.
    if (!transportRuns) displayTime.setTime(secondsTime(transport->getPositionSeconds()));
    cycle.setValue(transport->isCycleOn() ? 1 : 0);
    // The transport's own last state: the device may have marked itself
    // stopped before the transport's notice came.
    const bool wasRunning = transportWasRunning;
    transportWasRunning = transportRuns;
    running = transportRuns;
    recording = transport->isRecording();
    cycleLeftTime.setTime(transport->getLeftLocator());
    cycleRightTime.setTime(transport->getRightLocator());
    // Acts only on the change from running to stopped, not on each notice of a stopped transport.
    // The transport has to be told separately because the value is changed quietly.
    if (options().deactivatePunchInOnStop.load() && wasRunning && !running && punchIn.getValue())
    {
        punchIn.setValue(0);
        transport->setPunchInEnabled(false);
    }
    // getTempoTrack hands out a reference, which is released after use; without a track the tempo
    // field keeps its value.
    if (Veltraxon::ITempoTrack* track = transport->getTempoTrack())
    {
        tempo.setFloat(track->getTempo(transport->getPositionPpq()));
        track->release();
    }
    int32 numerator = 4;
    int32 denominator = 4;
    if (transport->getSignatureAt(static_cast<int32>(transport->getPositionPpq()), numerator, denominator))
        signature.setRational(numerator, denominator);
    // Musical formats take the transport's present tracks.
    for (TTimeDomainValue* value : {static_cast<TTimeDomainValue*>(&timeFormat),
                                    static_cast<TTimeDomainValue*>(&timeFormat2), &timeDomain, &timeDomain2})
        if (value->getDomain().isMusical()) value->setType(TTimeDomain::kMusical);
    // Follows the loop above so that time2 takes the refreshed musical domain of timeFormat2 and
    // not the earlier one.
    time2.setDomainFrom(&timeFormat2);
    // With the right locator at 60 s and a post-roll of 2 s the transport is told to stop at 62 s,
    // or at 60 s without post-roll. A recording that began at or after the right locator gets no
    // automatic stop here.
    if (recording && options().stopAfterAutoPunchOut.load() && punchOut.getValue() &&
        !transport->isCycleActive() && startPosition < cycleRightTime.getTime())
    {
        double end = cycleRightTime.getTime().seconds();
        if (usePostRoll.getValue()) end += postRoll.getTime().seconds();
        transport->setAutoStop(end, false);
    }
    updateLamps();
}

void TransportDevice::update(CmObject* sender, int32 code)
{
    // Only code 1 of the transport is acted on; its other codes end here and do not reach the base
    // class.
    if (sender && sender == global())
    {
        if (code == 1) transportChanged();
        return;
    }
    if (code == UValue::kChanged && sender && sender->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(sender);
        // Stored before the quiet check, so the atomic copy also follows quiet changes such as the
        // reset in locate.
        if (value == &shuttle) shuttleNow.store(shuttle.getValue(), std::memory_order_relaxed);
        // A value of this device ends its notice here even when quiet holds back the handling.
        // Values of other owners and those with the three excluded tags go on to PDevice::update.
        if (value->getOwner() == this && value->getTag() != kTitleTag && value->getTag() != kWriteEnableTag &&
            value->getTag() != kReadEnableTag)
        {
            if (quiet == 0) handleValueChange(value);
            return;
        }
    }
    PDevice::update(sender, code);
}

float TransportDevice::JogDevice::getJogValue()
{
    // Scales the value to 0 to 1: in a range of 0 to 1000, 750 gives 0.75. An empty range gives 0
    // instead of a division by zero.
    const int32 span = value.getMax() - value.getMin();
    return span > 0 ? static_cast<float>(value.getValue() - value.getMin()) / static_cast<float>(span) : 0.0f;
}

bool TransportDevice::getRunningDisplayTime(TTime& out)
{
    // Reads only the atomic number that onIdle stores, because other threads call this and must
    // not touch displayTime.
    out = TTime(TTimeDomain::secondsDomain, runningDisplay.load(std::memory_order_relaxed));
    return true;
}

// ---------------------------------------------------------------------------
// MIDI activity

void TransportDevice::noteMidiInActivity(int32 level)
{
    // Only raise: the highest level since the last "Idle" wins.
    int32 current = pendingMidiIn.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop looks again and ends if another thread has
    // noted an equal or higher level meanwhile. With 40 pending, 90 replaces it and 20 does not.
    while (current < level && !pendingMidiIn.compare_exchange_weak(current, level, std::memory_order_relaxed))
    {
    }
}

void TransportDevice::noteMidiOutActivity(int32 level)
{
    int32 current = pendingMidiOut.load(std::memory_order_relaxed);
    while (current < level &&
           !pendingMidiOut.compare_exchange_weak(current, level, std::memory_order_relaxed))
    {
    }
}

void TransportDevice::applyMidiActivity()
{
    Quiet guard(*this);
    for (auto [lamp, pending] :
         {std::pair{&midiInActivity, &pendingMidiIn}, std::pair{&midiOutActivity, &pendingMidiOut}})
    {
        // Reads and clears in one step: a level noted by another thread right afterwards is kept
        // for the next turn and not wiped out.
        const int32 raised = pending->exchange(0, std::memory_order_relaxed);
        // The lamp goes up to what was noted: a lamp already at or above
        // that level keeps its own.
        if (raised > 0 && lamp->getValue() < raised)
            lamp->setValue(lamp->getValue() + raised);
        else if (lamp->getValue() > 0)
            lamp->setValue(std::max(0, lamp->getValue() - 3));
    }
}

// ---------------------------------------------------------------------------
// Messages

void TransportDevice::onIdle()
{
    applyOptionTouches();
    TGTransport* transport = global();
    bool releaseRewind = false;
    // Chooses the source of the shown position: the shuttle clock while winding, the transport
    // while it plays with no commands or cursor move pending, otherwise the field as it stands.
    if (windingBackward)
    {
        // An exact comparison is enough, since the lower limit of the field is exactly 0 and a
        // rewind ends up on it.
        if (displayTime.getTime().value == 0.0)
            releaseRewind = true;
        else
            setTimeQuietly(displayTime, secondsTime(clock->getPosition()));
    }
    else if (windingForward)
        setTimeQuietly(displayTime, secondsTime(clock->getPosition()));
    else if (transport && transport->getRequestedState() == TGTransport::kRequestPlay &&
             !transport->hasPendingCommands() && pendingCursor <= 0.0)
        setTimeQuietly(displayTime, secondsTime(transport->getPositionSeconds()));
    else
    {
        // A cursor move shows at once and is applied by a locate once the
        // play position passed the moment noted with it; a running transport
        // keeps showing the cursor until then.
        if (pendingCursor > 0.0 && playPosition() > pendingCursor)
        {
            // Cleared before the message is posted, so the following turns do not post the same
            // locate again.
            pendingCursor = 0.0;
            // cursorTwin holds the cursor position handled last; if the display still stands
            // there, no locate is needed.
            if (!(displayTime.getTime() == cursorTwin.getTime()))
            {
                // A locate stops and starts the transport: that waits for the
                // tick lock, which must not be taken under the idle lock.
                auto* posted = new FMessage("TransportLocate");
                posted->setFloat("Time", displayTime.getTime().seconds());
                if (FMessenger* messenger = FMessenger::instance())
                    messenger->postMessage(static_cast<CmObject*>(this), posted, true);
                else
                    posted->releaseRef();
            }
            setTimeQuietly(cursorTwin, displayTime.getTime());
        }
    }
    if (releaseRewind)
    {
        // Released like a key let go: the wind handler ends the winding.
        rewind.setValueAndUpdate(0);
        fastRewind.setValueAndUpdate(0);
    }
    if (displayTime.getTime().value < 0.0) setTimeQuietly(displayTime, secondsTime(0.0));
    const double shown = displayTime.getTime().seconds();
    // In display mode 1 the displays are told at most once per interval.
    const int64 nowMs = UController::getSystemTime();
    const bool displayDue = displayMode != 1 || displayInterval <= 0.0 ||
                            static_cast<double>(nowMs - lastDisplayTime) >= displayInterval;
    if (shown != displayedPosition && displayDue)
    {
        // Noted only when the displays are really told, so a position held back by the interval
        // still counts as new on a later turn. With an interval of 100 and the last call at 5000,
        // a turn at 5060 waits and one at 5100 tells them.
        displayedPosition = shown;
        lastDisplayTime = nowMs;
        // Walks a copy of the list, so a display may add or remove displays from within
        // setPosition without disturbing the loop.
        for (Veltraxon::ITransportDisplay* display : std::vector<Veltraxon::ITransportDisplay*>(displays))
            display->setPosition(shown);
    }
    if (shown != shownPosition)
    {
        shownPosition = shown;
        // Quiet, because the transport is already at this position or will be sent there by its
        // own message; a handled change could turn each idle turn into a locate.
        setTimeQuietly(time, displayTime.getTime());
        if (transport)
        {
            Quiet guard(*this);
            if (Veltraxon::ITempoTrack* track = transport->getTempoTrack())
            {
                tempo.setFloat(track->getTempo(transport->getPositionPpq()));
                track->release();
            }
            int32 numerator = 4;
            int32 denominator = 4;
            if (transport->getSignatureAt(static_cast<int32>(transport->getPositionPpq()), numerator,
                                          denominator))
                signature.setRational(numerator, denominator);
        }
    }
    // Checked on every turn: the shown position stops changing at the end of
    // its range, while the transport plays on.
    TTime end;
    time.getMaxTime(end);
    // With a maximum of 1800 s, a transport found at 1800.5 s is asked to stop. A recording is
    // exempt and may run past the end.
    if (!recording && running && transport && transport->getPositionSeconds() > end.seconds())
    {
        // Stopping takes the transport's locks: not under the idle lock.
        auto* posted = new FMessage("TransportStop");
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(this), posted, true);
        else
            posted->releaseRef();
    }
    // Stored after the limits and the release of the rewind, so other threads get the same
    // position that the field shows.
    runningDisplay.store(displayTime.getTime().seconds(), std::memory_order_relaxed);
    applyMidiActivity();
    // A stored frame rate that no longer matches the transport's is marked unknown with -1; values
    // of 0 or below are left alone.
    if (transport && lastFrameRate > 0 && lastFrameRate != transport->getFrameRateType()) lastFrameRate = -1;
}

// True means the message was dealt with here, even if it changed nothing; unknown messages go to
// the base class.
bool TransportDevice::notify(FMessage& incoming)
{
    if (incoming.isMessage("Idle"))
    {
        onIdle();
        return true;
    }
    if (incoming.isMessage("TransportStop"))
    {
        // The stop and the locate below were posted by onIdle and run here, outside the idle turn
        // that found them necessary.
        stop();
        return true;
    }
    if (incoming.isMessage("TransportLocate"))
    {
        locate(secondsTime(incoming.getFloat("Time")), 0);
        return true;
    }
    if (incoming.isMessage("EndEdit"))
    {
        // The end of an edit in the display field passes its time to the position field. That is
        // not quiet, so a changed time is handled like a direct entry there.
        if (incoming.getObject("Value") == &displayTime) time.setTime(displayTime.getTime());
        return true;
    }
    if (incoming.isMessage("DisplayMessage"))
    {
        if (const char16* text = incoming.getString16("Text")) message.setString(text);
        return true;
    }
    if (incoming.isMessage("Interpret") || incoming.isMessage("CanInterpret"))
    {
        CmObject* object = incoming.getObject("Action");
        // False lets the sender know that the action was not taken; only a GAction is cast and
        // looked at.
        if (!object || !object->isA("GAction")) return false;
        auto* action = static_cast<GAction*>(object);
        if (incoming.isMessage("Interpret"))
        {
            if (action->isAction("Transport", "Fire"))
            {
                // The fired time travels on in the message, unless it is the
                // marker of a fire without a time.
                int64 fired = 0;
                action->getInt("X", fired);
                if (fired != 0x12332209) incoming.setInt("Time", fired);
            }
            return interpret(action);
        }
        bool checked = false;
        const bool available = canInterpret(action, checked);
        // The check mark is filled in only for an available action; otherwise the message stays as
        // it came.
        if (available) incoming.setInt("Checked", checked ? 1 : 0);
        return available;
    }
    if (incoming.isMessage("UpdateValue"))
    {
        CmObject* object = incoming.getObject("Value");
        // Handles the value directly, without asking for its owner or the quiet count as update
        // does.
        if (object && object->isA("UValue")) handleValueChange(static_cast<UValue*>(object));
        return true;
    }
    return PDevice::notify(incoming);
}
