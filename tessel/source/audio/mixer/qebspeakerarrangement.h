#pragma once
// A named arrangement of up to 32 speakers, each with a name, a short name
// and a direction, as the mixer settings and the older binary mixer keep it.
// The mixer device reads one back by class name and derives from it the
// speaker flags and the channel order of its surround output: every speaker
// is classified by its azimuth (90 front centre, 0 right, 180 left, 270
// behind), and the order lists the speakers by ascending flag, the canonical
// channel order. These are not the speaker arrangements of buses and
// channels (ASpeakerArrangement); nothing here converts between the two.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class ASpeakerArrangement;

class QEBSpeakerProperties : public CmObject
{
    CM_DECLARE_CLASS(QEBSpeakerProperties, CmObject)

    QEBSpeakerProperties() = default;
    QEBSpeakerProperties(const QEBSpeakerProperties& other) = default;

    // Radians become degrees. An angle below 1000 degrees is brought into
    // (-90, 270]; 1000 and above is kept as it is; a non-finite angle leaves
    // the azimuth alone.
    void setAzimuth(double angle, bool radians = false);
    // As stored, without wrapping (a stored 400 is the LFE speaker).
    void setStoredAzimuth(float angle) { azimuth = angle; }
    float getAzimuth() const { return azimuth; }
    void assign(const QEBSpeakerProperties& other);
    bool isEqual(const CmObject* other) const override;

    Veltraxon::String name;
    Veltraxon::String shortName;
    float elevation = 0.0f;
    float radius = 1.0f;
    int32 index = -1;

private:
    float azimuth = 90.0f;
};

class QEBSpeakerArrangement : public CmObject
{
    CM_DECLARE_CLASS(QEBSpeakerArrangement, CmObject)

    static constexpr int32 kMaxSpeakers = 32;

    // The speaker flags of the classification.
    enum Flag : uint32
    {
        kLeft = 1,
        kRight = 2,
        kCentre = 4,
        kLfe = 8,
        kLeftSurround = 16,
        kRightSurround = 32,
        kLeftOfCentre = 64,
        kRightOfCentre = 128,
        kSurroundCentre = 256,
        kSideLeft = 512,
        kSideRight = 1024,
    };

    // A stereo pair: "Left" at 120 degrees, "Right" at 60.
    QEBSpeakerArrangement();
    QEBSpeakerArrangement(const QEBSpeakerArrangement& other);
    QEBSpeakerArrangement& operator=(const QEBSpeakerArrangement&) = delete;
    ~QEBSpeakerArrangement() override;

    // The name, the type (as the bits of a 4-byte float), the count and per
    // speaker in use its names, azimuth, elevation and radius. Reading keeps
    // the first 32 speakers of a longer record and reads past the rest.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool isEqual(const CmObject* other) const override;

    // The union of the flags of the speakers in use; with `order` (one
    // entry per speaker in use) the speakers by ascending flag.
    uint32 getSpeakerFlags(uint32* flags, int32* order) const;
    // The flag a speaker at `azimuth` takes, given the flags already taken.
    static uint32 classify(float azimuth, uint32 taken);
    // The speakers of the flags as a bus arrangement (channel-mask bits).
    void fillSpeakers(ASpeakerArrangement& arrangement) const;

    Veltraxon::String name;
    int32 type = 0;
    int32 getSpeakerCount() const { return speakerCount; }
    // Clamped to 0..32.
    void setSpeakerCount(int32 count);
    // Null outside 0..31.
    QEBSpeakerProperties* getSpeaker(int32 index) const;

private:
    int32 speakerCount = 2;
    QEBSpeakerProperties* speakers[kMaxSpeakers] = {};
};
