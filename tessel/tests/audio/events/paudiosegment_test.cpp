#include "audio/events/paudiosegment.h"

#include "audio/streams/audiomemorystream.h"
#include "model/audio/mautofadesetting.h"
#include "model/devices/events/pflattransformer.h"

#include <gtest/gtest.h>

TEST(PAudioSegment, ACopyTakesEverythingButTheReadersAccessor)
{
    auto* stream = new AudioMemoryStream;
    auto* source = new AudioMemoryStream;
    auto* owner = new AudioMemoryStream;
    auto* settings = new MAutoFadeSetting;
    settings->setFlags(MAutoFadeSetting::kAutoFadeOut | MAutoFadeSetting::kAutoCrossFade);

    auto* segment = new PAudioSegment(stream);
    EXPECT_EQ(segment->getStart(), 0.0);
    EXPECT_EQ(segment->getSourceStream(), stream);
    segment->setSourceStream(source);
    segment->setStart(1.5);
    segment->setEnd(2.0);
    segment->setOffset(0.25);
    segment->setVolume(0.5f);
    segment->setPrecedence(int64(7) << 40);
    segment->setOwner(owner);
    segment->setAutoFade(settings);
    segment->setFlags(PAudioSegment::kCrossfadePiece);
    auto* accessor = new AudioAccessor(stream, AudioCoding::kRead, 1);
    segment->setAccessor(accessor);
    accessor->releaseRef();

    auto* copy = static_cast<PAudioSegment*>(segment->clone());
    EXPECT_EQ(copy->getStream(), stream);
    EXPECT_EQ(copy->getSourceStream(), source);
    EXPECT_EQ(copy->getStart(), 1.5);
    EXPECT_EQ(copy->getLength(), 0.5);
    EXPECT_EQ(copy->getOffset(), 0.25);
    EXPECT_EQ(copy->getVolume(), 0.5f);
    EXPECT_EQ(copy->getPrecedence(), int64(7) << 40);
    EXPECT_EQ(copy->getOwner(), owner);
    EXPECT_EQ(copy->getAutoFade(), settings);
    EXPECT_EQ(copy->getFlags() & 0xF0u, PAudioSegment::kAutoFadeOut | PAudioSegment::kAutoCrossFade |
                                            PAudioSegment::kCrossfadePiece);
    EXPECT_EQ(copy->getAccessor(), nullptr);
    EXPECT_NE(segment->getAccessor(), nullptr);

    // The auto bits follow the settings; none clears them.
    settings->setFlags(MAutoFadeSetting::kAutoFadeIn);
    copy->setAutoFade(settings);
    EXPECT_EQ(copy->getFlags() & PAudioSegment::kAutoBits, PAudioSegment::kAutoFadeIn);
    copy->setAutoFade(nullptr);
    EXPECT_FALSE(copy->hasAutoBits());
    copy->setVolume(-1.0f);
    EXPECT_EQ(copy->getVolume(), 0.0f);

    copy->releaseRef();
    segment->releaseRef();
    settings->releaseRef();
    owner->releaseRef();
    source->releaseRef();
    stream->releaseRef();
}

TEST(PAudioSegment, PiecesTheFlatTransformerCutsPlayTheSameStream)
{
    struct Source final : PFlatTransformer::EventSource
    {
        PEvent* nextSourceEvent() override
        {
            if (events.empty()) return nullptr;
            PEvent* event = events.front();
            events.erase(events.begin());
            return event;
        }
        std::vector<PEvent*> events;
    };
    struct Transformer final : PFlatTransformer
    {
        using PFlatTransformer::PFlatTransformer;
        PEvent* createOutputEvent() override { return new PAudioSegment; }
    };
    auto* under = new AudioMemoryStream;
    auto* over = new AudioMemoryStream;
    auto* low = new PAudioSegment(under);
    low->setEnd(3.0);
    auto* high = new PAudioSegment(over);
    high->setStart(1.0);
    high->setEnd(2.0);
    high->setPrecedence(1);
    Source source;
    source.events = {low, high};
    Transformer transformer(&source);
    std::vector<std::pair<double, AudioStream*>> played;
    while (PEvent* event = transformer.nextFlatEvent())
    {
        played.emplace_back(event->getTime(), static_cast<PAudioSegment*>(event)->getStream());
        event->releaseRef();
    }
    const std::vector<std::pair<double, AudioStream*>> expected = {{0.0, under}, {1.0, over}, {2.0, under}};
    EXPECT_EQ(played, expected);
    over->releaseRef();
    under->releaseRef();
}
