#pragma once
// The audio previewer the host offers by interface identifier: it plays one
// stream at a time on the mixer's preview channel for one client (the editor
// or browser that started it). A client that starts a preview takes the
// previewer over; the one before hears it through the previewer's change
// notice and finds itself no longer the client. The previewer object is a
// CmObject: clients register as its dependents.

#include "base/object/cmobject.h"

class AudioStream;
class UValue;

namespace Veltraxon
{

class IAudioPreviewer : public FUnknown
{
public:
    // Bits of getState.
    static constexpr int32 kPlaying = 1;

    // Plays frames [from, to) of the stream, at most `length` of them (a
    // length below 0: all); the stream is held while it plays. False when
    // nothing can play it (no preview channel, an unreadable stream): then
    // nothing plays.
    virtual bool play(AudioStream* stream, int64 from, int64 to, int64 length) = 0;
    // Scrubbing: plays a grain of the stream from the frame, and another one
    // from wherever setPosition moves it; silent while the position stays.
    // False as for play.
    virtual bool scrub(AudioStream* stream, int64 from) = 0;
    // The playing preview goes on from this frame of its stream (a played
    // stretch up to the end it was given). False when nothing plays.
    virtual bool setPosition(int64 frame) = 0;
    virtual void stop() = 0;
    virtual int32 getState() = 0;
    // Frames played since the last play.
    virtual int64 getSamplesPlayed() = 0;
    // Not held; a new client is told through the change notice.
    virtual void setClient(CmObject* client) = 0;
    virtual CmObject* getClient() = 0;
    // The playback gain (linear), a value the previewer owns.
    virtual UValue* getVolumeValue() = 0;
    // The CmObject that sends the change notices.
    virtual CmObject* getSubject() = 0;

    static const FUID iid;

protected:
    ~IAudioPreviewer() = default;
};

// Media previews: sections of a medium (an audio stream or clip) that may
// loop, pause, follow the transport (synced) or play in the project's
// context while it runs. The host classes answer the same previewer under
// both identifiers.
class IAudioPreviewer2 : public IAudioPreviewer
{
public:
    // Further bits of getState.
    static constexpr int32 kLooping = 2;
    static constexpr int32 kPaused = 4;

    using IAudioPreviewer::play;
    // Frames [start, start + length) of the medium (a length of 0: to its
    // end), read at the engine's rate with `matchEngineRate`. Replaces a
    // running preview without a notice between. False while an export
    // renders (the context request is then cleared), for a medium nothing
    // renders or an empty section, and without a preview channel.
    virtual bool play(CmObject* media, int64 start, int64 length, bool matchEngineRate) = 0;
    // False without a preview; pausing is refused in context mode.
    virtual bool setPaused(bool paused) = 0;
    virtual void setLoop(bool loop) = 0;
    // Frames heard inside the section (inside the loop while looping); -1
    // without a preview.
    virtual int64 getPosition() = 0;
    // The section's start; 0 without a preview.
    virtual int64 getStart() = 0;
    // The section's length; -1 while synced, 0 without a preview.
    virtual int64 getLength() = 0;
    // A preview that follows the transport from `position`; without media
    // only the transport is set going.
    virtual bool playSynced(CmObject* media, int64 position) = 0;
    // Set and read by clients; cleared by stop.
    virtual void setOwner(int32 owner) = 0;
    virtual int32 getOwner() = 0;
    // Asks context mode for the next play; answers true.
    virtual bool setContextMode(bool context) = 0;

    static const FUID iid;

protected:
    ~IAudioPreviewer2() = default;
};

} // namespace Veltraxon

// The previewer the host offers, with a reference of the caller's; null when
// none is installed.
Veltraxon::IAudioPreviewer* findAudioPreviewer();
