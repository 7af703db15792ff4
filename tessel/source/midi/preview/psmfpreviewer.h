#pragma once
// PSmfPreviewer plays a MIDI file into a target port: the media browser's and
// the track preset's previews. Playing sends the file's events ahead of time,
// stamped with their clock time (the MIDI clock at the start plus the file's
// seconds), so that the system port puts each out at its time however late
// the sender runs; a pump sends whatever falls within the look-ahead. Its own
// thread pumps while it plays (tests pump by hand). Looping starts the range
// over at the end. Stopping sends a note-off for every note it started and
// has not ended; the end of a range that does not loop sets the finished
// (stopped) flag once its last event is due.

#include "base/object/cmobject.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class PMidiChannel;
class PMidiFile;
class PMidiOutput;
class PPort;

class PSmfPreviewer : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PSmfPreviewer, CmObject)

    // How far ahead of the clock events are sent.
    static constexpr double kLookAhead = 0.25;

    // `ownThread` false: the caller pumps (tests).
    explicit PSmfPreviewer(bool ownThread = true);
    PSmfPreviewer(const PSmfPreviewer&) = delete;
    ~PSmfPreviewer() override;

    // What it plays into: a port (a system destination, or any input), or a
    // MIDI channel's input. Null disconnects.
    void setTarget(PPort* port);
    void setTarget(PMidiChannel* channel);
    PMidiOutput* getOutput() const { return output; }

    // Plays the file from `start` to `end` (ticks; an end of 0 or less is the
    // file's end), repeating with `loop`. `inContext` asks to follow the
    // project (not done by previews yet: the file's own tempo is used). False
    // when the file cannot be read; the file is held while it plays.
    bool play(PMidiFile* file, int64 start, int64 end, bool loop, int32 inContext);
    // The media browser's form: from `start` to the end, looping.
    bool play(PMidiFile* file, int64 start, bool inContext, int32 flag)
    {
        return play(file, start, 0, flag != 0, inContext ? 1 : 0);
    }
    void stop();
    bool isPlaying() const { return playing.load(); }
    // Set at the end of a range that does not loop, and by stop.
    bool isStopped() const { return stopped.load(); }
    bool isFinished() const { return isStopped(); }
    // Whether the range in play repeats.
    bool isLooping() const;

    // The next tick to be sent, and a jump to another one while playing.
    int64 getPosition() const;
    void setPosition(int64 tick);
    int64 getLength() const;

    // Sends what falls within the look-ahead of the MIDI clock.
    void pump();
    void pumpAt(int64 nowNanoseconds);

private:
    void run();
    void sendNoteOffs(double clockSeconds);
    void startAt(int64 tick, double clockSeconds);

    PMidiOutput* output;
    mutable std::mutex lock;
    PMidiFile* file = nullptr;
    int64 rangeStart = 0;
    int64 rangeEnd = 0;
    bool looping = false;
    size_t next = 0;        // index of the next event
    double originClock = 0; // clock seconds of the range's start
    double originSeconds = 0;
    std::vector<uint16> sounding = std::vector<uint16>(16 * 128, 0);
    std::atomic<bool> playing{false};
    std::atomic<bool> stopped{false};

    std::thread worker;
    std::condition_variable wake;
    bool quitting = false;
};
