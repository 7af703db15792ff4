#pragma once
// The MIDI effect tests' fixtures: a channel with a track for the slot
// rules (bypass, mute, send channel), an effect attached to it whose output
// port feeds a capture directly (times stay as the effect put them), the
// slice record and the message that carries it, and a random source that
// answers what a test asks for.

#include "../channel/midichanneltestsupport.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "base/values/fattributevalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/effects/base/pmidieffectrandom.h"
#include "midi/effects/builtin/pparaeffects.h"
#include "midi/pmidievent.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <regex>
#include <string>
#include <vector>

namespace EffectTesting
{

using MidiChannelTest::Capture;
using MidiChannelTest::note;
using MidiChannelTest::Track;

// Answers the values queued, then 0. Tests draw from it on their own thread,
// never in the realtime tree's checked paths.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
class FixedRandom : public IMidiEffectRandom
{
public:
    FixedRandom() { PMidiEffectRandom::setSource(this); }
    ~FixedRandom() { PMidiEffectRandom::setSource(nullptr); }
    FixedRandom(const FixedRandom&) = delete;
    FixedRandom& operator=(const FixedRandom&) = delete;

    // 15-bit draws: the value itself.
    void push(int32 value) { values.push_back(value); }
    int32 next31() override
    {
        if (values.empty()) return 0;
        const int32 value = values.front();
        values.pop_front();
        return value;
    }

    std::deque<int32> values;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// A live event: immediate, due now.
inline PMidiEvent* live(uint8 status, uint8 data1, uint8 data2)
{
    PMidiEvent* event = note(status, data1, data2, -1.0);
    event->setFlags(PMidiEvent::kImmediate);
    return event;
}

// What a capture got, as "90 3C 64@t" texts.
inline std::vector<std::string> textsOf(Capture& capture, bool withTimes = false)
{
    std::vector<std::string> texts;
    std::lock_guard<std::mutex> guard(capture.lock);
    for (PMidiEvent* event : capture.events)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%02X %02X %02X", unsigned(event->getStatusByte()),
                      unsigned(event->getData1()), unsigned(event->getData2()));
        std::string entry = text;
        if (withTimes)
        {
            std::snprintf(text, sizeof text, "@%g", event->getTime());
            entry += text;
        }
        texts.push_back(entry);
    }
    return texts;
}

inline void clear(Capture& capture)
{
    std::lock_guard<std::mutex> guard(capture.lock);
    for (PMidiEvent* event : capture.events)
        event->releaseRef();
    capture.events.clear();
}

// The effect classes in the component registry, as the start-up registers
// them (the tests run no other start-up step).
inline void registerEffects()
{
    PMidiEffectBase::registerNoEffect();
    ParaEffects::registerParaEffects();
}

// An effect in a channel's slot whose output goes straight to a capture.
template <class Effect>
class EffectRig
{
public:
    explicit EffectRig(int32 index = 1, bool insert = true, Effect* made = nullptr)
        : channel(new PMidiChannel(&track)), capture(new Capture), effect(made ? made : new Effect)
    {
        effect->attach(channel, index, insert, !insert);
        effect->getOutputPort(0)->connect(capture->input);
        channel->activate();
    }
    ~EffectRig()
    {
        effect->getOutputPort(0)->disconnectAll();
        channel->deactivate();
        effect->releaseRef();
        channel->releaseRef();
        capture->releaseRef();
    }
    EffectRig(const EffectRig&) = delete;
    EffectRig& operator=(const EffectRig&) = delete;

    // An event handed in as its input port would (the caller's reference goes).
    void play(PMidiEvent* event)
    {
        effect->getInputPort(0)->receive(event);
        event->releaseRef();
    }
    // One slice [start, end) whose direct output up to `end` goes out.
    void slice(double start, double end)
    {
        PMidiSliceRecord record;
        record.start = start;
        record.end = end;
        record.bound = end;
        advance(record);
    }
    void advance(const PMidiSliceRecord& record)
    {
        FMessage message("Advance");
        FAttributeValue pointer;
        pointer.setPointer(const_cast<PMidiSliceRecord*>(&record));
        message.setValue("PlaySlice", pointer);
        effect->notify(message);
    }

    Track track;
    PMidiChannel* channel;
    Capture* capture;
    Effect* effect;
};

// The attributes an object stores, as the XML an archive makes of them: two
// objects whose texts are equal store the same state.
inline std::string storedText(CmObject& object)
{
    FAttributes document;
    auto* state = new FAttributes;
    object.storeAttributes(*state);
    document.setObject("State", state, 1);
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.writeDocument("State", document);
    }
    std::string text(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
    // Object identities are addresses: not part of the state.
    return std::regex_replace(text, std::regex(" ID=\"[0-9]+\""), "");
}

// The object through the binary object archive and back; null on failure.
inline CmObject* throughArchive(CmObject& object)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        if (!writer.writeObject(&object, false) || writer.getError() != 0) return nullptr;
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject(nullptr, false);
    if (reader.getError() != 0 && read)
    {
        read->releaseRef();
        return nullptr;
    }
    return read;
}

// The object's attributes restored into a fresh one of its class.
template <class T>
T* throughAttributes(T& object)
{
    auto* state = new FAttributes;
    object.storeAttributes(*state);
    auto* copy = new T;
    copy->restoreAttributes(*state);
    state->releaseRef();
    return copy;
}

// Both stored forms give back the state the object stores.
template <class T>
void expectBothFormsKeep(T& object)
{
    T* copy = throughAttributes(object);
    EXPECT_EQ(storedText(*copy), storedText(object)) << "through its attributes";
    copy->releaseRef();
    CmObject* read = throughArchive(object);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->className(), object.className());
    EXPECT_EQ(storedText(*read), storedText(object)) << "through the object archive";
    read->releaseRef();
}

// Counts what reaches its input, without keeping it (any thread).
class CountingDevice : public PDevice, public IMidiEventReceiver
{
public:
    CountingDevice() : PDevice("Counter")
    {
        input = new PMidiInput(this, "In", 0, this, 0);
        addInputPort(input, false);
    }
    ~CountingDevice() override { input->setReceiver(nullptr); }
    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        (event->isNoteOn() ? noteOns : others).fetch_add(1, std::memory_order_relaxed);
        return 1;
    }
    int32 count() const { return noteOns.load() + others.load(); }
    PMidiInput* input;
    std::atomic<int32> noteOns{0};
    std::atomic<int32> others{0};
};

} // namespace EffectTesting
