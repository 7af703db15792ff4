#pragma once
// TTime, the time value of the whole system, and TTimeDomain, the domain it is
// counted in.
//
// A domain is musical (type 0: ticks, 480 to the quarter note, tied to a tempo
// track and a signature track, one reference held on each) or linear (seconds,
// frames of a frame rate, quarter frames, or samples; the domain keeps its
// period, the seconds per unit). Every operation that combines two times first
// converts the other into this time's domain; conversion between musical and
// linear goes through the tempo track and nowhere else, so the signature track
// only travels along for the bar and beat forms. Value 0.0 is the same instant
// in every domain and converts without asking any track.
//
// setType never makes a domain musical and restoring falls back to seconds
// when a track is missing, so a domain of type 0 always holds both tracks.

#include "base/object/cmobject.h"

class FArchive;
class FAttributes;
class TTime;

namespace Veltraxon
{
class ITempoTrack;
class ISignatureTrack;
class String;
} // namespace Veltraxon

class TTimeDomain
{
public:
    enum Type : int32
    {
        kMusical = 0,
        kSeconds = 1,
        kFrames24 = 2,
        kFrames25 = 3,
        kFrames2997 = 4,
        kFrames30 = 5,
        kFrames2997Drop = 6,
        kFrames30Drop = 7,
        kFilm16mm = 8, // frames at 24 x the film rate factor
        kFilm35mm = 9, // quarter frames at 96 x the film rate factor
        kSamples = 10,
        kUserFrames = 11,
        kFrames23976 = 12,
        kFrames24975 = 13,
        kFrames5994 = 14,
        kFrames60 = 15,
    };

    // Seconds.
    constexpr TTimeDomain() = default;
    // Seconds, then setType(type, rate).
    TTimeDomain(int32 type, double rate);
    // Musical; takes a reference on each track that is given.
    TTimeDomain(Veltraxon::ITempoTrack* tempoTrack, Veltraxon::ISignatureTrack* signatureTrack);
    TTimeDomain(const TTimeDomain& other);
    TTimeDomain& operator=(const TTimeDomain& other);
    ~TTimeDomain();

    // Linear types only: type 0 gives seconds (a musical domain needs tracks),
    // type 10 the period 1 / rate, every other code 1 / framesPerSecond(type).
    // Releases the tracks of a musical domain.
    void setType(int32 type, double rate);
    // Makes the domain musical with these tracks, replacing only the
    // references whose pointer changes.
    void setMusical(Veltraxon::ITempoTrack* tempoTrack, Veltraxon::ISignatureTrack* signatureTrack);

    int32 getType() const { return type; }
    bool isMusical() const { return type == kMusical; }
    // Seconds per unit of a linear domain (1.0 for a musical one).
    double getPeriod() const { return period; }
    Veltraxon::ITempoTrack* getTempoTrack() const { return tempoTrack; }
    Veltraxon::ISignatureTrack* getSignatureTrack() const { return signatureTrack; }

    // Same type and period; for musical domains the same two tracks.
    bool operator==(const TTimeDomain& other) const;
    bool operator!=(const TTimeDomain& other) const { return !(*this == other); }

    // `value` counted in `from`, counted in `to`.
    static double convert(const TTimeDomain& from, const TTimeDomain& to, double value);
    // The time's value counted in this domain.
    double valueOf(const TTime& time) const;

    // The rate of a frame type; 1.0 for codes 0, 1, 10 and unknown codes.
    static double framesPerSecond(int32 type);
    static bool isDropFrame(int32 type) { return type == kFrames2997Drop || type == kFrames30Drop; }
    // The 1000/1001 rates.
    static bool isFractionalRate(int32 type);
    // One day (86400 s) counted in `domain` (86400 for type 1).
    static double unitsPerDay(int32 type, const TTimeDomain& domain);

    // The domain as a sub-list under `key`: "Type", then "Tempo Track" and
    // "Signature Track" (musical) or "Period" (linear).
    bool storeAttributes(FAttributes& attributes, const char8* key) const;
    // False, unchanged, without the sub-list or its "Type". A musical domain
    // takes its tracks from the sub-list, the enclosing list or the host's
    // default tracks; without both it becomes seconds and answers false.
    bool restoreAttributes(FAttributes& attributes, const char8* key);
    // Type (int32), then the two tracks as objects or the period (double).
    bool writeBinary(FArchive& archive) const;
    bool readBinary(FArchive& archive);

    static double getTicksPerQuarter() { return 480.0; }
    static int32 getUserFrameRate() { return 60; }
    // Scales the rates of the film types 8 and 9; set by the global transport.
    static double getFilmRateFactor();
    static void setFilmRateFactor(double factor);

    // The shared seconds domain.
    static const TTimeDomain secondsDomain;

private:
    void releaseTracks();
    // Becomes seconds without touching track references.
    void clearToSeconds();

    int32 type = kSeconds;
    double period = 1.0;
    Veltraxon::ITempoTrack* tempoTrack = nullptr;
    Veltraxon::ISignatureTrack* signatureTrack = nullptr;
};

class TTime : public CmObject
{
    CM_DECLARE_CLASS(TTime, CmObject)

    // 0.0 seconds.
    TTime() = default;
    TTime(const TTimeDomain& domain, double value) : value(value), domain(domain) {}
    // `other` converted into `domain`.
    TTime(const TTimeDomain& domain, const TTime& other);
    TTime(int32 type, double rate, double value) : value(value), domain(type, rate) {}
    TTime(int32 type, double rate, const TTime& other);
    TTime(Veltraxon::ITempoTrack* tempoTrack, Veltraxon::ISignatureTrack* signatureTrack, double value)
        : value(value), domain(tempoTrack, signatureTrack)
    {
    }
    TTime(Veltraxon::ITempoTrack* tempoTrack, Veltraxon::ISignatureTrack* signatureTrack, const TTime& other);
    TTime(const TTime& other) = default;
    // Copies value and domain.
    TTime& operator=(const TTime& other) = default;
    ~TTime() override = default;

    // In every operation below the other time is first converted into this
    // time's domain; only setDomain changes the domain.
    double setTime(const TTime& other);
    // Converts the value into `newDomain`, then takes a copy of it.
    void setDomain(const TTimeDomain& newDomain);
    // The value counted in `target`; this time is unchanged.
    double convertTo(const TTimeDomain& target) const { return TTimeDomain::convert(domain, target, value); }
    // The value in seconds.
    double seconds() const { return convertTo(TTimeDomain::secondsDomain); }

    bool operator<(const TTime& other) const { return value < other.convertTo(domain); }
    bool operator>(const TTime& other) const { return value > other.convertTo(domain); }
    bool operator<=(const TTime& other) const { return value <= other.convertTo(domain); }
    bool operator>=(const TTime& other) const { return value >= other.convertTo(domain); }
    bool operator==(const TTime& other) const { return value == other.convertTo(domain); }
    double operator+=(const TTime& other) { return value += other.convertTo(domain); }
    double operator-=(const TTime& other) { return value -= other.convertTo(domain); }
    double operator*=(const TTime& other) { return value *= other.convertTo(domain); }
    double operator+(const TTime& other) const { return value + other.convertTo(domain); }
    double operator-(const TTime& other) const { return value - other.convertTo(domain); }
    double operator*(const TTime& other) const { return value * other.convertTo(domain); }
    // The floating remainder of value / other (fmod).
    double modulo(const TTime& other) const;

    // The text form in the domain's own format, as a time value shows it (with
    // the transport's display offsets), and its parsing; empty text changes
    // nothing.
    void getText(Veltraxon::String& text) const;
    void setFromText(const char16* text);

    // Value (double), then the domain's binary form.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // "Time" (the value) and the domain under "Domain"; restoring answers the
    // domain's result and keeps the domain when "Domain" is missing.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Read and set directly by the time's users.
    double value = 0.0;
    TTimeDomain domain;
};
