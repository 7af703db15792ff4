#pragma once
// The MIDI file import. MMidiFilter is the file filter of the MIDI file type
// through which a project imports a standard MIDI file; MMidiFileReader is the
// codec's reader whose callbacks build MIDI tracks, parts and events in the
// project, and the tempo and signature at the file's start.
//
// File times become ticks of 480 to the quarter note: t x 480 / division plus
// the import position. A track's events are gathered as its chunk is read and
// laid out into parts when the chunk ends: a part starts on the bar line at or
// before its first event and ends on a bar line, and a silence of more than
// 20 quarter notes starts a new part (not when every chunk goes into one part).
//
// Not imported: text, lyric and marker events (a text can name the track),
// tempo and signature events other than the file's first ones at time 0 into
// a project without parts.

#include "base/convert/ufilefilter.h"
#include "midi/smf/midifilereader.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class MDataNode;
class MEvent;
class MMacroCommand;
class MMidiFileFlattener;
class MMidiNote;
class MMidiTrackEvent;
class MRoot;
class MTrackEvent;
class UProgressDialog;

class MMidiFilter : public UFileFilter
{
    CM_DECLARE_CLASS(MMidiFilter, UFileFilter)

    // Bit 0 of options: import at a position, into the given position and track.
    static constexpr uint32 kImportAtPosition = 0x1;

    MMidiFilter();
    MMidiFilter(const MMidiFilter& other) = default;

    // Reads the filter's stream into an MRoot.
    bool importObject(CmObject* object) override;
    bool importInto(CmObject* object);
    bool canImport() override { return true; }
    // Writes an MRoot's MIDI tracks into the stream (see mmidifilewriter.h);
    // format 0 with "Export as Type 0".
    bool exportObject(CmObject* object) override;
    bool canExport() override { return true; }
    // The export into a file: written to a temporary file beside it, synced
    // and renamed over it, so that a failed export leaves what was there.
    static bool exportToFile(MRoot* root, const char8* path);
    // The export options dialog (pmidifileexportdialog.h); true when confirmed.
    static bool runExportDialog();

    uint32 options = 0;
    // Seconds; -1.0 for none. Cleared after every import that reached the read.
    double importPosition = -1.0;
    // The track the file was dropped on; not held.
    MTrackEvent* targetTrack = nullptr;

    // Sets the MIDI file type's description and adds a filter to the converter.
    static bool registerFilter();
};

class MInstrumentTrackEvent;

class MMidiFileReader : public MidiFileReader
{
public:
    MMidiFileReader(FStream& stream, MRoot* root, bool atPosition, double position, MTrackEvent* target);
    ~MMidiFileReader() override;

    // The track chunks the header announces (less the existing tracks used
    // when importing into them); 0 when the header cannot be read.
    int32 countNewTracks();

    bool onHeaderRead() override;
    void onReadEnd() override;
    Track createTrack(int32 channel) override;
    void setTrackName(Track track, const char8* text) override;
    void endTrack(Track track, int64 time) override;
    void onChannelEvent(Track track, int64 time, uint8 status, uint8 data1, uint8 data2) override;
    void onSysex(Track track, int64 time, const uint8* bytes, int32 size) override;
    void onMetaEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) override;
    void onTextEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes) override;
    void onTempo(int64 time, float secondsPerQuarter) override;
    void onTimeSignature(int64 time, int32 numerator, int32 denominator) override;
    bool onMarker(int64 time, uint8 type, int32 length, const uint8* bytes) override;

    // The file as one time-ordered event list with its tempo, signatures and
    // information (see mmidifileflattener.h); false, with the list left
    // without this read's events, for a file that is refused or has a damaged
    // track chunk.
    virtual bool readIntoFlattener(MMidiFileFlattener& flattener);

    double getTickFactor() const { return tickFactor; }
    double getTickOffset() const { return tickOffset; }

private:
    // What the reader gathers for one track until it is laid out.
    struct ImportTrack
    {
        MMidiTrackEvent* track = nullptr; // held until handed to the project
        bool reused = false;
        std::u16string name;
        std::vector<MEvent*> events; // held; absolute ticks
    };
    struct HeldNote
    {
        MMidiNote* note;
        uint8 pitch;
        uint8 channel;
    };

    ImportTrack* makeTrack(MMidiTrackEvent* existing);
    void clearFirstValues();
    void addEvent(Track track, MEvent* event);
    void noteOff(double t, uint8 pitch, uint8 velocity, uint8 channel);
    // With "Import Controller as Automation Tracks": the controller as points
    // of the track's automation; false when it stays an event.
    bool convertToAutomation(ImportTrack* track, uint8 controller, uint8 value, double t);
    // With "Import To Instrument Tracks", the progress window over the
    // chunks (`steps` > 0 sets a new range).
    void showProgress(const std::u16string& name, int32 steps);
    void finishTrack(ImportTrack* track, int64 time);
    // A new instrument track in the project: its General MIDI sound preset
    // (program >= 0), then the first volume and pan on its instrument channel.
    void finishInstrumentTrack(MInstrumentTrackEvent* event, int32 program);
    void applyPatch(ImportTrack* track, int32 channel);
    void layOut(ImportTrack* track, double end, int32 program);
    double barStartAtOrBefore(double tick) const;
    double barStartAtOrAfter(double tick) const;
    double barEndOf(double tick) const;
    bool timingApplies(int64 time) const;

    // Inserts an event into a node: with the import macro when importing at a
    // position, else directly. False when the node refused it (the event is released).
    bool insertInto(MEvent* event, MDataNode* node);

    MRoot* root;
    // Collects every change of an import at a position: one undo step.
    MMacroCommand* macroCommand = nullptr;
    double tickFactor = 0.0;
    double tickOffset = 0.0;
    int32 firstVolume = -1;
    // The first pan - 64; -1000 for none.
    int32 firstPan = -1000;
    int32 firstProgram = -1;
    int32 firstBankLsb = -1;
    int32 firstBankMsb = -1;
    std::vector<HeldNote> heldNotes;
    MMidiTrackEvent* targetTrack = nullptr;
    bool intoExistingTracks = false;
    int32 firstTrackIndex = -1;
    std::vector<MMidiTrackEvent*> existingTracks;
    std::array<ImportTrack*, 16> channelTracks{};
    std::array<int16, 16> channelPrograms{};
    bool projectWasEmpty = false;
    bool headerRead = false;
    bool closingChannels = false;
    bool extractPatch = false;
    bool extractVolumePan = false;
    bool controllersAsAutomation = false;
    bool toInstrumentTracks = false;
    UProgressDialog* progress = nullptr;
    std::vector<std::unique_ptr<ImportTrack>> tracks;
};
