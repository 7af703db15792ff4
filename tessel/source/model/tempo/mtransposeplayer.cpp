/*
 * Tells playback how many semitones to transpose over a stretch of time. Three sources add up in
 * getTranspositions: the shift between the project's root key and a part's key, the events of the
 * current transpose track, and an offset from the caller. One global player holds the current
 * track in an atomic pointer, while the root key lives as an attribute on the project root.
 * Changing the key notifies listeners and makes the affected tracks drop prepared playback.
 */
#include "model/tempo/mtransposeplayer.h"

#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposetrackevent.h"
#include "model/tracks/mtrackwalk.h"

#include <cmath>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(ITransposeContext, "7A3C5E1F9B2D4C6E8A0B1C2D3E4F5061");

namespace
{

// Built with the program's static objects, so that every later start-up
// step and every track finds it.
MTransposePlayer* const gTransposePlayer = MTransposePlayer::global();

// The cast selects the ITransposeContext base among the player's several bases, so the pointer
// returned matches the interface id it is registered under.
FUnknown* transposeContext()
{
    MTransposePlayer* player = MTransposePlayer::global();
    return player ? static_cast<ITransposeContext*>(player) : nullptr;
}

void registerTransposeContext()
{
    FHostClasses::registerClass(ITransposeContext::iid, transposeContext);
}

struct TransposeContextRegistration
{
    // Only hands over the function during static construction; the class registration itself
    // happens when the registrar is called.
    TransposeContextRegistration() { FHostClasses::addRegistrar(registerTransposeContext); }
} gTransposeContextRegistration;

void listenToProjects()
{
    MProject::instance()->addNotification(MTransposePlayer::global());
}

FInitializer gTransposePlayerRecord(listenToProjects, "MTransposePlayer");

// Asks every MIDI, instrument and audio track to drop its prepared playback.
class MTransposedTrackInvalidator : public MTraversalTask
{
public:
    int32 visit(MEvent* event, MContext* /*context*/) override
    {
        // Only track events matter here; anything else is skipped.
        if (!event->isTrack()) return kSkip;
        if (event->isKindOf("midi") || event->isKindOf("instrument") || event->isKindOf("audio"))
            static_cast<MTrackEvent*>(event)->flushDirtyRange();
        // Tracks of other kinds are not flushed but still continue the walk.
        return kContinue;
    }
};

} // namespace

// Moves a value by octaves into -6 to 7: 8 becomes -4, -7 becomes 5 and 7 stays 7. The range is
// wider than the step of 12, so neither loop can jump across it.
int16 foldTransposition(int16 value)
{
    while (value > 7)
        value = static_cast<int16>(value - 12);
    while (value < -6)
        value = static_cast<int16>(value + 12);
    return value;
}

// An atomic cannot be copied, so its pointer is loaded and stored anew.
MTransposePlayer::MTransposePlayer(const MTransposePlayer& other)
    : CmObject(other), ITransposeContext(), IProjectNotification(), current(other.current.load())
{
}

MTransposePlayer* MTransposePlayer::global()
{
    // Constructed on the first call, which lets static objects of other files use the player
    // whatever their order of initialization.
    static MTransposePlayer player;
    return &player;
}

tresult MTransposePlayer::queryInterface(const TUID iid, void** obj)
{
    // Each branch casts explicitly, because the two interfaces sit at different addresses within
    // the object.
    if (iidEqual(iid, ITransposeContext::iid))
    {
        *obj = static_cast<ITransposeContext*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, IProjectNotification::iid))
    {
        *obj = static_cast<IProjectNotification*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Clears the pointer only if it still names this track; if another track has taken over in the
// meantime, that one stays current.
void MTransposePlayer::clearTransposeTrack(MTransposeTrackEvent* track)
{
    MTransposeTrackEvent* expected = track;
    current.compare_exchange_strong(expected, nullptr);
}

// The current track's project comes before the active one, so the root key is read and written
// where the transpose track lives. The result can be null.
MRoot* MTransposePlayer::getProjectRoot() const
{
    if (MTransposeTrackEvent* track = current.load())
        if (MDataNode* node = track->getChildNode()) return node->getRoot();
    return MProject::instance()->getActiveRoot();
}

bool MTransposePlayer::setRootKey(int16 key)
{
    MRoot* root = getProjectRoot();
    if (!root) return false;
    // -1 stands for no key and is stored by removing the attribute, which getRootKey then reports
    // as -1.
    if (key != -1)
        root->setInt(kRootKeyId, key);
    else
        root->removeAttribute(kRootKeyId);
    // Listeners are told and prepared playback is dropped, since both may rest on the old key.
    deferChanged(1);
    invalidateTransposedTracks();
    return true;
}

int16 MTransposePlayer::getRootKey()
{
    MRoot* root = getProjectRoot();
    int64 key = -1;
    if (!root || !root->getInt(kRootKeyId, key)) return -1;
    return static_cast<int16>(key);
}

// The shortest way from the part's key to the project's: project key 2 and part key 11 give -9,
// folded to 3. If either key is unset there is no shift.
int16 MTransposePlayer::getRootKeyShift(int16 partKey)
{
    if (partKey == -1) return 0;
    const int16 projectKey = getRootKey();
    if (projectKey == -1) return 0;
    return foldTransposition(static_cast<int16>(projectKey - partKey));
}

// Fills `out` with the transposition at `start` and one further point per event strictly inside
// the range, in the caller's time domain. False leaves `out` untouched.
bool MTransposePlayer::getTranspositions(const TTimeDomain& domain, double start, double end, int16 offset,
                                         int16 partKey, CmTArray<TransposePoint>& out)
{
    const int16 shift = getRootKeyShift(partKey);
    // Loaded once, so the whole call works with the same track even if the current one changes
    // meanwhile.
    MTransposeTrackEvent* track = current.load();
    if (shift == 0 && !track && offset == 0) return false;

    int16 value = 0;
    bool bound = false;
    // The offset is added after folding and is never folded itself: shift 2 and transpose 7 make
    // 9, bounded to -3, and an offset of 12 then gives 9. `bound` is captured by reference because
    // it is set further down.
    auto valueOf = [&](int16 transpose)
    {
        const int16 sum = static_cast<int16>(shift + transpose);
        return static_cast<int16>((bound ? foldTransposition(sum) : sum) + offset);
    };
    MDataNode* node = track ? track->getChildNode() : nullptr;
    if (track)
    {
        // Read before the mute test, so bounding also applies to the root key shift of a muted
        // track.
        bound = track->isUsingBounding();
        if (!track->isMuted() && node)
        {
            // Event positions are in the node's own domain, so the range is converted into it and
            // each point found is converted back.
            const TTimeDomain& own = node->getDomain();
            const double s0 = TTimeDomain::convert(domain, own, start);
            const double e0 = TTimeDomain::convert(domain, own, end);
            MAccessor* accessor = node->createAccessor(MAccessor::kRead);
            if (!accessor) return false;
            bool emitted = false;
            while (MEvent* event = accessor->next())
            {
                if (!event->isA("MTransposeEvent")) continue;
                const auto* transpose = static_cast<MTransposeEvent*>(event);
                const double p = transpose->getStart();
                if (s0 < p && p < e0)
                {
                    // The opening point waits for the first event inside the range; by then
                    // `value` holds the last transposition at or before the start. With shift 2,
                    // events 3 at 0 and 5 at 960, the range 480 to 1440 gives 5 at 480 and 7 at
                    // 960.
                    if (!emitted) out.add({valueOf(value), start});
                    emitted = true;
                    out.add({valueOf(transpose->getTransposeValue()), TTimeDomain::convert(own, domain, p)});
                }
                else if (p < s0 || std::fabs(p - s0) < 0.001)
                    value = transpose->getTransposeValue();
                else if (p > e0)
                    break;
            }
            // Released before either return below, so the accessor does not outlive the query.
            accessor->releaseRef();
            if (emitted) return true;
        }
    }
    // No event lies inside the range, or the track is missing or muted: a single point covers it
    // all.
    out.add({valueOf(value), start});
    return true;
}

// A set root key counts even if no part would be shifted by it, and so does any event in the
// track, whatever its value and even when the track is muted.
bool MTransposePlayer::hasTransposition(bool withRootKey)
{
    if (withRootKey && getRootKey() != -1) return true;
    MTransposeTrackEvent* track = current.load();
    MDataNode* node = track ? track->getChildNode() : nullptr;
    return node && node->count() > 0;
}

void MTransposePlayer::invalidateTransposedTracks()
{
    MRoot* root = getProjectRoot();
    if (!root) return;
    MTransposedTrackInvalidator invalidator;
    root->forEachTrack(invalidator, false, false);
}

void MTransposePlayer::projectActivated(IProject2* /*project*/)
{
    // Without a transpose track the root key comes from the active project, so switching projects
    // can change it.
    deferChanged(1);
}

void MTransposePlayer::projectDeactivated(IProject2* /*project*/)
{
    deferChanged(1);
}
