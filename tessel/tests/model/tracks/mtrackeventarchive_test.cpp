// How a track event is stored: the attribute form through the XML archive,
// the binary form of every stored class version, and duplicating through a
// memory archive.

#include "model/tracks/mtrackevent.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/automation/mautomationnode.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/trackloophandler.h"
#include "storage/xml/fxmlarchive.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace ModelTesting;

namespace
{

// A track event with a part node and a track data object of its own.
MTrackEvent* newArchivedTrack()
{
    // The track event takes references of its own to both objects, so the creating references can
    // be dropped below. Releasing the returned track is then all a test has to do, and getTrack()
    // stays valid until that happens.
    auto* node = new MPartNode(u"Parts");
    auto* data = new MTrack;
    auto* track = new MTrackEvent(node, data);
    node->releaseRef();
    data->releaseRef();
    return track;
}

// The track through the attribute form and the XML archive, restored into
// `target`; false when writing, reading or restoring fails.
bool throughXml(MTrackEvent* source, MTrackEvent* target)
{
    FMemoryStream stream;
    {
        // The inner scope ends the writer before the stream is rewound, so nothing the writer does
        // on destruction can touch the stream while it is being read.
        FXmlArchive writer(&stream, true);
        if (!writer.addInlineRoot("Track", source) || !writer.write("TrackTest")) return false;
    }
    stream.rewind();
    FXmlArchive reader(&stream, false);
    // Restores into an object that already exists, where readTrackFrom gets a new one from the
    // archive. Whatever the target held beforehand therefore matters, and several tests preset it
    // to see what a restore leaves alone.
    return reader.read("TrackTest") && reader.restoreInlineRoot("Track", target);
}

// Writes one object as the root of a fresh binary archive. A failed write is recorded as a test
// failure but the bytes written so far are still returned, because ASSERT macros cannot be used in
// a function that returns a value. The bytes are copied out since the stream ends with this
// function.
std::vector<uint8> archivedBytesOf(CmObject* object)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(object, true));
    }
    const auto* data = static_cast<const uint8*>(stream.getData());
    return std::vector<uint8>(data, data + stream.getSize());
}

// Reads the first object of the bytes as a track event; null when it fails.
MTrackEvent* readTrackFrom(const std::vector<uint8>& bytes)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    FNewArchive reader(&stream, false);
    // The cast checks nothing at run time, so the bytes must hold a track event as their first
    // object; a null result passes through as null. The caller owns the reference and releases it.
    return static_cast<MTrackEvent*>(reader.readObject("MTrackEvent", true));
}

// Rewrites the class version stored in the record of "MTrackEvent".
void setStoredTrackVersion(std::vector<uint8>& bytes, int16 version)
{
    static const char name[] = "MTrackEvent";
    // sizeof counts the terminating zero, so the search covers 12 bytes and cannot stop at a
    // longer class name that merely begins the same way. The first match is the one patched.
    const auto found = std::search(bytes.begin(), bytes.end(), name, name + sizeof name);
    ASSERT_NE(found, bytes.end());
    const size_t at = static_cast<size_t>(found - bytes.begin()) + sizeof name;
    // The version directly follows the zero of the name, low byte first: version 1 is stored as 1,
    // 0.
    bytes[at] = static_cast<uint8>(version);
    bytes[at + 1] = static_cast<uint8>(version >> 8);
}

// Writes what older program versions wrote after the track data object.
class OlderTrackWriter : public MTrackEvent
{
    // Bytes from this class are patched by setStoredTrackVersion and read back as a plain track
    // event, so its record has to carry the name "MTrackEvent" and not the name of this class.
    CM_DECLARE_CLASS_NO_RECORD(OlderTrackWriter, MTrackEvent)

    OlderTrackWriter(MDataNode* node, MTrack* data, std::vector<uint32> words)
        : MTrackEvent(node, data), words(std::move(words))
    {
    }
    OlderTrackWriter(const OlderTrackWriter& other) = default;

    bool writeBinary(FArchive& archive) override
    {
        // Calls the MEvent form directly and passes over MTrackEvent::writeBinary, otherwise the
        // fields of the current version would land in the stream ahead of the words.
        if (!MEvent::writeBinary(archive) || !archive.writeObject(getTrack(), true)) return false;
        for (uint32 word : words)
            archive.getStream()->writeInt32u(word);
        return true;
    }

    // Raw 32-bit values written in this order behind the track data object. What each one means
    // depends on the version patched into the record afterwards; for version 1 it is the colour,
    // then the height.
    std::vector<uint32> words;
};

TEST(MTrackEventAttributes, HeightIsWrittenOnlyWhenItIsNotTheDefault)
{
    const struct
    {
        // Height 0 counts as the default: it is not written, so the restored track shows 35. A
        // negative height is not treated that way; -4 is written and comes back as -4.
        int32 height;
        bool written;
        int32 restored;
    } cases[] = {{0, false, 35}, {35, false, 35}, {50, true, 50}, {-4, true, -4}};
    for (const auto& item : cases)
    {
        MTrackEvent* track = newArchivedTrack();
        track->setHeight(item.height);
        FAttributes list;
        // The attribute list is inspected directly because the round trip alone cannot tell a
        // height of 35 that was stored from one that was left out.
        ASSERT_TRUE(track->storeAttributes(list));
        EXPECT_EQ(list.hasAttribute("Height"), item.written) << item.height;

        MTrackEvent* back = newArchivedTrack();
        ASSERT_TRUE(throughXml(track, back));
        EXPECT_EQ(back->getHeight(), item.restored) << item.height;
        track->release();
        back->release();
    }
}

TEST(MTrackEventAttributes, WithoutTimesTheHeightIsNeitherWrittenNorRead)
{
    MTrackEvent* track = newArchivedTrack();
    track->setHeight(80);
    MTrackEvent* back = newArchivedTrack();
    // 60 differs from both the stored track's 80 and the default 35, so the final check notices a
    // height that was read as well as one that was reset.
    back->setHeight(60);
    {
        // The mode has to cover writing and restoring alike, which is why the round trip runs
        // inside this scope.
        ArchiveModeScope noTimes(kArchiveNoTimes);
        FAttributes list;
        ASSERT_TRUE(track->storeAttributes(list));
        EXPECT_FALSE(list.hasAttribute("Height"));
        ASSERT_TRUE(throughXml(track, back));
    }
    EXPECT_EQ(back->getHeight(), 60);
    track->release();
    back->release();
}

TEST(MTrackEventAttributes, DelayIsWrittenOnlyWhenNotZeroAndReadsZeroWhenAbsent)
{
    for (const double delay : {0.0, 0.25, -0.5})
    {
        MTrackEvent* track = newArchivedTrack();
        track->setDelay(delay);
        FAttributes list;
        ASSERT_TRUE(track->storeAttributes(list));
        EXPECT_EQ(list.hasAttribute("Delay"), delay != 0.0);

        MTrackEvent* back = newArchivedTrack();
        // A leftover value that the restore must overwrite. With a delay of 0.0 no attribute is
        // written, and the target must still end at 0.0 instead of keeping 9.0; the height under
        // kArchiveNoTimes behaves the other way round.
        back->setDelay(9.0);
        ASSERT_TRUE(throughXml(track, back));
        EXPECT_EQ(back->getDelay(), delay);
        track->release();
        back->release();
    }
}

TEST(MTrackEventAttributes, ARestoreThatYieldsNoTrackDataObjectFails)
{
    // Stored without a track data object: nothing to take the track from.
    auto* bare = new MTrackEvent;
    // This target has no track data object either, so a successful restore could not be explained
    // by one it already held.
    auto* target = new MTrackEvent;
    EXPECT_FALSE(throughXml(bare, target));
    EXPECT_EQ(target->getTrack(), nullptr);

    // Stored with one: a track event without its own takes the stored one.
    MTrackEvent* full = newArchivedTrack();
    auto* empty = new MTrackEvent;
    ASSERT_TRUE(throughXml(full, empty));
    ASSERT_NE(empty->getTrack(), nullptr);
    // The restored data object is a new one, and its back pointer must name the track event that
    // took it, not the one it was stored from.
    EXPECT_NE(empty->getTrack(), full->getTrack());
    EXPECT_EQ(empty->getTrack()->getTrackEvent(), empty);

    // A track event with one keeps it and lets it restore itself.
    MTrackEvent* holding = newArchivedTrack();
    // Remembered for a pointer comparison: the restore may change the content of this object but
    // must not replace it.
    MTrack* own = holding->getTrack();
    ASSERT_TRUE(throughXml(full, holding));
    EXPECT_EQ(holding->getTrack(), own);

    for (MTrackEvent* track : {bare, target, full, empty, holding})
        track->release();
}

TEST(MTrackEventAttributes, TheAutomationNodeIsTakenOnlyByATrackWithoutOne)
{
    MTrackEvent* track = newArchivedTrack();
    auto* automation = new MAutomationNode(u"Automation");
    track->setAutomationNode(automation);
    // The pointer stays usable after this release because the track holds a reference; it is
    // needed below to show that the restored node is a different object.
    automation->release();

    MTrackEvent* without = newArchivedTrack();
    ASSERT_TRUE(throughXml(track, without));
    ASSERT_NE(without->getAutomationNode(), nullptr);
    EXPECT_NE(without->getAutomationNode(), automation);
    // Adopting the node includes registering the new track as its owner, not just storing the
    // pointer.
    EXPECT_TRUE(without->getAutomationNode()->hasOwner(without));

    MTrackEvent* with = newArchivedTrack();
    auto* kept = new MAutomationNode(u"Kept");
    with->setAutomationNode(kept);
    kept->release();
    ASSERT_TRUE(throughXml(track, with));
    EXPECT_EQ(with->getAutomationNode(), kept);

    for (MTrackEvent* each : {track, without, with})
        each->release();
}

TEST(MTrackEventAttributes, TheDirtyRangeAndTheSelectionValueStayOutOfTheStoredForm)
{
    MTrackEvent* track = newArchivedTrack();
    track->extendDirtyRange(1.0, 2.0);
    auto* value = new UValue;
    track->setObject(MTrackEvent::kSelectionValueId, value, 2, 3);
    value->release();
    // The colour index is the counterpart that must survive. Without it, a restore that dropped
    // every attribute would pass the two checks for absence.
    track->setInt(MEvent::kColorIndexId, 4);

    MTrackEvent* back = newArchivedTrack();
    ASSERT_TRUE(throughXml(track, back));
    EXPECT_TRUE(back->isDirtyRangeEmpty());
    EXPECT_EQ(back->find(MTrackEvent::kSelectionValueId), nullptr);
    EXPECT_EQ(back->getIntOrZero(MEvent::kColorIndexId), 4);
    track->release();
    back->release();
}

TEST(MTrackEventBinary, TheCurrentFormKeepsHeightDelayLaneModeAndAutomationState)
{
    MTrackEvent* track = newArchivedTrack();
    track->setHeight(72);
    track->setDelay(0.125);
    track->setLaneMode(1);
    auto* automation = new MAutomationNode(u"Automation");
    // Zero or more, so that the state is kept; the next test covers the negative case.
    automation->setStateWord(6);
    track->setAutomationNode(automation);
    automation->release();

    const std::vector<uint8> bytes = archivedBytesOf(track);
    // The two transient keys exist only while the binary form is written.
    EXPECT_EQ(track->find(MTrackEvent::kLaneModeId), nullptr);
    EXPECT_EQ(track->find(MTrackEvent::kAutomationStateId), nullptr);

    MTrackEvent* back = readTrackFrom(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getHeight(), 72);
    EXPECT_EQ(back->getDelay(), 0.125);
    EXPECT_EQ(back->getLaneMode(), 1);
    ASSERT_NE(back->getTrack(), nullptr);
    EXPECT_EQ(back->getTrack()->getTrackEvent(), back);
    ASSERT_NE(back->getAutomationNode(), nullptr);
    EXPECT_EQ(back->getAutomationNode()->getStateWord(), 6);
    // Reading must use up both keys as well: their values have arrived in the lane mode and in the
    // automation node, and nothing may remain among the attributes of the restored track.
    EXPECT_EQ(back->find(MTrackEvent::kLaneModeId), nullptr);
    EXPECT_EQ(back->find(MTrackEvent::kAutomationStateId), nullptr);
    track->release();
    back->release();
}

TEST(MTrackEventBinary, ANegativeAutomationStateIsNotKept)
{
    MTrackEvent* track = newArchivedTrack();
    // No state word is set here. The node read back must report -1, so a state that was not kept
    // may not turn into 0, which would look like a real one.
    auto* automation = new MAutomationNode;
    track->setAutomationNode(automation);
    automation->release();
    MTrackEvent* back = readTrackFrom(archivedBytesOf(track));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->getAutomationNode(), nullptr);
    EXPECT_EQ(back->getAutomationNode()->getStateWord(), -1);
    track->release();
    back->release();
}

TEST(MTrackEventBinary, OlderVersionsReadOnlyWhatTheyStored)
{
    const struct
    {
        const char* what;
        int16 version;
        // With {0, 44} as version 1, the zero colour leaves no colour attribute behind and 44
        // becomes the height. With {77, 0x3FF00000} as version 0, the height stays 35 and the
        // delay 0.0 although the words are in the stream.
        std::vector<uint32> words;
        int32 height;
        bool colour;
        uint32 colourValue;
    } cases[] = {
        {"version 1 with a colour", 1, {0x00FF8800, 50}, 50, true, 0x00FF8800},
        {"version 1 without a colour", 1, {0, 44}, 44, false, 0},
        {"version 0 reads neither height nor delay", 0, {77, 0x3FF00000}, 35, false, 0},
    };
    for (const auto& item : cases)
    {
        auto* node = new MPartNode;
        auto* data = new MTrack;
        auto* writer = new OlderTrackWriter(node, data, item.words);
        node->release();
        data->release();
        std::vector<uint8> bytes = archivedBytesOf(writer);
        // The archive recorded the current class version, so the stored number has to be changed
        // before reading; otherwise the reader would expect the current fields.
        setStoredTrackVersion(bytes, item.version);

        MTrackEvent* back = readTrackFrom(bytes);
        ASSERT_NE(back, nullptr) << item.what;
        EXPECT_EQ(back->getHeight(), item.height) << item.what;
        EXPECT_EQ(back->getDelay(), 0.0) << item.what;
        EXPECT_EQ(back->getAutomationNode(), nullptr) << item.what;
        // Presence is checked apart from the value, since getIntOrZero gives 0 both for a missing
        // colour and for a stored zero.
        EXPECT_EQ(back->find(MEvent::kColorId) != nullptr, item.colour) << item.what;
        EXPECT_EQ(static_cast<uint32>(back->getIntOrZero(MEvent::kColorId)), item.colourValue) << item.what;
        ASSERT_NE(back->getTrack(), nullptr) << item.what;
        writer->release();
        back->release();
    }
}

TEST(MTrackEventBinary, AnAutomationNodeReferencedElsewhereInTheArchiveIsNotAdopted)
{
    for (const bool sharedFirst : {false, true})
    {
        MTrackEvent* track = newArchivedTrack();
        auto* automation = new MAutomationNode(u"Automation");
        track->setAutomationNode(automation);

        FMemoryStream stream;
        {
            FNewArchive writer(&stream, true);
            if (sharedFirst)
            {
                // Storing the node on its own first means the track's later write meets an object
                // the archive already contains. Read back, that node belongs to the earlier object
                // and the track must go without one.
                ASSERT_TRUE(writer.writeObject(automation, true));
            }
            ASSERT_TRUE(writer.writeObject(track, true));
        }
        stream.rewind();
        FNewArchive reader(&stream, false);
        // Objects have to be read in the order they were written, so the node comes first whenever
        // it was stored first.
        CmObject* first = sharedFirst ? reader.readObject("MAutomationNode", true) : nullptr;
        auto* back = static_cast<MTrackEvent*>(reader.readObject("MTrackEvent", true));
        ASSERT_NE(back, nullptr);
        // One comparison covers both rounds: the track has its node when it was stored alone and
        // none when the node was shared.
        EXPECT_EQ(back->getAutomationNode() == nullptr, sharedFirst);
        if (first) first->release();
        back->release();
        automation->release();
        track->release();
    }
}

TEST(MTrackEventBinary, ReadingClearsTheSavedMuteAndUserFlags)
{
    MTrackEvent* track = newArchivedTrack();
    track->setUserFlag(true);
    track->saveMuteState();
    track->setSelected(true);
    MTrackEvent* back = readTrackFrom(archivedBytesOf(track));
    ASSERT_NE(back, nullptr);
    // The mask checks both flags at once. The selection, set on the same source, shows that
    // reading clears these particular flags and not the whole flag word.
    EXPECT_EQ(back->getFlags() & (MEvent::kSavedMute | MEvent::kUserFlag), 0u);
    // Selection is part of what a track keeps.
    EXPECT_TRUE(back->isSelected());
    track->release();
    back->release();
}

TEST(MTrackEventBinary, CutBytesFailTheRead)
{
    MTrackEvent* track = newArchivedTrack();
    track->setHeight(90);
    std::vector<uint8> bytes = archivedBytesOf(track);
    // One byte short, nine bytes short and half of the data. The subtractions cannot wrap, as the
    // class name in the record alone takes 12 bytes. Each cut must give null, never a partly
    // filled track.
    for (const size_t cut : {bytes.size() - 1, bytes.size() - 9, bytes.size() / 2})
    {
        std::vector<uint8> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        MTrackEvent* back = readTrackFrom(shorter);
        EXPECT_EQ(back, nullptr) << cut;
        if (back) back->release();
    }
    track->release();
}

TEST(MTrackEventDuplicate, AWholeCopyLeavesOutWhatIsNeverCopied)
{
    MTrackEvent* track = newArchivedTrack();
    track->setHeight(64);
    track->setDelay(0.5);
    track->setInt(MEvent::kColorIndexId, 3);
    auto* value = new UValue;
    track->setObject(MTrackEvent::kSelectionValueId, value, 2, 3);
    value->release();
    track->extendDirtyRange(0.0, 4.0);

    MEvent* copy = track->duplicate(0);
    // The archive mode is global, so a duplicate flag left set would change how later archives in
    // the same process are written and read.
    EXPECT_EQ(MArchiveMode.load() & kArchiveDuplicate, 0u);
    ASSERT_NE(copy, nullptr);
    // Checked before the static_cast below, because duplicate returns the base type MEvent.
    ASSERT_TRUE(copy->isA("MTrackEvent"));
    auto* copied = static_cast<MTrackEvent*>(copy);
    EXPECT_EQ(copied->find(MTrackEvent::kSelectionValueId), nullptr);
    EXPECT_TRUE(copied->isDirtyRangeEmpty());
    EXPECT_EQ(copied->getIntOrZero(MEvent::kColorIndexId), 3);
    EXPECT_EQ(copied->getHeight(), 64);
    EXPECT_EQ(copied->getDelay(), 0.5);
    ASSERT_NE(copied->getTrack(), nullptr);
    EXPECT_NE(copied->getTrack(), track->getTrack());
    // Duplicating must not redirect the source's data object to the copy; each track event ends up
    // with a data object of its own.
    EXPECT_EQ(track->getTrack()->getTrackEvent(), track);
    ASSERT_NE(copied->getChildNode(), nullptr);
    EXPECT_NE(copied->getChildNode(), track->getChildNode());
    EXPECT_NE(track->find(MTrackEvent::kSelectionValueId), nullptr);
    copy->release();
    track->release();
}

TEST(MTrackEventDuplicate, AMusicalTrackCopiesItsTempoAndSignatureTracks)
{
    // Declared first so that the map outlives both track events, whose domains refer to its tempo
    // and signature tracks.
    TempoMap tempo;
    MTrackEvent* track = newArchivedTrack();
    track->setDomain(TTimeDomain(tempo.tempoTrack(), tempo.signatureTrack()));
    MEvent* copy = track->duplicate(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getDomain().isMusical());
    // The pointers are equal: the copy refers to the same tempo and signature tracks and gets no
    // new ones.
    EXPECT_EQ(copy->getDomain().getTempoTrack(), tempo.tempoTrack());
    EXPECT_EQ(copy->getDomain().getSignatureTrack(), tempo.signatureTrack());
    copy->release();
    track->release();
}

TEST(MTrackEventDuplicate, OtherLevelsCloneWithReferencesOfTheirOwn)
{
    MTrackEvent* withContent = newArchivedTrack();
    // Level 1 copies only events without a child node.
    EXPECT_EQ(withContent->duplicate(1), nullptr);

    auto* data = new MTrack;
    // Created without a child node, which is what lets level 1 accept it.
    auto* track = new MTrackEvent(nullptr, data);
    auto* automation = new MAutomationNode;
    track->setAutomationNode(automation);
    // Both counts are taken once the track holds its references, so they include the test's own
    // and the track's. The copy must add exactly one to each and give it back when released.
    const int32 dataRefs = data->getRefCount();
    const int32 automationRefs = automation->getRefCount();
    MEvent* copy = track->duplicate(1);
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<MTrackEvent*>(copy);
    // Unlike level 0, which gives the copy a new data object, this level shares the data object
    // and the automation node with the source.
    EXPECT_EQ(copied->getTrack(), data);
    EXPECT_EQ(data->getRefCount(), dataRefs + 1);
    EXPECT_EQ(copied->getAutomationNode(), automation);
    EXPECT_EQ(automation->getRefCount(), automationRefs + 1);
    // The loop handler is the exception to the sharing: it points back to its owner, so the copy
    // needs one that names the copy.
    EXPECT_NE(copied->getLoopHandler(), track->getLoopHandler());
    EXPECT_EQ(copied->getLoopHandler()->getOwner(), copied);
    copy->release();
    EXPECT_EQ(data->getRefCount(), dataRefs);
    EXPECT_EQ(automation->getRefCount(), automationRefs);
    // The test's own references are kept until here so that the counts can still be read after the
    // copy is gone.
    automation->release();
    data->release();
    track->release();
    withContent->release();
}

TEST(MTrackEventPersistence, ThePersistentFlagsIncludeTheSelection)
{
    auto* track = new MTrackEvent;
    auto* plain = new TimedEvent;
    // Comparing against a plain event pins the whole mask: a lost base flag fails here just as an
    // extra one beside the selection does.
    EXPECT_EQ(track->persistentFlagMask(), plain->persistentFlagMask() | MEvent::kSelected);
    track->release();
    plain->release();
}

} // namespace
