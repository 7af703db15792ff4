#pragma once
// The MIDI file export. MMidiFileWriter writes a project's audible MIDI and
// instrument tracks into a standard MIDI file: a conductor track with the
// tempo map, the signatures and (optionally) the markers, then one chunk per
// track (format 1), or everything merged into one chunk (format 0). Each
// track's events are gathered by a MMidiCollector exactly as playback makes
// them, the track's inspector settings added at time 0.
//
// Times: collected events are seconds; they become ticks of 480 to the
// quarter through the project's tempo track, then ticks of the export
// resolution: floor(musical x resolution / 480 + 0.499). Conductor events
// carry their musical position, which is written as it stands (truncated in
// the conductor chunk of format 1).
//
// A tempo ramp is written as a staircase of tempo events, 480 ticks a step
// (120 when the ramp lasts under 2 s), each step's tempo chosen so that it
// lasts what the ramp lasts over it.
//
// A note-off past the locator range's end is written at the end, so that no
// note the range starts is left sounding; other events past it are dropped.
// Without a range the end is the last tick a file can hold (0x0FFFFFFF: a
// delta has at most four bytes), so that every export reads back.

#include "midi/smf/midifilewriter.h"

#include <array>
#include <string>
#include <unordered_map>

class MMidiCollector;
class MMidiTrackEvent;
class MRoot;
class PEvent;
class PEventQueue;
class UProgressDialog;

class MMidiFileWriter : public MidiFileWriter
{
public:
    // The progress window's title.
    static constexpr const char16* kProgressTitle = u"Export MIDI file";

    MMidiFileWriter(FStream* stream, MRoot* root, int32 isType1);
    ~MMidiFileWriter() override;

    // False when there is no root, no exported track, or a write failed or
    // was cancelled; what was written stays in the stream.
    bool exportRoot();
    // The track's inspector settings at time 0 into the collector's queue.
    void addTrackParameter(MMidiCollector& collector, MMidiTrackEvent* track);

    // The conductor chunk's name; else the project's document name, its
    // name, or "Midi".
    void setFileName(const char16* name) { fileName = name ? name : u""; }

    // Seconds to ticks of the export resolution (rounded as above).
    int32 ticksOf(double seconds) const;

protected:
    // Called before each exported track is written (index from 0), with the
    // progress window open: the place where a cancel shows.
    virtual void onExportTrack(int32 index, UProgressDialog& progress);

    MRoot* root;
    int32 isType1;

private:
    struct Options;
    void buildConductor(PEventQueue& queue, const Options& options);
    void addConductorEvent(PEventQueue& queue, PEvent* event, double musical);
    bool writeEvents(PEventQueue& queue, UProgressDialog& progress, bool conductor);
    bool writeOne(PEvent* item, bool conductor);
    int32 conductorTicks(double musical, bool conductor) const;
    std::u16string conductorName() const;

    double factor = 1.0;
    std::u16string fileName;
    // The musical position of each conductor event (ticks of 480).
    std::unordered_map<const PEvent*, double> musicalPositions;
    // Note-ons written and not yet ended, by channel and pitch: only their
    // note-offs are moved back to the range's end.
    std::array<uint8, 16 * 128> openNotes{};
};
