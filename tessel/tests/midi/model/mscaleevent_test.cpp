#include "midi/model/mscaleevent.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

template <class Kind>
Kind* throughBinary(Kind* event)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(event, true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject(event->className(), true);
    EXPECT_EQ(reader.getError(), 0);
    return static_cast<Kind*>(read);
}

template <class Kind>
Kind* throughXml(Kind* event)
{
    FMemoryStream stream;
    {
        FXmlArchive writer(&stream, true);
        EXPECT_TRUE(writer.addRoot("Event", event));
        EXPECT_TRUE(writer.write("ScaleTest"));
    }
    stream.rewind();
    FXmlArchive reader(&stream, false);
    if (!reader.read("ScaleTest")) return nullptr;
    // The caller's, beyond the reader.
    auto* read = static_cast<Kind*>(reader.getRootObjects().getXmlObject("Event", event->className()));
    if (read) read->retain();
    return read;
}

} // namespace

TEST(MScaleProcessor, CorrectsNotesWithTheTablesPreferences)
{
    MScaleProcessor scales;
    const struct
    {
        int32 scale, note, root, expected;
    } cases[] = {
        {0, 61, 0, 62},   // C sharp in C major goes up to D
        {0, 63, 0, 64},   // D sharp to E
        {0, 66, 0, 67},   // F sharp to G
        {0, 68, 0, 69},   // G sharp to A
        {0, 70, 0, 69},   // A sharp down to A
        {0, 60, 0, 60},   // in the scale
        {4, 65, 0, 64},   // F in C pentatonic goes down to E
        {4, 71, 0, 69},   // B in C pentatonic: down to A, as the table prefers
        {10, 70, 0, 72},  // B flat in C balinese: up to the next root
        {0, 62, 2, 62},   // D major: D is the root
        {0, 65, 2, 66},   // F in D major goes to F sharp
        {1, 68, 0, 68},   // G sharp is in C harmonic minor
        {0, 127, 0, 127}, // G at the top stays
        {0, 126, 0, 127}, // F sharp at the top goes up to G
    };
    for (const auto& c : cases)
        EXPECT_EQ(scales.correctNote(c.scale, c.note, c.root), c.expected)
            << c.scale << " " << c.note << " " << c.root;
    for (int32 note = 0; note < 128; ++note)
        for (int32 root : {0, 5, 11})
            EXPECT_EQ(scales.correctNote(MScaleProcessor::kNoScale, note, root), note);
    // Every correction lands in the scale, from any row, root and note.
    for (int32 scale = 0; scale < MScaleProcessor::kNoScale; ++scale)
        for (int32 root = 0; root < 12; ++root)
            for (int32 note = 12; note < 116; ++note)
            {
                const int32 corrected = scales.correctNote(scale, note, root);
                EXPECT_LE(std::abs(corrected - note), 2) << scale << " " << root << " " << note;
                EXPECT_TRUE(scales.isInScale(scale, corrected, root)) << scale << " " << root << " " << note;
            }
    EXPECT_TRUE(scales.isInScale(1, 68, 0));
    EXPECT_FALSE(scales.isInScale(0, 68, 0));
}

TEST(MScaleProcessor, NamesAndIndices)
{
    MScaleProcessor scales;
    EXPECT_EQ(scales.getScaleCount(), 27);
    EXPECT_EQ(std::u16string(scales.getScaleName(27)), u"No Scale");
    EXPECT_EQ(std::u16string(scales.getScaleName(-1)), u"No Scale");
    EXPECT_EQ(std::u16string(scales.getScaleName(0)), u"Major");
    EXPECT_EQ(std::u16string(scales.getScaleName(26)), u"Locrian");
    EXPECT_EQ(scales.getScaleIndex(u"Dorian"), 21);
    EXPECT_EQ(scales.getScaleIndex(u"Aeolian (nat. minor)"), 25);
    EXPECT_EQ(scales.getScaleIndex(u"No Scale"), 27);
    EXPECT_EQ(scales.getScaleIndex(u"dorian"), -1);
    EXPECT_EQ(scales.getScaleIndex(nullptr), -1);
    // The modes are the major mask shifted with its sign, and every row differs.
    const int32 shifts[] = {2, 4, 5, 7, 9, 11};
    for (int32 i = 0; i < 6; ++i)
        EXPECT_EQ(MScaleProcessor::getScaleMask(21 + i),
                  static_cast<uint32>(static_cast<int32>(MScaleProcessor::getScaleMask(0)) >> shifts[i]));
    for (int32 a = 0; a < 28; ++a)
        for (int32 b = a + 1; b < 28; ++b)
            EXPECT_NE(MScaleProcessor::getScaleMask(a), MScaleProcessor::getScaleMask(b)) << a << " " << b;
}

TEST(MScaleProcessor, NoteMaps)
{
    MScaleProcessor scales;
    // Onto "No Scale": the plain correction.
    scales.prepareNoteMap(0, 0, 0, MScaleProcessor::kNoScale, 0);
    for (int32 note = 0; note < 128; ++note)
        EXPECT_EQ(scales.mapNote(0, note), scales.correctNote(0, note, 0)) << note;
    // C major onto itself keeps every note of the scale.
    scales.prepareNoteMap(0, 0, 0, 0, 0);
    for (int32 note = 0; note < 128; ++note)
    {
        const int32 mapped = scales.mapNote(0, note);
        EXPECT_GE(mapped, 0);
        EXPECT_LE(mapped, 127);
        if (scales.isInScale(0, note, 0))
        {
            EXPECT_EQ(mapped, note) << note;
        }
    }
    // C major onto C minor (aeolian): the map stays within the range and in
    // the source scale's notes, and the copy carries it.
    scales.prepareNoteMap(0, 0, 0, 25, 0);
    MScaleProcessor copy(scales);
    for (int32 note = 0; note < 128; ++note)
    {
        EXPECT_EQ(copy.mapNote(0, note), scales.mapNote(0, note));
        EXPECT_TRUE(scales.isInScale(0, scales.mapNote(0, note), 0)) << note;
    }
}

TEST(MScaleEvent, NamesMasksAndBothForms)
{
    auto* major = new MScaleEvent(2, 0);
    EXPECT_EQ(major->getScaleMask(), 0xB5AB5AB5u);
    EXPECT_EQ(std::u16string(major->getTypeName()), u"Major");
    EXPECT_FALSE(major->isAudible());
    EXPECT_EQ(major->getStatus(), 22);
    auto* none = new MScaleEvent(0, MScaleProcessor::kNoScale);
    EXPECT_EQ(std::u16string(none->getTypeName()), u"");

    major->setStart(960.0);
    major->setLength(480.0);
    major->setData3(10);
    FAttributes list;
    ASSERT_TRUE(major->storeAttributes(list));
    EXPECT_EQ(list.getInt64Value("ScaleMask"), -1247061323);
    EXPECT_EQ(list.getInt64Value("ScaleRoot"), 2);
    auto* restored = new MScaleEvent;
    ASSERT_TRUE(restored->restoreAttributes(list));
    EXPECT_EQ(restored->getScaleMask(), 0xB5AB5AB5u);
    EXPECT_EQ(restored->getScaleRoot(), 2);
    EXPECT_EQ(restored->getLength(), 480.0);

    // Both keys are written even when zero.
    auto* empty = new MScaleEvent;
    FAttributes zeros;
    empty->storeAttributes(zeros);
    EXPECT_TRUE(zeros.hasAttribute("ScaleRoot"));
    EXPECT_TRUE(zeros.hasAttribute("ScaleMask"));

    // The binary form has no length, offsets or note-off velocity.
    MScaleEvent* read = throughBinary(major);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getStart(), 960.0);
    EXPECT_EQ(read->getLength(), 0.0);
    EXPECT_EQ(read->getData3(), 64);
    EXPECT_EQ(read->getScaleRoot(), 2);
    EXPECT_EQ(read->getScaleMask(), 0xB5AB5AB5u);
    read->releaseRef();

    MScaleEvent* fromXml = throughXml(major);
    ASSERT_NE(fromXml, nullptr);
    EXPECT_EQ(fromXml->getScaleMask(), 0xB5AB5AB5u);
    EXPECT_EQ(fromXml->getData3(), 10);
    fromXml->releaseRef();

    for (MScaleEvent* event : {major, none, restored, empty})
        event->releaseRef();
}

TEST(MChordEvent, TheChordByteTravelsWithCopiesAndBinaryNotWithTheProjectFile)
{
    auto* chord = new MChordEvent;
    EXPECT_EQ(std::u16string(chord->getTypeName()), u"Chord Symbol");
    EXPECT_FALSE(chord->isAudible());
    EXPECT_EQ(chord->getStatus(), 112);
    chord->setChordData(0x5A);
    chord->setStart(100.0);
    chord->setLength(50.0);

    auto* copy = static_cast<MChordEvent*>(chord->clone());
    EXPECT_EQ(copy->getChordData(), 0x5A);
    MChordEvent* read = throughBinary(chord);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getChordData(), 0x5A);
    EXPECT_EQ(read->getLength(), 50.0);
    MChordEvent* fromXml = throughXml(chord);
    ASSERT_NE(fromXml, nullptr);
    EXPECT_EQ(fromXml->getChordData(), 0);
    EXPECT_EQ(fromXml->getLength(), 50.0);
    for (MChordEvent* event : {chord, copy, read, fromXml})
        event->releaseRef();
}
