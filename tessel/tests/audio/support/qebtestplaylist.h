#pragma once
// Stand-ins for an audio track's two faces towards its channel, until the
// audio tracks exist: a playlist of audio events over clips (audio files,
// WAV on disk in the tests) and a recorder that keeps everything a take
// tells it.

#include "audio/channels/iaudiochannel.h"
#include "audio/files/audiofile.h"
#include "audio/events/paudiosegment.h"
#include "base/messages/fmessage.h"
#include "base/object/cmobject.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

// Events in start order; the playlist answers the event sounding at a time,
// or else the next one after it, so that the loader can fill the gap.
class QebTestPlaylist final : public Veltraxon::IAudioPlaylist
{
public:
    QebTestPlaylist() = default;
    QebTestPlaylist(const QebTestPlaylist&) = delete;
    QebTestPlaylist& operator=(const QebTestPlaylist&) = delete;
    ~QebTestPlaylist()
    {
        for (PAudioSegment* event : events)
            event->releaseRef();
    }

    // An event of `clip` at `start` seconds on the track, `length` seconds
    // long, from `offset` seconds into the clip.
    PAudioSegment* add(AudioStream* clip, double start, double length, double offset = 0.0)
    {
        auto* event = new PAudioSegment(clip);
        event->setStart(start);
        event->setEnd(start + length);
        event->setOffset(offset);
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
        std::stable_sort(events.begin(), events.end(),
                         [](const PAudioSegment* a, const PAudioSegment* b)
                         { return a->getStart() < b->getStart(); });
        return event;
    }

    PAudioSegment* getEventAt(double seconds, PAudioSegment* previous) override
    {
        lookups.fetch_add(1, std::memory_order_relaxed);
        if (previous) handedPrevious.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> guard(mutex);
        PAudioSegment* next = nullptr;
        for (PAudioSegment* event : events)
        {
            if (event->getStart() <= seconds && seconds < event->getEnd())
            {
                event->retain();
                return event;
            }
            if (!next && event->getStart() > seconds) next = event;
        }
        if (next) next->retain();
        return next;
    }

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IAudioPlaylist::iid))
        {
            *obj = this;
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    Veltraxon::uint32 addRef() override { return 1; }
    Veltraxon::uint32 release() override { return 1; }

    std::atomic<int32> lookups{0};
    std::atomic<int32> handedPrevious{0};

private:
    std::mutex mutex;
    std::vector<PAudioSegment*> events;
};

// Keeps what the channel tells the track about its takes, and owns the take
// segments so that it hears "PostRecord".
class QebTestRecorderSpy final : public CmObject, public Veltraxon::IAudioRecorder
{
public:
    QebTestRecorderSpy() = default;
    QebTestRecorderSpy(const QebTestRecorderSpy&) = delete;
    QebTestRecorderSpy& operator=(const QebTestRecorderSpy&) = delete;
    CmObject* clone() const override { return nullptr; }

    void takeStarted(PAudioSegment* segment) override
    {
        ++started;
        startedTime = segment ? segment->getStart() : -1.0;
        startedWithStream = segment && segment->getStream();
        if (segment) segment->setOwner(this);
    }
    void setStartOffset(double seconds) override
    {
        ++offsets;
        startOffset = seconds;
    }
    void samplesRecorded(float** buffers, int32 frames) override
    {
        ++runs;
        if (heard.size() < 16) heard.resize(16);
        for (int32 c = 0; c < 16 && buffers[c]; ++c)
            heard[static_cast<size_t>(c)].insert(heard[static_cast<size_t>(c)].end(), buffers[c],
                                                 buffers[c] + frames);
        framesHeard += frames;
    }
    void refresh() override { ++refreshes; }
    void takeFinished(PAudioSegment* segment) override
    {
        ++finished;
        if (!segment) return;
        finishedStart = segment->getStart();
        finishedEnd = segment->getEnd();
        finishedOffset = segment->getOffset();
    }

    bool notify(FMessage& message) override
    {
        if (message.isMessage("PostRecord")) ++postRecords;
        return true;
    }

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IAudioRecorder::iid))
        {
            addRef();
            *obj = static_cast<Veltraxon::IAudioRecorder*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    Veltraxon::uint32 addRef() override { return CmObject::addRef(); }
    Veltraxon::uint32 release() override { return CmObject::release(); }

    int32 started = 0;
    int32 offsets = 0;
    int32 runs = 0;
    int32 refreshes = 0;
    int32 finished = 0;
    int32 postRecords = 0;
    int64 framesHeard = 0;
    bool startedWithStream = false;
    double startedTime = -1.0;
    double startOffset = 0.0;
    double finishedStart = 0.0;
    double finishedEnd = 0.0;
    double finishedOffset = 0.0;
    std::vector<std::vector<float>> heard;
};
