/*
 * Keeps a fade's gain curve in one of two owned slots, active or parked, and derives the fade's
 * length from the active curve's x-range instead of storing it. setLength() moves a curve between
 * the slots and, when both are empty, asks the subclass for a default, which comes from the
 * FDefaultPool entry of its direction or from the built-in curve. The binary readers go by the
 * archive's class version and share skipOldFadeTail() to step over what older records end with.
 */
#include "audio/events/mfade.h"

#include "audio/events/maudioevent.h"
#include "audio/events/streamlimits.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "model/audio/mautofadesetting.h"
#include "model/curves/minterpolator.h"

CM_IMPLEMENT_ABSTRACT_CLASS(MFade, CmObject, 3);
CM_IMPLEMENT_CLASS(MFadeIn, MFade, 3);
CM_IMPLEMENT_CLASS(MFadeOut, MFade, 3);
CM_IMPLEMENT_CLASS(MCrossFade, CmObject, 2);

namespace
{

constexpr const char8* kFadeInGroup = "Fade In Settings";
constexpr const char8* kFadeOutGroup = "Fade Out Settings";
constexpr const char8* kDefaultCurveKey = "Default Curve";
constexpr const char8* kDefaultLengthKey = "Default Length";

const char8* groupOf(bool fadeIn)
{
    return fadeIn ? kFadeInGroup : kFadeOutGroup;
}

MInterpolator* cloneCurve(const MInterpolator* curve)
{
    return curve ? static_cast<MInterpolator*>(curve->clone()) : nullptr;
}

// Takes the pointer by reference so that it can be nulled as well: a second release then does
// nothing, and a read that fails later leaves no dangling curve.
void releaseCurve(MInterpolator*& curve)
{
    if (curve) curve->releaseRef();
    curve = nullptr;
}

} // namespace

// Must be called right where the old record's tail begins, since it reads on from the archive's
// current position. In version 1 a count of 24 is handed to skipBytes(), while 0 or -1 leaves
// nothing to skip. Versions from 2 up have no tail and return true at once.
bool skipOldFadeTail(FArchive& archive, int32 version)
{
    if (version == 0)
    {
        CmObject* file = archive.readObject("AudioFile");
        if (file) file->releaseRef();
        return archive.getError() == 0;
    }
    if (version != 1) return true;
    FStream* stream = archive.getStream();
    int64 count = 0;
    if (!stream || !stream->readInt64(count)) return false;
    return count <= 0 || skipBytes(archive, count);
}

// ---------------------------------------------------------------------------
// MFade

MFade::MFade(MInterpolator* curve) : curve(curve) {}

MFade::MFade(const MFade& other)
    : CmObject(other), curve(cloneCurve(other.curve)), parked(cloneCurve(other.parked)), splice(other.splice)
{
}

MFade::~MFade()
{
    releaseCurve(curve);
    releaseCurve(parked);
}

void MFade::releaseParked()
{
    releaseCurve(parked);
}

double MFade::getLength() const
{
    return curve ? curve->getXMax() : 0.0;
}

// Zero and negative lengths both park the curve. From a curve of length 4800, setLength(0) moves
// it to the parked slot and getLength() gives 0; setLength(9600) then takes it back and scales it
// to 0..9600. Setting the present length returns early, so a second 0 leaves the parked curve
// alone.
void MFade::setLength(double length)
{
    if (length == getLength()) return;
    if (length > 0.0)
    {
        if (!curve)
        {
            if (parked)
            {
                curve = parked;
                parked = nullptr;
            }
            else
            {
                createDefaultCurve(length);
                if (curve) curve->recalculate();
                return;
            }
        }
        curve->setXRange(0.0, length);
        curve->setYRange(0.0, 1.0);
        curve->recalculate();
        return;
    }
    // Parked rather than dropped, so that the shape comes back with a length.
    if (curve)
    {
        // setCurve() can make a curve active while an older one is still parked; the older one
        // gives way here.
        releaseParked();
        parked = curve;
        curve = nullptr;
    }
}

void MFade::setCurve(MInterpolator* newCurve)
{
    if (newCurve == curve) return;
    // The ranges are read from the old curve, so this has to happen before it is released below.
    if (curve && newCurve)
        if (newCurve->setRangeFrom(*curve)) newCurve->recalculate();
    releaseCurve(curve);
    curve = newCurve;
}

void MFade::makeDefaultCurve(bool fadeIn, double length)
{
    MInterpolator* made = getDefaultCurve(fadeIn);
    if (!made) return;
    made->setXRange(0.0, length);
    made->setYRange(0.0, 1.0);
    made->recalculate();
    releaseCurve(curve);
    curve = made;
}

MInterpolator* MFade::getDefaultCurve(bool fadeIn)
{
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* stored = pool ? pool->getObject(groupOf(fadeIn), kDefaultCurveKey, "MInterpolator") : nullptr;
    // Cloned because callers go on to rescale the result, as makeDefaultCurve() does, which must
    // not alter the stored default. An entry of another class falls back to the built-in curve.
    if (stored && stored->isA("MInterpolator")) return cloneCurve(static_cast<MInterpolator*>(stored));
    return createBuiltInFadeCurve(fadeIn);
}

bool MFade::setDefaultCurve(bool fadeIn, const MInterpolator* curve)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool && curve && pool->setObject(groupOf(fadeIn), kDefaultCurveKey, cloneCurve(curve));
}

double MFade::getDefaultLength(bool fadeIn)
{
    double length = 0.0;
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool || !pool->getFloat(groupOf(fadeIn), kDefaultLengthKey, length)) return 0.0;
    return length;
}

bool MFade::setDefaultLength(bool fadeIn, double length)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool && pool->setFloat(groupOf(fadeIn), kDefaultLengthKey, length);
}

bool MFade::storeAttributes(FAttributes& list)
{
    list.setOptionalObject("Curve", curve, 0);
    return true;
}

// Without a "Curve" entry the present curve stays, whereas readBinary() drops it before reading.
bool MFade::restoreAttributes(FAttributes& list)
{
    releaseParked();
    if (auto* read = static_cast<MInterpolator*>(list.getXmlObject("Curve", "MInterpolator")))
    {
        read->retain();
        releaseCurve(curve);
        curve = read;
    }
    return true;
}

bool MFade::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !archive.writeObject(curve) || !stream->writeDouble(splice)) return false;
    return archive.getError() == 0;
}

// After the curve comes what the class version calls for: the splice from version 3 on, nothing in
// version 2, the old tail in 0 and 1. Below 3 the splice keeps its present value, 0.5 in a new
// fade. Both curves are released before reading, so a failure does not bring them back.
bool MFade::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    releaseParked();
    releaseCurve(curve);
    curve = static_cast<MInterpolator*>(archive.readObject("MInterpolator"));
    if (archive.getError() != 0) return false;
    const int32 version = archive.getClassVersion("MFade");
    if (version >= 3)
    {
        if (!stream->readDouble(splice)) return false;
    }
    else if (!skipOldFadeTail(archive, version))
    {
        return false;
    }
    return archive.getError() == 0;
}

double MFadeIn::getClipPosition(const MAudioEvent& event) const
{
    return event.getOffset();
}

// With offset 1000, length 5000 and a fade of 800 this gives 1000 + 5000 - 800 = 5200.
double MFadeOut::getClipPosition(const MAudioEvent& event) const
{
    return event.getOffset() + event.getLength() - getLength();
}

// ---------------------------------------------------------------------------
// MCrossFade

MCrossFade::MCrossFade(const MCrossFade& other)
    : CmObject(other), left(cloneCurve(other.left)), right(cloneCurve(other.right))
{
    setLinked(other.linked);
}

MCrossFade::~MCrossFade()
{
    releaseCurve(left);
    releaseCurve(right);
    setLinked(nullptr);
}

void MCrossFade::setLinked(CmObject* event)
{
    if (event == linked) return;
    if (event) event->retain();
    if (linked) linked->releaseRef();
    linked = event;
}

// Clearing the member passes the reference on; the destructor would otherwise release a curve that
// the caller now holds.
MInterpolator* MCrossFade::takeLeftCurve()
{
    MInterpolator* taken = left;
    left = nullptr;
    return taken;
}

MInterpolator* MCrossFade::takeRightCurve()
{
    MInterpolator* taken = right;
    right = nullptr;
    return taken;
}

bool MCrossFade::restoreAttributes(FAttributes& list)
{
    if (auto* read = static_cast<MInterpolator*>(list.getXmlObject("Left Curve", "MInterpolator")))
    {
        read->retain();
        releaseCurve(left);
        left = read;
    }
    if (auto* read = static_cast<MInterpolator*>(list.getXmlObject("Right Curve", "MInterpolator")))
    {
        read->retain();
        releaseCurve(right);
        right = read;
    }
    if (CmObject* read = list.getXmlObject("Linked to", "MAudioEvent")) setLinked(read);
    return true;
}

bool MCrossFade::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    releaseCurve(left);
    releaseCurve(right);
    left = static_cast<MInterpolator*>(archive.readObject("MInterpolator"));
    right = static_cast<MInterpolator*>(archive.readObject("MInterpolator"));
    CmObject* event = archive.readObject("MAudioEvent", true);
    setLinked(event);
    // setLinked() has added a reference of its own, so the one from reading is given up.
    if (event) event->releaseRef();
    if (archive.getError() != 0) return false;
    const int32 version = archive.getClassVersion("MCrossFade");
    if (version < 2)
    {
        int32 ignored = 0;
        if (!stream->readInt32(ignored) || !skipOldFadeTail(archive, version)) return false;
    }
    return archive.getError() == 0;
}
