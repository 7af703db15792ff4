#pragma once
// The audio member of the track-template file handlers: names the media type
// of audio track presets and copies whether a preset carries audio inserts or
// an EQ into searchable media attributes. One instance for the run, listed
// with the track-template manager by the start-up record
// "MAudioTrackTemplateFileHandler", which also defines the two attributes.

#include "audio/tracks/mtracktemplates.h"

class MAudioTrackTemplateFileHandler final : public ITrackTemplateFileHandler
{
public:
    static constexpr const char* kMediaType = "TrackPreset|Audio";
    static constexpr const char* kHasAudioInserts = "TrackTemplateHasAudioInserts";
    static constexpr const char* kHasEQ = "TrackTemplateHasEQ";
    // The media attribute set's value type of these flags.
    static constexpr uint32 kValueType = 9;

    // Made on first use.
    static MAudioTrackTemplateFileHandler* instance();
    // Lists the handler and defines the attributes the registry lacks.
    static void registerHandler();
    static void releaseInstance();

    const char* getMediaType() override { return kMediaType; }
    // The template file is not read: its stored attributes say it all.
    void extractAttributes(FPath* templateFile, FAttributes& templateAttributes,
                           WzMedia::IAttributes& mediaAttributes) override;

private:
    MAudioTrackTemplateFileHandler() = default;
};
