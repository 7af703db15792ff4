/*
 * Exercises audio clips through their public calls: how they take their properties from a file,
 * survive being written and read back, and deal with accessors, pools, region clips and commit
 * scheduling. Most tests get a clip from the fixture, which writes a small raw file, opens it and
 * keeps a reference until teardown. State is then changed and sent either through an attribute
 * list or through a binary archive in memory, and the restored clip is compared with the source.
 * Two subclasses write older record layouts under the current class name, so that the current
 * reader has to convert them. Clips made by cloning or reading back belong to the test, which
 * releases them itself.
 */
#include "audio/events/aiffrexdata.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/events/pregionclip.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/media/mediacommit.h"
#include "audio/streams/audiocluster.h"
#include "audio/warp/paudiowarpscale.h"
#include "audiotesting.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/object/cmref.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "eventtesting.h"
#include "model/commands/mmacrocommand.h"
#include "model/events/mevent.h"
#include "audio/pool/ppool.h"
#include "model/project/pprojectedit.h"
#include "testsupport/archivetesting.h"

#include <gtest/gtest.h>

#include <vector>

#include <string>

#include <filesystem>

namespace
{

// A region of a clip: start, length and a stored "Origin" as region markers keep it.
class RegionEvent : public MEvent
{
    CM_DECLARE_CLASS_NO_RECORD(RegionEvent, MEvent)

    RegionEvent(double start, double length, double origin) : start(start), length(length), origin(origin) {}
    RegionEvent(const RegionEvent& other) = default;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    // Stores the origin alone; start and length do not go into the list.
    bool storeAttributes(FAttributes& list) override { return list.setFloat("Origin", origin); }

    // Start and length are doubles and may be fractional, as in the comparison test, where 10.7
    // and 20.2 count as 10 and 20.
    double start;
    double length;
    // A negative value means the region has no origin of its own: the region clip then adds the
    // start, as time, to the clip's origin. A value such as 7.5 is answered unchanged.
    double origin;
};

// A clip written as class version 2 wrote it: after the history an inline
// hit-point threshold and a REX object. The record is made on first use, so
// the registry finds the program's own record of the name first.
FClass& versionTwoRecord()
{
    // The record bears the regular class name with version 2, and its factory makes a plain
    // PAudioClip. Reading such a record therefore gives an ordinary clip, not a VersionTwoClip.
    static FClass record(
        "PAudioClip", &PMediaDescriptor::classRecord, []() -> CmObject* { return new PAudioClip; },
        sizeof(PAudioClip), 2);
    return record;
}

// Answers the version 2 record as its class and appends the two old fields behind the regular clip
// data, so the archive holds a record whose version and layout agree.
class VersionTwoClip : public PAudioClip
{
public:
    VersionTwoClip(AudioFile* file, float threshold, bool withRex)
        : PAudioClip(file), threshold(threshold), withRex(withRex)
    {
    }
    FClass* classInfo() const override { return &versionTwoRecord(); }
    bool writeBinary(FArchive& archive) override
    {
        // The threshold must directly follow the regular data, because the reader takes the fields
        // in this order. A failure in either write stops before the object is written.
        if (!PAudioClip::writeBinary(archive) || !archive.getStream()->writeFloat(threshold)) return false;
        AiffRexData rex;
        rex.addSlice(0, 100, 0);
        rex.addSlice(100, 50, 480);
        // Without REX data a null object is written rather than nothing, so the object's slot in
        // the record is present in both cases.
        return archive.writeObject(withRex ? &rex : nullptr, false);
    }

    float threshold;
    bool withRex;
};

// A clip written as class version 0 wrote it: an old path of its own after
// the cluster, and no history.
FClass& versionZeroRecord()
{
    // A separate static record from the version 2 one: both share the name and the factory and
    // differ in the version number alone.
    static FClass record(
        "PAudioClip", &PMediaDescriptor::classRecord, []() -> CmObject* { return new PAudioClip; },
        sizeof(PAudioClip), 0);
    return record;
}

// Bypasses PAudioClip::writeBinary and lays out the whole record by hand, because the current
// writer would add fields this version did not have.
class VersionZeroClip : public PAudioClip
{
public:
    explicit VersionZeroClip(AudioFile* file) : PAudioClip(file) {}
    FClass* classInfo() const override { return &versionZeroRecord(); }
    bool writeBinary(FArchive& archive) override
    {
        // The leaf name "former.clip" is what the damaged-path test searches for in the bytes, so
        // the two must stay the same.
        auto* old = new FNPath(u"/old/place/former.clip", FPath::kFile);
        // The order is the format: descriptor data, cluster, old path, then a null object. The &&
        // chain ends at the first failing write, and the result is kept so that the path can be
        // released in either case.
        const bool written = PMediaDescriptor::writeBinary(archive) &&
                             archive.writeObject(getClusterObject(), false) &&
                             archive.writeObject(old, false) && archive.writeObject(nullptr, false);
        old->releaseRef();
        return written;
    }
};

// Supplies clips on freshly written files and owns one reference to each, so tests must not
// release what clipOn returns.
class ClipTest : public AudioTesting::AudioFileTest
{
protected:
    // A clip on a one-channel 16-bit raw file of `frames` frames at `rate`.
    PAudioClip* clipOn(const std::string& name, int64 frames = 100, float rate = 48000.0f)
    {
        // One channel of 16 bits takes two bytes per frame, so 100 frames need 200 bytes of sample
        // data.
        writeFile(name, AudioTesting::rawFile(1, 16, 1, rate, frames, std::string(frames * 2, '\1')));
        auto* clip = new PAudioClip(open(name));
        clips.push_back(clip);
        return clip;
    }

    void TearDown() override
    {
        // Clips are let go before the base teardown runs, so that they no longer hold their files
        // while the base fixture cleans up.
        for (PAudioClip* clip : clips)
            clip->releaseRef();
        AudioFileTest::TearDown();
    }

    // Writes the clip into memory and reads a new one from the same bytes. The caller owns the
    // result and has to release it; a failed write gives null.
    static PAudioClip* roundTripBinary(PAudioClip& clip)
    {
        FMemoryStream bytes;
        {
            // The inner block ends the writer before the stream is rewound, so that writer and
            // reader are never active on the same stream at once.
            FNewArchive writer(&bytes, true);
            if (!writer.writeObject(&clip, false)) return nullptr;
        }
        bytes.rewind();
        FNewArchive reader(&bytes, false);
        // The static_cast relies on the class name asked for here: records of the old versions
        // also carry "PAudioClip" and come back as that type.
        return static_cast<PAudioClip*>(reader.readObject("PAudioClip", false));
    }

    std::vector<PAudioClip*> clips;
};

TEST_F(ClipTest, TakesTheFileAndItsRate)
{
    PAudioClip* clip = clipOn("a.qraw", 100, 48000.0f);
    ASSERT_NE(clip->getAudioFile(), nullptr);
    EXPECT_EQ(clip->getFrameCount(), 100);
    EXPECT_EQ(clip->getFileCount(), 1);
    EXPECT_FLOAT_EQ(clip->getSampleRate(), 48000.0f);
    EXPECT_EQ(clip->getDomain().getType(), TTimeDomain::kSamples);
    EXPECT_DOUBLE_EQ(clip->getDomain().getPeriod(), 1.0 / 48000.0);
    EXPECT_EQ(clip->getFile(0), clip->getAudioFile());
    // An index past the last file answers null rather than failing.
    EXPECT_EQ(clip->getFile(1), nullptr);

    PAudioClip empty;
    // A clip without a file still counts one file and falls back to a rate of 44100, so a count of
    // 1 does not prove that getAudioFile() answers one.
    EXPECT_EQ(empty.getFileCount(), 1);
    EXPECT_DOUBLE_EQ(empty.getDomain().getPeriod(), 1.0 / 44100.0);
    EXPECT_FALSE(empty.isEditable());
}

// The name comes from the file: its leaf name without the extension, the
// history number + 1 behind it from a number of 1 on; copies and clips read
// back from their attributes (which hold no name) name themselves the same.
TEST_F(ClipTest, TheNameIsTheFilesLeafNameWithItsHistoryNumber)
{
    // Only the last extension is cut: "Take 2.final.qraw" keeps its inner dot and becomes "Take
    // 2.final", while "Loop" has nothing to cut.
    const struct
    {
        const char* file;
        const char16* name;
    } cases[] = {
        {"Tone.qraw", u"Tone"},
        {"Take 2.final.qraw", u"Take 2.final"},
        {"Loop", u"Loop"},
    };
    for (const auto& c : cases)
    {
        PAudioClip* clip = clipOn(c.file);
        EXPECT_EQ(std::u16string(clip->getName().text16()), c.name) << c.file;
        auto* copy = static_cast<PAudioClip*>(clip->clone());
        EXPECT_EQ(std::u16string(copy->getName().text16()), c.name) << "the copy of " << c.file;
        copy->releaseRef();
        FAttributes written;
        ASSERT_TRUE(clip->writeAttributes(written));
        PAudioClip restored;
        ASSERT_TRUE(restored.readAttributes(written));
        EXPECT_EQ(std::u16string(restored.getName().text16()), c.name) << "read back: " << c.file;
    }

    PAudioClip* clip = clipOn("Tone.qraw");
    clip->setHistoryNumber(2);
    EXPECT_EQ(std::u16string(clip->getName().text16()), u"Tone (3)");
    clip->setHistoryNumber(0);
    EXPECT_EQ(std::u16string(clip->getName().text16()), u"Tone");
    PAudioClip empty;
    EXPECT_EQ(std::u16string(empty.getName().text16()), u"") << "no file, no name";
}

TEST_F(ClipTest, IdentifiersTravelAsUIDsOnlyWhenAFileHasOne)
{
    PAudioClip* clip = clipOn("a.qraw");
    FAttributes plain;
    ASSERT_TRUE(clip->writeAttributes(plain));
    EXPECT_EQ(plain.getListCount("UID"), 0);
    EXPECT_FALSE(plain.hasAttribute("UID"));
    // The list hands back the clip's own cluster object, not a copy. That is why the identifier is
    // overwritten before reading further down: otherwise "file-one" would be found even if reading
    // restored nothing.
    CmObject* written = plain.getXmlObject("Cluster", "AudioCluster");
    EXPECT_EQ(written, clip->getClusterObject());

    clip->getAudioFile()->setMUID("file-one");
    FAttributes marked;
    ASSERT_TRUE(clip->writeAttributes(marked));
    ASSERT_EQ(marked.getListCount("UID"), 1);

    // Reading gives the sub-stream its identifier back.
    clip->getAudioFile()->setMUID("changed");
    PAudioClip restored;
    ASSERT_TRUE(restored.readAttributes(marked));
    ASSERT_NE(restored.getAudioFile(), nullptr);
    EXPECT_STREQ(restored.getAudioFile()->getMUID(), "file-one");

    // No "UID" left: the loop ends and the identifier stays.
    restored.getAudioFile()->setMUID("kept");
    FAttributes without;
    // This list holds the cluster and no "UID" entry, so reading has nothing to assign and must
    // leave the present identifier alone.
    without.setObject("Cluster", restored.getClusterObject(), 2);
    PAudioClip again;
    ASSERT_TRUE(again.readAttributes(without));
    EXPECT_STREQ(again.getAudioFile()->getMUID(), "kept");
}

TEST_F(ClipTest, ReadingWithoutClusterFails)
{
    FAttributes list;
    // A valid entry beside the missing cluster shows that the cluster alone decides: the read
    // fails and the clip is left without one.
    list.setInt("History Number", 3);
    PAudioClip clip;
    EXPECT_FALSE(clip.readAttributes(list));
    EXPECT_EQ(clip.getClusterObject(), nullptr);
}

TEST_F(ClipTest, CheckMusicalModeIsNeverSaved)
{
    PAudioClip* clip = clipOn("a.qraw");
    clip->setCheckMusicalMode(true);
    // "TransposeLock" is the counterpart: it has to survive both ways of saving, which shows that
    // the one flag is left out rather than the whole set of extra attributes.
    clip->setInt("TransposeLock", 1);
    ASSERT_TRUE(clip->hasCheckMusicalMode());

    FAttributes list;
    ASSERT_TRUE(clip->writeAttributes(list));
    FAttributes* extra = list.getSubAttributes("Additional Attributes");
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra->hasAttribute("TransposeLock"));
    EXPECT_FALSE(extra->hasAttribute("CheckMusicalMode"));

    PAudioClip* copy = roundTripBinary(*clip);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->hasCheckMusicalMode());
    EXPECT_EQ(copy->getIntOrZero("TransposeLock"), 1);
    copy->releaseRef();
}

TEST_F(ClipTest, BinarySnapshotKeepsIdentifiersButNoAUID)
{
    PAudioClip* clip = clipOn("a.qraw");
    clip->getAudioFile()->setMUID("snap");
    PAudioClip* copy = roundTripBinary(*clip);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getObject("AUID"), nullptr);
    ASSERT_NE(copy->getAudioFile(), nullptr);
    EXPECT_STREQ(copy->getAudioFile()->getMUID(), "snap");
    EXPECT_EQ(copy->getFrameCount(), 100);
    // The source is checked as well as the copy: taking a snapshot must not leave an "AUID" object
    // on the clip it was taken from.
    EXPECT_EQ(clip->getObject("AUID"), nullptr);
    copy->releaseRef();
}

TEST_F(ClipTest, VersionTwoMovesItsInlineThresholdAndRexObjectIntoAttributes)
{
    writeFile("a.qraw", AudioTesting::rawFile(1, 16, 1, 44100.0f, 10, std::string(20, '\1')));
    struct Case
    {
        float threshold;
        bool withRex;
    };
    // The sign decides whether a threshold exists: 0.25 and the boundary value 0.0 become an
    // "HPThreshold" attribute, while -1.0 leaves none.
    for (const Case& test : {Case{0.25f, true}, Case{-1.0f, false}, Case{0.0f, false}})
    {
        SCOPED_TRACE(test.threshold);
        // This clip is not in the fixture's list, so it is released by hand once its bytes have
        // been read back.
        auto* old = new VersionTwoClip(open("a.qraw"), test.threshold, test.withRex);
        PAudioClip* read = roundTripBinary(*old);
        old->releaseRef();
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->className(), "PAudioClip");
        EXPECT_EQ(read->getFrameCount(), 10);
        FStringIDAttribute* threshold = read->find("HPThreshold");
        ASSERT_EQ(threshold != nullptr, test.threshold >= 0.0f);
        if (threshold)
        {
            EXPECT_DOUBLE_EQ(threshold->getFloat(), test.threshold);
        }
        auto* rex = static_cast<AiffRexData*>(read->getObject("RexAttribute", "AiffRexData"));
        ASSERT_EQ(rex != nullptr, test.withRex);
        if (rex)
        {
            // The second slice was added as (100, 50, 480), so it must come back with position 100
            // and ppq 480.
            ASSERT_EQ(rex->countSlices(), 2);
            EXPECT_EQ(rex->getSlice(1).position, 100);
            EXPECT_EQ(rex->getSlice(1).ppq, 480);
        }
        read->releaseRef();
    }
}

TEST_F(ClipTest, RhythmInfoWithoutGridGainsAGrid)
{
    PAudioClip* clip = clipOn("a.qraw");
    auto* rhythm = new PRhythmInfo;
    rhythm->tempo = 96.0;
    rhythm->bars = 2;
    clip->setObject("RHYI", rhythm, 1);
    auto* scale = new PAudioWarpScale;
    // One tab moves position 10 to 20. Positions after it keep the same distance, so 15 has to map
    // to 20 + (15 - 10) = 25 once the scale is restored.
    scale->addTab(10.0, 20.0);
    clip->setObject("Warpscale", scale, 1);

    // The same clip goes through both ways of saving, and each pass must give the same grid and
    // warp scale.
    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "attributes");
        PAudioClip* restored = nullptr;
        if (binary)
            restored = roundTripBinary(*clip);
        else
        {
            FAttributes list;
            ASSERT_TRUE(clip->writeAttributes(list));
            // The attribute way resolves the list's objects between writing and reading; the
            // binary way goes through the archive and has no such step here.
            ASSERT_TRUE(FAttributes::resolveObjects(&list));
            restored = new PAudioClip;
            ASSERT_TRUE(restored->readAttributes(list));
        }
        ASSERT_NE(restored, nullptr);
        PGridDefinition* grid = restored->getGridDefinition();
        ASSERT_NE(grid, nullptr);
        EXPECT_DOUBLE_EQ(grid->getTempo(), 96.0);
        // Two bars give eight beats, four to the bar, as the rhythm info is left with its default
        // metre.
        EXPECT_EQ(grid->getBeats(), 8);
        // Grid and scale must point to the restored clip. A pointer to the source clip would
        // outlast it or change the wrong one.
        EXPECT_EQ(grid->getAttached(), restored);
        auto* restoredScale =
            static_cast<PAudioWarpScale*>(restored->getObject("Warpscale", "PAudioWarpScale"));
        ASSERT_NE(restoredScale, nullptr);
        EXPECT_EQ(restoredScale->getOwner(), restored);
        EXPECT_DOUBLE_EQ(restoredScale->mapPosition(15.0), 25.0);
        restored->releaseRef();
    }
}

TEST_F(ClipTest, AccessorMarksTheClipWhileOpen)
{
    PAudioClip* clip = clipOn("a.qraw");
    // Another flag is set beforehand so that the comparison after closing also shows that the
    // accessor clears its own flag and leaves the others as they were.
    clip->setMediaFlags(PMediaDescriptor::kMediaSkipImageLookup);
    const uint32 before = clip->getMediaFlags();
    EXPECT_TRUE(clip->isEditable());
    MAccessor* accessor = clip->createAccessor(MAccessor::kUnlocked);
    ASSERT_NE(accessor, nullptr);
    EXPECT_TRUE(accessor->isA("MAudioClipAccessor"));
    EXPECT_NE(clip->getMediaFlags() & PMediaDescriptor::kMediaAccessorOpen, 0u);
    EXPECT_FALSE(clip->isEditable());
    // Releasing the last reference closes the accessor, and that is what makes the clip editable
    // again.
    accessor->releaseRef();
    EXPECT_EQ(clip->getMediaFlags(), before);
    EXPECT_TRUE(clip->isEditable());
}

TEST_F(ClipTest, TheMediaIsPresentWhileItsFileIsOnDisk)
{
    PAudioClip* clip = clipOn("a.qraw");
    EXPECT_TRUE(clip->isFileAvailable(0));
    EXPECT_TRUE(clip->isEditable());
    std::filesystem::remove(at("a.qraw"));
    // The answer follows the disk at the time of the call: the same clip object reported the file
    // as available just before it was removed.
    EXPECT_FALSE(clip->isFileAvailable(0));
    EXPECT_FALSE(clip->isAvailable());
    EXPECT_FALSE(clip->isEditable()) << "a clip whose file went cannot be edited";

    // An item known by its path alone looks there too.
    PMediaDescriptor item;
    item.setPath(path("b.qraw"));
    EXPECT_FALSE(item.isFileAvailable(0));
    // The single byte "x" is no audio file, so for an item known by path the check asks for
    // existence and not for readable content.
    writeFile("b.qraw", "x");
    EXPECT_TRUE(item.isFileAvailable(0));
}

TEST_F(ClipTest, HitPointsTravelWithTheClipAndFilterByWeight)
{
    PAudioClip* clip = clipOn("a.qraw");
    {
        MAccessor* writer = clip->createAccessor(MAccessor::kUnlocked);
        auto* weak = new MHitPointEvent(10, 0.2f, 10);
        auto* strong = new MHitPointEvent(40, 0.9f, 10);
        auto* disabled = new MHitPointEvent(60, 1.0f, 10);
        // The disabled hit point has the highest weight, 1.0, so the filter can drop it only
        // because it is off and not because of the 0.5 limit.
        disabled->setOff(true);
        // The list takes over each event's reference.
        for (MHitPointEvent* hit : {weak, strong, disabled})
            EXPECT_TRUE(writer->insertSorted(hit));
        // The writer is closed before the snapshot is taken, so the clip is no longer marked as
        // open when it is written.
        writer->releaseRef();
    }
    PAudioClip* copy = roundTripBinary(*clip);
    ASSERT_NE(copy, nullptr);
    // All three events travel, the weak and the disabled one included; filtering happens on
    // reading through an accessor, not on saving.
    ASSERT_EQ(copy->count(), 3);
    {
        // Of the weights 0.2, 0.9 and 1.0 (off), only 0.9 passes the 0.5 limit, so the reader
        // stops at position 40 and is done after one step. The block ends the reader before the
        // copy is released.
        MValidHitPointFilter valid(0.5);
        MAudioClipAccessor reader(copy, MAccessor::kUnlocked, &valid);
        ASSERT_NE(reader.current(), nullptr);
        EXPECT_DOUBLE_EQ(reader.current()->getStart(), 40.0);
        EXPECT_FLOAT_EQ(static_cast<MHitPointEvent*>(reader.current())->getLevel(true), 0.9f);
        reader.next();
        EXPECT_TRUE(reader.isDone());
    }
    copy->releaseRef();
}

TEST_F(ClipTest, QueueProcessNeedsAnEditAndAStream)
{
    PAudioClip* clip = clipOn("a.qraw");
    PProjectEdit edit;
    AudioStream* stream = clip->getCluster();
    // Three refusals answer 2: no edit, no stream, and the clip given as its own stream. The
    // accepted call answers 0.
    EXPECT_EQ(clip->queueProcess(0, 10, 0, stream, nullptr), 2);
    EXPECT_EQ(clip->queueProcess(0, 10, 0, nullptr, &edit), 2);
    EXPECT_EQ(clip->queueProcess(0, 10, 0, clip, &edit), 2);
    EXPECT_EQ(clip->queueProcess(5, 10, 3, stream, &edit), 0);
    MMacroCommand* macro = edit.getMacro(false);
    ASSERT_NE(macro, nullptr);
    CmLinkedList requests;
    ASSERT_TRUE(macro->collectKind("PAudioProcessRequest", &requests));
    // Exactly one request shows that the refused calls queued nothing in the edit before they
    // returned.
    ASSERT_EQ(requests.count(), 1);
    auto* request = static_cast<PAudioProcessRequest*>(requests.at(0));
    EXPECT_EQ(request->getClip(), clip);
    EXPECT_EQ(request->getStart(), 5);
    EXPECT_EQ(request->getLength(), 10);
    EXPECT_EQ(request->getOffset(), 3);
    EXPECT_EQ(request->getStream(), stream);
}

TEST_F(ClipTest, ThePoolTakesClipsOnceAndGivesThemImagesInItsFolder)
{
    PAudioClip* clip = clipOn("a.qraw");
    PPool pool;
    EXPECT_EQ(pool.getImagesFolder(), nullptr); // no folder yet
    std::filesystem::create_directory(at("project"));
    auto* folder = new FNPath(FNPath::fromNative(at("project"), FPath::kFolder));
    pool.setFolder(folder);
    // The local reference is dropped as soon as the pool has been given its folder.
    folder->releaseRef();

    EXPECT_EQ(pool.insertMedium(clip), clip);
    EXPECT_EQ(clip->getPool(), &pool);
    EXPECT_TRUE(pool.containsMedium(clip));
    EXPECT_EQ(pool.insertMedium(clip), clip) << "held already: the same, not twice";
    EXPECT_EQ(pool.insertMedium(nullptr), nullptr);
    EXPECT_EQ(pool.countMedia(), 1);
    EXPECT_TRUE(pool.isModified());

    // Joining a pool with a folder gives the clip its image file place.
    PAudioImage* image = clip->getImage();
    ASSERT_NE(image, nullptr);
    // Checked before getImagesFolder() is called again, so the directory must already have been
    // made when the clip joined the pool or was asked for its image.
    EXPECT_TRUE(std::filesystem::is_directory(at("project/Images")));
    ASSERT_NE(image->getData(), nullptr);
    EXPECT_EQ(image->getStream(), clip->getCluster());
    FPath* images = pool.getImagesFolder();
    ASSERT_NE(images, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(at("project/Images")));
    // getImagesFolder() hands out a reference that the caller has to release.
    images->releaseRef();

    // Removal also clears the clip's pointer back to the pool. The clip lives on until teardown,
    // after this pool on the stack has gone.
    EXPECT_TRUE(pool.removeFromTree(clip));
    EXPECT_EQ(clip->getPool(), nullptr);
}

TEST_F(ClipTest, AClipThatOutlivesItsPoolForgetsIt)
{
    PAudioClip* kept = clipOn("a.qraw");
    PAudioClip* other = clipOn("b.qraw");
    // Made on the heap so that the test can end the pool at a chosen moment while its clips are
    // still alive.
    auto* pool = new PPool;
    ASSERT_EQ(pool->insertMedium(kept), kept);
    ASSERT_EQ(pool->insertMedium(other), other);
    {
        // A copy shares the items but is not their pool.
        PPool copy(*pool);
        EXPECT_EQ(copy.countMedia(), 2);
    }
    // The copied pool has been destroyed by now and must not have cleared the back pointers, which
    // belong to the first pool.
    EXPECT_EQ(kept->getPool(), pool);
    // A clip of another pool that this one holds too keeps its own.
    PPool second;
    PAudioClip* foreign = clipOn("c.qraw");
    ASSERT_EQ(second.insertMedium(foreign), foreign);
    // Insertion succeeds although the clip has a pool already, but the first pool stays its owner.
    // A pool that goes must therefore clear only those clips whose back pointer names it.
    ASSERT_EQ(pool->insertMedium(foreign), foreign);
    EXPECT_EQ(foreign->getPool(), &second);
    pool->releaseRef();
    EXPECT_EQ(kept->getPool(), nullptr);
    EXPECT_EQ(other->getPool(), nullptr);
    EXPECT_EQ(foreign->getPool(), &second);
    EXPECT_TRUE(second.removeFromTree(foreign));
}

TEST_F(ClipTest, RegionClipsCompareByRangeAsWholeSamples)
{
    PAudioClip* clip = clipOn("a.qraw", 100, 48000.0f);
    PAudioClip* other = clipOn("b.qraw");
    // Fractions are cut off, not rounded: a start of 10.7 equals a range starting at 10 and
    // differs from one starting at 11, and a length of 20.2 counts as 20.
    auto* region = new RegionEvent(10.7, 20.2, -1.0);
    struct Case
    {
        PRegionClip a;
        PRegionClip b;
        bool equal;
    };
    Case cases[] = {
        {PRegionClip(clip, 10, 20), PRegionClip(clip, 10, 20), true},
        {PRegionClip(clip, 10, 20), PRegionClip(clip, 10, 21), false},
        {PRegionClip(clip, 10, 20), PRegionClip(other, 10, 20), false},
        {PRegionClip(clip, region), PRegionClip(clip, 10, 20), true},
        {PRegionClip(clip, region), PRegionClip(clip, 11, 20), false},
        {PRegionClip(clip, region), PRegionClip(clip, region), true},
    };
    // Each pair is compared both ways round, since equality has to be symmetric even when one side
    // comes from a region and the other from plain numbers.
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.a.isEqual(&test.b), test.equal);
        EXPECT_EQ(test.b.isEqual(&test.a), test.equal);
    }
    region->releaseRef();
}

// The origin a clip is given is the one it answers, with and without a file,
// so that a clip made anew on the same file can take it over.
TEST_F(ClipTest, OriginTimeReadsBackWhereItWasWritten)
{
    PAudioClip* clip = clipOn("a.qraw", 100, 48000.0f);
    clip->setOriginTime(2.5);
    EXPECT_DOUBLE_EQ(clip->getOriginTime(), 2.5);
    // With a file present the origin reaches the file too; the empty clip at the end has to keep
    // the value by itself.
    EXPECT_DOUBLE_EQ(clip->getAudioFile()->getOriginTime(), 2.5);
    PAudioClip* successor = clipOn("b.qraw", 100, 48000.0f);
    successor->setOriginTime(clip->getOriginTime());
    EXPECT_DOUBLE_EQ(successor->getOriginTime(), 2.5);

    PAudioClip empty;
    empty.setOriginTime(1.25);
    EXPECT_DOUBLE_EQ(empty.getOriginTime(), 1.25);
}

// The scheduler lambda captures nothing and reaches this list as a global. It keeps bare pointers
// without taking references, so they are good for comparison while the clip lives, and the list is
// cleared before each use.
std::vector<Veltraxon::FUnknown*> gScheduledCommits;

// With the commit scheduler installed the clip leaves the write of its file
// to it (once per change); without one it writes the file itself.
TEST_F(ClipTest, AChangedOriginIsLeftToTheCommitScheduler)
{
    PAudioClip* clip = clipOn("a.qraw", 100, 48000.0f);
    WzMedia::MediaCommit::setScheduler([](Veltraxon::FUnknown* item) { gScheduledCommits.push_back(item); });
    gScheduledCommits.clear();
    clip->setOriginTime(3.5);
    // Setting the same value again is no change and must not schedule a second commit.
    clip->setOriginTime(3.5);
    // The scheduler is shared state, so it is taken out before the first ASSERT, which could leave
    // the test early and let later tests run with it installed.
    WzMedia::MediaCommit::setScheduler(nullptr);
    ASSERT_EQ(gScheduledCommits.size(), 1u);
    EXPECT_EQ(gScheduledCommits[0], static_cast<WzMedia::IMedium*>(clip->getAudioFile()));
    EXPECT_DOUBLE_EQ(clip->getAudioFile()->getOriginTime(), 3.5);

    gScheduledCommits.clear();
    clip->setOriginTime(4.0);
    EXPECT_TRUE(gScheduledCommits.empty());
    // With no scheduler installed, schedule() answers false, which tells the caller that the write
    // is still its own to do.
    EXPECT_FALSE(WzMedia::MediaCommit::schedule(static_cast<WzMedia::IMedium*>(clip->getAudioFile())));
}

TEST_F(ClipTest, RegionClipOriginTime)
{
    PAudioClip* clip = clipOn("a.qraw", 100, 48000.0f);
    // The qualified call runs the base version directly and sets the descriptor's own origin to
    // zero without going through the clip's handling.
    clip->PMediaDescriptor::setOriginTime(0.0);
    auto* negative = new RegionEvent(4800.0, 10.0, -1.0);
    auto* own = new RegionEvent(4800.0, 10.0, 7.5);
    const double origin = clip->getOriginTime();
    // The start is converted with the clip's rate: 4800 samples at 48000 per second add 0.1
    // seconds to the clip's origin.
    EXPECT_DOUBLE_EQ(PRegionClip(clip, negative).getOriginTime(), origin + 0.1);
    EXPECT_DOUBLE_EQ(PRegionClip(clip, own).getOriginTime(), 7.5);
    EXPECT_DOUBLE_EQ(PRegionClip(clip, 0, 10).getOriginTime(), origin);
    // Without a clip there is neither an origin nor a rate to work from, and the answer is 0.
    EXPECT_DOUBLE_EQ(PRegionClip(nullptr, 0, 10).getOriginTime(), 0.0);
    negative->releaseRef();
    own->releaseRef();
}

} // namespace

// A path record whose name runs past its record costs the path alone: the
// clip reads with its file, its length and what its descriptor holds after
// the path. The clip's own path, the cluster's (which its file refers back
// to) and the old path of a version-0 clip.
TEST_F(ClipTest, ADamagedPathRecordCostsOnlyThePath)
{
    // The name and its occurrence, counted from 0, pick the record to damage: "a.qraw" comes first
    // in the clip's own path and then in the cluster's.
    struct Case
    {
        const char* what;
        bool versionZero;
        const char* name;
        int32 nth;
    };
    for (const Case& c :
         {Case{"the clip's path", false, "a.qraw", 0}, Case{"the cluster's path", false, "a.qraw", 1},
          Case{"the old path", true, "former.clip", 0}})
    {
        SCOPED_TRACE(c.what);
        writeFile("a.qraw", AudioTesting::rawFile(1, 16, 1, 48000.0f, 100, std::string(200, '\1')));
        CmRef<PAudioClip> clip(c.versionZero ? new VersionZeroClip(open("a.qraw"))
                                             : new PAudioClip(open("a.qraw")));
        // These two values are the probe for what follows the path. In the version 0 case they can
        // come only from the descriptor's data, as that writer adds nothing but the cluster, the
        // path and a null object.
        clip->setHistoryNumber(4);
        clip->PMediaDescriptor::setOriginTime(1.5);
        std::vector<uint8> bytes = EventTesting::bytesOf(clip.get());
        // Asserted because a name that was not found would leave the bytes intact, and the test
        // would then pass without any damage.
        ASSERT_TRUE(ArchiveTesting::damageNameCount(bytes, c.name, c.nth));
        auto* read = EventTesting::readBack<PAudioClip>(bytes, "PAudioClip");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getHistoryNumber(), 4);
        // Asks the descriptor for its own stored origin, so a value supplied by the audio file
        // cannot hide a loss in the record.
        EXPECT_DOUBLE_EQ(read->PMediaDescriptor::getOriginTime(), 1.5);
        EXPECT_NE(read->getAudioFile(), nullptr);
        EXPECT_EQ(read->getFrameCount(), 100);
        read->releaseRef();
    }
}
