// MIDI loop files written from a part of an imported project's instrument
// track and read back: the file's three lists and their order, the musical
// attributes at the part's start, the rewrite of the metadata that never
// loses the part or the template, and the reads of part and track.

#include "midi/loops/pmidiloopfile.h"

#include "audio/media/pattributes.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/utilities/cmrational.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/preview/pmidifile.h"
#include "model/tempo/mtempotrackevent.h"
#include "tessel/tests/midi/functions/importedprojecttesting.h"
#include "tessel/tests/midi/model/midiparttesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using ImportedTesting::ImportedProject;

// A beat is 1920 / denominator ticks in whole numbers, and a started beat counts in full. 3360
// ticks over 8 are 3360 / 240 = 14 beats; 3361 over 4 are seven beats of 480 and one tick, so 8.
// With 4000 the division gives 0, and the beat falls back to 480.
TEST(MidiLoopBeats, APartsLengthCountsWholeBeatsOfItsSignature)
{
    const struct
    {
        int64 ticks;
        int32 denominator;
        int64 beats;
    } cases[] = {
        {3360, 4, 7},   // seven quarter notes
        {3360, 8, 14},  // beats of 240 ticks
        {3361, 4, 8},   // a tick more starts another beat
        {3359, 4, 7},
        {960, 0, 2},    // no denominator: beats of 480
        {961, 0, 3},
        {3360, 16, 28}, // beats of 120
        {3360, 2, 4},   // beats of 960
        {100, 4000, 1}, // a beat of no ticks counts as 480
        {0, 4, 0},
        {-480, 4, 0},
    };
    // EXPECT keeps the loop going after a mismatch, and the message names the case, so one run
    // shows every wrong row.
    for (const auto& c : cases)
        EXPECT_EQ(PMidiLoopFile::musicalBeats(c.ticks, c.denominator), c.beats)
            << c.ticks << " ticks over " << c.denominator;
}

// A project with one instrument track holding a part of 3360 ticks (notes
// at 0 and 960) and the imported MIDI track beside it.
class MidiLoopFileTest : public ::testing::Test
{
protected:
    // The instrument track and the part are inserted into the project's tree and not released by
    // TearDown(), which gives back only the lane context and a file system created here.
    void SetUp() override
    {
        // An instance that already exists is used as it is; files then stays null and TearDown()
        // leaves that instance alone.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        MInstrumentTrack::startUp();
        instrument = MInstrumentTrackEvent::create(project.project.root);
        ASSERT_NE(instrument, nullptr);
        instrument->setName(u"Keys");
        MidiPartTesting::insert(project.project.root->getChildNode(), instrument);
        std::vector<MMidiPartEvent*> imported = project.parts(project.tracks()[0]);
        ASSERT_FALSE(imported.empty());
        // A duplicate is renamed, moved and resized, so the part on the imported MIDI track keeps
        // its own values.
        part = static_cast<MMidiPartEvent*>(static_cast<MEvent*>(imported[0])->duplicate(0));
        ASSERT_NE(part, nullptr);
        part->setName(u"Groove");
        part->setStart(0);
        // Seven quarter notes of 480 ticks, the length behind the beat counts that the tests read
        // back.
        part->setLength(3360);
        MidiPartTesting::insert(instrument->getChildNode(), part);
        // The context of the instrument track's child node is what tells write() which track the
        // part lies on; the tests pass others to see the write refused.
        lane = MContext::createContext(instrument->getChildNode());
        ASSERT_NE(lane, nullptr);
    }
    void TearDown() override
    {
        if (lane) lane->releaseRef();
        if (files) files->releaseRef();
    }

    std::string at(const char* name) { return project.folder.at(name); }
    // Makes a new path object on each call. The tests hand it to a PMidiLoopFile without releasing
    // it themselves, but wrap it in Held where it only goes to isMidiLoopFile().
    static FNPath* pathOf(const std::string& native) { return new FNPath(FNPath::fromNative(native, FPath::kFile)); }
    // A new loop file written from the part, with the user's attributes.
    bool save(const std::string& native, MContext* context)
    {
        // The file is released whether or not the write succeeded, so callers get only the result
        // and must open the path again to look at the content.
        auto* file = new PMidiLoopFile(PMidiLoopFile::kNew, pathOf(native));
        WzMedia::PAttributes* set = file->getAttributes();
        // The values are of different kinds, an 8-bit string, an integer and a 16-bit string, so
        // that reading back can show that the kind survives along with the value.
        set->setAttribute("MusicalCategory", Variant("Keyboard"), 0);
        set->setAttribute("MediaRating", Variant(int64(4)), 0);
        set->setAttribute("MediaComment", Variant(u"kept"), 0);
        // Flagged as a file attribute, this one must not reach the written metadata.
        set->setAttribute("FileSize", Variant(int64(99)), WzMedia::kFileAttribute);
        const bool written = file->write(part, context);
        file->releaseRef();
        return written;
    }

    // Each note gives its start, length, note number and velocity in that order: the second starts
    // at 960, lasts 240 ticks and is note 64 at velocity 90.
    ImportedProject project{{"n:0:240:60:100:0,n:960:240:64:90:0"}};
    FNFileSystem* files = nullptr;
    MInstrumentTrackEvent* instrument = nullptr;
    MMidiPartEvent* part = nullptr;
    MContext* lane = nullptr;
};

TEST_F(MidiLoopFileTest, SavingWritesThePartTheTemplateAndTheMetadataInOrderWithoutFileAttributes)
{
    const std::string loop = at("groove.midiloop");
    ASSERT_TRUE(save(loop, lane));
    const std::string text = QuivraTesting::readFile(loop);
    const size_t root = text.find("<midiloop");
    const size_t midipart = text.find("midipart");
    const size_t trackTemplate = text.find("tracktemplate");
    const size_t metadata = text.find("metadata");
    // Two presence checks are enough for four positions. A missing text gives npos, the largest
    // size_t, so once metadata is known to be found, the chain of EXPECT_LT below fails for either
    // of the two in between.
    ASSERT_NE(root, std::string::npos) << text;
    ASSERT_NE(metadata, std::string::npos) << text;
    EXPECT_LT(root, midipart);
    EXPECT_LT(midipart, trackTemplate);
    EXPECT_LT(trackTemplate, metadata);
    EXPECT_EQ(text.find("FileSize"), std::string::npos) << "a file attribute stays out";
    // The search text ends in a dot, so the loop file itself does not match, only names that
    // continue after its extension.
    for (const auto& entry : std::filesystem::directory_iterator(project.folder.path))
        EXPECT_EQ(entry.path().filename().string().find("groove.midiloop."), std::string::npos)
            << "no temporary is left: " << entry.path();

    // Read back as a user's loop.
    FNPath* path = pathOf(loop);
    EXPECT_TRUE(PMidiLoopFile::isMidiLoopFile(path));
    auto* back = new PMidiLoopFile(PMidiLoopFile::kExisting, path);
    WzMedia::PAttributes* set = back->getAttributes();
    Variant value;
    // Zero means the attribute was found. save() sets no MediaType, beats, tempo, signature or
    // FilePath, so these values come from the loop file class itself.
    ASSERT_EQ(set->getAttribute("MediaType", value), 0);
    ASSERT_EQ(value.getKind(), Variant::kString8);
    EXPECT_STREQ(value.string8, "MidiLoop");
    uint32 flags = 0;
    ASSERT_EQ(set->getAttributeFlags("MediaType", flags), 0);
    EXPECT_TRUE(flags & WzMedia::kWriteProtected);
    ASSERT_EQ(set->getAttribute("MusicalBeats", value), 0);
    EXPECT_EQ(value.getKind(), Variant::kInteger);
    // 3360 ticks in 4/4 make 3360 / 480 = 7 beats.
    EXPECT_EQ(int64(+value.intValue), 7);
    ASSERT_EQ(set->getAttribute("MusicalTempo", value), 0);
    EXPECT_EQ(value.getKind(), Variant::kFloat);
    EXPECT_DOUBLE_EQ(double(+value.floatValue), 120.0);
    ASSERT_EQ(set->getAttribute("MusicalSignature", value), 0);
    // The signature is held as an object in the variant, so it is cast by class name first and
    // then to the C++ type.
    auto* signature = dynamic_cast<CmRational*>(CmObject::castFromUnknown(value.object, "CmRational"));
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->getNumerator(), 4);
    EXPECT_EQ(signature->getDenominator(), 4);
    ASSERT_EQ(set->getAttribute("FilePath", value), 0);
    EXPECT_EQ(value.getKind(), Variant::kString16);
    EXPECT_EQ(utf8Of(Veltraxon::String(value.string16)), loop);
    ASSERT_EQ(set->getAttribute("MediaRating", value), 0);
    EXPECT_EQ(int64(+value.intValue), 4) << "the user's attributes with their kinds";
    ASSERT_EQ(set->getAttribute("MediaComment", value), 0);
    EXPECT_EQ(value.getKind(), Variant::kString16);
    EXPECT_FALSE(set->hasAttribute("FileSize"));

    // The part comes back with its notes and the loop's tempo, the track as
    // an instrument track.
    MMidiPartEvent* read = back->readPart();
    // readPart() hands out a reference that the caller has to release, as does readTrackTemplate()
    // below.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(utf8Of(Veltraxon::String(read->getName())), "Groove") << "the stored name over the new part's";
    EXPECT_EQ(ImportedTesting::importedEventsOf(read->getChildNode()).size(), 2u);
    double tempo = 0;
    EXPECT_TRUE(read->getTempo(tempo));
    EXPECT_DOUBLE_EQ(tempo, 120.0);
    read->releaseRef();
    CmObject* track = back->readTrackTemplate();
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->isA("MInstrumentTrackEvent"));
    track->releaseRef();
    back->releaseRef();
}

TEST_F(MidiLoopFileTest, TheSignatureAtThePartsStartCountsItsBeats)
{
    MSignatureTrackEvent* signatures = project.project.root->getSignatureTrackEvent();
    ASSERT_NE(signatures, nullptr);
    // The signature has to be in place before saving, because the beats are worked out from the
    // signature at the part's start, here tick 0.
    MAccessor* accessor = signatures->getSignatureNode()->createAccessor(MAccessor::kWrite);
    auto* sixEight = new MTimeSignatureEvent(0, 6, 8);
    // A refused insert leaves the event with the caller, who then has to release it.
    if (!accessor->insert(sixEight)) sixEight->releaseRef();
    accessor->releaseRef();
    // Makes sure the project really is in 6/8, so that a wrong beat count below points to the loop
    // file and not to the setup.
    ASSERT_EQ(signatures->getSignatureAt(0).denominator, 8);

    const std::string loop = at("six.midiloop");
    ASSERT_TRUE(save(loop, lane));
    auto* back = new PMidiLoopFile(PMidiLoopFile::kExisting, pathOf(loop));
    Variant value;
    ASSERT_EQ(back->getAttributes()->getAttribute("MusicalBeats", value), 0);
    // A beat is now an eighth of 240 ticks, so 3360 / 240 = 14, where quarters would have given 7.
    EXPECT_EQ(int64(+value.intValue), 14);
    back->releaseRef();
}

TEST_F(MidiLoopFileTest, APartOutsideAnInstrumentTrackWritesNothing)
{
    // This context belongs to the imported MIDI track: there is a track, but not an instrument
    // track.
    MContext* plain = MContext::createContext(project.tracks()[0]->getChildNode());
    const std::string loop = at("plain.midiloop");
    EXPECT_FALSE(save(loop, plain));
    EXPECT_FALSE(save(loop, project.rootContext)) << "no track at all";
    // A refusal must come before anything is created on disk, so not even an empty file may
    // appear.
    EXPECT_FALSE(std::filesystem::exists(loop));
    plain->releaseRef();

    // An existing file is never written as a new one.
    auto* existing = new PMidiLoopFile(PMidiLoopFile::kExisting, pathOf(loop));
    // Part and lane are the ones that succeed elsewhere, so only the kExisting mode can be the
    // reason for the refusal.
    EXPECT_FALSE(existing->write(part, lane));
    existing->releaseRef();
    EXPECT_FALSE(std::filesystem::exists(loop));
}

TEST_F(MidiLoopFileTest, RewritingTheAttributesKeepsThePartAndTemplateAndLeavesAnIncompleteFileAlone)
{
    const std::string loop = at("rewrite.midiloop");
    ASSERT_TRUE(save(loop, lane));
    // Taken before the rewrite, so the damaged copy further down is built from the file as it was
    // first saved.
    const std::string before = QuivraTesting::readFile(loop);
    auto* file = new PMidiLoopFile(PMidiLoopFile::kExisting, pathOf(loop));
    file->getAttributes()->setAttribute("MusicalStyle", Variant("Funk"), 0);
    ASSERT_TRUE(file->saveInfo());
    file->releaseRef();
    // A second object has to read from disk; asking the first one would only show the value it
    // still held in memory.
    auto* again = new PMidiLoopFile(PMidiLoopFile::kExisting, pathOf(loop));
    Variant value;
    ASSERT_EQ(again->getAttributes()->getAttribute("MusicalStyle", value), 0);
    EXPECT_STREQ(value.string8, "Funk");
    MMidiPartEvent* read = again->readPart();
    ASSERT_NE(read, nullptr) << "the part is still there";
    EXPECT_EQ(ImportedTesting::importedEventsOf(read->getChildNode()).size(), 2u);
    read->releaseRef();
    CmObject* track = again->readTrackTemplate();
    ASSERT_NE(track, nullptr) << "the template is still there";
    track->releaseRef();
    again->releaseRef();

    // Without a template the rewrite refuses and the bytes stay.
    const std::string broken = at("broken.midiloop");
    std::string text = before;
    const size_t start = text.find("tracktemplate");
    ASSERT_NE(start, std::string::npos);
    // Both words have 13 letters, so the file keeps its length, and only the first occurrence
    // changes. The list can then no longer be found under its name while the rest stays as
    // written.
    text.replace(start, std::strlen("tracktemplate"), "somethingelse");
    ASSERT_TRUE(QuivraTesting::writeFile(broken, text));
    auto* incomplete = new PMidiLoopFile(PMidiLoopFile::kExisting, pathOf(broken));
    incomplete->getAttributes()->setAttribute("MusicalStyle", Variant("Funk"), 0);
    EXPECT_FALSE(incomplete->writeAttributes());
    EXPECT_EQ(incomplete->readTrackTemplate(), nullptr);
    incomplete->releaseRef();
    // Compared with the damaged text rather than with the original, since that is what was on disk
    // when the rewrite was refused.
    EXPECT_EQ(QuivraTesting::readFile(broken), text) << "byte for byte";
}

TEST_F(MidiLoopFileTest, ThePreviewsMidiFileHoldsWhatLiesInsideThePartFromItsOffsetAtTheLoopsTempo)
{
    // The part starts at the second note and ends 120 ticks into it: the
    // first note lies before it, the second is cut at its end.
    part->setOffset(480);
    // The part now covers 480 to 1080 of its content. The first note ends at 240 and drops out;
    // the second starts at 960 - 480 = 480 and would end at 720, beyond the 600 ticks.
    part->setLength(600);
    const std::string loop = at("cut.midiloop");
    ASSERT_TRUE(save(loop, lane));
    auto* file = new PMidiLoopFile(PMidiLoopFile::kExisting, pathOf(loop));
    // Set on the open object and not saved: the preview has to follow the attributes in memory,
    // not the 120 stored in the file.
    file->getAttributes()->setAttribute("MusicalTempo", Variant(90.0), 0);
    // Starts at a value no part can have, so the checks show that the call itself wrote the
    // length.
    int64 length = -1;
    PMidiFile* midi = file->readMidiFile(length);
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(length, 600);
    EXPECT_EQ(midi->getDivision(), 480);
    std::vector<std::string> events;
    for (const PMidiFile::Event& event : midi->getEvents())
    {
        std::string text = std::to_string(event.tick);
        // std::to_string takes the byte as an int, so it is written as a decimal number and not as
        // a character.
        for (uint8 byte : event.bytes)
            text += " " + std::to_string(byte);
        events.push_back(text);
    }
    // Status 144 is a note-on and 128 a note-off on the first MIDI channel. The note-off falls on
    // 600, the part's end, instead of 720.
    EXPECT_EQ(events, (std::vector<std::string>{"480 144 64 90", "600 128 64 0"}));
    // One quarter at 90 beats a minute lasts 60 / 90 = 0.667 seconds; at the stored 120 it would
    // be 0.5.
    EXPECT_NEAR(midi->secondsAt(480), 480.0 / 480.0 * 60.0 / 90.0, 1e-6) << "at the loop's tempo";
    midi->releaseRef();
    file->releaseRef();

    // A new file has no part to play.
    auto* fresh = new PMidiLoopFile;
    length = -1;
    EXPECT_EQ(fresh->readMidiFile(length), nullptr);
    // Without a part the length is set to 0 as well, so the -1 from before does not survive the
    // failed call.
    EXPECT_EQ(length, 0);
    fresh->releaseRef();
}

TEST_F(MidiLoopFileTest, ReadingTakesOnlyLoopsAndInstrumentTracks)
{
    // Another archive: no loop, no attributes beyond the empty set.
    const std::string other = at("other.midiloop");
    ASSERT_TRUE(QuivraTesting::writeFile(other, "<?xml version=\"1.0\"?>\n<trackpreset></trackpreset>\n"));
    auto* notLoop = new PMidiLoopFile(PMidiLoopFile::kExisting, pathOf(other));
    EXPECT_FALSE(notLoop->loadMetadata());
    // A failed load is not turned into a success by asking again, and reading the part afterwards
    // gives null.
    EXPECT_FALSE(notLoop->loadMetadata()) << "once only";
    EXPECT_EQ(notLoop->readPart(), nullptr);
    notLoop->releaseRef();
    EXPECT_FALSE(PMidiLoopFile::isMidiLoopFile(MidiPartTesting::Held<FNPath>(pathOf(other)).get()));

    // A loop of the right content under another file type is no loop file.
    const std::string loop = at("keys.midiloop");
    ASSERT_TRUE(save(loop, lane));
    const std::string renamed = at("keys.xml");
    // The bytes are identical to those of a valid loop, so only the file's extension can make the
    // difference.
    std::filesystem::copy_file(loop, renamed);
    EXPECT_FALSE(PMidiLoopFile::isMidiLoopFile(MidiPartTesting::Held<FNPath>(pathOf(renamed)).get()));

    // A template naming the MIDI track's class makes no track.
    std::string text = QuivraTesting::readFile(loop);
    const size_t name = text.find("MInstrumentTrackEvent");
    ASSERT_NE(name, std::string::npos) << text;
    // Only the class name inside the template is exchanged; the part's own data is untouched and
    // must still be readable.
    text.replace(name, std::strlen("MInstrumentTrackEvent"), "MMidiTrackEvent");
    const std::string midi = at("midi.midiloop");
    ASSERT_TRUE(QuivraTesting::writeFile(midi, text));
    auto* midiLoop = new PMidiLoopFile(PMidiLoopFile::kExisting, pathOf(midi));
    EXPECT_EQ(midiLoop->readTrackTemplate(), nullptr);
    MMidiPartEvent* read = midiLoop->readPart();
    // EXPECT instead of ASSERT lets the test carry on to release midiLoop, which is why the next
    // line checks for null.
    EXPECT_NE(read, nullptr) << "the part still reads";
    if (read) read->releaseRef();
    midiLoop->releaseRef();

    // A new file reads nothing.
    auto* fresh = new PMidiLoopFile;
    EXPECT_EQ(fresh->readPart(), nullptr);
    EXPECT_EQ(fresh->readTrackTemplate(), nullptr);
    EXPECT_FALSE(fresh->canWrite());
    EXPECT_EQ(fresh->getAttributes()->countAttributes(), 0);
    fresh->releaseRef();
}

} // namespace
