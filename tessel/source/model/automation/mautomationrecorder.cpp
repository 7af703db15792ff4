/*
 * Records parameter moves as automation and decides when write passes begin and end.
 * parameterChanged() takes a move and sends it to preview, trim or plain writing, or only on to
 * the device. The transport callbacks just store a position and a sequence number; onIdle()
 * replays them in order, then updates trim, chases, punches at the locators and advances the
 * passes in writing or ends them. mapTime() converts running time to project time and ends passes
 * when the position jumps. Pending work travels between these steps in stateWord and stopPosition.
 * Transport and idle notices arrive only between activate(true) and its matching activate(false).
 */
#include "model/automation/mautomationrecorder.h"

#include "base/archive/fattributes.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "model/automation/mautomationeditmethods.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationsnapshot.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mmacrocommand.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>

namespace
{

// The global transport as the recorder reads it.
class GlobalRecorderTransport : public IRecorderTransport
{
public:
    // Tests the requested state, so this turns true with the request to play. Without a global
    // transport it counts as stopped.
    bool isRunning() override
    {
        TGTransport* transport = TGTransport::getGlobal();
        return transport && transport->getRequestedState() == TGTransport::kRequestPlay;
    }
    double getPosition() override
    {
        TGTransport* transport = TGTransport::getGlobal();
        return transport ? transport->getPositionSeconds() : 0.0;
    }
    double getCursorTime() override
    {
        TGTransport* transport = TGTransport::getGlobal();
        return transport ? transport->getCursorTime() : 0.0;
    }
    // Without a transport the time comes back unchanged, which mapTime() sees as an offset of 0.
    double toProjectTime(double running) override
    {
        TGTransport* transport = TGTransport::getGlobal();
        return transport ? transport->runningToProjectTime(running) : running;
    }
    // An empty result counts as failure, so on success there is at least one slice.
    bool getSlices(double from, double to, TProjectSlices& slices) override
    {
        return TEternalToProjectTransformer::instance().getSlices(from, to, TTimeDomain::secondsDomain,
                                                                  slices) &&
               slices.count() > 0;
    }
    // Both locators are 0.0 without a transport; autoPunch() ignores a range whose right end is
    // not beyond the left.
    void getLocators(double& left, double& right) override
    {
        left = right = 0.0;
        if (TGTransport* transport = TGTransport::getGlobal())
        {
            left = transport->getLeftLocator().seconds();
            right = transport->getRightLocator().seconds();
        }
    }
    bool addListener(ITransport* listener) override
    {
        TGTransport* transport = TGTransport::getGlobal();
        return transport && transport->addListener(listener);
    }
    bool removeListener(ITransport* listener) override
    {
        TGTransport* transport = TGTransport::getGlobal();
        return transport && transport->removeListener(listener);
    }
};

GlobalRecorderTransport gGlobalTransport;
// Null means that gGlobalTransport is used; see getTransport().
IRecorderTransport* gTransport = nullptr;

const char16* const kReductionTitle = u"Automation Reduction Level";

struct CategoryName
{
    const char8* name;
    uint16 bit;
};
constexpr CategoryName kCategories[] = {
    {"volume", MAutomationRecorder::kVolume}, {"pan", MAutomationRecorder::kPan},
    {"mute", MAutomationRecorder::kMute},     {"eq", MAutomationRecorder::kEq},
    {"sends", MAutomationRecorder::kSends},   {"inserts", MAutomationRecorder::kInserts},
};

void recorderStartUp()
{
    MAutomationRecorder::instance().startUp();
}

void recorderShutDown()
{
    MAutomationRecorder::instance().shutDown();
}

FInitializer gRecorderStartUp(recorderStartUp, "MAutomationRecorder");
FTerminator gRecorderShutDown(recorderShutDown, "MAutomationRecorder");

bool recorderUsesVirginTerritories()
{
    return MAutomationRecorder::instance().usesVirginTerritories();
}

// The constructor runs during static initialisation and only passes on a function address. It does
// not create the recorder, which comes into being with the first call of instance().
struct VirginTerritoryRegistration
{
    VirginTerritoryRegistration()
    {
        MAutomationTrackEvent::setVirginTerritoryTest(recorderUsesVirginTerritories);
    }
} gVirginTerritoryRegistration;

// The cast by class name is what makes the static_cast valid. A null project or an object of
// another class gives null, which projectActivated() checks.
MRoot* rootOfProject(Veltraxon::IProject2* project)
{
    if (!project) return nullptr;
    CmObject* object = CmObject::castFromUnknown(project, "MRoot");
    return object ? static_cast<MRoot*>(object) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

MAutomationRecorder& MAutomationRecorder::instance()
{
    // Allocated on first use and never deleted, so the recorder can still be reached by code that
    // runs late at program end.
    static MAutomationRecorder* recorder = new MAutomationRecorder;
    return *recorder;
}

MAutomationRecorder::MAutomationRecorder() = default;

// The copy takes settings and lane lists but not passCommand or snapshots. The destructor releases
// both, so copying the bare pointers without a reference of their own would release them twice.
MAutomationRecorder::MAutomationRecorder(const MAutomationRecorder& other)
    : CmObject(other), ITransport(other), IProjectNotification(), IProjectStorageNotification(),
      writeMode(other.writeMode), fillOnce(other.fillOnce), fillAlways(other.fillAlways),
      writeSuspend(other.writeSuspend), readSuspend(other.readSuspend), returnTime(other.returnTime),
      maxSnapshots(other.maxSnapshots), activations(other.activations), writing(other.writing),
      trimTracks(other.trimTracks), previewTracks(other.previewTracks), stopPosition(other.stopPosition),
      positionOffset(other.positionOffset), lastTransportTime(other.lastTransportTime),
      lastProjectTime(other.lastProjectTime), stateWord(other.stateWord)
{
}

MAutomationRecorder::~MAutomationRecorder()
{
    if (passCommand) passCommand->releaseRef();
    if (snapshots) snapshots->releaseRef();
}

tresult MAutomationRecorder::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IProjectNotification::iid))
    {
        // The caller receives a counted reference. The cast matters as well: with several base
        // classes, each interface may sit at a different address within the object.
        addRef();
        *obj = static_cast<Veltraxon::IProjectNotification*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, Veltraxon::IProjectStorageNotification::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IProjectStorageNotification*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

QUIVRA_OPTIONAL_SEAM(mAutomationRecorderSetTransportSeam, "MAutomationRecorder::setTransport",
                     "tessel_model");

// Returns the previous setting as it was, null included, so that a caller can hand it back later
// to restore it. Swap only while the recorder is not activated: activate() adds and removes its
// listener at whichever transport is in force at that moment.
IRecorderTransport* MAutomationRecorder::setTransport(IRecorderTransport* transport)
{
    mAutomationRecorderSetTransportSeam.setInstalled(transport != nullptr);
    IRecorderTransport* old = gTransport;
    gTransport = transport;
    return old;
}

IRecorderTransport* MAutomationRecorder::getTransport() const
{
    return gTransport ? gTransport : &gGlobalTransport;
}

// Registers for project notifications, through which projectAdded() and the other project notices
// arrive. The pool and the preference manager may be absent; MProject::instance() is used without
// a test and has to exist by now.
void MAutomationRecorder::startUp()
{
    if (FDefaultPool* pool = FDefaultPool::instance()) pool->addObject(this);
    MProject::instance()->addNotification(this);
    if (GPreferenceManager* manager = GPreferenceManager::instance())
    {
        // The callback shows the current level at once.
        auto* item = new GPreferenceValue(GPreferenceValue::kSlider, kReductionTitle, applyReductionPreference,
                                          kReductionTag, new UIntValue(0, 500));
        item->setDefaultsLocation("Automation", "Reduction Level");
        static const char16* const path[] = {u"Automation", u"Reduction Level", nullptr};
        manager->addPreference(item, path, "XAutomation");
    }
}

void MAutomationRecorder::shutDown()
{
    MProject::instance()->removeNotification(this);
}

// Calls are counted: the first activation registers the listeners and the last deactivation
// removes them. After two calls with true, one call with false changes nothing but the count.
void MAutomationRecorder::activate(bool on)
{
    if (on)
    {
        if (activations++ == 0)
        {
            getTransport()->addListener(this);
            UController::instance().addIdleClient(this);
        }
        return;
    }
    // A surplus deactivation is ignored, so the count cannot drop below zero.
    if (activations == 0) return;
    if (--activations == 0)
    {
        getTransport()->removeListener(this);
        UController::instance().removeIdleClient(this);
        writing.clear();
        trimTracks.clear();
        previewTracks.clear();
    }
}

// Returns to the default settings and ends the open passes without fill. The activation count is
// left alone, so registered listeners stay registered.
void MAutomationRecorder::reset()
{
    {
        FGuard guard(lock);
        while (!writing.empty())
        {
            MAutomationTrackEvent* track = writing.back();
            // The loop relies on endPass() taking the lane out of writing or clearing its write
            // state; otherwise it would not finish. Lanes without a write state are simply
            // dropped.
            if (track->getWriteState())
                endPass(track, false);
            else
                writing.pop_back();
        }
    }
    trimTracks.clear();
    previewTracks.clear();
    if (passCommand) passCommand->releaseRef();
    passCommand = nullptr;
    passRoot = nullptr;
    if (snapshots) snapshots->releaseRef();
    snapshots = nullptr;
    writeMode = kTouch;
    fillOnce = fillAlways = writeSuspend = readSuspend = 0;
    returnTime = kDefaultReturnTime;
    maxSnapshots = -1;
    stopPosition = -1.0;
    positionOffset = lastTransportTime = lastProjectTime = 0.0;
    stateWord = 0;
    busyPasses = 0;
    // Counts the notices that have arrived so far as taken, so the next idle pass does not replay
    // a stop or start from before the reset.
    takenNotices = noticeSequence.load();
    takenLocates = locateCount.load();
}

// ---------------------------------------------------------------------------
// Settings

void MAutomationRecorder::setStateBit(uint32 bit, bool on)
{
    if (on)
        stateWord |= bit;
    else
        stateWord &= ~bit;
}

void MAutomationRecorder::nextDropOutMode()
{
    // Steps through the values 0, 1 and 2; from 2 it goes back to kTouch.
    writeMode = writeMode + 1 < 3 ? writeMode + 1 : kTouch;
    announce();
}

// Takes one or several category bits. Listeners are told only when the mask really changes.
void MAutomationRecorder::setFillOnce(uint16 bits, bool on)
{
    const uint16 next = static_cast<uint16>(on ? (fillOnce | bits) : (fillOnce & ~bits));
    if (next == fillOnce) return;
    fillOnce = next;
    announce();
}

void MAutomationRecorder::setFillAlways(uint16 bits, bool on)
{
    const uint16 next = static_cast<uint16>(on ? (fillAlways | bits) : (fillAlways & ~bits));
    if (next == fillAlways) return;
    fillAlways = next;
    announce();
}

// Gives 1 for always, -1 for once and 0 for off. Always wins when both bits are set, which is the
// normal state after toggleFill() has gone from once to always.
int32 MAutomationRecorder::getFillState(uint16 bit) const
{
    if (fillAlways & bit) return 1;
    if (fillOnce & bit) return -1;
    return 0;
}

// Cycles off, once, always, off. The step to always leaves the once bit set, so the last step has
// to clear both masks; it does so directly to announce a single time.
void MAutomationRecorder::toggleFill(uint16 bit)
{
    switch (getFillState(bit))
    {
    case 0:
        setFillOnce(bit, true);
        break;
    case -1:
        setFillAlways(bit, true);
        break;
    default:
        fillOnce = static_cast<uint16>(fillOnce & ~bit);
        fillAlways = static_cast<uint16>(fillAlways & ~bit);
        announce();
        break;
    }
}

void MAutomationRecorder::setSuspended(uint16 mask, bool reading, bool on)
{
    uint16& target = reading ? readSuspend : writeSuspend;
    target = static_cast<uint16>(on ? (target | mask) : (target & ~mask));
    // A change for reading takes effect at once by rebuilding the curves. A change for writing
    // only marks the trim lanes for an update in the next idle pass.
    if (reading)
        refreshReading();
    else
        markTrimUpdatePending();
    announce();
}

void MAutomationRecorder::setUseVirginTerritories(bool on)
{
    if (usesVirginTerritories() == on) return;
    setStateBit(kUseVirginTerritories, on);
    // The lanes draw the areas without automation differently: redraw them.
    CmArray& nodes = MAutomationNode::getActiveNodes();
    for (int32 i = 0; i < nodes.count(); ++i)
        if (auto* node = static_cast<MAutomationNode*>(nodes.at(i))) node->deferChanged(1);
    announce();
}

void MAutomationRecorder::setTouchCollectAssistant(bool on)
{
    if (((stateWord & kTouchCollectAssistant) != 0) == on) return;
    setStateBit(kTouchCollectAssistant, on);
    announce();
}

void MAutomationRecorder::setPunchOnPlay(bool on)
{
    if (((stateWord & kPunchOnPlay) != 0) == on) return;
    setStateBit(kPunchOnPlay, on);
    announce();
}

void MAutomationRecorder::setAutoPunch(bool on)
{
    if (((stateWord & kAutoPunch) != 0) == on) return;
    setStateBit(kAutoPunch, on);
    announce();
}

void MAutomationRecorder::setMaxSnapshots(int32 count)
{
    maxSnapshots = count;
    if (snapshots) snapshots->trim(count);
    announce();
}

// The recorder keeps its own reference to the set. Null is allowed and removes the current one.
void MAutomationRecorder::setSnapshotSet(MAutomationSnapshotSet* set)
{
    // The new set is referenced before the old one is released. If both are the same object, the
    // other order could destroy it in between.
    if (set) set->addRef();
    if (snapshots) snapshots->releaseRef();
    snapshots = set;
    if (snapshots) snapshots->trim(maxSnapshots);
    deferChanged(kSnapshotsChanged);
}

// Maps a level of 0 to 1 onto the slider range of 0 to 500 with rounding: 0.25 becomes 125 and
// 0.0013, which is 0.65 steps, becomes 1. Levels outside the range are clamped first, so 1.7 gives
// 500.
int32 MAutomationRecorder::reductionLevelToPreference(double level)
{
    return static_cast<int32>(std::lround(std::clamp(level, 0.0, 1.0) * 500.0));
}

// Works in both directions: kWriteState takes the slider into the reduction level, any other
// direction shows the present level on the slider. Values with a foreign tag are ignored.
void MAutomationRecorder::applyReductionPreference(UValue* value, int32 direction)
{
    if (!value || value->getTag() != kReductionTag) return;
    if (direction == GPreferenceValue::kWriteState)
        AutomationReduction::setReductionLevel(value->getNormalized());
    else
        value->setValue(reductionLevelToPreference(AutomationReduction::getReductionLevel()));
}

bool MAutomationRecorder::storeAttributes(FAttributes& list)
{
    switch (writeMode)
    {
    // Touch is not stored, because restoreAttributes() starts from kTouch and keeps it when the
    // entry is missing. A mode outside the three known ones is stored as "touch".
    case kTouch:
        break;
    case kLatch:
        list.setString("dropOutMode", "latch");
        break;
    case kCrossOver:
        list.setString("dropOutMode", "xover");
        break;
    default:
        list.setString("dropOutMode", "touch");
        break;
    }
    if (fillAlways) list.setInt("fill", fillAlways);
    list.setFloat("returnTime", returnTime);
    list.setFloat("reductionLevel", AutomationReduction::getReductionLevel());
    list.setInt("maxSnapShots", static_cast<int64>(maxSnapshots));
    if (stateWord & kTouchCollectAssistant) list.setInt("previewGrouping", 1);
    return true;
}

bool MAutomationRecorder::restoreAttributes(FAttributes& list)
{
    // Set before the entry is read, so that a missing or unknown text ends in kTouch and not in
    // the mode used before.
    writeMode = kTouch;
    if (const char8* text = list.getStringPtr("dropOutMode"))
    {
        const std::string mode(text);
        if (mode == "latch")
            writeMode = kLatch;
        else if (mode == "xover")
            writeMode = kCrossOver;
    }
    return true;
}

bool MAutomationRecorder::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    onIdle();
    return true;
}

// ---------------------------------------------------------------------------
// Queries

int32 MAutomationRecorder::getCategory(MAutomationTrackEvent* track, PDeviceNode* device, int32 tag) const
{
    // An explicit device or a tag of 0 or more takes precedence over those of the lane. The result
    // is -1 without a device and kOthers for a name that is not in kCategories, so callers test
    // for a category above 0 before they use it as a mask bit.
    if (!device && track) device = track->getDeviceNode();
    if (tag < 0 && track) tag = track->getParameterTag();
    if (!device) return -1;
    const FString name = device->getParameterCategory(tag);
    for (const CategoryName& category : kCategories)
        if (name == category.name) return category.bit;
    return kOthers;
}

// Works without a lane too, as parameterChanged() may ask before one exists; then only the device
// and its category decide. Locks of the lane are checked first and hold whatever the category
// says.
bool MAutomationRecorder::isExcludedFromWrite(MAutomationTrackEvent* track, PDeviceNode* device,
                                              int32 tag) const
{
    if (track && (track->isLocked() || track->isDeviceLocked())) return true;
    PDeviceNode* node = device ? device : (track ? track->getDeviceNode() : nullptr);
    if (node && node->isAutomationDisabled()) return true;
    const int32 category = getCategory(track, node, tag);
    return category > 0 && isWriteSuspended(static_cast<uint16>(category));
}

// Unlike the test for writing, a missing lane counts as excluded here.
bool MAutomationRecorder::isExcludedFromRead(MAutomationTrackEvent* track) const
{
    if (!track) return true;
    if (track->isMuted()) return true;
    PDeviceNode* node = track->getDeviceNode();
    if (node && node->isAutomationDisabled()) return true;
    const int32 category = getCategory(track);
    return category > 0 && isReadSuspended(static_cast<uint16>(category));
}

bool MAutomationRecorder::followsAutomation(MAutomationTrackEvent* track) const
{
    return track && track->hasPoints() && !track->isMuted() && !isExcludedFromRead(track);
}

// Stricter than isReading(): a lane in preview, touched, in trim or with an open pass may not
// start, even where isReading() accepts the trim cases.
bool MAutomationRecorder::mayStartReading(MAutomationTrackEvent* track) const
{
    if (!track) return false;
    const uint32 busy =
        MAutomationTrackEvent::kInPreview | MAutomationTrackEvent::kTouched | MAutomationTrackEvent::kTrim;
    if ((track->getTrackFlags() & busy) || track->getWriteState()) return false;
    return !isExcludedFromRead(track);
}

bool MAutomationRecorder::isReading(MAutomationTrackEvent* track) const
{
    if (!track) return false;
    MAutomationTrack* owner = track->getAutomationTrack();
    if (!owner || !owner->isRead() || isExcludedFromRead(track)) return false;
    const uint32 flags = track->getTrackFlags();
    // In preview the user's value replaces the automation, except in trim, where the curve still
    // plays with an offset. The same distinction holds for write passes below.
    if (flags & MAutomationTrackEvent::kInPreview) return (flags & MAutomationTrackEvent::kTrim) != 0;
    if (auto* state = static_cast<MAutomationWriteState*>(track->getWriteState()))
        return (state->flags & MAutomationWriteState::kTrimPass) != 0;
    return (flags & MAutomationTrackEvent::kTouched) == 0;
}

bool MAutomationRecorder::isWriting(MAutomationTrackEvent* track) const
{
    return std::find(writing.begin(), writing.end(), track) != writing.end();
}

// ---------------------------------------------------------------------------
// Notices from the automation tracks

bool MAutomationRecorder::parameterChanged(MAutomationTrack* owner, double time, UValue* parameter)
{
    // The result is that of the device, except where trim takes the move: then it is true and the
    // device is not called from here. A move without a device or parameter is refused.
    PDeviceNode* device = owner ? owner->getConnectedNode() : nullptr;
    if (!device || !parameter) return false;
    const int32 tag = parameter->getTag();
    MAutomationTrackEvent* track = owner->getTrackOfTag(tag, false);
    auto forward = [&]() { return device->acceptValueChange(parameter, time); };

    // Values set by the recorder itself go straight to the device. Otherwise they would be
    // recorded as moves of the user.
    if (settingParameter > 0) return forward();
    const bool excluded = isExcludedFromWrite(track, device, tag);
    // An excluded lane with an open pass goes on, so that the end of a touch is still noted on
    // that pass. Nothing more is written for it, since the writing below tests excluded again.
    if (excluded && !(track && track->getWriteState())) return forward();

    if (stateWord & kPreviewMode)
    {
        if (stateWord & kPreviewSuspended) return forward();
        // Here the lane is created if needed, as preview has to remember the move somewhere.
        if (!track) track = owner->getTrackOfTag(tag, true);
        if (track && !(track->getTrackFlags() & MAutomationTrackEvent::kInPreview)) setPreview(track, true);
        // A trim move reaches the sound through the curve offset set in followPreviews(), so the
        // value itself is not passed on as the parameter's own.
        if (track && (track->getTrackFlags() & MAutomationTrackEvent::kTrim)) return true;
        return forward();
    }

    IRecorderTransport* transport = getTransport();
    const bool running = transport->isRunning();
    // Only a running time needs mapping. The call has to come before the write state is read
    // below, because mapTime() ends passes when the position has jumped.
    const double p = running ? mapTime(time) : time;
    const float value = parameter->getNormalized();
    const bool editing = parameter->isEditing();
    bool written = false;
    bool stopped = false;
    {
        FGuard guard(lock);
        if (track)
        {
            const bool touched = (track->getTrackFlags() & MAutomationTrackEvent::kTouched) != 0;
            auto* state = static_cast<MAutomationWriteState*>(track->getWriteState());
            // Acts only when the touch begins or ends. On the end of a touch an open pass is
            // marked as released, which the crossing test further down depends on.
            if (touched != editing)
            {
                track->setTrackFlags(MAutomationTrackEvent::kTouched, editing);
                owner->requestCurveRebuild();
                if (state && !editing) state->flags |= MAutomationWriteState::kReleased;
            }
            // A held lane ignores moves until the control is released. The releasing call lifts
            // the hold but is not written itself; with a stopped transport the hold is lifted in
            // any case.
            if (track->getTrackFlags() & kHeld)
            {
                if (!editing) track->setTrackFlags(kHeld, false);
                if (track->getTrackFlags() & MAutomationTrackEvent::kTrim) setParameter(parameter, 0.5f);
                stopped = true;
            }
            if (!running) track->setTrackFlags(kHeld, false);
        }
        if (!stopped && owner->isWrite() && !excluded)
        {
            const int32 kind = parameter->getValueKind();
            const bool isStart = (running && kind == 1) ? true : editing;
            auto* state = track ? static_cast<MAutomationWriteState*>(track->getWriteState()) : nullptr;
            if (track && (track->getTrackFlags() & MAutomationTrackEvent::kTrim))
            {
                // When trim writing does not accept the move, the parameter returns to its neutral
                // 0.5. Either way the device does not receive the trim value as a parameter value.
                if (!writeTrim(track, p, parameter, isStart, writeMode == kCrossOver))
                    setParameter(parameter, 0.5f);
                return true;
            }
            double v = 0.0;
            if (kind == 1 && running && state && (state->flags & MAutomationWriteState::kReleased) &&
                state->current && valueAt(track, p, v))
            {
                const float previous = state->current->getParamValue();
                // After release, the pass ends its detour when the moving value meets the existing
                // curve. With 0.30 written last, 0.50 on the curve and 0.60 arriving, the sides
                // differ, so 0.50 is written and set in place of 0.60. With 0.45 arriving, both
                // are still below the curve and the value is written as it is.
                if ((previous < v) != (value < v))
                {
                    writeValue(owner, track, p, tag, static_cast<float>(v), false);
                    setParameter(parameter, static_cast<float>(v));
                    forward();
                    return true;
                }
            }
            if (running)
            {
                writeValue(owner, track, p, tag, value, isStart);
                written = true;
            }
        }
        // A move that is not written is shown as the distance from where the touch began. If the
        // touch starts at 0.40, that value is stored and the difference is 0; a move to 0.55 then
        // gives 0.15. Release removes the stored start and returns the difference to 0.
        if (!written && track && isContinuous(track))
        {
            double start = 0.0;
            FIntIDAttribute* entry = track->find(kTouchStartId);
            float offset = 0.0f;
            if (!entry)
            {
                if (editing) track->setFloat(kTouchStartId, value);
            }
            else if (!editing)
            {
                track->removeAttribute(kTouchStartId);
            }
            else
            {
                start = entry->getFloat();
                offset = static_cast<float>(value - start);
            }
            track->setDifference(offset);
        }
    }
    // The guard has been left by now, so on this path the device is called without the lock.
    return forward();
}

// Switching on can punch in the volume at once if play is already running. Switching off ends
// nothing here; it leaves the work to onIdle().
void MAutomationRecorder::writeSwitchChanged(MAutomationTrack* owner, bool on)
{
    if (!owner) return;
    if (MAutomationNode* node = owner->getOwner())
        if (node->isTrimMode()) markTrimUpdatePending();
    IRecorderTransport* transport = getTransport();
    if (on)
    {
        if ((stateWord & kPunchOnPlay) && transport->isRunning())
            punchInVolume(mapTime(transport->getCursorTime()), owner);
        return;
    }
    // Keeps the place where the switch went off, so that the idle pass ends the lanes there and
    // not at its own, later time. A position already set is not overwritten.
    if (!writing.empty() && stopPosition <= -1.0) stopPosition = transport->getPosition();
}

void MAutomationRecorder::setParameter(UValue* parameter, float normalized)
{
    if (!parameter) return;
    // A counter and not a flag, because a notification can lead to another setParameter() before
    // this one returns.
    ++settingParameter;
    parameter->setNormalizedNotify(normalized);
    --settingParameter;
}

// Lets a caller write values directly, with its own start and end marks. Only a null lane gives
// false.
bool MAutomationRecorder::writeValueAt(MAutomationTrackEvent* track, double time, float value, bool isStart,
                                       bool isEnd)
{
    if (!track) return false;
    FGuard guard(lock);
    auto* state = static_cast<MAutomationWriteState*>(track->getWriteState());
    if (isEnd && !isStart && state) state->flags |= MAutomationWriteState::kEndedByCaller;
    const bool trim = (track->getTrackFlags() & MAutomationTrackEvent::kTrim) != 0;
    // The trim flag is taken off for the duration of the write, so the value is written as it
    // stands and not as a correction. It is put back afterwards.
    track->setTrackFlags(MAutomationTrackEvent::kTrim, false);
    // Only a call that is an end and not a start passes false here; a call with neither mark also
    // counts as a start. The test below is needed because the pass may already be over after this
    // write.
    writeValue(track->getAutomationTrack(), track, time, track->getParameterTag(), value, isStart || !isEnd);
    if (isEnd && track->getWriteState()) endPass(track, false);
    track->setTrackFlags(MAutomationTrackEvent::kTrim, trim);
    return true;
}

// The lists hold plain pointers, so this has to be called before a lane goes away. The pass is
// ended first, while the lane still has its flags and attributes.
void MAutomationRecorder::trackRemoved(MAutomationTrackEvent* track)
{
    if (!track) return;
    {
        FGuard guard(lock);
        if (track->getWriteState()) endPass(track, false);
    }
    track->setTrackFlags(MAutomationTrackEvent::kTrim, false);
    track->setPreviewState(false, false);
    trimTracks.erase(std::remove(trimTracks.begin(), trimTracks.end(), track), trimTracks.end());
    previewTracks.erase(std::remove(previewTracks.begin(), previewTracks.end(), track), previewTracks.end());
    track->removeAttribute(kOldValueId);
}

// ---------------------------------------------------------------------------
// Transport notices: stored for the idle pass

bool MAutomationRecorder::stop()
{
    // The locate count at the stop lets takeTransportNotices() tell locates after the stop from
    // earlier ones.
    locatesAtStop.store(locateCount.load());
    stopNoticePosition.store(getTransport()->getPosition());
    // Stored last: whoever sees the new sequence number also finds the position that belongs to
    // it. The callbacks do no more than this, and the work is done in the idle pass.
    stopNotice.store(noticeSequence.fetch_add(1) + 1);
    return true;
}

bool MAutomationRecorder::start()
{
    startNoticePosition.store(getTransport()->getPosition());
    startNotice.store(noticeSequence.fetch_add(1) + 1);
    return true;
}

bool MAutomationRecorder::locate(const TTime& position)
{
    locateNoticePosition.store(position.seconds());
    // Counted separately, because locateNotice keeps only the newest locate and could not show
    // that there were two.
    locateCount.fetch_add(1);
    locateNotice.store(noticeSequence.fetch_add(1) + 1);
    return true;
}

bool MAutomationRecorder::setLocators(const TTime& /*left*/, const TTime& /*right*/)
{
    return true;
}

void MAutomationRecorder::takeTransportNotices()
{
    struct Notice
    {
        uint32 sequence;
        int32 kind;
        double position;
    };
    // Each notice keeps only its newest arrival: the three are replayed in
    // the order of those arrivals.
    Notice notices[3] = {{stopNotice.load(), 0, stopNoticePosition.load()},
                         {startNotice.load(), 1, startNoticePosition.load()},
                         {locateNotice.load(), 2, locateNoticePosition.load()}};
    const uint32 locates = locateCount.load();
    const uint32 beforeStop = locatesAtStop.load();
    // Sorting also goes by signed difference. Across a wrap, 0xFFFFFFFF and 1 differ by -2, so the
    // older notice still comes first.
    std::sort(std::begin(notices), std::end(notices),
              [](const Notice& a, const Notice& b)
              { return static_cast<int32>(a.sequence - b.sequence) < 0; });
    // The newest number is gathered in taken and stored after the loop. Changing takenNotices
    // inside the loop would shift the base of the comparison.
    uint32 taken = takenNotices;
    bool stopTaken = false;
    for (const Notice& notice : notices)
    {
        // Compared by signed difference, so that the counter may wrap.
        if (static_cast<int32>(notice.sequence - takenNotices) <= 0) continue;
        switch (notice.kind)
        {
        case 0:
            applyStop(notice.position);
            stopTaken = true;
            break;
        case 1:
            applyStart(notice.position);
            break;
        default:
        {
            // A stop clears "just stopped" with the first locate after it; a
            // further one chases.
            const uint32 count = stopTaken ? locates - beforeStop : locates - takenLocates;
            // Suppose the count was 5 at the stop and is 7 now: the first call only clears
            // kJustStopped, the second sets kLocated and so leads to a chase. With a count of 6
            // there is no second call and no chase.
            applyLocate(notice.position);
            if (count >= 2) applyLocate(notice.position);
            break;
        }
        }
        if (static_cast<int32>(notice.sequence - taken) > 0) taken = notice.sequence;
    }
    takenNotices = taken;
    takenLocates = locates;
}

// Ends no pass by itself. onIdle() finds kPunchOutPending right after the notices and ends the
// passes at stopPosition.
void MAutomationRecorder::applyStop(double position)
{
    stateWord |= kPunchOutPending | kJustStopped;
    stopPosition = position;
    positionOffset = lastTransportTime = lastProjectTime = 0.0;
}

void MAutomationRecorder::applyLocate(double seconds)
{
    lastTransportTime = lastProjectTime = seconds;
    if (stateWord & kJustStopped)
        stateWord &= ~kJustStopped;
    else
        stateWord |= kLocated;
}

// Punch on play opens a volume pass for the active nodes at the start position, unless the preview
// is suspended.
void MAutomationRecorder::applyStart(double position)
{
    stateWord &= ~kPassesRunning;
    if (!(stateWord & kPunchOnPlay) || (stateWord & kPreviewSuspended)) return;
    CmArray& nodes = MAutomationNode::getActiveNodes();
    for (int32 i = 0; i < nodes.count(); ++i)
        if (auto* node = static_cast<MAutomationNode*>(nodes.at(i)))
            if (MAutomationTrack* first = node->getTrack(0)) punchInVolume(position, first);
}

// ---------------------------------------------------------------------------
// Time mapping, punches and the idle pass

double MAutomationRecorder::mapTime(double t)
{
    // The difference between running and project time stays constant while playback goes straight
    // on, so a new difference means a jump. In a loop from 4 to 8 seconds, running time 9 falls on
    // project time 5 and the offset goes from 0 to 4.
    IRecorderTransport* transport = getTransport();
    const double p = transport->toProjectTime(t);
    if (t - p != positionOffset)
    {
        const bool running = transport->isRunning();
        if (running && !writing.empty())
        {
            TProjectSlices slices;
            // The search starts half a second before the last known time, so that it covers the
            // piece before the jump, but not below 0.
            if (transport->getSlices(std::max(lastTransportTime - 0.5, 0.0), t, slices))
            {
                // The passes end where the project time left for the jump:
                // the end of the piece before the jumping one.
                double at = lastProjectTime;
                for (int32 i = slices.count() - 1; i >= 0; --i)
                {
                    const TProjectSlice& slice = *slices.at(i);
                    if (!(slice.flags & TProjectSlice::kStartsLoop)) continue;
                    // For the loop from 4 to 8, the piece before the jumping one ends at 8.0. The
                    // passes end there and not at the last idle position, which may have been 7.9.
                    // If no such piece is found, that last position is used.
                    if (i > 0 && slices.at(i - 1)->projectEnd >= 0.0) at = slices.at(i - 1)->projectEnd;
                    break;
                }
                FGuard guard(lock);
                // Walks backwards and tests the index again, because ending one pass may take
                // further lanes out of writing.
                for (size_t k = writing.size(); k-- > 0;)
                    if (k < writing.size()) punchOut(writing[k], true, at);
            }
        }
        positionOffset = t - p;
        // After a jump during playback the parameters take the values at the new position. A
        // locate while stopped is handled by kLocated in onIdle().
        if (running) MAutomationTrack::chaseAll(p);
    }
    lastTransportTime = t;
    lastProjectTime = p;
    return p;
}

// Ends or closes off the pass of one lane; without a pass nothing happens. A negative time stands
// for the current position.
void MAutomationRecorder::punchOut(MAutomationTrackEvent* track, bool withFill, double time)
{
    // punchOutAll() and mapTime() already hold this lock when they call, so it has to allow nested
    // locking by the same thread.
    FGuard guard(lock);
    auto* state = track ? static_cast<MAutomationWriteState*>(track->getWriteState()) : nullptr;
    if (!state) return;
    if (time < 0.0) time = getTransport()->getPosition();
    if (state->flags & MAutomationWriteState::kTrimPass)
    {
        endPass(track, withFill);
        return;
    }
    // With fill, the value held last is written again at time as a value that is not a start, so
    // the pass reaches to that point. endPass() is not called from here in this case.
    if (state->current && withFill)
    {
        writeValue(track->getAutomationTrack(), track, time, track->getParameterTag(),
                   state->current->getParamValue(), false);
        return;
    }
    endPass(track, withFill);
}

void MAutomationRecorder::punchOutAll()
{
    stateWord &= ~kPunchOutPending;
    {
        FGuard guard(lock);
        for (size_t k = writing.size(); k-- > 0;)
        {
            if (k >= writing.size()) continue;
            MAutomationTrackEvent* track = writing[k];
            track->setTrackFlags(kHeld, false);
            // Without a stored stop stopPosition is -1.0, which punchOut() replaces by the current
            // position.
            punchOut(track, true, stopPosition);
        }
    }
    if (stateWord & kPassesRunning)
    {
        // A fill set to once is used up by this run unless it is also set to always. With once at
        // binary 011 and always at 010, 010 remains.
        const uint16 kept = static_cast<uint16>(fillOnce & fillAlways);
        if (kept != fillOnce)
        {
            fillOnce = kept;
            announce();
        }
    }
    // Reset only after the loop above, which passes it to punchOut().
    stopPosition = -1.0;
}

void MAutomationRecorder::punchInVolume(double time, MAutomationTrack* owner)
{
    if (!owner) return;
    MAutomationNode* node = owner->getOwner();
    // Whichever track of the node is given, the volume is written to the node's first one.
    MAutomationTrack* first = node ? node->getTrack(0) : owner;
    PDeviceNode* device = first ? first->getConnectedNode() : nullptr;
    if (!device || !device->isWriteEnabled()) return;
    UValue* volume = device->getParameterByTag(MAutomationTrackEvent::kVolumeTag);
    // The tag alone is not enough, since a device may use it for another parameter; its category
    // has to be volume too.
    if (!volume || getCategory(nullptr, device, MAutomationTrackEvent::kVolumeTag) != kVolume) return;
    FGuard guard(lock);
    writeValue(first, nullptr, time, MAutomationTrackEvent::kVolumeTag, volume->getNormalized(), true);
}

void MAutomationRecorder::autoPunch()
{
    if (!(stateWord & kAutoPunch)) return;
    IRecorderTransport* transport = getTransport();
    double left = 0.0;
    double right = 0.0;
    transport->getLocators(left, right);
    if (right <= left || !transport->isRunning()) return;
    const double p = transport->getPosition();
    if ((stateWord & kPreviewMode) && writing.empty())
    {
        // The idle pass looks only now and then and rarely meets the locator exactly, so a window
        // of one second is accepted. With left at 10.0 and the position at 10.3 the preview is
        // punched in at 10.0; starting at 12.0 does not punch.
        if (p >= left && p <= left + 1.0) punchPreview(left);
        return;
    }
    if (!writing.empty() && !(stateWord & kPunchOutPending) && p >= right && p <= right + 1.0)
    {
        // Only requests the punch-out. onIdle() tests the bit directly after this method and ends
        // the passes at the right locator.
        stateWord |= kPunchOutPending;
        stopPosition = right;
    }
}

// The order matters: the transport notices come first because they set the bits that the later
// steps act on, and autoPunch() comes before the test for a pending punch-out so that its request
// is met in the same pass.
void MAutomationRecorder::onIdle()
{
    takeTransportNotices();
    IRecorderTransport* transport = getTransport();
    if (stateWord & kTrimUpdatePending)
    {
        stateWord &= ~kTrimUpdatePending;
        updateTrimTracks();
    }
    if (stateWord & kLocated)
    {
        // Chases only while stopped; during playback mapTime() does it when it sees the jump.
        if (!transport->isRunning()) MAutomationTrack::chaseAll(transport->getPosition());
        stateWord &= ~kLocated;
    }
    autoPunch();
    if (!(stateWord & kPunchOutPending))
    {
        const bool running = transport->isRunning();
        double t = transport->getCursorTime();
        // mapTime() has to run before the loop over writing, as it may end passes because of a
        // jump.
        if (running) t = mapTime(t);
        const int32 now = static_cast<int32>(UController::getSystemTime());
        followPreviews(t);
        if (running)
        {
            FGuard guard(lock);
            for (size_t k = writing.size(); k-- > 0;)
            {
                if (k >= writing.size()) continue;
                MAutomationTrackEvent* track = writing[k];
                auto* state = static_cast<MAutomationWriteState*>(track->getWriteState());
                if (!state || (track->getTrackFlags() & kNoIdleAdvance)) continue;
                MAutomationTrack* owner = track->getAutomationTrack();
                if (!owner || !owner->isWrite() || isExcludedFromWrite(track))
                {
                    // The write switch went off or the lane became excluded. The pass ends where
                    // writeSwitchChanged() noted it, or at the present time if nothing was noted.
                    punchOut(track, true, stopPosition > -1.0 ? stopPosition : t);
                }
                else if (!(state->flags & MAutomationWriteState::kTrimPass) &&
                         now - state->lastWriteTime > 50)
                {
                    // Noting the time keeps a lane from being advanced again until more than 50
                    // further units of the system time have gone by.
                    state->lastWriteTime = now;
                    advance(track, t, false);
                }
            }
        }
    }
    else
    {
        punchOutAll();
    }
    // A position noted by writeSwitchChanged() serves this idle pass only. Kept longer, it would
    // give a wrong end to lanes that are switched off later.
    if (!(stateWord & kPunchOutPending) && stopPosition > -1.0) stopPosition = -1.0;
}

// Has the curves rebuilt and tells both the listeners of the tracks and the devices, so that
// playing and display follow a changed read mask.
void MAutomationRecorder::refreshReading()
{
    CmArray& nodes = MAutomationNode::getActiveNodes();
    for (int32 i = 0; i < nodes.count(); ++i)
    {
        auto* node = static_cast<MAutomationNode*>(nodes.at(i));
        if (!node) continue;
        for (int32 t = 0; t < node->countTracks(); ++t)
        {
            MAutomationTrack* track = node->getTrack(t);
            if (!track) continue;
            track->requestCurveRebuild();
            track->deferChanged(MAutomationTrack::kReadChanged);
            PDeviceNode* device = track->getConnectedNode();
            for (int32 k = 0; device && k < track->countTracks(); ++k)
                if (MAutomationTrackEvent* lane = track->trackAt(k))
                    device->automationChanged(lane->getParameterTag());
        }
    }
}

// ---------------------------------------------------------------------------
// Project notices

void MAutomationRecorder::projectActivated(Veltraxon::IProject2* project)
{
    MRoot* root = rootOfProject(project);
    if (!root) return;
    MDataNode* tracks = root->getChildNode();
    // A project that stores a mask brings it along. One without a mask but with tracks resets it
    // to 0, while a project without tracks keeps the mask in force, so settings made before carry
    // over to it.
    const bool empty = tracks && tracks->count() == 0;
    int64 mask = 0;
    if (root->getInt(kExcludeWriteId, mask))
        writeSuspend = static_cast<uint16>(mask);
    else if (!empty)
        writeSuspend = 0;
    mask = 0;
    if (root->getInt(kExcludeReadId, mask))
        readSuspend = static_cast<uint16>(mask);
    else if (!empty)
        readSuspend = 0;
    announce();
}

void MAutomationRecorder::projectDeactivated(Veltraxon::IProject2* /*project*/)
{
    if (snapshots) snapshots->releaseRef();
    snapshots = nullptr;
}

void MAutomationRecorder::projectAdded(Veltraxon::IProject2* project)
{
    // Taking part in the storage is what brings projectWillSave() to the recorder;
    // projectRemoved() undoes it.
    if (project) project->addStorageParticipant(this);
}

void MAutomationRecorder::projectRemoved(Veltraxon::IProject2* project)
{
    if (project) project->removeStorageParticipant(this);
    if (snapshots)
    {
        snapshots->releaseRef();
        snapshots = nullptr;
        announce();
    }
}

void MAutomationRecorder::projectWillSave(Veltraxon::IProject2* /*project*/)
{
    if (trimTracks.empty()) return;
    // The stored project holds the true values; the next idle puts the lanes
    // back into trim.
    const std::vector<MAutomationTrackEvent*> tracks = trimTracks;
    // Lanes with an open write pass stay in trim, as the pass still depends on it. The loop runs
    // over a copy so that setTrim() is free to change trimTracks.
    for (MAutomationTrackEvent* track : tracks)
        if (!track->getWriteState()) setTrim(track, false);
    setStateBit(kTrimUpdatePending, true);
}
