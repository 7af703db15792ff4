/*
 * Answers marker queries from play-range starts and the transport's two locators. findMarker takes
 * the current position in `seconds` and overwrites it with the marker found; a result of 0 leaves
 * it as it was. With an engine bound to this very track and in list or range mode, findWithEngine
 * jumps the engine; otherwise findBetweenLocators just computes a position. Both scans over the
 * ranges rely on starts that ascend with their index.
 */
#include "app/markers/pmarkertrackaccessor.h"

#include "app/markers/pplayrangemarkers.h"
#include "editors/playorder/tplayorderengine.h"
#include "transport/transformer/ieternaltransformer.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"

#include <utility>

CM_IMPLEMENT_CLASS(PMarkerTrackAccessor, CmObject, 1);

namespace
{

constexpr int32 kMarkerAccessorForward = 0;
constexpr int32 kMarkerAccessorBackward = 1;

} // namespace

PMarkerTrackAccessor::PMarkerTrackAccessor(IMarkerPlayRanges* track) : track(track) {}

// Members are initialised in declaration order, so `ownRanges` is built before `track` reads it;
// the header must keep the two in that order.
PMarkerTrackAccessor::PMarkerTrackAccessor(MPlayRangeTrackEvent* track)
    : ownRanges(track ? std::make_unique<PPlayRangeMarkers>(track) : nullptr), track(ownRanges.get())
{
}

// A copy over the arranger track gets its own adapter, because the other accessor's adapter dies
// with that accessor. The engine adapter is not copied; findEngine makes one when asked.
PMarkerTrackAccessor::PMarkerTrackAccessor(const PMarkerTrackAccessor& other)
    : CmObject(other), IMarkerTrack(),
      ownRanges(other.ownRanges ? std::make_unique<PPlayRangeMarkers>(other.ownRanges->getTrack()) : nullptr),
      track(ownRanges ? ownRanges.get() : other.track)
{
}

// Defined here because the header only forward-declares the adapter types, and unique_ptr needs
// them complete to delete them.
PMarkerTrackAccessor::~PMarkerTrackAccessor() = default;

MPlayRangeTrackEvent* PMarkerTrackAccessor::getPlayRangeTrack() const
{
    return ownRanges ? ownRanges->getTrack() : nullptr;
}

Veltraxon::tresult PMarkerTrackAccessor::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IMarkerTrack::iid))
    {
        addRef();
        *obj = static_cast<IMarkerTrack*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

bool PMarkerTrackAccessor::getLocators(double& left, double& right) const
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    left = transport->getLeftLocator().seconds();
    right = transport->getRightLocator().seconds();
    return true;
}

IMarkerPlayOrderEngine* PMarkerTrackAccessor::findEngine() const
{
    IEternalTransformer* active = TEternalToProjectTransformer::instance().getActive();
    if (!active) return nullptr;
    CmObject* object = CmObject::castFromUnknown(active, "TPlayOrderTrackEngine");
    active->release();
    if (!object) return nullptr;
    // The transformer keeps the engine alive while it is active. An engine
    // can play only an arranger track, so over any other track it is
    // bound to none.
    engineMarkers = std::make_unique<PPlayOrderEngineMarkers>(static_cast<TPlayOrderTrackEngine*>(object),
                                                              ownRanges.get());
    return engineMarkers.get();
}

int32 PMarkerTrackAccessor::getMarkerCount()
{
    int32 count = track ? track->countPlayRanges() : 0;
    double left = 0.0;
    double right = 0.0;
    if (!getLocators(left, right)) return count;
    if (left != 0.0 && left != right) ++count;
    if (right != 0.0 && right != left) ++count;
    return count;
}

int32 PMarkerTrackAccessor::findMarker(int32 direction, double& seconds)
{
    if (direction != kMarkerAccessorForward && direction != kMarkerAccessorBackward) return 0;
    double left = 0.0;
    double right = 0.0;
    // Without a transport both locators stay 0, so a step back from 5 with the first range at 10
    // still lands on 0.
    getLocators(left, right);
    if (!track) return 0;
    // The comparison is by address: the engine adapter answers with `ownRanges`, the same pointer
    // as `track`, only when the engine plays this accessor's track.
    if (IMarkerPlayOrderEngine* engine = findEngine(); engine && engine->getBoundTrack() == track)
    {
        const int32 mode = engine->getMode();
        if (mode == IMarkerPlayOrderEngine::kModeList || mode == IMarkerPlayOrderEngine::kModeRanges)
            return findWithEngine(*engine, direction, seconds);
    }
    return findBetweenLocators(direction, left, right, seconds);
}

int32 PMarkerTrackAccessor::findWithEngine(IMarkerPlayOrderEngine& engine, int32 direction, double& seconds)
{
    if (engine.getMode() == IMarkerPlayOrderEngine::kModeRanges)
    {
        const int32 n = track->countPlayRanges();
        int32 found = -1;
        if (direction == kMarkerAccessorForward)
        {
            for (int32 i = 0; i < n && found < 0; ++i)
                if (track->getPlayRangeStart(i) > seconds) found = i;
        }
        else
        {
            for (int32 i = n - 1; i >= 0 && found < 0; --i)
                if (track->getPlayRangeStart(i) < seconds) found = i;
        }
        if (found < 0) return 0;
        engine.jumpToPlayRange(found, true);
        seconds = track->getPlayRangeStart(found);
        return 1;
    }
    // An empty list has no entry to jump to.
    const int32 entries = track->countPlayOrderEntries();
    if (entries <= 0) return 0;
    const int32 current = engine.getCurrentEntry();
    int32 entry = direction == kMarkerAccessorForward ? current + 1 : current - 1;
    // Stepping past either end goes to entry 0: with five entries, forward from 4 wraps to 0, and
    // backward from 0 stays at 0. The position passed in plays no part in list mode.
    if (entry < 0 || entry >= entries) entry = 0;
    engine.jumpToEntry(entry, true);
    seconds = track->getPlayOrderEntryStart(entry);
    return 1;
}

// Merges the locators into the range starts during the scan. With ranges at 0, 10 and 20 and
// locators at 12 and 18, repeated calls forward from 11 visit 12, 18 and 20, and backward from 20
// visit 18, 12, 10 and 0. The comparisons are strict, so a marker at the current position is
// passed over and repeated calls keep moving.
int32 PMarkerTrackAccessor::findBetweenLocators(int32 direction, double left, double right, double& seconds)
{
    if (left > right) std::swap(left, right);
    const double position = seconds;
    const int32 n = track->countPlayRanges();
    if (direction == kMarkerAccessorBackward)
    {
        for (int32 i = n - 1; i >= 0; --i)
        {
            const double s = track->getPlayRangeStart(i);
            if (!(s < position)) continue;
            // Going back, the right locator is met before the left and is therefore tested first;
            // the forward scan tests the left one first.
            if (s < right && right < position)
                seconds = right;
            else if (s < left && left < position)
                seconds = left;
            else
                seconds = s;
            return 1;
        }
        if (right < position)
            seconds = right;
        else if (left < position)
            seconds = left;
        else
            return 0;
        return 1;
    }
    for (int32 i = 0; i < n; ++i)
    {
        const double s = track->getPlayRangeStart(i);
        if (!(s > position)) continue;
        if (position < left && left < s)
            seconds = left;
        else if (position < right && right < s)
            seconds = right;
        else
            seconds = s;
        return 1;
    }
    if (left > position)
        seconds = left;
    else if (right > position)
        seconds = right;
    else
        return 0;
    return 1;
}
