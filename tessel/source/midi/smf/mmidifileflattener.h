#pragma once
// MMidiFileFlattener, a standard MIDI file as one time-ordered list of MIDI
// events with a tempo track, a signature track and file information of its
// own, independent of any project: the MIDI file medium and the previews read
// files into it (MMidiFileReader::readIntoFlattener). The list shares its
// events (mode 2). With skipChannelEvents only tempo, signatures and the
// information are gathered.
//
// Information keys: "SmfTrackCount", "MusicalSignature" (a CmRational),
// "SmfBarCount", "MusicalTempo", "SmfFileType" (1 for format 1, else 0),
// "SmfSongName", "SmfCopyRight".

#include "audio/media/pattributes.h"
#include "base/containers/cmdlinkedlist.h"

#include <array>

class MSignatureTrackEvent;
class MTempoTrackEvent;

class MMidiFileFlattener : public CmIDLinkedList
{
    CM_DECLARE_CLASS(MMidiFileFlattener, CmIDLinkedList)

    MMidiFileFlattener();
    explicit MMidiFileFlattener(bool skipChannelEvents);
    MMidiFileFlattener(const MMidiFileFlattener& other);
    MMidiFileFlattener& operator=(const MMidiFileFlattener&) = delete;
    ~MMidiFileFlattener() override;

    // New tempo (120 BPM) and signature (4/4) tracks, each with its event at
    // 0; no programs; note times 0.
    void reset();

    bool skipsChannelEvents() const { return skipChannelEvents; }
    double getFirstNoteTime() const { return firstNoteTime; }
    double getLastNoteTime() const { return lastNoteTime; }
    int32 getChannelProgram(int32 channel) const { return channelPrograms[size_t(channel & 15)]; }
    MTempoTrackEvent* getTempoTrack() const { return tempoTrack; }
    MSignatureTrackEvent* getSignatureTrack() const { return signatureTrack; }
    WzMedia::PAttributes& getAttributes() { return attributes; }

    // Bar (0-based) of the last note, and the signature at the first.
    struct Position
    {
        int64 bar = 0;
        int16 numerator = 4;
        int16 denominator = 4;
    };
    const Position& getFirstPosition() const { return firstPosition; }
    const Position& getLastPosition() const { return lastPosition; }

private:
    friend class MMidiFileReader;

    Position firstPosition;
    Position lastPosition;
    bool skipChannelEvents = false;
    double firstNoteTime = 0.0;
    double lastNoteTime = 0.0;
    std::array<int32, 16> channelPrograms{};
    MTempoTrackEvent* tempoTrack = nullptr;
    MSignatureTrackEvent* signatureTrack = nullptr;
    WzMedia::PAttributes attributes;
};
