#pragma once
// The track-template hook of plug-in presets: a dropped preset of an
// instrument becomes an instrument track playing that plug-in with the
// preset, is applied to an instrument track, or loads into an instrument
// slot. One instance for the run, added to the hooks by the start-up record
// "QebPresetConverterHelper", which also registers the path-to-medium filter
// with the converter.

#include "model/tracks/itracktemplatehook.h"

class QebInstrumentChannel;
class QebPresetMedium;

class QebPresetConverterHelper final : public ITrackTemplateHook
{
public:
    static QebPresetConverterHelper* instance();

    // The instrument track event does not exist yet: both answer false, as
    // for an object that is not a preset. `createTrack` tests whether the
    // preset is an instrument's.
    bool applyToTrack(CmObject* object, CmContainer* tracks, bool testOnly) override;
    bool createTrack(CmObject* object, CmContainer* tracks, bool testOnly) override;
    // A preset file path and an instrument slot of an instrument channel:
    // the preset is loaded into that channel.
    bool loadIntoSlot(CmObject* object, CmObject* slot) override;

    // The class is installed, available, and its sub-category (trimmed)
    // begins with "Instrument" in any letter case.
    static bool isInstrumentPreset(QebPresetMedium* medium);
    // The channel's instrument slot takes the preset's plug-in when it holds
    // another (or none) and loads the preset file into it.
    static bool loadPresetIntoChannel(QebInstrumentChannel* channel, QebPresetMedium* medium);

    // A preset medium (one reference for the caller) for a medium or a preset
    // file path; null for anything else.
    static QebPresetMedium* toMedium(CmObject* object);

private:
    QebPresetConverterHelper() = default;
    ~QebPresetConverterHelper() = default;
    friend struct QebPresetConverterHelperLife;
};
