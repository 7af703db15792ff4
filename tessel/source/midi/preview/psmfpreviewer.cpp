/*
 * Schedules a file's events against the MIDI clock and sends them shortly before they are due.
 * `play` sets the range and an origin, which is a clock time paired with the file time that
 * belongs to it; each pump then sends from `next` onward until an event lies beyond the
 * look-ahead. One mutex guards the file, the range, the position and the note counts between
 * callers and the worker thread. `sounding` counts the open note-ons per channel and key, so that
 * stopping, jumping, looping and finishing can close them.
 */
#include "midi/preview/psmfpreviewer.h"

#include "midi/channel/pmidichannel.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/preview/pmidifile.h"
#include "platform/midi/midibackend.h"

#include <chrono>

namespace
{

double clockNow()
{
    return double(Platform::Midi::currentBackend().now()) / 1e9;
}

} // namespace

PSmfPreviewer::PSmfPreviewer(bool ownThread) : output(new PMidiOutput(nullptr, "Preview"))
{
    // Started in the body, when all members exist: `wake` and `quitting` are declared after
    // `worker`, and the loop uses both.
    if (ownThread) worker = std::thread([this] { run(); });
}

PSmfPreviewer::~PSmfPreviewer()
{
    stop();
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock, so that the worker cannot miss it between testing the flag and
        // starting to wait.
        quitting = true;
    }
    wake.notify_all();
    // A pump may still be running, so the file and the output are released only after the join.
    if (worker.joinable()) worker.join();
    if (file) file->releaseRef();
    output->disconnectAll();
    output->releaseRef();
}

void PSmfPreviewer::setTarget(PPort* port)
{
    output->disconnectAll();
    if (port) output->connect(port);
}

void PSmfPreviewer::setTarget(PMidiChannel* channel)
{
    setTarget(channel ? channel->getInputPort() : nullptr);
}

bool PSmfPreviewer::play(PMidiFile* newFile, int64 start, int64 end, bool loop, int32 /*inContext*/)
{
    stop();
    if (!newFile || (newFile->getEvents().empty() && !newFile->load())) return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Retained before the old file is released: playing the same file again must not drop its
        // last reference.
        newFile->retain();
        if (file) file->releaseRef();
        file = newFile;
        rangeStart = std::max<int64>(0, start);
        // The end is exclusive. With the last event at tick 1920 the range ends at 1921, so that
        // event is still played.
        rangeEnd = end > 0 ? end : file->getLengthTicks() + 1;
        looping = loop;
        startAt(rangeStart, clockNow());
        stopped = false;
        playing = true;
    }
    wake.notify_all();
    return true;
}

// Under the lock.
void PSmfPreviewer::startAt(int64 tick, double clockSeconds)
{
    const auto& events = file->getEvents();
    next = 0;
    while (next < events.size() && events[next].tick < tick)
        ++next;
    // An event is due at `originClock` plus its file seconds minus `originSeconds`. With origins
    // of 10.0 and 2.0, an event at 2.5 seconds in the file is due at 10.5 on the clock.
    originClock = clockSeconds;
    originSeconds = file->secondsAt(tick);
}

void PSmfPreviewer::stop()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!playing.exchange(false)) return;
    sendNoteOffs(-1.0);
    stopped = true;
}

// Under the lock: a note-off at `clockSeconds` (-1: now) for every note sent.
void PSmfPreviewer::sendNoteOffs(double clockSeconds)
{
    // A slot is channel times 128 plus key: slot 300 is channel 2, key 44. A key started twice
    // gets two note-offs.
    for (int32 slot = 0; slot < 16 * 128; ++slot)
        for (; sounding[size_t(slot)] > 0; --sounding[size_t(slot)])
        {
            auto* off = new PMidiEvent(uint8(0x80 | (slot / 128)), uint8(slot % 128), 0);
            off->setTime(clockSeconds);
            output->send(off);
            off->releaseRef();
        }
}

int64 PSmfPreviewer::getPosition() const
{
    std::lock_guard<std::mutex> guard(lock);
    if (!file) return 0;
    const auto& events = file->getEvents();
    return next < events.size() ? events[next].tick : rangeEnd;
}

void PSmfPreviewer::setPosition(int64 tick)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!file) return;
    sendNoteOffs(-1.0);
    startAt(std::max<int64>(tick, 0), clockNow());
}

int64 PSmfPreviewer::getLength() const
{
    std::lock_guard<std::mutex> guard(lock);
    return file ? file->getLengthTicks() : 0;
}

bool PSmfPreviewer::isLooping() const
{
    std::lock_guard<std::mutex> guard(lock);
    return looping;
}

void PSmfPreviewer::pump()
{
    pumpAt(Platform::Midi::currentBackend().now());
}

void PSmfPreviewer::pumpAt(int64 nowNanoseconds)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!playing || !file) return;
    const double now = double(nowNanoseconds) / 1e9;
    const auto& events = file->getEvents();
    for (;;)
    {
        const bool atEnd = next >= events.size() || events[next].tick >= rangeEnd;
        if (atEnd)
        {
            const double endClock = originClock + file->secondsAt(rangeEnd) - originSeconds;
            if (looping && rangeEnd > rangeStart)
            {
                if (endClock > now + kLookAhead) return;
                sendNoteOffs(endClock);
                // The next round starts at the old one's end time, not at the present time, so a
                // late pump adds no gap.
                startAt(rangeStart, endClock);
                continue;
            }
            // Finished once the last event is due.
            const double lastClock =
                events.empty() ? originClock
                               : originClock + file->secondsAt(std::min(rangeEnd, file->getLengthTicks())) -
                                     originSeconds;
            // The look-ahead is left out here: the last event may have been sent already, but the
            // range is finished only when it is due.
            if (lastClock <= now)
            {
                sendNoteOffs(lastClock);
                playing = false;
                stopped = true;
            }
            return;
        }
        const PMidiFile::Event& event = events[next];
        const double due = originClock + file->secondsAt(event.tick) - originSeconds;
        if (due > now + kLookAhead) return;
        ++next;
        auto* sent =
            event.bytes[0] == 0xF0
                ? new PMidiEvent(event.bytes.data(), int32(event.bytes.size()), int32(event.bytes.size()))
                : new PMidiEvent(event.bytes[0], event.bytes.size() > 1 ? event.bytes[1] : 0,
                                 event.bytes.size() > 2 ? event.bytes[2] : 0);
        sent->setTime(due);
        sent->setFlags(PMidiEvent::kMadeByProgram);
        if (sent->getStatus() == 0x90 || sent->getStatus() == 0x80)
        {
            uint16& count = sounding[size_t(sent->getChannel() * 128 + (sent->getData1() & 0x7F))];
            if (sent->isNoteOn())
                ++count;
            else if (count > 0)
                --count;
        }
        output->send(sent);
        sent->releaseRef();
    }
}

void PSmfPreviewer::run()
{
    std::unique_lock<std::mutex> guard(lock);
    while (!quitting)
    {
        if (!playing)
        {
            wake.wait(guard);
            continue;
        }
        // `pump` takes the same lock, which is not recursive, so holding it here would deadlock.
        guard.unlock();
        pump();
        guard.lock();
        // Waking every 20 ms against a look-ahead of 250 ms leaves some 230 ms of delay before an
        // event is sent late.
        wake.wait_for(guard, std::chrono::milliseconds(20));
    }
}
