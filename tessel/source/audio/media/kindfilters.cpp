/*
 * Builds filters whose conditions follow from a few flags or a minimum. Constructors set the flags
 * and call build(), which turns them into conditions on the media type. Storing writes the flags
 * alone, so restoring reads them and builds again. Code that changes a flag directly has to see
 * that build() runs, or the conditions keep the old choice.
 */
#include "audio/media/kindfilters.h"

#include "audio/tracks/mtracktemplates.h"
#include "base/archive/fattributes.h"

#include <cstring>

CM_IMPLEMENT_CLASS(WzMedia::RatingFilter, WzMedia::CompoundFilter, 1);
CM_IMPLEMENT_CLASS(WzMedia::LoopSoundFilter, WzMedia::CompoundFilter, 1);
CM_IMPLEMENT_CLASS(WzMedia::AudioInstrumentsFilter, WzMedia::CompoundFilter, 1);

namespace WzMedia
{

namespace
{
void kindFilterType(CompoundFilter& filter, const char* type)
{
    filter.addCondition("MediaType", Variant(type), Condition::kEquals, false);
}

// A stored flag: any non-zero number is set.
void kindFilterFlag(FAttributes& attributes, const char* key, uint8& field)
{
    int64 stored = 0;
    if (attributes.getInt64(key, stored)) field = stored != 0 ? 1 : 0;
}
} // namespace

RatingFilter::RatingFilter(int32 minimum) : CompoundFilter(kAllOf)
{
    // A minimum of 3 adds the one condition that the rating is 3 or more; 0 or a negative minimum
    // adds none.
    if (minimum >= 1) addCondition("MediaRating", Variant(int64(minimum)), Condition::kGreaterOrEqual, false);
}

LoopSoundFilter::LoopSoundFilter(uint8 loops, uint8 sounds, uint8 audio)
    : CompoundFilter(kAnyOf), loops(loops ? 1 : 0), sounds(sounds ? 1 : 0), audio(audio ? 1 : 0)
{
    build();
}

LoopSoundFilter::LoopSoundFilter(const char* mediaType) : CompoundFilter(kAnyOf)
{
    // A null media type equals no name, so all three flags stay 0 and build() adds nothing.
    auto is = [mediaType](const char* name) { return mediaType && std::strcmp(mediaType, name) == 0; };
    if (is("MidiLoop") || is("Audio") || is("Midi"))
        loops = 1;
    else if (is("QebPreset") || is("TrackPreset|Midi") || is("TrackPreset|Instrument"))
        sounds = 1;
    else if (is("TrackPreset|Audio"))
        audio = 1;
    build();
}

LoopSoundFilter::LoopSoundFilter(const LoopSoundFilter& other)
    : CompoundFilter(other), loops(other.loops), sounds(other.sounds), audio(other.audio)
{
}

// The old conditions go first because restoreAttributes() runs this on a filter that already has
// some; without that they would pile up. With loops and audio set, the result is four
// alternatives: three loop types and the audio track preset.
void LoopSoundFilter::build()
{
    filters.removeAll();
    if (loops)
        for (const char* type : {"MidiLoop", "Audio", "Midi"}) kindFilterType(*this, type);
    if (sounds)
    {
        kindFilterType(*this, "TrackPreset|Midi");
        kindFilterType(*this, "TrackPreset|Instrument");
        MTrackTemplatesManager::addInstrumentPresetGroup(this);
    }
    if (audio) kindFilterType(*this, "TrackPreset|Audio");
}

bool LoopSoundFilter::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("loops", loops);
    attributes.setInt("sounds", sounds);
    attributes.setInt("audio", audio);
    return true;
}

bool LoopSoundFilter::restoreAttributes(FAttributes& attributes)
{
    // Flags come back as 0 or 1 whatever number was stored: a 5 reads as 1.
    kindFilterFlag(attributes, "loops", loops);
    kindFilterFlag(attributes, "sounds", sounds);
    kindFilterFlag(attributes, "audio", audio);
    build();
    return true;
}

AudioInstrumentsFilter::AudioInstrumentsFilter(uint8 audio, uint8 instruments)
    : CompoundFilter(kAnyOf), audio(audio ? 1 : 0), instruments(instruments ? 1 : 0)
{
    build();
}

// build() is not run here; the conditions are those the base class copy brings along.
AudioInstrumentsFilter::AudioInstrumentsFilter(const AudioInstrumentsFilter& other)
    : CompoundFilter(other), audio(other.audio), instruments(other.instruments)
{
}

void AudioInstrumentsFilter::build()
{
    filters.removeAll();
    if (audio) kindFilterType(*this, "TrackPreset|Audio");
    if (instruments)
    {
        kindFilterType(*this, "TrackPreset|Midi");
        kindFilterType(*this, "TrackPreset|Instrument");
        MTrackTemplatesManager::addInstrumentPresetGroup(this);
    }
}

bool AudioInstrumentsFilter::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("audio", audio);
    attributes.setInt("instruments", instruments);
    return true;
}

bool AudioInstrumentsFilter::restoreAttributes(FAttributes& attributes)
{
    kindFilterFlag(attributes, "audio", audio);
    kindFilterFlag(attributes, "instruments", instruments);
    build();
    return true;
}

} // namespace WzMedia
