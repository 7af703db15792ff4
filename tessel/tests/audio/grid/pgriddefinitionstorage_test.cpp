// The grid's stored forms (attributes, binary record, the file's musical
// attributes), the validation of what they hold, and the grid built from the
// project's tempo and signature tracks.

#include "audio/files/audiofile.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/grid/pgriddefinition.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/uhostlist.h"
#include "base/streams/fmemorystream.h"
#include "base/utilities/cmrational.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

PGridDefinition* markedGrid()
{
    auto* grid = new PGridDefinition;
    grid->setSignature(3, 4);
    grid->setBeats(24);
    grid->setTempo(96.0f);
    grid->setOffset(0.375);
    grid->setTempoAtBar(2, 72.0f);
    grid->setTempoAtBar(5, 144.0f);
    grid->setVariation(3, 2, 0.25);
    grid->setVariation(9, 3, -0.125);
    return grid;
}

// The binary record of a grid, or bytes written by hand.
struct GridRecord
{
    FMemoryStream stream;
    bool save(PGridDefinition& grid)
    {
        FNewArchive archive(&stream, true);
        return grid.writeBinary(archive);
    }
    bool load(PGridDefinition& grid)
    {
        stream.rewind();
        FNewArchive archive(&stream, false);
        return grid.readBinary(archive);
    }
};

AudioFile* memoryFile()
{
    auto* file = new AudioFile(nullptr, true);
    file->setSampleRate(44100.0f);
    file->setFrameCount(441000);
    return file;
}

} // namespace

TEST(GridStorageTest, AttributesAndBinaryRecordRoundTripEveryField)
{
    PGridDefinition* grid = markedGrid();
    FAttributes stored;
    ASSERT_TRUE(grid->storeAttributes(stored));
    EXPECT_EQ(stored.getListCount("VariationMark"), 2);
    EXPECT_EQ(stored.getListCount("TempoMark"), 2);
    PGridDefinition fromAttributes;
    ASSERT_TRUE(fromAttributes.restoreAttributes(stored));
    EXPECT_TRUE(fromAttributes.isEqual(grid));
    // The same list restores twice: its marks are read from the start again.
    PGridDefinition again;
    ASSERT_TRUE(again.restoreAttributes(stored));
    EXPECT_TRUE(again.isEqual(grid));
    EXPECT_DOUBLE_EQ(again.ppqToSeconds(7000.0), grid->ppqToSeconds(7000.0));

    GridRecord record;
    ASSERT_TRUE(record.save(*grid));
    PGridDefinition fromRecord;
    ASSERT_TRUE(record.load(fromRecord));
    EXPECT_TRUE(fromRecord.isEqual(grid));
    grid->releaseRef();
}

TEST(GridStorageTest, RestoreWithoutOffsetTempoFailsKeepsTheValuesBeforeAndNoMarks)
{
    PGridDefinition* grid = markedGrid();
    FAttributes stored;
    ASSERT_TRUE(grid->storeAttributes(stored));
    stored.removeAttribute("offsetTempo");
    PGridDefinition restored;
    restored.setVariation(1, 2, 0.5);
    EXPECT_FALSE(restored.restoreAttributes(stored));
    EXPECT_TRUE(restored.getVariations().empty());
    EXPECT_TRUE(restored.getTempoMarks().empty());
    EXPECT_FLOAT_EQ(restored.getTempo(), 96.0f);
    EXPECT_EQ(restored.getBeats(), 24);
    EXPECT_DOUBLE_EQ(restored.getOffset(), 0.375);

    // A mark's sub-list without one of its keys ends the reading.
    FAttributes broken;
    ASSERT_TRUE(grid->storeAttributes(broken));
    auto* partial = new FAttributes;
    partial->setInt("Bar", 7);
    broken.queueObject("TempoMark", partial);
    PGridDefinition partly;
    EXPECT_FALSE(partly.restoreAttributes(broken));
    EXPECT_EQ(partly.getTempoMarks().size(), 2u);
    grid->releaseRef();
}

TEST(GridStorageTest, ValuesFromFilesAreValidatedAndValidOnesKept)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* name;
        double tempo;
        int32 numerator, denominator;
        float wantTempo;
        int32 wantNumerator, wantDenominator;
    } cases[] = {
        {"valid", 133.5, 7, 8, 133.5f, 7, 8},
        {"slow tempo", 0.25, 4, 4, 1.0f, 4, 4},
        {"negative tempo", -90.0, 4, 4, 1.0f, 4, 4},
        {"tempo not a number", nan, 4, 4, 1.0f, 4, 4},
        {"numerator 0", 120.0, 0, 4, 120.0f, 4, 4},
        {"denominator 0", 120.0, 3, 0, 120.0f, 4, 4},
        {"negative denominator", 120.0, 3, -8, 120.0f, 4, 4},
        {"denominator past 1920", 120.0, 3, 4096, 120.0f, 4, 4},
    };
    for (const auto& c : cases)
    {
        PGridDefinition grid;
        FAttributes stored;
        ASSERT_TRUE(grid.storeAttributes(stored));
        stored.setFloat("Tempo", c.tempo);
        stored.setInt("SigNom", c.numerator);
        stored.setInt("SigDenom", c.denominator);
        EXPECT_TRUE(grid.restoreAttributes(stored)) << c.name;
        EXPECT_FLOAT_EQ(grid.getTempo(), c.wantTempo) << c.name;
        int32 numerator = 0, denominator = 0;
        grid.getSignature(numerator, denominator);
        EXPECT_EQ(numerator, c.wantNumerator) << c.name;
        EXPECT_EQ(denominator, c.wantDenominator) << c.name;
        // Whatever was stored, the conversions stay finite.
        EXPECT_TRUE(std::isfinite(grid.ppqToSeconds(5000.0))) << c.name;
        EXPECT_TRUE(std::isfinite(grid.secondsToPpq(3.0))) << c.name;
        Veltraxon::BarBeatPosition info;
        EXPECT_TRUE(grid.getBarInfo(5000.0, info)) << c.name;
    }

    // Marks out of order, twice, and not numbers: sorted, once each.
    PGridDefinition grid;
    FAttributes stored;
    grid.setBeats(32);
    ASSERT_TRUE(grid.storeAttributes(stored));
    const double marks[][2] = {{960.0, 0.5}, {480.0, 0.25}, {960.0, 0.75}, {nan, 0.1}, {240.0, nan}};
    for (const auto& mark : marks)
    {
        auto* entry = new FAttributes;
        entry->setFloat("PPQ Source", mark[0]);
        entry->setFloat("Beat Offset", mark[1]);
        stored.queueObject("VariationMark", entry);
    }
    const double tempi[][2] = {{5, 0.5}, {2, 2.0}, {5, 0.25}, {3, 0.001}};
    for (const auto& mark : tempi)
    {
        auto* entry = new FAttributes;
        entry->setInt("Bar", static_cast<int64>(mark[0]));
        entry->setFloat("Tempo-Scaling", mark[1]);
        stored.queueObject("TempoMark", entry);
    }
    ASSERT_TRUE(grid.restoreAttributes(stored));
    ASSERT_EQ(grid.getVariations().size(), 2u);
    EXPECT_DOUBLE_EQ(grid.getVariations()[0].ppqSource, 480.0);
    EXPECT_DOUBLE_EQ(grid.getVariations()[1].ppqSource, 960.0);
    EXPECT_DOUBLE_EQ(grid.getVariations()[1].beatOffset, 0.5);
    ASSERT_EQ(grid.getTempoMarks().size(), 3u);
    EXPECT_EQ(grid.getTempoMarks()[0].bar, 2);
    EXPECT_EQ(grid.getTempoMarks()[1].bar, 3);
    EXPECT_EQ(grid.getTempoMarks()[2].bar, 5);
    EXPECT_DOUBLE_EQ(grid.getTempoMarks()[2].tempoScaling, 0.5);
    float tempo = 0.0f;
    grid.tempoAtBar(3, tempo);
    EXPECT_FLOAT_EQ(tempo, 1.0f);
}

TEST(GridStorageTest, AMarkThatTakesTheTempoPastTheLargestStillConvertsBothWays)
{
    PGridDefinition grid;
    grid.setBeats(16);
    FAttributes stored;
    ASSERT_TRUE(grid.storeAttributes(stored));
    auto* mark = new FAttributes;
    mark->setInt("Bar", 0);
    mark->setFloat("Tempo-Scaling", 2.0e97);
    stored.queueObject("TempoMark", mark);
    ASSERT_TRUE(grid.restoreAttributes(stored));
    // Bar 0 keeps the base tempo; every later bar lasts next to nothing.
    for (double ticks : {100.0, 1920.0, 2500.0, 7680.0, 1.0e9})
    {
        const double seconds = grid.ppqToSeconds(ticks);
        EXPECT_TRUE(std::isfinite(seconds)) << ticks;
        EXPECT_TRUE(std::isfinite(grid.secondsToPpq(seconds))) << ticks;
    }
    EXPECT_NEAR(grid.secondsToPpq(grid.ppqToSeconds(100.0)), 100.0, 1e-9);
}

TEST(GridStorageTest, DamagedBinaryRecordsFail)
{
    PGridDefinition* grid = markedGrid();
    GridRecord whole;
    ASSERT_TRUE(whole.save(*grid));
    const int64 size = whole.stream.getSize();
    // Every cut of the record fails.
    for (int64 cut : {int64(0), int64(8), int64(23), int64(40), size - 1})
    {
        GridRecord shortRecord;
        shortRecord.stream.write(whole.stream.getData(), static_cast<int32>(cut));
        PGridDefinition loaded;
        EXPECT_FALSE(shortRecord.load(loaded)) << cut;
    }
    // A negative tempo-mark count; a variation count far beyond the bytes.
    GridRecord negative;
    {
        FStream& out = negative.stream;
        for (int32 v : {4, 4, 8})
            out.writeInt32(v);
        out.writeFloat(120.0f);
        out.writeFloat(120.0f);
        out.writeInt32(0);
        out.writeInt32(-1);
        out.writeFloat(0.0f);
    }
    PGridDefinition loaded;
    EXPECT_FALSE(negative.load(loaded));
    GridRecord huge;
    {
        FStream& out = huge.stream;
        for (int32 v : {4, 4, 8})
            out.writeInt32(v);
        out.writeFloat(120.0f);
        out.writeFloat(120.0f);
        out.writeInt32(INT32_MAX);
        out.writeDouble(480.0);
        out.writeDouble(0.5);
    }
    EXPECT_FALSE(huge.load(loaded));
    EXPECT_EQ(loaded.getVariations().size(), 1u);
    grid->releaseRef();
}

TEST(GridStorageTest, TheFileCarriesTheGridAndItsMarksOnlyWhenThereAreAny)
{
    AudioFile* file = memoryFile();
    PGridDefinition* grid = markedGrid();
    ASSERT_TRUE(grid->writeToFile(file, false));
    EXPECT_FALSE(grid->isFileDirty());
    EXPECT_TRUE(file->hasInfo("AudioBeatList"));
    EXPECT_TRUE(file->hasInfo("AudioTempiList"));
    auto* signature = dynamic_cast<CmRational*>(file->getObjectInfo("MusicalSignature"));
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->getNumerator(), 3);
    EXPECT_EQ(signature->getDenominator(), 4);

    PGridDefinition back;
    ASSERT_TRUE(back.readFromFile(file, false));
    EXPECT_TRUE(back.isEqual(grid));

    // Without marks neither list is written, and the lists of before go.
    grid->clear();
    ASSERT_TRUE(grid->writeToFile(file, false));
    EXPECT_FALSE(file->hasInfo("AudioBeatList"));
    EXPECT_FALSE(file->hasInfo("AudioTempiList"));

    // A clean grid without commit touches nothing.
    file->setFloatInfo("MusicalTempo", 99.0, 0);
    EXPECT_TRUE(grid->writeToFile(file, false));
    double tempo = 0.0;
    ASSERT_TRUE(file->getFloatInfo("MusicalTempo", tempo));
    EXPECT_DOUBLE_EQ(tempo, 99.0);
    // Commit on a file that cannot write its attributes fails and stays dirty.
    grid->setTempo(100.0f);
    EXPECT_FALSE(grid->writeToFile(file, true));
    EXPECT_TRUE(grid->isFileDirty());
    EXPECT_FALSE(grid->writeToFile(nullptr, false));
    grid->releaseRef();
    file->releaseRef();
}

TEST(GridStorageTest, ReadingAFileTakesTheRhythmUpbeatAndMarks)
{
    AudioFile* file = memoryFile();
    PGridDefinition untouched;
    untouched.setOffset(0.5);
    EXPECT_FALSE(untouched.readFromFile(file, false));
    EXPECT_DOUBLE_EQ(untouched.getOffset(), 0.5);

    file->setFloatInfo("MusicalTempo", 90.0, 0);
    file->setIntInfo("MusicalBeats", 10, 0);
    auto* signature = new CmRational(5, 4);
    file->setObjectInfo("MusicalSignature", signature, 0);
    signature->releaseRef();
    file->setFloatInfo("MusicalUpbeat", 0.25, 0);
    Veltraxon::IList* beats = MediaInfo::newObjectList();
    WzMedia::IAttributes* entry = MediaInfo::newAttributeSet();
    MediaInfo::setFloat(entry, "AudioMarkerPpq", 960.0, 0);
    beats->add(entry);
    entry->release();
    MediaInfo::setObject(&file->getAttributes(), "AudioBeatList", beats, 0);
    beats->release();

    PGridDefinition grid;
    ASSERT_TRUE(grid.readFromFile(file, false));
    EXPECT_FLOAT_EQ(grid.getTempo(), 90.0f);
    EXPECT_FLOAT_EQ(grid.getOffsetTempo(), 90.0f);
    EXPECT_EQ(grid.getBeats(), 10);
    EXPECT_DOUBLE_EQ(grid.getOffset(), 0.25);
    int32 numerator = 0, denominator = 0;
    grid.getSignature(numerator, denominator);
    EXPECT_EQ(numerator, 5);
    ASSERT_EQ(grid.getVariations().size(), 1u);
    EXPECT_DOUBLE_EQ(grid.getVariations()[0].ppqSource, 960.0);
    EXPECT_DOUBLE_EQ(grid.getVariations()[0].beatOffset, 0.0);

    file->setFloatInfo("MusicalUpTempo", 70.0, 0);
    ASSERT_TRUE(grid.readFromFile(file, false));
    EXPECT_FLOAT_EQ(grid.getOffsetTempo(), 70.0f);
    file->releaseRef();
}

class GridFromProjectTest : public testing::Test
{
protected:
    GridFromProjectTest() : root(new MRoot(&document)) {}
    ~GridFromProjectTest() override { root->releaseRef(); }

    MTempoTrackEvent* tempo() { return root->getTempoTrackEvent(); }

    GDocument document;
    MRoot* root;
};

TEST_F(GridFromProjectTest, TempoEventsOnBarLinesGiveBarMarksOnly)
{
    // 120 BPM, then 60 from bar 2 (4 s): 10 s are 2 bars and 6 quarters.
    ASSERT_TRUE(tempo()->setTempoAt(3840.0, 60.0f, 0));
    PGridDefinition grid;
    EXPECT_EQ(grid.defineFromProject(root, 0.0, 10.0), 0);
    EXPECT_EQ(grid.getBeats(), 14);
    EXPECT_DOUBLE_EQ(grid.getOffset(), 0.0);
    EXPECT_FLOAT_EQ(grid.getTempo(), 120.0f);
    ASSERT_EQ(grid.getTempoMarks().size(), 1u);
    EXPECT_EQ(grid.getTempoMarks()[0].bar, 2);
    EXPECT_DOUBLE_EQ(grid.getTempoMarks()[0].tempoScaling, 0.5);
    EXPECT_TRUE(grid.getVariations().empty());
    EXPECT_NEAR(grid.ppqToSeconds(14 * 480.0), 10.0, 1e-9);
}

TEST_F(GridFromProjectTest, ARampPlacesEverySixteenthAndTheGridFollowsTheProject)
{
    ASSERT_TRUE(tempo()->setTempoAt(1920.0, 120.0f, 1));
    ASSERT_TRUE(tempo()->setTempoAt(3840.0, 80.0f, 0));
    PGridDefinition grid;
    const int32 level = grid.defineFromProject(root, 0.0, 8.0);
    EXPECT_GE(level, 4);
    EXPECT_FALSE(grid.getVariations().empty());
    // Every sixteenth of the ramp bar lies where the project has it.
    for (int64 j = 16; j < 32; ++j)
    {
        double seconds = 0.0;
        grid.positionToTime(j, level, seconds);
        EXPECT_NEAR(seconds, tempo()->ppqToSeconds(static_cast<double>(j) * 120.0), 1e-6) << j;
    }
}

TEST_F(GridFromProjectTest, ASpanFromTheMiddleOfABarStartsItsGridAtTheNextBarLine)
{
    PGridDefinition grid;
    grid.clearChangeFlags();
    EXPECT_EQ(grid.defineFromProject(root, 1.0, 4.0), 0);
    EXPECT_DOUBLE_EQ(grid.getOffset(), 1.0);
    EXPECT_NE(grid.getChangeFlags() & PGridDefinition::kOffsetChanged, 0);
    EXPECT_EQ(grid.getBeats(), 8);
    EXPECT_FLOAT_EQ(grid.getTempo(), 120.0f);
}
