#pragma once
// The track-template hook of plug-in presets: a dropped preset of an
// instrument becomes an instrument track playing that plug-in with the
// preset, is applied to an instrument track, or loads into an instrument
// slot. One instance for the run, added to the hooks by the start-up record
// "QebPresetConverterHelper", which also registers the path-to-medium filter
// with the converter.

#include "base/strings/vstring.h"
#include "model/tracks/itracktemplatehook.h"

class QebInstrumentChannel;
class QebInstrumentChannelAllocData;
class QebPresetMedium;

class QebPresetConverterHelper final : public ITrackTemplateHook
{
public:
    static QebPresetConverterHelper* instance();

    // The instrument track lives on the MIDI side, which installs what the
    // helper needs of it at its start-up; without it no track is made or
    // changed.
    struct InstrumentTracks
    {
        // A new instrument track event whose connection holds `data` (the
        // track becomes the data's owner); one reference for the caller.
        CmObject* (*create)(QebInstrumentChannelAllocData* data, const char16* name);
        // The instrument channel of an instrument track event; null otherwise.
        QebInstrumentChannel* (*channelOf)(CmObject* trackEvent);
        // Whether the track's instrument or channel carries node flag 0x40.
        bool (*isLocked)(CmObject* trackEvent);
        // A new instrument track's stored state restored into the track.
        void (*reset)(CmObject* trackEvent);
        void (*setName)(CmObject* trackEvent, const char16* name);
    };
    static void setInstrumentTracks(const InstrumentTracks* tracks);
    static const InstrumentTracks* getInstrumentTracks();

    // Applies an instrument preset to the list's first element when that is
    // an instrument track: the track is reset to a new instrument track's
    // state and its channel loads the preset. Test only: an instrument
    // preset and an instrument track that is not locked.
    bool applyToTrack(CmObject* object, CmContainer* tracks, bool testOnly) override;
    // A new instrument track that plays the preset's plug-in with the preset,
    // appended to the list (a list of mode 2 takes a reference of its own, the
    // others the creation reference) and named as the preset file. Test only:
    // whether the preset is an instrument's.
    bool createTrack(CmObject* object, CmContainer* tracks, bool testOnly) override;
    // A preset file path and an instrument slot of an instrument channel:
    // the preset is loaded into that channel.
    bool loadIntoSlot(CmObject* object, CmObject* slot) override;

    // The class is installed, available, and its sub-category (trimmed)
    // begins with "Instrument" in any letter case.
    static bool isInstrumentPreset(QebPresetMedium* medium);
    // The channel's instrument slot takes the preset's plug-in when it holds
    // another (or none) and loads the preset file into it; a new plug-in's
    // MIDI input gets the instrument track's output.
    static bool loadPresetIntoChannel(QebInstrumentChannel* channel, QebPresetMedium* medium);

    // A preset medium (one reference for the caller) for a medium or a preset
    // file path; null for anything else.
    static QebPresetMedium* toMedium(CmObject* object);
    // The preset file's name without folder and extension.
    static Veltraxon::String presetName(QebPresetMedium* medium);

private:
    QebPresetConverterHelper() = default;
    ~QebPresetConverterHelper() = default;
    friend struct QebPresetConverterHelperLife;
};
