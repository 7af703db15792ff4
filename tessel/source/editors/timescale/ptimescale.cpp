/*
 * Maps times to pixels and back for a time ruler, chooses the grid lines that suit the present
 * zoom, draws them and snaps times to them. Pixels are measured from the origin in the zoom
 * domain, while grid lines are counted from time zero in the display domain. A change of zoom or
 * display domain leads to computeGrid, whose numbers drawing, labels and snapping then read.
 * announce raises change bits in flags, dependents look at them during the update, and didChange
 * clears them. A scale may follow a parent, whose zoom, range and snap flag it copies at each
 * notice.
 */
#include "editors/timescale/ptimescale.h"

#include "audio/dsp/dspmath.h"
#include "base/object/finitializer.h"
#include "base/utilities/fapprox.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescalevalues.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimefields.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <limits>

CM_IMPLEMENT_CLASS(PTimeScale, CmObject, 1);

namespace
{

// One spacing of a linear grid: step is the distance between neighbouring lines in display units,
// and each count-th line is a major one.
struct TimeScaleGridRow
{
    double step;
    int32 count;
};

// Steps must rise, because the walk stops at the first one that is large enough. {5, 12} draws a
// line every 5 seconds and a major line every minute.
constexpr TimeScaleGridRow kTimeScaleSecondsRows[] = {
    {0.001, 10}, {0.01, 10}, {0.1, 10}, {1, 10},  {2, 5},    {5, 12},   {10, 6},   {20, 6},    {30, 8},
    {60, 10},    {120, 5},   {300, 12}, {600, 6}, {1200, 6}, {1800, 8}, {3600, 6}, {86400, 24}};

// {20, 8} gives a major line every 160 units and, since 8 is even, a medium line every 80.
constexpr TimeScaleGridRow kTimeScaleFilm16Rows[] = {
    {1, 10},       {2, 10},       {8, 10},       {10, 8},      {20, 8},      {80, 10},
    {200, 10},     {400, 10},     {800, 10},     {2000, 10},   {4000, 10},   {8000, 10},
    {16000, 10},   {32000, 10},   {64000, 10},   {128000, 10}, {256000, 10}, {512000, 10},
    {1024000, 10}, {2048000, 10}, {4096000, 10}, {8192000, 10}};

constexpr TimeScaleGridRow kTimeScaleFilm35Rows[] = {
    {1, 8},       {2, 8},       {4, 8},       {8, 8},        {16, 8},      {64, 10},    {320, 10},
    {640, 10},    {1280, 10},   {2560, 10},   {6400, 10},    {12800, 10},  {25600, 10}, {64000, 10},
    {128000, 10}, {256000, 10}, {640000, 10}, {1280000, 10}, {2560000, 10}};

// Here the medium spacing is written out instead of being half of major: {1, 24, 6} has medium
// lines every 6 frames, not every 12. A medium of 0 means there are none.
struct TimeScaleFrameRow
{
    double step;
    int32 major;
    int32 medium;
};

constexpr TimeScaleFrameRow kTimeScaleFrames24[] = {
    {0.0125, 10, 5}, {0.1, 10, 5}, {1, 24, 6}, {6, 4, 0}, {24, 5, 0}};
constexpr TimeScaleFrameRow kTimeScaleFrames25[] = {
    {0.0125, 10, 5}, {0.1, 10, 5}, {1, 25, 5}, {5, 5, 0}, {25, 5, 0}};
// Serves each frame type that is matched to neither the 24 nor the 25 table. In {10, 3, 1} the
// medium of 1 divides every index, so no line falls below level 2.
constexpr TimeScaleFrameRow kTimeScaleFramesOther[] = {
    {0.0125, 10, 5}, {0.1, 10, 5}, {1, 30, 10}, {10, 3, 1}, {30, 5, 0}};

// The first row whose step is larger than d, else the last.
template <typename Row, size_t N>
const Row& timeScaleWalk(const Row (&rows)[N], double d)
{
    // Callers pass the width of ten pixels as d, so the chosen lines lie more than ten pixels
    // apart. The test is strict: a d of exactly 1 passes {1, 10} in the seconds table and takes
    // {2, 5}.
    for (const Row& row : rows)
        if (row.step > d) return row;
    // Beyond the largest step the last row stays in use, and its lines then move closer together
    // than ten pixels.
    return rows[N - 1];
}

bool timeScaleIsFrameType(int32 type)
{
    // Two separate ranges of type numbers count as frames; the numbers between them do not and
    // must stay excluded.
    return (type >= 2 && type <= 7) || (type >= 11 && type <= 15);
}

// The grid colours: [set][level].
UColor& timeScaleGridColor(int32 set, int32 level)
{
    // A function-local static is built on the first call, so the start-up initializer below can
    // write to it whatever the order of other static objects. The indexes are not checked here;
    // callers clamp them or loop within the bounds.
    static UColor colors[2][4] = {{UColor(4), UColor(5), UColor(6), UColor(8)},
                                  {UColor(3), UColor(5), UColor(6), UColor(8)}};
    return colors[set][level];
}

TGTransport* timeScaleTransport()
{
    return TGTransport::getGlobal();
}

FInitializer timeScaleColorsInitializer(&PTimeScale::loadGridColors, "PTimeScaleProjColors");

} // namespace

// ---------------------------------------------------------------------------
// Construction

PTimeScale::PTimeScale()
{
    init();
}

PTimeScale::PTimeScale(PTimeEditController* newOwner)
{
    // init has to run before setZoom, which reads origin and end to find the lowest zoom allowed.
    init();
    setZoom(kOwnedZoom);
    flags |= kSnapLocating;
    if (newOwner) setOwner(newOwner);
}

// The new scale keeps a reference on its parent and is registered as its dependent; the destructor
// undoes both. A null parent gives a plain scale that follows nothing.
PTimeScale* PTimeScale::createFollowing(PTimeScale* parentScale)
{
    auto* scale = new PTimeScale;
    if (!parentScale) return scale;
    scale->parent = parentScale;
    parentScale->retain();
    parentScale->addDependent(scale);
    scale->setTracks(parentScale->tempoTrack, parentScale->signatureTrack);
    scale->sampleRate = parentScale->sampleRate;
    // The zoom domain is matched before takeZoomFrom, which converts the number only if one scale
    // is in seconds and the other is not.
    if (parentScale->zoomDomain.isMusical())
        scale->setMusicalZoom(parentScale->zoomDomain.getTempoTrack(),
                              parentScale->zoomDomain.getSignatureTrack());
    // The range goes in ahead of the zoom, because setZoom derives its lower limit from origin and
    // end.
    scale->origin = parentScale->origin;
    scale->end = parentScale->end;
    scale->takeZoomFrom(*parentScale);
    scale->setFlag(kSnapLocating, (parentScale->flags & kSnapLocating) != 0);
    return scale;
}

// The pending change bits are masked out, so the copy does not report changes that happened to the
// other scale. A copy of a follower joins the same parent and takes tracks and sample rate from
// there.
PTimeScale::PTimeScale(const PTimeScale& other)
    : CmObject(other), owner(other.owner), quantizer(other.quantizer), sampleRate(other.sampleRate),
      flags(other.flags & ~(kZoomChanged | kDisplayChanged | kZoomDomainChanged)),
      labelEvery(other.labelEvery), maxZoom(other.maxZoom), minZoom(other.minZoom),
      labelSpacing(other.labelSpacing)
{
    // Both domains must be in place before setTracks, which tests whether they are musical to
    // decide if they need the new tracks.
    zoomDomain = other.zoomDomain;
    domain = other.domain;
    if (other.parent)
    {
        parent = other.parent;
        parent->retain();
        parent->addDependent(this);
        setTracks(parent->tempoTrack, parent->signatureTrack);
        sampleRate = parent->sampleRate;
    }
    else
        setTracks(other.tempoTrack, other.signatureTrack);
    // setTracks may have moved the zoom domain to the parent's tracks; the zoom copied below is a
    // number in the other scale's domain.
    zoomDomain = other.zoomDomain;
    displayOffset = other.displayOffset;
    origin = other.origin;
    end = other.end;
    // Starting from zero makes the setZoom below count any other result as a change, which moves
    // the freshly made zoom value to its place.
    unitsPerPixel = 0.0;
    getZoomValue();
    getSnapValue();
    // The owner was copied directly and not through setOwner, so the transport sources have to be
    // joined here.
    if (owner) listenToTransport(true);
    setZoom(other.unitsPerPixel);
    flags &= ~kZoomChanged;
}

PTimeScale::~PTimeScale()
{
    listenToTransport(false);
    if (parent)
    {
        parent->removeDependent(this);
        parent->releaseRef();
        parent = nullptr;
    }
    if (zoomValue)
    {
        // Others may still hold the value after this, so it is told to forget the scale before the
        // reference goes.
        zoomValue->removeDependent(this);
        zoomValue->setScale(nullptr);
        zoomValue->releaseRef();
    }
    if (snapValue)
    {
        // The link runs the other way from the zoom value: the snap value listens to the scale,
        // while the scale listens to the zoom value.
        removeDependent(snapValue);
        snapValue->releaseRef();
    }
    if (tempoTrack) tempoTrack->release();
    if (signatureTrack) signatureTrack->release();
}

void PTimeScale::init()
{
    origin = TTime(TTimeDomain::secondsDomain, 0.0);
    end = TTime(TTimeDomain::secondsDomain, 0.0);
    displayOffset = TTime(TTimeDomain::secondsDomain, 0.0);
}

// ---------------------------------------------------------------------------
// Owner and transport

void PTimeScale::setOwner(PTimeEditController* newOwner)
{
    if (newOwner == owner) return;
    // The transport links change only when the scale goes from no owner to one or back. Replacing
    // one owner by another keeps them as they are.
    const bool had = owner != nullptr;
    owner = newOwner;
    if (!had && owner)
    {
        listenToTransport(true);
        // listenToTransport has just looked up the format value, so the format in force is applied
        // at once instead of at its next change.
        if (formatValue && !(flags & kFixedFormat))
            setDisplayFormat(static_cast<TTimeFormatValue*>(formatValue)->getDomain().getType());
    }
    else if (had && !owner)
        listenToTransport(false);
}

// Each source is joined only while its pointer is null, so a repeated call does not register twice
// and picks up a source that was missing before. Neither is retained; update drops the pointer
// when the source goes.
void PTimeScale::listenToTransport(bool on)
{
    if (on)
    {
        if (!formatValue)
            if (TransportDevice* device = TransportDevice::getInstance())
                if ((formatValue = device->findValueByTag(TransportDevice::kTimeFormat)))
                    formatValue->addDependent(this);
        if (!transport)
            if ((transport = timeScaleTransport())) transport->addDependent(this);
        return;
    }
    if (formatValue) formatValue->removeDependent(this);
    if (transport) transport->removeDependent(this);
    formatValue = nullptr;
    transport = nullptr;
}

void PTimeScale::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    if (code == 2)
    {
        // A source that goes is forgotten.
        if (sender == formatValue) formatValue = nullptr;
        if (sender == transport) transport = nullptr;
        // The parent and the zoom value need no such step, since this scale holds a reference on
        // both.
        return;
    }
    if (zoomValue && sender == zoomValue)
    {
        // moveZoomValue is setting the value itself. Without this test the slider's rounded
        // position would come back as a new zoom.
        if (movingZoomValue) return;
        const double z = zoomOfNormalized(zoomValue->getNormalized());
        if (z == 0.0) return;
        // The slider position is a float, so a round trip can return a slightly different zoom. A
        // difference within a ten-thousandth of z is not taken as a move.
        if (isApproxEqual(z, unitsPerPixel, z / 10000.0)) return;
        // The owner does the zooming, so that it can keep the focus in place. Without an owner a
        // moved slider changes nothing here.
        if (owner) owner->zoomAroundFocus(z, true, 2);
        return;
    }
    if (sender == formatValue)
    {
        if (flags & kFixedFormat) return;
        // Swallows one format notice and then clears itself. A scale with a fixed format returns
        // before this, so the flag stays pending there.
        if (flags & kIgnoreNextFormat)
        {
            flags &= ~kIgnoreNextFormat;
            return;
        }
        setDisplayFormat(static_cast<TTimeFormatValue*>(formatValue)->getDomain().getType());
        return;
    }
    if (sender == transport)
    {
        if (!(flags & kFixedFormat)) onTransportChanged();
        return;
    }
    if (sender == parent) followParent(parent, parent->flags);
}

void PTimeScale::onTransportChanged()
{
    TGTransport* global = timeScaleTransport();
    if (!global) return;
    // Only units that depend on a project setting need attention: samples, film and frames.
    // Musical and seconds displays fall through unchanged.
    const int32 type = domain.getType();
    if (type == TTimeDomain::kSamples)
    {
        const double rate = global->getSampleRate();
        // The period is the length of one unit in seconds, so its reciprocal is the rate the
        // display was built with. A project going from 44100 to 48000 gets a new domain.
        if (rate > 0.0 && !isApproxEqual(1.0 / domain.getPeriod(), rate, 1e-9))
            setDomain(TTimeDomain(10, rate));
        return;
    }
    if (type == TTimeDomain::kFilm16mm || type == TTimeDomain::kFilm35mm)
    {
        // The type stays the same while the rate behind it may differ, so the periods are compared
        // and the domain is rebuilt from the same type.
        if (!isApproxEqual(domain.getPeriod(), 1.0 / TTimeDomain::framesPerSecond(type), 1e-12))
            setDisplayFormat(type);
        return;
    }
    if (timeScaleIsFrameType(type))
    {
        const int32 projectType = global->getFrameRateType();
        // A project type outside the frame types is ignored, which keeps the display in frames.
        if (projectType != type && timeScaleIsFrameType(projectType)) setDisplayFormat(projectType);
    }
}

void PTimeScale::followParent(PTimeScale* from, uint32 parentFlags)
{
    // The domain is switched first, so that the zoom taken next is already in the right unit. The
    // display domain is not copied; a follower may show other units than its parent.
    if (parentFlags & kZoomDomainChanged)
    {
        if (from->zoomDomain.isMusical())
            setMusicalZoom(from->zoomDomain.getTempoTrack(), from->zoomDomain.getSignatureTrack());
        else
            setLinearZoom();
    }
    if (parentFlags & kZoomChanged) takeZoomFrom(*from);
    // Range and snap flag have no change bits of their own, so they are copied at every notice.
    origin = from->origin;
    end = from->end;
    setFlag(kSnapLocating, (from->flags & kSnapLocating) != 0);
}

// Change bits last for one round of updates: the base class finishes its work, then they are
// cleared. Code that reads them later sees no change.
void PTimeScale::didChange(int32 code)
{
    CmObject::didChange(code);
    flags &= ~(kZoomChanged | kDisplayChanged | kZoomDomainChanged);
}

void PTimeScale::announce(uint32 changeBits)
{
    // The bits must be up before changed is called, because a follower reads them from the
    // sender's flags inside its update.
    flags |= changeBits;
    changed(1);
}

// ---------------------------------------------------------------------------
// Zoom

double PTimeScale::getEffectiveMinZoom() const
{
    // The whole range has to fit into a signed 32-bit pixel count. A range of one day, 86400
    // seconds, allows no less than about 0.00004 seconds per pixel, even if minZoom is smaller.
    const double range = (end.convertTo(zoomDomain) - origin.convertTo(zoomDomain)) / 2147483647.0;
    return std::max(minZoom, range);
}

void PTimeScale::setZoom(double z)
{
    if (std::isnan(z)) return;
    const double minimum = getEffectiveMinZoom();
    // The lower limit wins if the two limits cross: a long range can push the result above
    // maxZoom.
    const double result = minimum > z ? minimum : std::min(z, maxZoom);
    flags &= ~kZoomChanged;
    if (result != unitsPerPixel) flags |= kZoomChanged;
    unitsPerPixel = result;
    // The grid is worked out even when the zoom stays the same. setDomain relies on this: it
    // passes in the present zoom just to get a grid for the new unit.
    computeGrid();
    if (flags & kZoomChanged)
    {
        // The slider value moves before the announcement, so dependents find it in step with the
        // new zoom.
        moveZoomValue();
        announce(kZoomChanged);
    }
}

void PTimeScale::takeZoomFrom(const PTimeScale& other)
{
    // Zoom domains are either seconds or musical, so comparing against seconds tells whether a
    // conversion is needed. setZoom then applies this scale's own limits, and a follower may end
    // at another zoom than its parent.
    double z = other.unitsPerPixel;
    const bool mine = zoomDomain.getType() == TTimeDomain::kSeconds;
    const bool theirs = other.zoomDomain.getType() == TTimeDomain::kSeconds;
    if (mine != theirs) z = TTimeDomain::convert(other.zoomDomain, zoomDomain, z);
    setZoom(z);
}

PTimeScaleValue* PTimeScale::getZoomValue()
{
    // The scale owns the value and hands it out without adding a reference. It is made at the
    // first request and brought up to date at each one.
    if (!zoomValue)
    {
        zoomValue = new PTimeScaleValue(this);
        zoomValue->addDependent(this);
    }
    moveZoomValue();
    return zoomValue;
}

double PTimeScale::zoomCurveExponent()
{
    // With this exponent, about 5.13, 0.5 raised to it is 1/35, so the middle of the slider stands
    // at 1/35 of the zoom span above the minimum. That leaves most of the travel for the fine
    // zooms.
    static const double k = std::log(1.0 / 35.0) / std::log(0.5);
    return k;
}

double PTimeScale::zoomOfNormalized(double n) const
{
    const double m = getEffectiveMinZoom();
    const double span = maxZoom - m;
    // Position 0 gives maxZoom and position 1 the minimum, so moving up zooms in. With a minimum
    // near 0 and a maximum of 3.5, position 0.5 gives about 0.1. The max keeps a position above 1
    // from giving pow a negative base, which would yield NaN.
    return m + span * std::pow(std::max(0.0, 1.0 - n), zoomCurveExponent());
}

double PTimeScale::normalizedOfZoom(double z) const
{
    const double m = getEffectiveMinZoom();
    const double span = maxZoom - m;
    // Without a span there is nothing to divide by, and the slider rests at 0.
    if (span <= 0.0) return 0.0;
    const double ratio = std::clamp((z - m) / span, 0.0, 1.0);
    return 1.0 - std::pow(ratio, 1.0 / zoomCurveExponent());
}

void PTimeScale::moveZoomValue()
{
    // While the value is being edited it is left alone; a clamped or rounded zoom would otherwise
    // pull it away from where the user has it.
    if (!zoomValue || zoomValue->isEditing()) return;
    movingZoomValue = true;
    zoomValue->setNormalized(static_cast<float>(normalizedOfZoom(unitsPerPixel)));
    movingZoomValue = false;
}

void PTimeScale::setMaxZoom(double z)
{
    if (z < minZoom || z == maxZoom) return;
    maxZoom = z;
    // Even if the zoom still fits, the slider has to move, since the same zoom now sits elsewhere
    // in a changed span.
    if (unitsPerPixel > z)
        setZoom(z);
    else
        moveZoomValue();
}

void PTimeScale::setMinZoom(double z)
{
    if (z >= maxZoom || z == 0.0 || z == minZoom) return;
    minZoom = z;
    // The effective minimum is compared, not z, because the length of the range may demand more
    // than z does.
    const double effective = getEffectiveMinZoom();
    if (effective > unitsPerPixel)
        setZoom(effective);
    else
        moveZoomValue();
}

void PTimeScale::setMusicalZoom(Veltraxon::ITempoTrack* tempo, Veltraxon::ISignatureTrack* signature)
{
    // Null arguments stand for the scale's own tracks. If one is still missing, the zoom domain
    // stays as it was.
    if (!tempo) tempo = tempoTrack;
    if (!signature) signature = signatureTrack;
    if (!tempo || !signature) return;
    if (zoomDomain.isMusical() && zoomDomain.getTempoTrack() == tempo &&
        zoomDomain.getSignatureTrack() == signature)
        return;
    const TTimeDomain musical(tempo, signature);
    // All three numbers are converted while zoomDomain still names the old unit; replacing it
    // earlier would make the conversions void.
    unitsPerPixel = TTimeDomain::convert(zoomDomain, musical, unitsPerPixel);
    maxZoom = TTimeDomain::convert(zoomDomain, musical, maxZoom);
    minZoom = TTimeDomain::convert(zoomDomain, musical, minZoom);
    zoomDomain = musical;
    computeGrid();
    announce(kZoomChanged | kZoomDomainChanged);
}

void PTimeScale::setLinearZoom()
{
    if (zoomDomain.getType() == TTimeDomain::kSeconds) return;
    const TTimeDomain& seconds = TTimeDomain::secondsDomain;
    // As in setMusicalZoom, the conversions come before the domain is replaced. Limits and zoom
    // move together, so no new clamping is done.
    unitsPerPixel = TTimeDomain::convert(zoomDomain, seconds, unitsPerPixel);
    maxZoom = TTimeDomain::convert(zoomDomain, seconds, maxZoom);
    minZoom = TTimeDomain::convert(zoomDomain, seconds, minZoom);
    zoomDomain = seconds;
    computeGrid();
    announce(kZoomChanged | kZoomDomainChanged);
}

// ---------------------------------------------------------------------------
// Domains, tracks, times

void PTimeScale::setDisplayFormat(int32 type)
{
    if (type == TTimeDomain::kMusical)
    {
        // The scale's own tracks come first, then the transport's musical domain. With neither,
        // the display keeps its unit.
        if (tempoTrack && signatureTrack)
            setDomain(TTimeDomain(tempoTrack, signatureTrack));
        else if (TGTransport* global = timeScaleTransport())
            setDomain(global->getMusicalDomain());
        return;
    }
    if (type == TTimeDomain::kSamples)
    {
        // A rate set on the scale wins over the transport's; 44100 is used only when there is no
        // transport.
        double rate = sampleRate;
        if (rate <= 0.0)
        {
            TGTransport* global = timeScaleTransport();
            rate = global ? global->getSampleRate() : 44100.0;
        }
        setDomain(TTimeDomain(TTimeDomain::kSamples, rate));
        return;
    }
    setDomain(TTimeDomain(type, 0.0));
}

void PTimeScale::setDomain(const TTimeDomain& newDomain)
{
    // Musical domains with different tracks but the same type and period count as equal here.
    // setTracks handles that case itself and assigns the domain directly.
    if (newDomain.getType() == domain.getType() && newDomain.getPeriod() == domain.getPeriod()) return;
    domain = newDomain;
    setZoom(unitsPerPixel);
    announce(kDisplayChanged);
    // The snap value is refreshed last, when domain and grid already agree.
    if (snapValue) snapValue->refreshFromScale(*this);
}

void PTimeScale::setLabelSpacing(int32 pixels)
{
    // A distance below one pixel would label every pixel's line.
    labelSpacing = std::max(1, pixels);
    computeGrid();
}

void PTimeScale::setOrigin(const TTime& time)
{
    // Nothing is announced here; followers receive the origin with the next notice of their
    // parent.
    origin.setTime(time);
}

void PTimeScale::setEnd(const TTime& time)
{
    end.setTime(time);
}

void PTimeScale::setQuantizer(ITimeScaleQuantizer* newQuantizer)
{
    // The pointer is kept without a reference, so the quantizer must stay alive until another one,
    // or null, is set. The snap value is refreshed because musical snap index 2 depends on it.
    quantizer = newQuantizer;
    if (snapValue) snapValue->refreshFromScale(*this);
}

void PTimeScale::setSampleRate(double rate)
{
    // A rate of 0 or less is stored too; it makes setDisplayFormat fall back to the transport's
    // rate.
    sampleRate = rate;
    if (domain.getType() == TTimeDomain::kSamples && rate > 0.0)
        setDomain(TTimeDomain(TTimeDomain::kSamples, rate));
}

void PTimeScale::setTracks(Veltraxon::ITempoTrack* tempo, Veltraxon::ISignatureTrack* signature)
{
    // New tracks are referenced before the old ones are released. In the other order, passing in
    // the track already held could destroy it.
    if (tempo) tempo->addRef();
    if (signature) signature->addRef();
    if (tempoTrack) tempoTrack->release();
    if (signatureTrack) signatureTrack->release();
    tempoTrack = tempo;
    signatureTrack = signature;
    // A single track is kept, but a musical domain needs both, so no domain is touched until the
    // pair is complete.
    if (!tempoTrack || !signatureTrack) return;
    if (zoomDomain.isMusical()) setMusicalZoom(tempoTrack, signatureTrack);
    if (domain.isMusical() &&
        (domain.getTempoTrack() != tempoTrack || domain.getSignatureTrack() != signatureTrack))
    {
        // setDomain could take this for no change, as it does not compare tracks, so its steps are
        // repeated here: new domain, new grid, notice, snap value.
        domain = TTimeDomain(tempoTrack, signatureTrack);
        setZoom(unitsPerPixel);
        announce(kDisplayChanged);
        if (snapValue) snapValue->refreshFromScale(*this);
    }
}

int32 PTimeScale::clampPixel(double value)
{
    // Converting NaN or a value out of range to int32 is undefined in C++, so NaN becomes 0 and
    // large values stop at the limits. Other values are cut towards zero. Grid indexes go through
    // here as well as pixels.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32>::min();
    return static_cast<int32>(value);
}

bool PTimeScale::timeToPixel(const TTime& time, int32& pixel) const
{
    // With the origin at 10 seconds and 0.01 seconds per pixel, 12.5 seconds lies at pixel 250.
    // Rounding to whole pixels means that going back through pixelToTime can miss the time by up
    // to half a pixel.
    const double delta = time.convertTo(zoomDomain) - origin.convertTo(zoomDomain);
    pixel = clampPixel(roundToNearest(delta / unitsPerPixel));
    return true;
}

bool PTimeScale::pixelToTime(int32 pixel, TTime& time) const
{
    // The caller's time keeps its own domain: computeGrid passes in display times and reads their
    // values in display units.
    time.setTime(TTime(zoomDomain, origin.convertTo(zoomDomain) + pixel * unitsPerPixel));
    return true;
}

bool PTimeScale::gridIndexToTime(int32 index, TTime& time) const
{
    // Index 0 is time zero of the display domain, not the left edge. Each line is computed from
    // its index, so no rounding error builds up along the grid.
    time.setTime(TTime(domain, index * gridUnit));
    return true;
}

bool PTimeScale::timeToGridIndex(const TTime& time, int32& index) const
{
    // Cut towards zero, so a positive time gets the line at or before it: with a grid unit of 2, a
    // time of 7 gives index 3.
    index = clampPixel(std::trunc(displayUnitsOf(time) / gridUnit));
    return true;
}

bool PTimeScale::getGridLine(int32 index, int32& pixel, int32& level)
{
    TTime time(domain, 0.0);
    gridIndexToTime(index, time);
    timeToPixel(time, pixel);
    level = getGridLevel(index);
    return true;
}

double PTimeScale::ticksOf(const TTime& time) const
{
    if (domain.isMusical()) return time.convertTo(domain);
    if (signatureTrack && tempoTrack) return time.convertTo(TTimeDomain(tempoTrack, signatureTrack));
    return 0.0;
}

// Ranks a line: 3 for bars and major lines, 2 for beats and medium lines, 1 and 0 for finer ones.
// Level 0 occurs only in musical display.
int32 PTimeScale::getGridLevel(int32 index) const
{
    if (domain.isMusical())
    {
        Veltraxon::ISignatureTrack* track = domain.getSignatureTrack();
        if (!track) return 0;
        Veltraxon::BarBeatPosition info;
        if (!track->getBarInfo(index * gridUnit, info)) return 0;
        // Positions come from floating-point sums, so a tick within 0.001 of the beat counts as
        // being on it.
        const bool onBeat = std::fabs(info.tick) < 0.001;
        if (onBeat) return info.beat == 0 ? 3 : 2;
        const double whole = std::floor(info.tick + 0.001);
        if (std::fabs(info.tick - whole) < 0.001 && std::fmod(whole, 120.0) == 0.0) return 1;
        return 0;
    }
    // Major is tested first, since its lines are often medium ones too. With majorEvery 10 and
    // mediumEvery 5, index 20 gives 3, index 15 gives 2 and index 12 gives 1.
    if (majorEvery != 0 && index % majorEvery == 0) return 3;
    if (mediumEvery > 0 && index % mediumEvery == 0) return 2;
    return 1;
}

// ---------------------------------------------------------------------------
// Grid numbers

void PTimeScale::computeGrid()
{
    // A usable unit is set first, because the function returns early when ten pixels have no
    // measurable width.
    gridUnit = 1.0;
    TTime first(domain, 0.0);
    TTime second(domain, 0.0);
    // The width of ten pixels in display units, taken at the left edge. Going through pixelToTime
    // covers the case where zoom and display use different domains.
    pixelToTime(0, first);
    pixelToTime(10, second);
    const double d = second.value - first.value;
    if (d == 0.0 || std::isnan(d)) return;
    const int32 type = domain.getType();
    const auto takeRow = [this](double step, int32 count, double scale)
    {
        gridUnit = step * scale;
        majorEvery = count;
        // Medium lines lie halfway between major ones, which works only for an even count: 12
        // gives 6, while 5 gives none.
        mediumEvery = count % 2 == 0 ? count / 2 : 0;
    };
    if (type == TTimeDomain::kMusical)
    {
        // The musical unit does not change with the zoom. Drawing and snapping thin out the lines
        // by level instead, as bars may differ in length.
        gridUnit = 30.0;
        computeMusicalLabelStep();
        return;
    }
    if (type == TTimeDomain::kSeconds)
    {
        const TimeScaleGridRow& row = timeScaleWalk(kTimeScaleSecondsRows, d);
        takeRow(row.step, row.count, 1.0);
    }
    else if (type == TTimeDomain::kFilm16mm)
    {
        const TimeScaleGridRow& row = timeScaleWalk(kTimeScaleFilm16Rows, d);
        takeRow(row.step, row.count, 1.0);
    }
    else if (type == TTimeDomain::kFilm35mm)
    {
        const TimeScaleGridRow& row = timeScaleWalk(kTimeScaleFilm35Rows, d);
        takeRow(row.step, row.count, 1.0);
    }
    else if (type == TTimeDomain::kSamples)
    {
        majorEvery = 10;
        if (d > 1.0)
        {
            // Splits d into a number from 1 to 10 and a power of ten. A d of 3700 becomes 3.7 and
            // n = 3, which gives lines every 5000 samples and major lines every 25000.
            double x = d;
            int32 n = 0;
            while (x > 10.0)
            {
                x /= 10.0;
                ++n;
            }
            const double power = std::pow(10.0, n);
            if (x <= 2.0)
            {
                gridUnit = 2.0 * power;
                majorEvery = 5;
            }
            else if (x <= 5.0)
            {
                gridUnit = 5.0 * power;
                majorEvery = 5;
            }
            else
            {
                gridUnit = power * 10.0;
                majorEvery = 10;
            }
        }
        mediumEvery = majorEvery % 2 == 0 ? majorEvery / 2 : 0;
    }
    else if (timeScaleIsFrameType(type))
    {
        // Frames per second. Once ten pixels cover more than a second, the seconds table is used
        // and scaled to whole frames: at 25 frames, a d of 60 is 2.4 seconds, so lines come every
        // 5 seconds, or 125 frames. User frames change over at one frame.
        const double f = 1.0 / domain.getPeriod();
        if (d > f || (type == TTimeDomain::kUserFrames && d >= 1.0))
        {
            const TimeScaleGridRow& row = timeScaleWalk(kTimeScaleSecondsRows, d / f);
            takeRow(row.step, row.count, std::floor(f + 0.5));
        }
        else
        {
            const bool rate24 = type == TTimeDomain::kFrames24 || type == TTimeDomain::kFrames23976;
            const bool rate25 = type == TTimeDomain::kFrames25 || type == TTimeDomain::kFrames24975;
            const TimeScaleFrameRow& row = rate24   ? timeScaleWalk(kTimeScaleFrames24, d)
                                           : rate25 ? timeScaleWalk(kTimeScaleFrames25, d)
                                                    : timeScaleWalk(kTimeScaleFramesOther, d);
            gridUnit = row.step;
            majorEvery = row.major;
            mediumEvery = row.medium;
        }
    }
    // A rate below half a frame per second rounds to a scale of 0, and a unit of 0 would be
    // divided by in timeToGridIndex.
    if (gridUnit == 0.0)
    {
        gridUnit = 1.0;
        return;
    }
    // Last, because the search walks the lines with the unit and major spacing just set.
    computeLinearLabelStep();
}

void PTimeScale::computeLinearLabelStep()
{
    labelEvery = 1;
    int32 first = 0;
    int32 level = 0;
    getGridLine(0, first, level);
    int32 k2 = 0;
    // Every line of one level-3 period is enough; the bound keeps a grid
    // without level-3 lines from walking forever.
    const int32 bound = std::max(1000, majorEvery + 1);
    for (int32 k = 1; k <= bound; ++k)
    {
        int32 pixel = 0;
        getGridLine(k, pixel, level);
        // Widened before subtracting, since pixels stop at the int32 limits and their difference
        // could overflow.
        const int64 distance = static_cast<int64>(pixel) - first;
        // Every line is labelled when the first step is already near the
        // least distance.
        if (k == 1 && distance >= labelSpacing * 91 / 100) return;
        if (distance < labelSpacing) continue;
        if (level == 2 && k2 == 0) k2 = k;
        if (level == 3)
        {
            labelEvery = k2 != 0 && k % k2 == 0 ? k2 : k;
            return;
        }
    }
}

// Doubles the number of bars per label until the labelled bars are far enough apart on screen.
// Bars 12 pixels wide reach 48 pixels, above the least of 40, at every 4th bar.
void PTimeScale::computeMusicalLabelStep()
{
    labelEvery = 1;
    Veltraxon::ISignatureTrack* track = domain.getSignatureTrack();
    if (!track) return;
    int32 least = 40;
    Veltraxon::BarBeatPosition info;
    if (track->getBarInfo(end.convertTo(domain), info) && info.bar > 200000) least = 60;
    Veltraxon::BarBeatPosition start;
    if (!track->getBarInfo(origin.convertTo(domain), start)) return;
    for (int32 round = 0; round < 100; ++round)
    {
        int32 from = 0;
        int32 to = 0;
        // The width is measured from the bar at the origin, so the signature in force there
        // decides.
        timeToPixel(TTime(domain, track->barToPpq(start.bar, 0, 0.0)), from);
        timeToPixel(TTime(domain, track->barToPpq(start.bar + labelEvery, 0, 0.0)), to);
        if (static_cast<int64>(to) - from >= least) return;
        // Stops while one more doubling still fits into int32.
        if (labelEvery > (1 << 29)) return;
        labelEvery *= 2;
    }
}

// ---------------------------------------------------------------------------
// Offsets

bool PTimeScale::usesLocalOffset() const
{
    // A follower asks up the chain of parents, so that it agrees with the scale it follows. With
    // neither parent nor owner, the scale's own offset counts.
    if (parent) return parent->usesLocalOffset();
    if (!owner) return true;
    return owner->usesLocalTime();
}

TTime PTimeScale::getDisplayOffset() const
{
    if (usesLocalOffset()) return displayOffset;
    if (TransportDevice* device = TransportDevice::getInstance()) return device->getDisplayOffset();
    return TTime();
}

bool PTimeScale::setDisplayOffset(const TTime& offset)
{
    // An owner that does not use local time takes the offset from the device, so a local one is
    // refused.
    if (owner && !usesLocalOffset()) return false;
    // An equal time in another domain is stored and announced as well.
    if (!(displayOffset == offset) || displayOffset.domain != offset.domain)
    {
        displayOffset = offset;
        announce(kDisplayChanged);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

const UColor& PTimeScale::getGridColor(int32 colorSet, int32 level)
{
    return timeScaleGridColor(std::clamp(colorSet, 0, 1), std::clamp(level, 0, 3));
}

void PTimeScale::resetGridColors()
{
    // These numbers repeat the initial colours in timeScaleGridColor and must be changed together
    // with them.
    const int32 defaults[2][4] = {{4, 5, 6, 8}, {3, 5, 6, 8}};
    for (int32 set = 0; set < 2; ++set)
        for (int32 level = 0; level < 4; ++level)
            timeScaleGridColor(set, level) = UColor(defaults[set][level]);
}

void PTimeScale::loadGridColors()
{
    UScheme* scheme = UScheme::getApplicationScheme();
    if (!scheme) scheme = UScheme::getDefault();
    if (!scheme) return;
    static const char* const names[2][3] = {{"editVGridColor1", "editVGridColor2", "editVGridColor3"},
                                            {"projVGridColor1", "projVGridColor2", "projVGridColor3"}};
    // Level 0 has no name in the scheme and keeps its default, which is why the names are indexed
    // by level - 1. A colour the scheme lacks stays as it was.
    for (int32 set = 0; set < 2; ++set)
        for (int32 level = 1; level <= 3; ++level)
        {
            UColor color;
            if (scheme->findColor(names[set][level - 1], color)) timeScaleGridColor(set, level) = color;
        }
}

bool PTimeScale::drawGrid(UDrawPort& port, const Veltraxon::Rect& area, int32 minLevel, int32 colorSet)
{
    if (colorSet != kEditorColors && colorSet != kProjectColors) return false;
    // The origin is shifted while drawing, so that the pixel functions place lines with the
    // display offset. Each way out after the shift has to put it back.
    const TTime savedOrigin = origin;
    const bool musical = domain.isMusical();
    const int32 type = domain.getType();
    const bool filmCount = (type == TTimeDomain::kFilm16mm || type == TTimeDomain::kFilm35mm) &&
                           (TTimeFormats::getTimeDisplayFlags() & TTimeFormats::kFeetFromProjectStart) != 0;
    // Linear displays are shifted, except film counted from the project start. Musical ones are
    // shifted only by a local offset; otherwise the device's bar offset is handled further down.
    if ((!musical && !filmCount) || (musical && usesLocalOffset()))
    {
        TTime offset = getDisplayOffset();
        origin.value += offset.convertTo(origin.domain);
    }
    const auto drawLine = [&](int32 x, int32 level)
    {
        UPen pen(getGridColor(colorSet, level));
        port.setPen(pen);
        port.moveTo(Veltraxon::Point(x, area.top));
        port.lineTo(Veltraxon::Point(x, area.bottom));
    };
    if (!musical)
    {
        if (gridUnit != 0.0)
        {
            TTime leftTime(domain, 0.0);
            pixelToTime(area.left, leftTime);
            int32 index = 0;
            timeToGridIndex(leftTime, index);
            // Far enough left for the first visible line to pass the distance test. After that, a
            // line within 5 pixels of the last one drawn is skipped.
            int32 previous = area.left - 20;
            // Pixels stop at the int32 limits, so x might not reach the right edge; the count ends
            // the loop in that case.
            for (int32 guard = 0; guard < 100000; ++guard, ++index)
            {
                int32 x = 0;
                int32 level = 0;
                getGridLine(index, x, level);
                if (x >= area.right) break;
                if (level >= minLevel && x >= area.left && x > previous + 5)
                {
                    drawLine(x, level);
                    previous = x;
                }
            }
        }
        origin = savedOrigin;
        return true;
    }
    Veltraxon::ISignatureTrack* track = domain.getSignatureTrack();
    Veltraxon::BarBeatPosition info;
    TTime leftTime(domain, 0.0);
    pixelToTime(area.left, leftTime);
    if (track && track->getBarInfo(leftTime.value, info))
    {
        const int64 step = std::max<int32>(1, labelEvery);
        int64 bar = info.bar;
        // Rounds down to a multiple of step on both sides of zero, where plain division would
        // round towards it. With a step of 4, bar 6 becomes 4 and bar -3 becomes -4.
        if (step > 1) bar = bar >= 0 ? bar - bar % step : -(((-bar) + step - 1) / step) * step;
        const bool local = usesLocalOffset();
        if (!local)
        {
            TransportDevice* device = TransportDevice::getInstance();
            const int64 barOffset = device ? device->getBarDisplayOffset() : 0;
            // Moves the start so that bar plus offset is a multiple of step. With a step of 4 and
            // an offset of -3, bar 4 becomes 3, and 3 - 3 is 0.
            if (barOffset < 0) bar -= step - ((-barOffset) % step);
        }
        else if (bar < 0)
            bar = 0;
        // Numerator and denominator are divisors below, so neither may be 0.
        const int32 n = std::max<int16>(1, info.numerator);
        const int32 dd = std::max<int16>(1, info.denominator);
        int32 lastIndex = std::numeric_limits<int32>::min();
        for (int32 guard = 0; guard < 32000; ++guard, bar += step)
        {
            const double startTicks = track->barToPpq(bar, 0, 0.0);
            const double nextTicks = track->barToPpq(bar + step, 0, 0.0);
            int32 x = 0;
            timeToPixel(TTime(domain, startTicks), x);
            if (x >= area.right) break;
            const int32 firstIndex = clampPixel(std::trunc(startTicks / gridUnit));
            // If the next bar lands on the same grid index, the track no longer advances, and the
            // loop would only repeat itself.
            if (firstIndex == lastIndex) break;
            lastIndex = firstIndex;
            // When bars are skipped there is no room for beats, so only the bar lines themselves
            // are drawn.
            if (step > 1)
            {
                if (x >= area.left && 3 >= minLevel) drawLine(x, 3);
                continue;
            }
            int32 nextX = 0;
            timeToPixel(TTime(domain, nextTicks), nextX);
            const int32 w = nextX - x;
            // The detail follows the bar's width. In 4/4, a bar of 512 pixels shows all levels,
            // 160 shows level 1 and up, 80 shows beats, and 36 only the bar line. Testing w + 1
            // too gives a bar that rounding made one pixel short the same detail.
            const int32 q = w / (n * dd);
            const int32 q1 = (w + 1) / (n * dd);
            int32 least = 0;
            if (q > 30 || q1 > 30)
                least = 0;
            else if (q > 6 || q1 > 6)
                least = 1;
            else
                least = (w / n <= 9 && (w + 1) / n <= 9) ? 3 : 2;
            least = std::max(least, minLevel);
            const int32 endIndex = clampPixel(std::trunc(nextTicks / gridUnit));
            // The end index is left out, since the line of the next bar is drawn in the next
            // round.
            for (int32 index = firstIndex; index < endIndex; ++index)
            {
                const int32 level = getGridLevel(index);
                if (level < least) continue;
                int32 lineX = 0;
                int32 unused = 0;
                getGridLine(index, lineX, unused);
                if (lineX >= area.left && lineX < area.right) drawLine(lineX, level);
            }
        }
    }
    origin = savedOrigin;
    return true;
}

// ---------------------------------------------------------------------------
// Snapping

PTimeScaleSnapValue* PTimeScale::getSnapValue()
{
    if (!snapValue)
    {
        snapValue = new PTimeScaleSnapValue(this);
        addDependent(snapValue);
    }
    return snapValue;
}

void PTimeScale::restoreSnapSettings(FDefaults& defaults)
{
    // getSnapValue makes the value if there is none, so the pointer can be used directly on the
    // next line.
    getSnapValue()->restoreSettings(defaults);
    snapValue->refreshFromScale(*this);
}

void PTimeScale::storeSnapSettings(FDefaults& defaults)
{
    getSnapValue()->storeSettings(defaults);
}

int32 PTimeScale::getSnapIndex() const
{
    // The forced index comes before the snap value. Without either, musical display snaps to bars,
    // or to the quantizer if one is set, and the others use index 3, which is one second for
    // seconds and samples and one frame for frame types.
    if (flags & kForceSnapIndex2) return 2;
    if (snapValue) return snapValue->getValue();
    if (domain.isMusical()) return quantizer ? 2 : 0;
    return 3;
}

double PTimeScale::firstLineReaching(int32 level) const
{
    // Counts from time zero, so a musical step reflects the signature at the start. If no line
    // qualifies, the bound of 1000 lines is returned as the step.
    int32 k = 1;
    for (; k < 1000; ++k)
        if (getGridLevel(k) >= level) break;
    return k * gridUnit;
}

// Gives the snap distance in display units for the current index. A result of 0 means there is no
// step, and the linear branch of snapToStep then leaves the time alone.
double PTimeScale::getSnapStep() const
{
    const int32 index = getSnapIndex();
    const int32 type = domain.getType();
    const double unitsPerSecond = 1.0 / domain.getPeriod();
    if (type == TTimeDomain::kMusical)
    {
        switch (index)
        {
        case 0:
            return firstLineReaching(3);
        case 1:
            return firstLineReaching(2);
        case 2:
            if (quantizer)
            {
                Veltraxon::ISignatureTrack* track = domain.getSignatureTrack();
                // Quantizing a time just after zero forward lands on the quantizer's first line,
                // whose position serves as the step.
                return track ? quantizer->quantize(1.0, track, kForward) : 0.0;
            }
            return 240.0;
        case 3:
            return firstLineReaching(1);
        case 4:
            return 60.0;
        case 5:
            return 30.0;
        default:
            return 0.0;
        }
    }
    if (type == TTimeDomain::kSeconds)
    {
        static const double steps[] = {0.001, 0.01, 0.1, 1.0};
        if (index < 0 || index > 3) return 0.0;
        return TTimeDomain::convert(TTimeDomain::secondsDomain, domain, steps[index]);
    }
    if (type == TTimeDomain::kFilm16mm)
    {
        static const double steps[] = {0.25, 0.5, 1.0, 2.0, 40.0};
        return index >= 0 && index <= 4 ? steps[index] : 0.0;
    }
    if (type == TTimeDomain::kFilm35mm)
    {
        static const double steps[] = {1.0, 2.0, 4.0, 8.0, 64.0};
        return index >= 0 && index <= 4 ? steps[index] : 0.0;
    }
    if (type == TTimeDomain::kSamples)
    {
        static const double steps[] = {1.0, 10.0, 100.0};
        if (index >= 0 && index <= 2) return steps[index];
        return index == 3 ? unitsPerSecond : 0.0;
    }
    if (timeScaleIsFrameType(type))
    {
        static const double steps[] = {0.0125, 0.25, 0.5, 1.0, 2.0};
        if (index >= 0 && index <= 4) return steps[index];
        // One second in whole frames: a rate of 29.97 gives 30.
        return index == 5 ? std::floor(unitsPerSecond + 0.5) : 0.0;
    }
    return 0.0;
}

bool PTimeScale::snapToStep(TTime& time, int32 direction)
{
    if (!domain.isMusical())
    {
        const double step = getSnapStep();
        if (step <= 0.0) return true;
        const double o = getDisplayOffset().convertTo(domain);
        // The offset is added before dividing and taken off after rounding, so the steps count
        // from the displayed zero.
        const double x = (displayUnitsOf(time) + o) / step;
        // With a step of 10 and no offset, a time of 23 goes back to 20, forward to 30 and to 20
        // as the nearest. Forward always moves on: from exactly 20 it goes to 30.
        const double bias = direction == kBackward ? 0.0 : direction == kForward ? 1.0 : 0.5;
        double v = step * std::floor(x + bias) - o;
        if (v < 0.0) v = 0.0;
        time.setTime(TTime(domain, v));
        return true;
    }
    const double o = usesLocalOffset() ? displayOffset.convertTo(domain) : 0.0;
    double v = displayUnitsOf(time) + o;
    const int32 index = getSnapIndex();
    Veltraxon::ISignatureTrack* track = domain.getSignatureTrack();
    if (quantizer && track && index == 2)
        v = quantizer->quantize(v, track, direction);
    else
    {
        const double s = getSnapStep();
        // What follows only rounds down, so half a step or a whole one is added first to turn that
        // into nearest or forward.
        if (direction == kNearest) v += s / 2.0;
        if (direction == kForward) v += s;
        if (index == 0 || index == 1 || index == 3)
        {
            const int32 least = index == 0 ? 3 : index == 1 ? 2 : 1;
            int32 k = std::max(0, clampPixel(std::trunc(v / gridUnit)));
            while (k > 0 && getGridLevel(k) < least)
                --k;
            v = k * gridUnit;
        }
        else
        {
            const double q = index == 2 ? 240.0 : index == 4 ? 60.0 : 30.0;
            // These steps are even, so division is enough: 500 with a step of 240, nearest,
            // becomes 620 and is cut to 480.
            v = q * std::trunc(v / q);
        }
    }
    v -= o;
    if (v < 0.0) v = 0.0;
    time.setTime(TTime(domain, v));
    return true;
}

bool PTimeScale::snapPixelToStep(int32& pixel, int32 direction)
{
    TTime time(domain, 0.0);
    pixelToTime(pixel, time);
    snapToStep(time, direction);
    timeToPixel(time, pixel);
    return true;
}

// Snaps to the grid shown at the present zoom. A musical display with a quantizer uses the snap
// step instead.
bool PTimeScale::snap(TTime& time, int32 direction)
{
    if (domain.isMusical())
    {
        if (quantizer) return snapToStep(time, direction);
        return snapMusical(time, direction);
    }
    int32 k = 0;
    timeToGridIndex(time, k);
    TTime first(domain, 0.0);
    TTime second(domain, 0.0);
    gridIndexToTime(k, first);
    gridIndexToTime(k + 1, second);
    const double t = displayUnitsOf(time);
    const TTime* chosen = &second;
    if (direction == kBackward)
        chosen = &first;
    else if (direction != kForward && second.value - t > t - first.value)
        chosen = &first;
    TTime result = *chosen;
    if (result.value < 0.0) result.value = 0.0;
    time.setTime(result);
    return true;
}

// Picks a line inside the bar that holds the time, considering only levels visible at this zoom.
// Distances are compared in pixels, so the line nearest on screen wins.
bool PTimeScale::snapMusical(TTime& time, int32 direction)
{
    Veltraxon::ISignatureTrack* track = domain.getSignatureTrack();
    if (!track) return false;
    const bool local = usesLocalOffset();
    const double o = local ? displayOffset.convertTo(domain) : 0.0;
    const double ticks = displayUnitsOf(time) + o;
    int32 p = 0;
    timeToPixel(TTime(domain, ticks), p);
    Veltraxon::BarBeatPosition info;
    if (!track->getBarInfo(ticks, info)) return false;
    const double barStart = static_cast<double>(info.barStart);
    const double nextStart = track->barToPpq(info.bar + 1, 0, 0.0);
    const int32 iB = clampPixel(std::trunc(barStart / gridUnit));
    const int32 iN = clampPixel(std::trunc(nextStart / gridUnit));
    int32 pB = 0;
    int32 pN = 0;
    timeToPixel(TTime(domain, barStart), pB);
    timeToPixel(TTime(domain, nextStart), pN);
    const auto lineX = [&](int32 index)
    {
        int32 x = 0;
        timeToPixel(TTime(domain, index * gridUnit), x);
        return x;
    };
    int32 chosen = 0;
    // Lines inside a bar are candidates only while each bar has its own label; otherwise the
    // choice is between the two bar edges.
    if (labelEvery == 1)
    {
        const int32 n = std::max<int16>(1, info.numerator);
        const int32 d = std::max<int16>(1, info.denominator);
        const int32 w = pN - pB;
        const int32 q = w / (n * d);
        int32 least = 0;
        // The cut-offs follow those in drawGrid; for whole numbers q >= 7 is the same as q > 6.
        // Changing one place alone would let times snap to lines that are not drawn.
        if (q > 30)
            least = 0;
        else if (q >= 7)
            least = 1;
        else
            least = w / n <= 9 ? 3 : 2;
        if (direction == kNearest)
        {
            chosen = iB;
            int64 best = static_cast<int64>(p) - pB;
            for (int32 i = iB; i <= iN; ++i)
            {
                // The start of the next bar stays a candidate whatever its level, so a time late
                // in the bar can reach it. On equal distance the earlier line is kept.
                if (getGridLevel(i) < least && i != iN) continue;
                const int64 distance = std::llabs(static_cast<int64>(lineX(i)) - p);
                if (distance < best)
                {
                    best = distance;
                    chosen = i;
                }
            }
        }
        else if (direction == kForward)
        {
            // Without a visible line strictly to the right of the time, forward ends at the next
            // bar.
            chosen = iN;
            for (int32 i = iB; i < iN; ++i)
                if (getGridLevel(i) >= least && lineX(i) > p)
                {
                    chosen = i;
                    break;
                }
        }
        else
        {
            chosen = iB;
            // Starts at the next bar, because rounding to pixels can put the time on that bar's
            // line although it lies just before it.
            for (int32 i = iN; i >= iB; --i)
                if ((getGridLevel(i) >= least || i == iN) && lineX(i) <= p)
                {
                    chosen = i;
                    break;
                }
        }
    }
    else
    {
        if (direction == kNearest)
            chosen = p - pB < pN - p ? iB : iN;
        else if (direction == kBackward)
            chosen = iB;
        else if (direction == kForward)
            chosen = iN;
        else
            chosen = 0;
    }
    double v = chosen * gridUnit;
    if (local)
    {
        if (v < 0.0) v = 0.0;
        // The offset was added to the ticks at the start and has to come off before the result is
        // kept from going below zero.
        v -= o;
    }
    if (v < 0.0) v = 0.0;
    time.setTime(TTime(domain, v));
    return true;
}
