#pragma once
// Filters of simple choices: a minimum rating, the kind of content the loop
// and sound browsers show (loops, sounds, audio track presets) and the kind
// of track preset a new track is made from (audio or instrument). Their
// conditions are made from their few fields, which alone are stored.

#include "audio/media/mediafilter.h"

namespace WzMedia
{

// Media rated at least the minimum; every medium for a minimum below 1.
class RatingFilter : public CompoundFilter
{
    CM_DECLARE_CLASS(WzMedia::RatingFilter, CompoundFilter)

public:
    explicit RatingFilter(int32 minimum = 0);
    RatingFilter(const RatingFilter& other) = default;
};

// Any of the chosen kinds passes; with none chosen every medium does.
class LoopSoundFilter : public CompoundFilter
{
    CM_DECLARE_CLASS(WzMedia::LoopSoundFilter, CompoundFilter)

public:
    // Made by name it is a loop filter.
    explicit LoopSoundFilter(uint8 loops = 1, uint8 sounds = 0, uint8 audio = 0);
    // The kind a media type belongs to; none for other types (exact names).
    explicit LoopSoundFilter(const char* mediaType);
    LoopSoundFilter(const LoopSoundFilter& other);

    // "loops", "sounds", "audio" as 0 or 1 only.
    bool storeAttributes(FAttributes& attributes) override;
    // A missing key keeps its field; the conditions are made again.
    bool restoreAttributes(FAttributes& attributes) override;

    uint8 loops = 0;
    uint8 sounds = 0;
    uint8 audio = 0;

private:
    void build();
};

class AudioInstrumentsFilter : public CompoundFilter
{
    CM_DECLARE_CLASS(WzMedia::AudioInstrumentsFilter, CompoundFilter)

public:
    explicit AudioInstrumentsFilter(uint8 audio = 0, uint8 instruments = 0);
    AudioInstrumentsFilter(const AudioInstrumentsFilter& other);

    // "audio", "instruments" as 0 or 1 only.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    uint8 audio = 0;
    uint8 instruments = 0;

private:
    void build();
};

} // namespace WzMedia
