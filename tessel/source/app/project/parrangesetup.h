#pragma once
// PArrangeSetup, a project's global settings: where it starts and how long it
// is, its frame rate and the display format of its times, the display and bar
// offsets, and the audio format it records in. It holds data only: it has no
// dependents and sends no notices, so whoever changes a field applies the
// change (the project document, the setup dialog, the offset commands).
//
// Three forms: the "Setup" object of the project file (attribute form), the
// binary form of old project files and undo copies, and the defaults group
// "Arrangement Setup". Every reading path repairs an audio format no device
// can take: a rate that is not finite or outside 10000-1024000 Hz becomes
// 44100, a pull factor that is not finite or outside (0.5, 1.5) becomes 1.0,
// so that nothing downstream divides by a rate of 0 or runs at a rate of NaN.

#include "base/object/cmobject.h"
#include "transport/time/ttime.h"

namespace Veltraxon
{
class String;
}

class PArrangeSetup : public CmObject
{
    CM_DECLARE_CLASS(PArrangeSetup, CmObject)

    // The pan law codes; the dialog offers 1, 5, 2, 4 and 6, the others are
    // accepted where the setup is applied.
    enum PanLaw : int32
    {
        kPanLawNone = 0,
        kPanLaw6dB = 1,
        kPanLaw3dB = 2,
        kPanLaw3dBEqualPower = 3,
        kPanLaw0dB = 4,
        kPanLaw4p5dB = 5,
        kPanLawEqualPower = 6,
    };

    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr double kMinSampleRate = 10000.0;
    static constexpr double kMaxSampleRate = 1024000.0;
    static constexpr const char8* kDefaultsGroup = "Arrangement Setup";

    // The initial values; with `readDefaults` the stored defaults are taken
    // over them. Projects and setups made by name start from the initial
    // values.
    explicit PArrangeSetup(bool readDefaults = false);
    PArrangeSetup(const PArrangeSetup& other) = default;
    PArrangeSetup& operator=(const PArrangeSetup& other) = default;
    ~PArrangeSetup() override = default;

    // The "Setup" object; both answer true.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The binary form; true when the archive reports no error and nothing was
    // cut short. Version 0 holds the first six fields, version 1 adds the
    // display offset, pan law and record type, version 2 the pull factor.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // Writes the current values into the defaults group.
    void storeDefaults() const;

    // Sets `text` to the pan law's display text and answers it.
    Veltraxon::String& getPanLawText(Veltraxon::String& text) const;

    // 44100 for a rate that is not finite or outside the range.
    static float sanitizedSampleRate(double rate);
    // 1.0 for a factor that is not finite or outside (0.5, 1.5).
    static double sanitizedPullFactor(double factor);
    // 16, 24 and 32 (32-bit float) stay; anything else becomes 24.
    static int32 sanitizedSampleSize(int32 size);

    // Read and written directly by the document, the dialog and the commands.
    TTime start;
    TTime length{TTimeDomain::secondsDomain, 1800.0};
    int32 frameType = TTimeDomain::kFrames30;
    int32 timeType = TTimeDomain::kFrames30;
    TTime displayOffset;
    // In bars; the dialog shows and edits the negated number.
    int32 barOffset = 0;
    float sampleRate = kDefaultSampleRate;
    double pullFactor = 1.0;
    int32 sampleSize = 16;
    int32 panLaw = kPanLawEqualPower;
    // Position in the audio device's list of record file types.
    int32 recordFileType = 0;

private:
    // Takes the defaults group's values; nothing without the group or without
    // its "Sample Rate".
    void takeDefaults();
};
