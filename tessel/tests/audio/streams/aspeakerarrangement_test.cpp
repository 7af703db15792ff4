/*
 * Checks the speaker arrangement class from both sides: what an arrangement is made from (a type,
 * a channel mask, a channel count, single speakers) and what can be derived from it again. Most
 * tests build an arrangement, change it and compare its plain list of speaker codes, which makes
 * order and duplicates visible. A small dependent object records change messages, so that silent
 * operations can be told from announced ones. The last tests store arrangements as attributes and
 * in an archive and show that a restored arrangement can differ from the stored one.
 */
#include "audio/streams/aspeakerarrangement.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Flattens an arrangement to its codes in index order, so a comparison also fails when the right
// speakers stand in the wrong order.
std::vector<int32> codes(const ASpeakerArrangement& arrangement)
{
    std::vector<int32> result;
    for (int32 i = 0; i < arrangement.getSpeakerCount(); ++i)
        result.push_back(arrangement.getSpeaker(i)->getType());
    return result;
}

ASpeakerArrangement made(std::initializer_list<int32> speakers)
{
    ASpeakerArrangement arrangement;
    for (int32 code : speakers)
        arrangement.addSpeaker(code);
    return arrangement;
}

std::u16string text(const char16* value)
{
    return value ? std::u16string(value) : std::u16string(u"(null)");
}

// The conversion to wide text changes the string it is called on, so it runs on a copy and the
// const argument stays as it was.
std::u16string text(const Veltraxon::String& value)
{
    Veltraxon::String copy(value);
    copy.toWideString();
    return std::u16string(copy.text16());
}

// Counts the change messages an arrangement sends.
class SpeakerArrangementListener : public CmObject
{
public:
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

} // namespace

TEST(ASpeakerArrangement, TypesMakeTheirSpeakersAndAreRecognisedBack)
{
    // Each of these types has to survive the round trip from number to speakers to number; a new
    // type that gets the same speakers as an older one would fail here.
    for (int32 type = 0; type <= 28; ++type)
    {
        SCOPED_TRACE(type);
        ASpeakerArrangement arrangement(type);
        ASSERT_GT(arrangement.getSpeakerCount(), 0);
        EXPECT_EQ(arrangement.getType(), type);
        EXPECT_NE(ASpeakerArrangement::getTypeName(type, false), nullptr);
    }
    EXPECT_EQ(codes(ASpeakerArrangement(15)), (std::vector<int32>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(text(ASpeakerArrangement::getTypeName(15, true)), u"L R C Lfe Ls Rs");
    EXPECT_EQ(text(ASpeakerArrangement(15).getName()), u"5.1");
    // Named, yet made empty.
    for (int32 type : {29, 30, 31, 32, -1})
        EXPECT_EQ(ASpeakerArrangement(type).getSpeakerCount(), 0) << type;
    EXPECT_EQ(text(ASpeakerArrangement::getTypeName(30, false)), u"12.2");
    EXPECT_EQ(text(ASpeakerArrangement::getTypeName(31, false)), u"Cube");
    EXPECT_EQ(ASpeakerArrangement::getTypeName(29, false), nullptr);
    EXPECT_EQ(ASpeakerArrangement::getTypeName(32, false), nullptr);
    EXPECT_EQ(ASpeakerArrangement::getTypeName(-1, true), nullptr);
}

TEST(ASpeakerArrangement, RecognisesTypesFromAnySpeakers)
{
    struct Case
    {
        std::vector<int32> speakers;
        int32 type;
    };
    // Recognition does not demand the speakers a type is made with: 3 and 12 give type 6, although
    // type 6 itself is made of 1, 2 and 3. A lone speaker gives 0 whatever its code, and both an
    // empty list and the ten speakers below give -1.
    const Case cases[] = {
        {{9}, 0},
        {{-4}, 0},
        {{3, 4}, 5},
        {{3, 12}, 6},
        {{12, 13}, 7},
        {{0, 2}, 1}, // "Mono" counts as "Left"
        {{1, 2, 13, 15, 5, 6, 16, 18}, 31},
        {{1, 2, 3, 5, 6, 10, 11, 9}, 25},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1},
        {{}, -1},
    };
    for (const Case& test : cases)
    {
        ASpeakerArrangement arrangement;
        for (int32 code : test.speakers)
            arrangement.addSpeaker(code);
        EXPECT_EQ(arrangement.getType(), test.type) << ::testing::PrintToString(test.speakers);
    }
}

TEST(ASpeakerArrangement, ChannelMasksGoBothWays)
{
    EXPECT_EQ(ASpeakerArrangement(15).getChannelMask(), 0x3Fu);
    EXPECT_EQ(ASpeakerArrangement(0).getChannelMask(), 0x1u);
    // Code n takes bit n - 1, so speakers 1 and 2 give 0x3. An undefined speaker has no bit of its
    // own and sets bits 18 to 30 together, which is 0x7FFC0000.
    EXPECT_EQ(made({1, 2, ASpeakerProperty::kUndefined}).getChannelMask(), 0x7FFC0003u);
    // The sign is ignored: -5 sets bit 4 (0x10) just as 5 would, and 19 sets bit 18 (0x40000).
    // Code 25 in the next check gets the same broad mask as an undefined speaker.
    EXPECT_EQ(made({-5, 19}).getChannelMask(), 0x10u | 0x40000u);
    EXPECT_EQ(made({25}).getChannelMask(), 0x7FFC0000u);

    ASpeakerArrangement arrangement;
    arrangement.setChannelMask(0x3F);
    EXPECT_EQ(codes(arrangement), (std::vector<int32>{1, 2, 3, 4, 5, 6}));
    // Bit 19 alone brings back speaker 0. Together with bit 0 it adds nothing, because speaker 1
    // already stands for it. Each call replaces the former speakers.
    arrangement.setChannelMask(0x80000);
    EXPECT_EQ(codes(arrangement), (std::vector<int32>{0}));
    arrangement.setChannelMask(0x80001);
    EXPECT_EQ(codes(arrangement), (std::vector<int32>{1}));
}

TEST(ASpeakerArrangement, ChannelCountsNamesAndTheNextSpeaker)
{
    ASpeakerArrangement arrangement;
    // A bare count says nothing about positions, so the speakers get the negative codes -1, -2 and
    // -3, which show up as U1 to U3 and have no fixed name.
    arrangement.setChannelCount(3);
    EXPECT_EQ(codes(arrangement), (std::vector<int32>{-1, -2, -3}));
    std::vector<std::u16string> names;
    for (int32 i = 0; i < 3; ++i)
    {
        Veltraxon::String name;
        arrangement.getSpeaker(i)->getLongName(name);
        names.push_back(text(name));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"U1", u"U2", u"U3"}));
    EXPECT_EQ(arrangement.getSpeaker(0)->getName(), nullptr);
    // The next code continues the numbering in use: after -3 comes -4, after 1 to 6 comes 7. An
    // empty arrangement starts at 0.
    EXPECT_EQ(arrangement.nextSpeakerType(), -4);
    arrangement.setChannelCount(0);
    EXPECT_EQ(arrangement.getSpeakerCount(), 0);
    EXPECT_EQ(arrangement.nextSpeakerType(), 0);

    EXPECT_EQ(ASpeakerArrangement(15).nextSpeakerType(), 7);
    EXPECT_EQ(ASpeakerArrangement(0).nextSpeakerType(), 2);

    Veltraxon::String name;
    ASpeakerProperty(ASpeakerProperty::kUndefined).getShortName(name);
    EXPECT_EQ(text(name), u"XXX");
    EXPECT_EQ(text(ASpeakerProperty(ASpeakerProperty::kUndefined).getName()), u"Undefined");
    ASpeakerProperty(5).getShortName(name);
    EXPECT_EQ(text(name), u"Ls");
    EXPECT_EQ(text(ASpeakerProperty(19).getName()), u"Lfe2");
}

TEST(ASpeakerArrangement, FindsMonoAsLeftAndAddsInSortedOrder)
{
    ASpeakerArrangement arrangement(1);
    EXPECT_EQ(arrangement.findSpeaker(0), 0);
    // Type 1 holds the codes 1 and 2. The lookup disregards the sign, so -2 finds speaker 2 at
    // index 1.
    EXPECT_EQ(arrangement.findSpeaker(-2), 1);
    EXPECT_EQ(arrangement.findSpeaker(3), -1);

    SpeakerArrangementListener listener;
    arrangement.addDependent(&listener);
    // Speaker 0 counts as the 1 that is already there, so the list keeps its two entries.
    arrangement.addSpeakerIfAbsent(0);
    EXPECT_EQ(arrangement.getSpeakerCount(), 2);
    EXPECT_EQ(listener.codes.size(), 1u); // told all the same
    arrangement.addSpeakerIfAbsent(ASpeakerProperty::kUndefined);
    arrangement.addSpeakerIfAbsent(4);
    EXPECT_EQ(codes(arrangement), (std::vector<int32>{ASpeakerProperty::kUndefined, 1, 2, 4}));
    listener.codes.clear();
    EXPECT_EQ(arrangement.removeSpeaker(2), 2);
    EXPECT_EQ(arrangement.removeSpeaker(2), -1);
    EXPECT_TRUE(listener.codes.empty());
    // Of the edits since the messages were cleared, only this move is announced: neither the two
    // removals nor the two failing moves below add a message.
    arrangement.moveSpeaker(4, 0);
    EXPECT_EQ(codes(arrangement), (std::vector<int32>{4, ASpeakerProperty::kUndefined, 1}));
    arrangement.moveSpeaker(4, 3); // no such index
    arrangement.moveSpeaker(9, 0); // no such speaker
    EXPECT_EQ(codes(arrangement), (std::vector<int32>{4, ASpeakerProperty::kUndefined, 1}));
    EXPECT_EQ(listener.codes, (std::vector<int32>{1}));
    // The listener is declared after the arrangement and so is destroyed first; it has to be
    // detached while both exist.
    arrangement.removeDependent(&listener);
}

TEST(ASpeakerArrangement, CombinesAndCompares)
{
    const ASpeakerArrangement stereo(1), lcr(6), surround(15);
    ASpeakerArrangement result;
    // Speaker 0 is taken for the 1 of the stereo pair, so only 3 is added.
    result.unite(stereo, made({3, 0}));
    EXPECT_EQ(codes(result), (std::vector<int32>{1, 2, 3}));
    result.subtract(surround, lcr);
    EXPECT_EQ(codes(result), (std::vector<int32>{4, 5, 6}));
    // The result is 2, 6 although the second operand lists 6 first, and 12 drops out because the
    // surround arrangement lacks it.
    result.intersect(surround, made({6, 2, 12}));
    EXPECT_EQ(codes(result), (std::vector<int32>{2, 6}));

    EXPECT_TRUE(made({2, 1}).isSameAs(stereo));
    EXPECT_TRUE(made({0, 2}).isSameAs(stereo));
    EXPECT_TRUE(lcr.differsFrom(stereo));
    result.assign(lcr);
    EXPECT_EQ(codes(result), (std::vector<int32>{1, 2, 3}));
    const ASpeakerArrangement copy(surround);
    EXPECT_EQ(codes(copy), codes(surround));
}

TEST(ASpeakerArrangement, RestoringTakesStereoForWideArrangements)
{
    // Types 0 and 1 come back unchanged, while the six speakers of 15 shrink to the stereo pair in
    // both storage forms.
    for (int32 type : {0, 1, 15})
    {
        SCOPED_TRACE(type);
        const std::vector<int32> expected =
            type == 15 ? codes(ASpeakerArrangement(1)) : codes(ASpeakerArrangement(type));

        FAttributes list;
        ASpeakerArrangement(type).storeAttributes(list);
        // Starts from another type, so a restore that left the old speakers in place would show.
        ASpeakerArrangement fromList(11);
        EXPECT_TRUE(fromList.restoreAttributes(list));
        EXPECT_EQ(codes(fromList), expected);

        FMemoryStream stream;
        {
            // The writer's scope ends before the stream is rewound and read.
            FNewArchive writer(&stream, true);
            auto* original = new ASpeakerArrangement(type);
            ASSERT_TRUE(writer.writeObject(original, false));
            original->releaseRef();
        }
        stream.rewind();
        FNewArchive reader(&stream, false);
        CmObject* read = reader.readObject("ASpeakerArrangement", false);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(codes(*static_cast<ASpeakerArrangement*>(read)), expected);
        read->releaseRef();
    }
    // The stored codes themselves, as the audio file reads them back.
    FAttributes list;
    ASpeakerArrangement(15).storeAttributes(list);
    ASpeakerArrangement stored;
    EXPECT_TRUE(ASpeakerArrangement::readStoredTypes(list, stored));
    EXPECT_EQ(codes(stored), codes(ASpeakerArrangement(15)));
}

TEST(ASpeakerArrangement, ARecordCountBeyondTheDataEndsAtTheFirstFailedRead)
{
    // A count of a billion speakers with two codes behind it: reading takes
    // the two and stops, rather than adding speakers from an empty stream.
    FMemoryStream stream;
    stream.writeInt32(1'000'000'000);
    stream.writeInt32(1);
    stream.writeInt32(2);
    stream.rewind();
    FNewArchive reader(&stream, false);
    ASpeakerArrangement arrangement;
    arrangement.readBinary(reader);
    EXPECT_EQ(codes(arrangement), (std::vector<int32>{1, 2}));
    // One count and two codes of four bytes each make 12.
    EXPECT_EQ(stream.tell(), 12);
}
