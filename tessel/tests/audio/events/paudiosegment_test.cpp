/*
 * Checks what an audio segment carries along when it is cloned, assigned or built from another
 * event, and which stream it answers when several are set. The streams are in-memory objects made
 * by each test, so most results are checked by comparing pointers. Reference counts show the rest:
 * some objects are held by the segment, others are only pointed at. The segment's auto fade bits
 * are derived from a settings object and travel with its copies. One test sends segments through
 * the flat transformer, where a cut piece must keep the stream of the segment it came from.
 */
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
    // Until a source stream is set, the segment answers its ordinary stream here. Setting one
    // later leaves getStream as it was.
    EXPECT_EQ(segment->getSourceStream(), stream);
    segment->setSourceStream(source);
    segment->setStart(1.5);
    // The end is a point in time, not a length: with the start at 1.5 the copy's length comes out
    // as 2.0 - 1.5 = 0.5.
    segment->setEnd(2.0);
    segment->setOffset(0.25);
    segment->setVolume(0.5f);
    // The value needs more than 32 bits, so it would be lost if the precedence passed through a
    // 32-bit integer on its way to the copy.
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
    // The mask leaves other event flags out of the comparison. Two of the three bits were derived
    // from the settings and one was set directly, and they have to stand side by side.
    EXPECT_EQ(copy->getFlags() & 0xF0u,
              PAudioSegment::kAutoFadeOut | PAudioSegment::kAutoCrossFade | PAudioSegment::kCrossfadePiece);
    EXPECT_EQ(copy->getAccessor(), nullptr);
    EXPECT_NE(segment->getAccessor(), nullptr);

    // The auto bits follow the settings; none clears them.
    settings->setFlags(MAutoFadeSetting::kAutoFadeIn);
    // The bits are derived anew when the settings are handed over: fade-out and crossfade
    // disappear and only fade-in remains.
    copy->setAutoFade(settings);
    EXPECT_EQ(copy->getFlags() & PAudioSegment::kAutoBits, PAudioSegment::kAutoFadeIn);
    copy->setAutoFade(nullptr);
    EXPECT_FALSE(copy->hasAutoBits());
    // A negative volume is raised to zero.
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
        // Hands over the front event and forgets it, so the source has no further claim on it.
        // Null tells the transformer that the events have run out.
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
        // The pieces have to be audio segments, because the loop below casts each event to one
        // without a check.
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
        // Each event returned belongs to the caller. The stream pointers noted above stay valid,
        // since the test holds both streams until the comparison is done.
        event->releaseRef();
    }
    // One segment covers 0 to 3, the other covers 1 to 2 with precedence 1 and wins there. That
    // leaves three pieces, and the last must return to the lower stream at the cut.
    const std::vector<std::pair<double, AudioStream*>> expected = {{0.0, under}, {1.0, over}, {2.0, under}};
    EXPECT_EQ(played, expected);
    over->releaseRef();
    under->releaseRef();
}

TEST(PAudioSegment, MadeFromAnotherEventItCopiesTimesAndStreamOnlyWhenAsked)
{
    auto* stream = new AudioMemoryStream;
    auto* alternate = new AudioMemoryStream;
    auto* settings = new MAutoFadeSetting;
    settings->setFlags(MAutoFadeSetting::kAutoFadeIn);
    auto* original = new PAudioSegment(stream);
    original->setStart(2.0);
    original->setLength(3.0);
    original->setOffset(0.5);
    original->setVolume(0.25f);
    original->setPrecedence(99);
    original->userWord1 = 7;
    original->setAutoFade(settings);
    original->setFlags(PAudioSegment::kCrossfadePiece);
    original->setAlternateStream(alternate);
    auto* plain = new PEvent;
    plain->setTime(4.0);
    plain->setLength(1.0);
    plain->userWord1 = 3;
    // The bit is set on a plain event as well, to show that flags are taken over from any kind of
    // event.
    plain->setFlags(PAudioSegment::kCrossfadePiece);

    struct Case
    {
        const char* what;
        PEvent* from;
        bool copyTimes;
        double time, length, offset;
        // The stream the new segment should hold itself, or null where it gets none.
        AudioStream* own;
        float volume;
        MAutoFadeSetting* fade;
        AudioStream* alternate;
        uint32 word;
    };
    // Times and stream go together: without copyTimes even a segment passes on neither, leaving
    // time -1 and length 0. Volume, fade and alternate stream come from a segment regardless of
    // that flag, while a plain event leaves volume 1.0 and no fade.
    const Case cases[] = {
        {"segment, times", original, true, 2.0, 3.0, 0.5, stream, 0.25f, settings, alternate, 7},
        {"segment, no times", original, false, -1.0, 0.0, 0.0, nullptr, 0.25f, settings, alternate, 7},
        {"plain event, times", plain, true, 4.0, 1.0, 0.0, nullptr, 1.0f, nullptr, nullptr, 3},
        {"plain event, no times", plain, false, -1.0, 0.0, 0.0, nullptr, 1.0f, nullptr, nullptr, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32 streamRefs = stream->getRefCount();
        auto* made = new PAudioSegment(*c.from, c.copyTimes);
        EXPECT_EQ(made->getTime(), c.time);
        EXPECT_EQ(made->getLength(), c.length);
        EXPECT_EQ(made->getOffset(), c.offset);
        // getData is asked because getStream would answer the alternate stream where one is set.
        EXPECT_EQ(made->getData(), c.own);
        EXPECT_EQ(made->getSourceStream(), c.own) << "the stream before fades goes with it";
        EXPECT_EQ(stream->getRefCount() > streamRefs, c.own != nullptr) << "both held";
        // Query 0 is true when the segment has no stream of its own. An alternate does not count:
        // the second case has one and still answers true.
        EXPECT_EQ(made->query(0), c.own == nullptr);
        EXPECT_EQ(made->getVolume(), c.volume);
        EXPECT_EQ(made->getAutoFade(), c.fade);
        EXPECT_EQ(made->getAlternateStream(), c.alternate);
        EXPECT_EQ(made->userWord1, c.word);
        // The precedence is kept in the event's userValue, so a plain event has one to pass on
        // too.
        EXPECT_EQ(made->getPrecedence(), c.from->userValue);
        EXPECT_EQ(made->getFlags(), c.from->getFlags()) << "the auto bits come with the flags";
        EXPECT_EQ(made->getAttachment(), nullptr);
        made->releaseRef();
        // Releasing the new segment must give back exactly the references it took, whichever way
        // it was built.
        EXPECT_EQ(stream->getRefCount(), streamRefs);
    }
    plain->releaseRef();
    // The segment goes before the alternate stream, which it points to without holding a
    // reference.
    original->releaseRef();
    settings->releaseRef();
    alternate->releaseRef();
    stream->releaseRef();
}

TEST(PAudioSegment, TheAlternateStreamPlaysInsteadAndTheAttachmentIsOwnedAndNeverCopied)
{
    auto* own = new AudioMemoryStream;
    auto* alternate = new AudioMemoryStream;
    auto* segment = new PAudioSegment(own);
    segment->setAlternateStream(alternate);
    EXPECT_EQ(segment->getStream(), alternate) << "even with a stream of its own";
    EXPECT_FALSE(segment->query(0));
    EXPECT_EQ(alternate->getRefCount(), 1) << "not held";
    // Clearing the alternate uncovers the segment's own stream again, so setting it must not have
    // replaced that one.
    segment->setAlternateStream(nullptr);
    EXPECT_EQ(segment->getStream(), own);

    // Query kinds: 1 is the crossfade piece bit, others answer false.
    EXPECT_FALSE(segment->query(1));
    segment->setFlags(PAudioSegment::kCrossfadePiece);
    EXPECT_TRUE(segment->query(1));
    EXPECT_FALSE(segment->query(2));
    EXPECT_FALSE(segment->query(-1));

    // Settings bits 0x1 and 0x4 set the fade-in and crossfade bits and
    // clear the fade-out bit.
    auto* settings = new MAutoFadeSetting;
    // Fade-out is set by hand first, so the check below fails if setAutoFade only adds bits and
    // leaves old ones standing.
    segment->setFlags(PAudioSegment::kAutoFadeOut);
    settings->setFlags(MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoCrossFade);
    segment->setAutoFade(settings);
    EXPECT_EQ(segment->getFlags() & PAudioSegment::kAutoBits,
              PAudioSegment::kAutoFadeIn | PAudioSegment::kAutoCrossFade);
    EXPECT_TRUE(segment->hasAutoBits());

    auto* first = new AudioMemoryStream;
    auto* second = new AudioMemoryStream;
    // setAttachment takes over a reference instead of adding one. The extra retain is the one
    // given away, and the test keeps the other so it can still read the counts.
    first->retain();
    second->retain();
    segment->setAttachment(first);
    EXPECT_EQ(first->getRefCount(), 2) << "the caller's reference taken over";
    auto* copy = static_cast<PAudioSegment*>(segment->clone());
    // Only one reference was handed over, so a copied pointer would be released twice, once by
    // each segment.
    EXPECT_EQ(copy->getAttachment(), nullptr);
    EXPECT_EQ(copy->getAutoFade(), settings);
    // This one lives on the stack and is destroyed after the releases at the end of the test, so
    // it must hold its own references to counted objects it keeps.
    PAudioSegment assigned(nullptr);
    assigned = *segment;
    EXPECT_EQ(assigned.getAttachment(), nullptr);
    segment->setAttachment(second);
    EXPECT_EQ(first->getRefCount(), 1) << "released when replaced";
    segment->releaseRef();
    EXPECT_EQ(second->getRefCount(), 1) << "released with the segment";

    copy->releaseRef();
    settings->releaseRef();
    second->releaseRef();
    first->releaseRef();
    alternate->releaseRef();
    own->releaseRef();
}
