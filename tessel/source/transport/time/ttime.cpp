/*
 * Converts time values between musical ticks, seconds, frames and samples, and saves and loads
 * them with their domain. A conversion goes through seconds: the source domain turns its value
 * into seconds by its period or its tempo track, and the target turns the seconds into its own
 * unit the same way. TTime pairs a value with a domain and hands the arithmetic to
 * TTimeDomain::convert. Musical domains hold counted references to their tracks, so changes of
 * type go through the release and exchange helpers here. The binary form is positional: reading
 * must follow the order of writing.
 */
#include "transport/time/ttime.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/time/marchivemode.h"

#include <atomic>
#include <cmath>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(TTime, CmObject, 0);

// Because of constinit this object is set up before any code runs, so static constructors
// elsewhere already find type seconds and period 1.0.
constinit const TTimeDomain TTimeDomain::secondsDomain;

namespace
{

// Read by every conversion of the film types, written by the global transport.
std::atomic<double> gFilmRateFactor{1.0};

// Where a musical domain has no tempo track (only while it is being made), the
// conversion falls back to the default tempo of 120 beats per minute.
constexpr double kDefaultSecondsPerTick = 0.5 / 480.0;

// Answers a counted reference that the caller must release, or null for a null object or one
// without the interface.
template <class Interface>
Interface* queryTrack(FUnknown* object)
{
    if (!object) return nullptr;
    void* found = nullptr;
    if (object->queryInterface(Interface::iid, &found) != kResultOk) return nullptr;
    return static_cast<Interface*>(found);
}

CmObject* asObject(FUnknown* track)
{
    return CmObject::castFromUnknown(track, "CmObject");
}

// The track stored under `key` in the domain's list or the enclosing list, or
// the host's default when neither holds an object. A stored object without the
// interface answers null: the host's track does not stand in for it.
template <class Interface>
Interface* restoreTrack(const FAttributes& domainList, const FAttributes& enclosing, const char8* key)
{
    CmObject* object = domainList.getXmlObject(key);
    if (!object) object = enclosing.getXmlObject(key);
    if (object) return queryTrack<Interface>(object);
    FUnknown* host = FHostClasses::getInstance(Interface::iid);
    Interface* track = queryTrack<Interface>(host);
    // The query above took a reference of its own, so the one from getInstance can go.
    if (host) host->release();
    return track;
}

} // namespace

// ----- TTimeDomain -----

TTimeDomain::TTimeDomain(int32 newType, double rate)
{
    setType(newType, rate);
}

TTimeDomain::TTimeDomain(ITempoTrack* tempo, ISignatureTrack* signature)
    : type(kMusical), tempoTrack(tempo), signatureTrack(signature)
{
    if (tempoTrack) tempoTrack->addRef();
    if (signatureTrack) signatureTrack->addRef();
}

TTimeDomain::TTimeDomain(const TTimeDomain& other) : type(other.type), period(other.period)
{
    // The type is already copied and both pointers start as null, so setMusical adds one reference
    // for each track given.
    if (other.isMusical()) setMusical(other.tempoTrack, other.signatureTrack);
}

TTimeDomain& TTimeDomain::operator=(const TTimeDomain& other)
{
    if (&other == this) return *this;
    if (other.isMusical())
    {
        setMusical(other.tempoTrack, other.signatureTrack);
    }
    else
    {
        // A linear domain keeps no tracks, so the old references must go before the type stops
        // being musical.
        releaseTracks();
        type = other.type;
        period = other.period;
    }
    return *this;
}

TTimeDomain::~TTimeDomain()
{
    releaseTracks();
}

// The type stays as it was. A caller that starts from a musical domain must then set a linear type
// or new tracks.
void TTimeDomain::releaseTracks()
{
    // Cleared before releasing, so that nothing the release sets off finds a
    // pointer to a track that may be gone.
    ITempoTrack* tempo = tempoTrack;
    ISignatureTrack* signature = signatureTrack;
    tempoTrack = nullptr;
    signatureTrack = nullptr;
    if (tempo) tempo->release();
    if (signature) signature->release();
}

void TTimeDomain::clearToSeconds()
{
    type = kSeconds;
    period = 1.0;
}

// The rate counts only for samples and must not be zero there: 48000 gives a period of 1/48000 s,
// so 24000 samples last 0.5 s. The period is fixed here, so a later change of the film rate factor
// does not reach domains already set up.
void TTimeDomain::setType(int32 newType, double rate)
{
    releaseTracks();
    if (newType == kMusical)
    {
        // Tracks cannot be passed to this method, so a request for the musical type ends as
        // seconds and keeps type 0 for domains with tracks.
        clearToSeconds();
        return;
    }
    type = newType;
    if (newType == kSeconds)
        period = 1.0;
    else if (newType == kSamples)
        period = 1.0 / rate;
    else
        period = 1.0 / framesPerSecond(newType);
}

void TTimeDomain::setMusical(ITempoTrack* tempo, ISignatureTrack* signature)
{
    // Outside the musical type the pointers carry no references, so they are cleared without a
    // release.
    if (!isMusical())
    {
        tempoTrack = nullptr;
        signatureTrack = nullptr;
    }
    type = kMusical;
    period = 1.0;
    if (tempo != tempoTrack)
    {
        // The new track gains its reference before the old one loses its own, and the member
        // already points to the new track when the release runs.
        if (tempo) tempo->addRef();
        ITempoTrack* old = tempoTrack;
        tempoTrack = tempo;
        if (old) old->release();
    }
    if (signature != signatureTrack)
    {
        if (signature) signature->addRef();
        ISignatureTrack* old = signatureTrack;
        signatureTrack = signature;
        if (old) old->release();
    }
}

bool TTimeDomain::operator==(const TTimeDomain& other) const
{
    if (type != other.type) return false;
    if (isMusical()) return tempoTrack == other.tempoTrack && signatureTrack == other.signatureTrack;
    // The type alone does not settle the unit: sample domains at 44100 and 48000 share type 10 and
    // differ only in their period.
    return period == other.period;
}

// Worked example: 960 ticks without a tempo track are 960 * 0.5 / 480 = 1.0 s, which a 25 frame
// domain counts as 1.0 / (1 / 25) = 25 frames. Two musical domains with different tracks also go
// through seconds, since ticks of one tempo track mean nothing to another.
double TTimeDomain::convert(const TTimeDomain& from, const TTimeDomain& to, double value)
{
    if (value == 0.0) return value;
    if (from == to) return value;
    double seconds;
    if (from.isMusical())
        seconds = from.tempoTrack ? from.tempoTrack->ppqToSeconds(value) : value * kDefaultSecondsPerTick;
    else
        seconds = value * from.period;
    if (!to.isMusical()) return seconds / to.period;
    return to.tempoTrack ? to.tempoTrack->secondsToPpq(seconds) : seconds / kDefaultSecondsPerTick;
}

double TTimeDomain::valueOf(const TTime& time) const
{
    return convert(time.domain, *this, time.value);
}

double TTimeDomain::framesPerSecond(int32 type)
{
    switch (type)
    {
    case kFrames24:
        return 24.0;
    case kFrames25:
        return 25.0;
    case kFrames2997:
    // Drop frame types run at the same rate as their plain partners, so a conversion between the
    // two keeps the value.
    case kFrames2997Drop:
        return 30000.0 / 1001.0;
    case kFrames30:
    case kFrames30Drop:
        return 30.0;
    case kFilm16mm:
        return 24.0 * getFilmRateFactor();
    case kFilm35mm:
        return 96.0 * getFilmRateFactor();
    case kUserFrames:
        return getUserFrameRate();
    case kFrames23976:
        return 24000.0 / 1001.0;
    case kFrames24975:
        return 25000.0 / 1001.0;
    case kFrames5994:
        return 60000.0 / 1001.0;
    case kFrames60:
        return 60.0;
    default:
        // A rate of 1.0 keeps the division in setType finite for unknown codes.
        return 1.0;
    }
}

bool TTimeDomain::isFractionalRate(int32 type)
{
    return type == kFrames2997 || type == kFrames2997Drop || type == kFrames23976 || type == kFrames24975 ||
           type == kFrames5994;
}

double TTimeDomain::unitsPerDay(int32 type, const TTimeDomain& domain)
{
    if (type == kSeconds) return 86400.0;
    // With 25 frames per second this gives 86400 / (1 / 25) = 2160000. For a musical domain the
    // answer depends on its tempo track, counted from time zero.
    return convert(secondsDomain, domain, 86400.0);
}

double TTimeDomain::getFilmRateFactor()
{
    // Relaxed order is enough because the factor stands alone: a reader needs a whole double, not
    // a view of other data written with it.
    return gFilmRateFactor.load(std::memory_order_relaxed);
}

void TTimeDomain::setFilmRateFactor(double factor)
{
    gFilmRateFactor.store(factor, std::memory_order_relaxed);
}

bool TTimeDomain::storeAttributes(FAttributes& attributes, const char8* key) const
{
    if (!key) return false;
    auto* list = new FAttributes;
    list->setInt("Type", type);
    if (isMusical())
    {
        // Track presets are stored without the project's tracks; the restore
        // then finds the tracks of the project it lands in.
        if (!(MArchiveMode.load() & kArchiveNoTimeTracks))
        {
            // The list gets the track as a CmObject, so a track that does not cast to one is left
            // out without an error.
            if (CmObject* tempo = asObject(tempoTrack)) list->setObject("Tempo Track", tempo, 2);
            if (CmObject* signature = asObject(signatureTrack))
                list->setObject("Signature Track", signature, 2);
        }
    }
    else
    {
        list->setFloat("Period", period);
    }
    return attributes.setObject(key, list, 1);
}

bool TTimeDomain::restoreAttributes(FAttributes& attributes, const char8* key)
{
    FAttributes* list = key ? attributes.getSubAttributes(key) : nullptr;
    if (!list) return false;
    int32 storedType = 0;
    if (!list->getInt("Type", storedType)) return false;

    // Must be read before the type is overwritten below, as it decides whether the present period
    // can serve as a fallback.
    const bool wasMusical = isMusical();
    releaseTracks();
    type = storedType;
    if (storedType != kMusical)
    {
        double storedPeriod = 0.0;
        // convert divides by the period of the target, so zero, negative, infinite and NaN values
        // are refused.
        if (list->getFloat("Period", storedPeriod) && std::isfinite(storedPeriod) && storedPeriod > 0.0)
            period = storedPeriod;
        else if (wasMusical)
            // There was no period before, only tracks: take the type's own.
            setType(storedType, 1.0);
        return true;
    }

    period = 1.0;
    // restoreTrack answers a reference that already counts for this domain, so addRef here would
    // leak the track.
    tempoTrack = restoreTrack<ITempoTrack>(*list, attributes, "Tempo Track");
    signatureTrack = restoreTrack<ISignatureTrack>(*list, attributes, "Signature Track");
    if (tempoTrack && signatureTrack) return true;
    // One track alone is not kept. The release has to come first, since clearToSeconds leaves the
    // pointers untouched.
    releaseTracks();
    clearToSeconds();
    return false;
}

bool TTimeDomain::writeBinary(FArchive& archive) const
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(type)) return false;
    if (!isMusical()) return stream->writeDouble(period);
    // Tempo goes before signature. The two objects carry no key, so readBinary tells them apart by
    // this order alone.
    if (!archive.writeObject(asObject(tempoTrack), true)) return false;
    return archive.writeObject(asObject(signatureTrack), true);
}

bool TTimeDomain::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The old tracks go before anything is read, so a musical domain does not keep them when the
    // read fails.
    releaseTracks();
    int32 storedType = kSeconds;
    if (!stream->readInt32(storedType))
    {
        clearToSeconds();
        return false;
    }
    type = storedType;
    if (storedType != kMusical)
    {
        double storedPeriod = 0.0;
        if (!stream->readDouble(storedPeriod)) return false;
        period = storedPeriod;
        return true;
    }

    period = 1.0;
    bool result = true;
    if (CmObject* object = archive.readObject(nullptr, true))
    {
        tempoTrack = queryTrack<ITempoTrack>(object);
        result = tempoTrack != nullptr;
        // Drops the reference that came with readObject; the track lives on through the one
        // queryTrack took.
        object->releaseRef();
    }
    if (CmObject* object = archive.readObject(nullptr, true))
    {
        signatureTrack = queryTrack<ISignatureTrack>(object);
        result = result && signatureTrack != nullptr;
        object->releaseRef();
    }
    if (!tempoTrack || !signatureTrack)
    {
        // Also drops the single track when just one of the two was found.
        releaseTracks();
        clearToSeconds();
    }
    return result;
}

// ----- TTime -----

TTime::TTime(const TTimeDomain& target, const TTime& other) : value(other.convertTo(target)), domain(target)
{
}

TTime::TTime(int32 type, double rate, const TTime& other) : domain(type, rate)
{
    // Converted in the body because value is declared before domain: in the initialiser list it
    // would be computed while the domain is not yet built.
    value = other.convertTo(domain);
}

TTime::TTime(ITempoTrack* tempoTrack, ISignatureTrack* signatureTrack, const TTime& other)
    : domain(tempoTrack, signatureTrack)
{
    value = other.convertTo(domain);
}

double TTime::setTime(const TTime& other)
{
    value = other.convertTo(domain);
    return value;
}

void TTime::setDomain(const TTimeDomain& newDomain)
{
    // The conversion needs the old domain, so it must run before the assignment. 2.0 s moved to a
    // 25 frame domain becomes 50.
    value = TTimeDomain::convert(domain, newDomain, value);
    domain = newDomain;
}

double TTime::modulo(const TTime& other) const
{
    // The result takes the sign of this value: 1000 ticks modulo 480 give 40, and -1000 give -40.
    // A zero divisor gives NaN.
    return std::fmod(value, other.convertTo(domain));
}

bool TTime::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->readDouble(value)) return false;
    return domain.readBinary(archive);
}

bool TTime::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // The value goes ahead of the domain, and readBinary above takes them in that order.
    if (!stream || !stream->writeDouble(value)) return false;
    return domain.writeBinary(archive);
}

bool TTime::storeAttributes(FAttributes& attributes)
{
    attributes.setFloat("Time", value);
    return domain.storeAttributes(attributes, "Domain");
}

bool TTime::restoreAttributes(FAttributes& attributes)
{
    attributes.getFloat("Time", value);
    return domain.restoreAttributes(attributes, "Domain");
}
