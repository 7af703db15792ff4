/*
 * Manages the life of the flattener's own tempo and signature tracks;
 * MMidiFileReader::readIntoFlattener fills the rest.
 */
#include "midi/smf/mmidifileflattener.h"

#include "base/object/fclass.h"
#include "model/tempo/mtempotrackevent.h"

CM_IMPLEMENT_CLASS(MMidiFileFlattener, CmIDLinkedList, 0);

MMidiFileFlattener::MMidiFileFlattener() : MMidiFileFlattener(false) {}

// Both track pointers are still null here, so reset releases nothing and only creates.
MMidiFileFlattener::MMidiFileFlattener(bool skip) : skipChannelEvents(skip)
{
    ownership = 2;
    reset();
}

// The tempo and signature tracks are copied as new objects, because each flattener releases its
// own pair.
MMidiFileFlattener::MMidiFileFlattener(const MMidiFileFlattener& other)
    : CmIDLinkedList(other),
      firstPosition(other.firstPosition),
      lastPosition(other.lastPosition),
      skipChannelEvents(other.skipChannelEvents),
      firstNoteTime(other.firstNoteTime),
      lastNoteTime(other.lastNoteTime),
      channelPrograms(other.channelPrograms),
      tempoTrack(other.tempoTrack ? new MTempoTrackEvent(*other.tempoTrack) : nullptr),
      signatureTrack(other.signatureTrack ? new MSignatureTrackEvent(*other.signatureTrack) : nullptr),
      attributes(other.attributes)
{
}

MMidiFileFlattener::~MMidiFileFlattener()
{
    removeAll();
    if (tempoTrack) tempoTrack->releaseRef();
    if (signatureTrack) signatureTrack->releaseRef();
}

// Replaces both track objects, so pointers fetched earlier may dangle. Listed events, positions
// and attributes stay.
void MMidiFileFlattener::reset()
{
    if (tempoTrack) tempoTrack->releaseRef();
    if (signatureTrack) signatureTrack->releaseRef();
    tempoTrack = new MTempoTrackEvent(120.0f);
    signatureTrack = new MSignatureTrackEvent(4, 4);
    channelPrograms.fill(-1);
    firstNoteTime = lastNoteTime = 0.0;
}
