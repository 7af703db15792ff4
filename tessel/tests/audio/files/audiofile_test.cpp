/*
 * Drives an audio file object from detection through reading, editing, archiving, cloning and
 * deletion, against raw files that the tests write to disk. A test builds a 24-byte header plus
 * samples, opens the file by name, and compares what the object answers in memory with the bytes
 * found on disk afterwards. That split matters because an edit first marks the object as changed,
 * and flushing the info or closing a writing stream is what brings the header up to date. The
 * header update counter and the switch that makes updates fail are globals, so tests compare
 * differences in the counter and turn the switch off again.
 */
#include "audio/files/audiofile.h"

#include "audio/files/audioformat.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace AudioTesting;

namespace
{

// Copies the eight bytes at offset 16, in the machine's own byte order, so the count is seen as
// stored on disk and not as an object corrected it. Fewer than 24 bytes give -1, which no valid
// count can equal.
int64 headerFrameCount(const std::string& bytes)
{
    int64 frames = -1;
    if (bytes.size() >= 24) std::memcpy(&frames, bytes.data() + 16, 8);
    return frames;
}

// Converts the name before text8() is asked for it. A null result becomes an empty string, because
// building a std::string from a null pointer is undefined.
std::string typeName(FPath* path)
{
    Veltraxon::String name(path->getFileType().getName());
    name.toMultiByte(65001);
    return name.text8() ? name.text8() : "";
}

// Keeps the codes in the arrangement's order, so comparing the result also checks which speaker
// belongs to which channel.
std::vector<int32> speakersOf(AudioFile& file)
{
    ASpeakerArrangement arrangement;
    file.getSpeakerArrangement(arrangement);
    std::vector<int32> codes;
    for (int32 i = 0; i < arrangement.getSpeakerCount(); ++i)
        codes.push_back(arrangement.getSpeaker(i)->getType());
    return codes;
}

// Ten stereo 16-bit frames 0, 1, 2, ... in both channels.
std::string tenStereoFrames()
{
    std::vector<int16> values;
    // Frame i is the pair (i, -i): the second channel is negated, so swapped channels show from
    // frame 1 on. The cast is needed because -i is an int, which a braced list of int16 does not
    // accept.
    for (int16 i = 0; i < 10; ++i)
        values.insert(values.end(), {i, static_cast<int16>(-i)});
    return samples16(values);
}

} // namespace

// Runs nearly the same bytes through three routes: a registered extension, an unknown extension
// settled by content, and a name that a registry entry's own test accepts. The type name tells
// which route was taken.
TEST_F(AudioFileTest, TheExtensionDecidesAndContentIsAskedOnlyWithoutOne)
{
    const std::string raw = rawFile(2, 16, 1, 48000.0f, 10, tenStereoFrames());
    // A registered extension decides, whatever the content says.
    writeFile("readonly.qrro", raw);
    AudioFile* readOnly = open("readonly.qrro");
    EXPECT_EQ(typeName(readOnly->getPath()), "Quivra Raw Read Only");
    EXPECT_EQ(readOnly->getStatus(), AudioFile::kStatusOk);
    EXPECT_TRUE(readOnly->isWriteProtected());
    // An unknown extension: the first bytes tell.
    writeFile("unknown.dat", raw);
    AudioFile* detected = open("unknown.dat");
    EXPECT_EQ(typeName(detected->getPath()), "Quivra Raw Test");
    EXPECT_EQ(detected->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(detected->getFrameCount(), 10);
    EXPECT_EQ(detected->getChannels(), 2);
    EXPECT_EQ(detected->getSampleRate(), 48000.0f);
    EXPECT_FALSE(detected->isWriteProtected());
    // A registry entry's own test accepts a path of an unnamed type, which
    // then takes the entry's type.
    std::string unknownContent = raw;
    // Spoils the fourth byte, so that matching content cannot be the reason for the type expected
    // below.
    unknownContent[3] = 'X';
    writeFile("detect-me.zzz", unknownContent);
    AudioFile* byName = open("detect-me.zzz");
    EXPECT_EQ(byName->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(typeName(byName->getPath()), "Quivra Raw Detected");
    // Neither of these two files is written here, so the difference in the answers comes from the
    // names.
    EXPECT_TRUE(AudioFile::canHandle(path("detect-other.zzz"), true));
    EXPECT_FALSE(AudioFile::canHandle(path("other.zzz"), true));
}

TEST_F(AudioFileTest, TheStatusTellsWhatKeepsAFileFromUse)
{
    const std::string raw = rawFile(1, 16, 1, 44100.0f, 3, samples16({1, 2, 3}));
    struct Case
    {
        const char* name;
        std::string bytes;
        int32 status;
    };
    // The same valid bytes give Ok, NoHandler or Sequential depending on the extension, and the
    // same invalid bytes give ParseError for qrle but Unusable for qraw. The outcome therefore
    // belongs to the type as much as to the content.
    const Case cases[] = {
        {"good.qraw", raw, AudioFile::kStatusOk},
        {"text.txt", "no audio here", AudioFile::kStatusNoHandler},
        {"refused.qrnl", raw, AudioFile::kStatusNoHandler},
        {"bad.qrle", "not a header at all, but long enough", AudioFile::kStatusParseError},
        {"empty.qraw", "", AudioFile::kStatusUnusable},
        {"bad.qraw", "not a header at all, but long enough", AudioFile::kStatusUnusable},
        {"sequential.qrsq", raw, AudioFile::kStatusSequential},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        writeFile(test.name, test.bytes);
        AudioFile* file = open(test.name);
        EXPECT_EQ(file->getStatus(), test.status);
        // A parse error or a sequential file still yields a stream for reading, so a status other
        // than Ok does not by itself mean that there is no access.
        AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead);
        // Only a file without a handler or one that cannot be opened has none.
        EXPECT_EQ(access != nullptr,
                  test.status != AudioFile::kStatusNoHandler && test.status != AudioFile::kStatusUnusable);
        if (access)
        {
            access->close();
            access->destroy();
        }
    }
    // A file that is not there is unusable too, and comes back once it is.
    AudioFile* later = open("later.qraw");
    EXPECT_EQ(later->getStatus(), AudioFile::kStatusUnusable);
    EXPECT_FALSE(later->isValid());
    writeFile("later.qraw", raw);
    // Asking isValid() makes the object look at the disk again. The status is checked after it, so
    // this order does not show whether getStatus() alone would notice the new file.
    EXPECT_TRUE(later->isValid());
    EXPECT_EQ(later->getStatus(), AudioFile::kStatusOk);
}

TEST_F(AudioFileTest, TheFrameSizeFollowsSampleSizeAndChannels)
{
    AudioFile file;
    // A default object has one channel of 16 bits, hence 2 bytes a frame.
    EXPECT_EQ(file.getFrameSize(), 2);
    file.setSampleSize(24);
    file.setChannels(2);
    // 24 bits are 3 bytes, times 2 channels.
    EXPECT_EQ(file.getFrameSize(), 6);
    file.setSampleSize(12);
    // 12 bits are rounded up to 2 whole bytes per sample, so a frame takes 2 x 2 = 4.
    EXPECT_EQ(file.getFrameSize(), 4);
    // A count below 1 keeps the stored count but recomputes the frame size.
    file.setIntInfo("AudioFrameSize", 99, AudioFile::kFormatKey);
    // The 99 planted above is what proves the recomputation: had the call returned early on the
    // bad count, 99 would still stand instead of 2 x 2 = 4.
    file.setChannels(0);
    EXPECT_EQ(file.getChannels(), 2);
    EXPECT_EQ(file.getFrameSize(), 4);
    // Without the rate the default answers.
    EXPECT_TRUE(file.removeInfo("AudioSampleRate"));
    EXPECT_EQ(file.getSampleRate(), 44100.0f);
    // A removed entry counts as absent though it stays listed.
    file.removeInfo("AudioChannels");
    EXPECT_FALSE(file.hasInfo("AudioChannels"));
    EXPECT_EQ(file.getChannels(), 0);
    EXPECT_TRUE(file.getAttributes().hasAttribute("AudioChannels"));

    AudioFormat format(96000.0f, 32, 2);
    // Also brings back the channel count removed above: 4 bytes times 2 channels gives the frame
    // size of 8. The format was built without naming a sample format, and 32 bits came out as
    // float.
    file.setFormat(format);
    EXPECT_EQ(file.getSampleRate(), 96000.0f);
    EXPECT_EQ(file.getSampleFormat(), AudioCoding::kFloat);
    EXPECT_EQ(file.getFrameSize(), 8);
}

TEST_F(AudioFileTest, SettersReportOnlyRealChanges)
{
    AudioFile file;
    file.clearFileFlags(AudioFile::kChanged);
    // One channel is already the default, so storing 1 again is no change and must leave the mark
    // off.
    EXPECT_FALSE(file.setIntInfo("AudioChannels", 1, AudioFile::kInfoKey));
    EXPECT_FALSE(file.getFileFlags() & AudioFile::kChanged);
    EXPECT_TRUE(file.setNarrowStringInfo("AudioMUID", "abc", AudioFile::kInfoKey));
    EXPECT_TRUE(file.getFileFlags() & AudioFile::kChanged);
    file.clearFileFlags(AudioFile::kChanged);
    EXPECT_FALSE(file.setNarrowStringInfo("AudioMUID", "abc", AudioFile::kInfoKey));
    EXPECT_TRUE(file.setWideStringInfo("AudioNotes", u"ä", 0));
    EXPECT_FALSE(file.setWideStringInfo("AudioNotes", u"ä", 0));
    // True is returned although no entry is made, so the result alone does not tell that the name
    // is now listed.
    EXPECT_TRUE(file.setObjectInfo("Absent", nullptr, 0));
    EXPECT_FALSE(file.getAttributes().hasAttribute("Absent"));
    // While a handler fills the list nothing counts as a change.
    file.clearFileFlags(AudioFile::kChanged);
    file.setFileFlags(AudioFile::kLoading);
    // The setter still reports that the value differs; what loading holds back is the mark on the
    // file. Without that, merely reading a header would make the file look edited.
    EXPECT_TRUE(file.setFloatInfo("AudioOriginTime", 1.5, 0));
    EXPECT_FALSE(file.getFileFlags() & AudioFile::kChanged);
    file.clearFileFlags(AudioFile::kLoading);
    EXPECT_EQ(file.getOriginTime(), 1.5);

    Veltraxon::String notes;
    EXPECT_TRUE(file.getStringInfo("AudioNotes", notes));
    EXPECT_STREQ(file.getMUID(), "abc");
    // The short chunk name is translated to an entry with a different key, read back below exactly
    // as spelled there. A name without such an entry is refused.
    EXPECT_TRUE(file.setChunkEnabled("BWF", true));
    EXPECT_FALSE(file.setChunkEnabled("XYZ", true));
    int64 chunk = 0;
    EXPECT_TRUE(file.getIntInfo("ChunkBroadast", chunk));
    EXPECT_EQ(chunk, 1);
}

TEST_F(AudioFileTest, AParseThatCorrectsTheHeaderKeepsTheCorrectionInMemory)
{
    // The header claims 100 frames; the file holds 10. Reading never writes.
    writeFile("short.qraw", rawFile(2, 16, 1, 44100.0f, 100, tenStereoFrames()));
    AudioFile* file = open("short.qraw");
    // The 40 data bytes hold 40 / 4 = 10 stereo 16-bit frames, which overrides the 100 claimed by
    // the header.
    EXPECT_EQ(file->getFrameCount(), 10);
    EXPECT_EQ(headerFrameCount(readFile("short.qraw")), 100);
    EXPECT_FALSE(file->getFileFlags() & AudioFile::kChanged);
    // An edit writes the header, with the count the file holds.
    file->setIntInfo("AudioNotes", 1, 0);
    // The edit above set the changed mark, so the corrected count goes out together with the note.
    // The correction alone had set no mark.
    EXPECT_TRUE(file->flushInfo(false));
    EXPECT_EQ(headerFrameCount(readFile("short.qraw")), 10);

    // A file already marked changed is left for its owner to write.
    writeFile("marked.qraw", rawFile(2, 16, 1, 44100.0f, 100, tenStereoFrames()));
    AudioFile* marked = open("marked.qraw");
    // The mark has to be set before the header is parsed, since the case under test is a
    // correction meeting a file that is already marked.
    marked->setFileFlags(AudioFile::kChanged);
    ASSERT_TRUE(marked->getHandler()->readInfo());
    EXPECT_EQ(marked->getFrameCount(), 10);
    EXPECT_EQ(headerFrameCount(readFile("marked.qraw")), 100);
    EXPECT_TRUE(marked->flushInfo(false));
    EXPECT_EQ(headerFrameCount(readFile("marked.qraw")), 10);
    EXPECT_FALSE(marked->getFileFlags() & AudioFile::kChanged);
}

TEST_F(AudioFileTest, AFormatWithoutWriteAccessStillReads)
{
    writeFile("locked.qrro", rawFile(2, 16, 1, 44100.0f, 10, tenStereoFrames()));
    AudioFile* file = open("locked.qrro");
    // A request that includes writing is refused as a whole; it is not quietly reduced to a
    // reading stream.
    EXPECT_EQ(file->openAccessStream(AudioCoding::kRead | AudioCoding::kWrite), nullptr);
    EXPECT_EQ(file->createAccessStream(AudioCoding::kWrite), nullptr);
    AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->setPosition(0), 0);
    int16 frames[20] = {};
    EXPECT_EQ(access->read(10, frames), 10);
    // Frame 9 lies at indexes 18 and 19 and holds 9 and -9, so both channels arrived up to the
    // last frame.
    EXPECT_EQ(frames[18], 9);
    EXPECT_EQ(frames[19], -9);
    access->close();
    access->destroy();
}

TEST_F(AudioFileTest, RegionsMapIndexesWhenTheFirstLoopIsStoredTwice)
{
    AudioFile file;
    EXPECT_FALSE(file.addRegion(0, 10)); // the format carries none
    file.setRegionLimit(3);
    // With this flag the first region occupies two stored pairs, and the index a caller uses skips
    // the copy: 0 means stored pair 0, while 1 means stored pair 2.
    file.setFileFlags(AudioFile::kSameLoops);
    ASSERT_TRUE(file.addRegion(100, 200));
    // The count is of stored pairs, so one added region already counts as two.
    EXPECT_EQ(file.getRegionCount(), 2);
    int64 start = 0, end = 0;
    EXPECT_TRUE(file.getRegion(0, start, end));
    EXPECT_EQ(start, 100);
    EXPECT_FALSE(file.getRegion(1, start, end));
    ASSERT_TRUE(file.addRegion(300, 400));
    EXPECT_TRUE(file.getRegion(1, start, end));
    EXPECT_EQ(start, 300);
    EXPECT_FALSE(file.addRegion(500, 600)); // three pairs stored
    // Changes the copy along with the first pair; otherwise the two would differ once the flag is
    // cleared.
    EXPECT_TRUE(file.setRegion(0, 110, 210));
    // The copy follows the first region.
    file.clearFileFlags(AudioFile::kSameLoops);
    // Without the flag indexes are no longer shifted, so 1 now reaches the copy and not the region
    // at 300.
    EXPECT_TRUE(file.getRegion(1, start, end));
    EXPECT_EQ(start, 110);
    EXPECT_EQ(end, 210);
    // Twice this index no longer fits a signed 32-bit integer, so range checking must not depend
    // on such a product.
    EXPECT_FALSE(file.removeRegionAt(1 << 30));
    // Two stored pairs match these limits, yet one goes: three pairs become two.
    EXPECT_TRUE(file.removeRegion(110, 210));
    EXPECT_EQ(file.getRegionCount(), 2);
    EXPECT_FALSE(file.removeRegion(1, 2));
}

// Stores one file through a binary archive and through an attribute list, then removes it from
// disk before restoring, so that the format can come from nowhere but the stored data.
TEST_F(AudioFileTest, AMissingFileKeepsItsArchivedFormatInBothForms)
{
    writeFile("gone.qraw", rawFile(6, 16, 1, 48000.0f, 10, std::string(120, '\0')));
    AudioFile* original = open("gone.qraw");
    // Asking for the count makes the object read its header before the speakers are set and the
    // format is stored.
    ASSERT_EQ(original->getFrameCount(), 10);
    original->setSpeakerArrangement(ASpeakerArrangement(15));

    FMemoryStream binary;
    {
        FNewArchive writer(&binary, true);
        ASSERT_TRUE(writer.writeObject(original, false));
    }
    FAttributes list;
    ASSERT_TRUE(original->storeAttributes(list));
    EXPECT_TRUE(original->getFileFlags() & AudioFile::kKept);
    std::filesystem::remove(at("gone.qraw"));

    binary.rewind();
    FNewArchive reader(&binary, false);
    CmObject* read = reader.readObject("AudioFile", false);
    ASSERT_NE(read, nullptr);
    auto* fromBinary = static_cast<AudioFile*>(read);
    AudioFile fromList;
    ASSERT_TRUE(fromList.restoreAttributes(list));

    for (AudioFile* restored : {fromBinary, &fromList})
    {
        EXPECT_EQ(restored->getStatus(), AudioFile::kStatusUnusable);
        EXPECT_EQ(restored->getFrameCount(), 10);
        EXPECT_EQ(restored->getSampleRate(), 48000.0f);
        EXPECT_EQ(restored->getSampleSize(), 16);
        // Six channels of 2 bytes each.
        EXPECT_EQ(restored->getFrameSize(), 12);
        // The channel count stays with the frame size.
        EXPECT_EQ(restored->getChannels(), 6);
        EXPECT_TRUE(restored->getPath()->isEqual(original->getPath()));
        EXPECT_TRUE(restored->getFileFlags() & AudioFile::kKept);
    }
    // The attribute form keeps the file's own six speakers.
    EXPECT_EQ(speakersOf(fromList), (std::vector<int32>{1, 2, 3, 4, 5, 6}));
    // readObject() handed over a reference, which is given back after the last use of the object.
    read->releaseRef();
}

TEST_F(AudioFileTest, AMissingFileWithoutStoredSpeakersTakesItsChannelsFromItsSizes)
{
    writeFile("stereo.qraw", rawFile(2, 24, 1, 44100.0f, 10, std::string(60, '\0')));
    AudioFile* original = open("stereo.qraw");
    ASSERT_EQ(original->getFrameSize(), 6);
    FAttributes list;
    ASSERT_TRUE(original->storeAttributes(list));
    // Makes sure the list really holds no speakers; otherwise the channel count below could come
    // from them.
    EXPECT_FALSE(list.hasAttribute("SpeakerArr"));
    std::filesystem::remove(at("stereo.qraw"));
    AudioFile restored;
    ASSERT_TRUE(restored.restoreAttributes(list));
    EXPECT_EQ(restored.getStatus(), AudioFile::kStatusUnusable);
    EXPECT_EQ(restored.getFrameSize(), 6);
    // Derived by division: a frame of 6 bytes over 3 bytes per 24-bit sample leaves 2 channels.
    EXPECT_EQ(restored.getChannels(), 2);
}

TEST_F(AudioFileTest, RestoringAnExistingFileReadsItsHeader)
{
    writeFile("here.qraw", rawFile(2, 16, 1, 22050.0f, 10, tenStereoFrames()));
    AudioFile* original = open("here.qraw");
    // Called for its effect, not its result: the header is read here, before the attributes are
    // stored.
    original->getFrameCount();
    FAttributes list;
    ASSERT_TRUE(original->storeAttributes(list));
    // The samples begin directly behind the 24-byte header.
    EXPECT_EQ(list.getInt64Value("DataOffset"), 24);
    EXPECT_EQ(list.getInt64Value("Format"), 65536);

    AudioFile restored;
    ASSERT_TRUE(restored.restoreAttributes(list));
    EXPECT_EQ(restored.getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(restored.getSampleRate(), 22050.0f);
    EXPECT_EQ(restored.getChannels(), 2);
}

TEST_F(AudioFileTest, ATemporaryFileGoesWithItsObjectUnlessKept)
{
    const std::string raw = rawFile(1, 16, 1, 44100.0f, 3, samples16({1, 2, 3}));
    struct Case
    {
        const char* name;
        uint16 flags;
        bool survives;
    };
    // The temporary flag alone deletes the file. Being kept or being unusable overrides it, and a
    // file without flags stays.
    for (const Case& test : {Case{"temp.qraw", AudioFile::kTemporary, false},
                             Case{"kept.qraw", AudioFile::kTemporary | AudioFile::kKept, true},
                             Case{"unusable.qraw", AudioFile::kTemporary | AudioFile::kUnusable, true},
                             Case{"plain.qraw", 0, true}})
    {
        writeFile(test.name, raw);
        // Created directly so that releaseRef() below drops the last reference and the destructor
        // decides about the file on disk.
        auto* file = new AudioFile(path(test.name), false);
        file->setFileFlags(test.flags);
        file->releaseRef();
        EXPECT_EQ(exists(test.name), test.survives) << test.name;
    }
    // Relies on the loop's last case, which left this file in place.
    AudioFile* file = open("plain.qraw");
    EXPECT_TRUE(file->deleteFiles());
    EXPECT_FALSE(exists("plain.qraw"));
    EXPECT_TRUE(file->deleteFiles()); // it is gone: done
}

TEST_F(AudioFileTest, HostClassesMakeReadersAndCreators)
{
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::IAudioFileReader::iid);
    ASSERT_NE(made, nullptr);
    auto* reader = static_cast<Veltraxon::IAudioFileReader*>(made);
    // Goes from the interface back to the object implementing it, to look at flags that the
    // interface does not offer.
    auto* readerFile = static_cast<AudioFile*>(CmObject::castFromUnknown(reader, "AudioFile"));
    ASSERT_NE(readerFile, nullptr);
    // A reader starts with its header still unread, while the creator below starts marked as read,
    // since a file about to be made has no header to parse.
    EXPECT_FALSE(readerFile->getFileFlags() & AudioFile::kInfoRead);
    writeFile("host.qraw", rawFile(1, 16, 1, 44100.0f, 3, samples16({1, 2, 3})));
    EXPECT_TRUE(reader->setPathFrom(path("host.qraw")->getInterface()));
    EXPECT_EQ(reader->getStatus(), AudioFile::kStatusOk);
    EXPECT_FALSE(reader->setPathFrom(nullptr));
    // readerFile points to the same object and must not be used after this.
    reader->release();

    made = FHostClasses::getInstance(Veltraxon::IAudioFileCreator::iid);
    ASSERT_NE(made, nullptr);
    auto* creator = static_cast<Veltraxon::IAudioFileCreator*>(made);
    auto* creatorFile = static_cast<AudioFile*>(CmObject::castFromUnknown(creator, "AudioFile"));
    ASSERT_NE(creatorFile, nullptr);
    EXPECT_TRUE(creatorFile->getFileFlags() & AudioFile::kInfoRead);
    EXPECT_GE(creator->getHandlerCount(), 6);
    FFileType type;
    // Valid indexes end at the count minus one, so the count itself is refused.
    EXPECT_FALSE(creator->getHandlerFileType(creator->getHandlerCount(), type));
    EXPECT_TRUE(creator->setPathFrom(path("made.qraw")->getInterface()));
    creator->setChannels(2);
    creator->setSampleSize(16);
    creator->setSampleFormat(1);
    creator->setSampleRate(32000.0f);
    // The format is set before this call, so that the writer and the header start from the same
    // values.
    Veltraxon::IAudioStreamAccessor* writer = creator->createWriter();
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->isValid());
    const int16 frames[4] = {1, -1, 2, -2};
    EXPECT_EQ(writer->writeFrames(2, frames, true), 2);
    // The writer goes before the header is checked, as the count on disk is final once writing has
    // ended.
    writer->release();
    creator->release();
    EXPECT_EQ(headerFrameCount(readFile("made.qraw")), 2);
}

TEST_F(AudioFileTest, NewFilesAreWrittenThroughTheirAccessStream)
{
    AudioFile* file = open("new.qraw", true);
    file->setChannels(2);
    file->setSampleSize(16);
    file->setSampleRate(44100.0f);
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(file->getFrameCount(), 0);
    const std::string frames = tenStereoFrames();
    // Taken after the stream is created, so the difference covers just the write and the close.
    const int before = gHeaderUpdates;
    EXPECT_EQ(access->write(10, frames.data()), 10);
    // The count in memory grows with the write itself, before the header on disk is finished by
    // close().
    EXPECT_EQ(file->getFrameCount(), 10);
    EXPECT_TRUE(access->close());
    access->destroy();
    EXPECT_EQ(gHeaderUpdates - before, 1);
    EXPECT_EQ(headerFrameCount(readFile("new.qraw")), 10);
    EXPECT_EQ(readFile("new.qraw").substr(24), frames);

    // Read back by a new object.
    AudioFile* again = open("new.qraw");
    EXPECT_EQ(again->getFrameCount(), 10);
    EXPECT_EQ(again->getChannels(), 2);
}

TEST_F(AudioFileTest, ACloseWhoseHeaderCannotBeFinishedReportsFailure)
{
    AudioFile* file = open("failing.qraw", true);
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    ASSERT_NE(access, nullptr);
    const int16 samples[3] = {1, 2, 3};
    EXPECT_EQ(access->write(3, samples), 3);
    // Affects header updates and not sample data: the three frames above were written, and it is
    // the close that must report the failure.
    gFailHeaderUpdates = true;
    EXPECT_FALSE(access->close());
    gFailHeaderUpdates = false;
    access->destroy();

    // The same holds for metadata written later: the mark stays.
    file->setMUID("x");
    gFailHeaderUpdates = true;
    EXPECT_FALSE(file->flushInfo(false));
    gFailHeaderUpdates = false;
    // Keeping the mark after a failure lets the next flush try again, which then succeeds.
    EXPECT_TRUE(file->getFileFlags() & AudioFile::kChanged);
    EXPECT_TRUE(file->flushInfo(false));
}

TEST_F(AudioFileTest, EditsSurviveOpeningAnAccessStream)
{
    writeFile("edit.qraw", rawFile(1, 16, 1, 44100.0f, 3, samples16({1, 2, 3})));
    AudioFile* file = open("edit.qraw");
    // Loads the header before the edit. The stream opened afterwards must not parse it again over
    // the new rate.
    ASSERT_EQ(file->getFrameCount(), 3);
    file->setSampleRate(48000.0f);
    AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    access->close();
    access->destroy();
    EXPECT_TRUE(file->flushInfo(false));
    AudioFile* again = open("edit.qraw");
    EXPECT_EQ(again->getSampleRate(), 48000.0f);
}

TEST_F(AudioFileTest, SpeakersLiveInTheChannelList)
{
    AudioFile file;
    file.clearFileFlags(AudioFile::kChanged);
    file.setSpeakerArrangement(ASpeakerArrangement(15));
    // Setting an arrangement updates the channels without marking the file, whereas
    // updateSpeakerArrangement() marks it when the arrangement differs from the present one.
    EXPECT_FALSE(file.getFileFlags() & AudioFile::kChanged);
    EXPECT_EQ(file.getChannels(), 6);
    EXPECT_EQ(speakersOf(file), (std::vector<int32>{1, 2, 3, 4, 5, 6}));
    file.updateSpeakerArrangement(ASpeakerArrangement(15));
    EXPECT_FALSE(file.getFileFlags() & AudioFile::kChanged);
    file.updateSpeakerArrangement(ASpeakerArrangement(14));
    EXPECT_TRUE(file.getFileFlags() & AudioFile::kChanged);
    EXPECT_EQ(file.getChannels(), 5);
    // A new channel count drops the list.
    file.setChannels(2);
    EXPECT_FALSE(file.hasInfo("AudioChannelList"));
    // With the list gone, the speakers are derived from the plain count of two.
    EXPECT_EQ(speakersOf(file), (std::vector<int32>{1, 2}));
}

TEST_F(AudioFileTest, TakingOverAFormatKeepsTheFilesOwnPath)
{
    writeFile("source.qraw", rawFile(2, 24, 1, 96000.0f, 0, ""));
    AudioFile* source = open("source.qraw");
    ASSERT_EQ(source->getSampleRate(), 96000.0f);
    source->setMUID("source-id");
    for (bool allInfo : {false, true})
    {
        SCOPED_TRACE(allInfo);
        AudioFile* target = open(allInfo ? "all.qraw" : "some.qraw", true);
        target->takeOverFormat(source, allInfo);
        EXPECT_EQ(target->getSampleRate(), 96000.0f);
        EXPECT_EQ(target->getSampleSize(), 24);
        EXPECT_EQ(target->getChannels(), 2);
        // The path is itself an entry of the attribute list, so copying all entries blindly would
        // make the target point at the source's file.
        EXPECT_EQ(target->getObjectInfo("FilePath"), target->getPath());
        EXPECT_EQ(target->getMUID() != nullptr, allInfo);
    }
    // From a stream that is no file: its answers.
    MemoryStream::Coding coding;
    coding.rate = 32000.0f;
    coding.channels = 6;
    MemoryStream memory(coding);
    AudioFile* fromMemory = open("memory.qraw", true);
    fromMemory->takeOverFormat(&memory, false);
    EXPECT_EQ(fromMemory->getSampleRate(), 32000.0f);
    EXPECT_EQ(fromMemory->getChannels(), 6);
    // Six channels of 2 bytes each, recomputed from what the memory stream answers.
    EXPECT_EQ(fromMemory->getFrameSize(), 12);
}

TEST_F(AudioFileTest, CopiesAndTheMediaFace)
{
    writeFile("copy.qraw", rawFile(2, 16, 1, 44100.0f, 10, tenStereoFrames()));
    AudioFile* file = open("copy.qraw");
    ASSERT_EQ(file->getFrameCount(), 10);
    auto* copy = static_cast<AudioFile*>(file->clone());
    // The clone needs a path object of its own, equal in content, and its list entry must refer to
    // that one. Sharing it would let a change in one file move the other.
    EXPECT_NE(copy->getPath(), file->getPath());
    EXPECT_TRUE(copy->getPath()->isEqual(file->getPath()));
    EXPECT_EQ(copy->getObjectInfo("FilePath"), copy->getPath());
    EXPECT_NE(copy->getHandler(), nullptr);
    EXPECT_EQ(copy->getFrameCount(), 10);
    copy->releaseRef();

    void* answer = nullptr;
    ASSERT_EQ(file->queryInterface(WzMedia::IMedium::iid, &answer), Veltraxon::kResultOk);
    auto* medium = static_cast<WzMedia::IMedium*>(answer);
    EXPECT_TRUE(medium->canWrite());
    EXPECT_TRUE(medium->isAvailable());
    WzMedia::IAttributes* info = medium->getInfo();
    Variant type;
    ASSERT_EQ(info->getAttribute("MediaType", type), Veltraxon::kResultOk);
    EXPECT_STREQ((+type.string8), "Audio");
    Variant duration;
    ASSERT_EQ(info->getAttribute("MediaDuration", duration), Veltraxon::kResultOk);
    // The duration is in seconds: 10 frames at 44100 a second, about 0.00023.
    EXPECT_DOUBLE_EQ(duration.floatValue, 10.0 / 44100.0);
    EXPECT_TRUE(medium->saveInfo());
    int64 chunk = 0;
    EXPECT_TRUE(file->getIntInfo("ChunkIXML", chunk));
    // A file taken away (a drive unplugged) cannot be reached any more.
    std::filesystem::rename(at("copy.qraw"), at("moved.qraw"));
    // The disk is asked anew, so the earlier positive answer is not kept and the file counts as
    // available again once it is renamed back.
    EXPECT_FALSE(medium->isAvailable());
    std::filesystem::rename(at("moved.qraw"), at("copy.qraw"));
    EXPECT_TRUE(medium->isAvailable());
    // Gives back the reference obtained from queryInterface().
    medium->release();

    file->markFormatKeys();
    uint32 flags = 0;
    file->getAttributes().getAttributeFlags("AudioSampleSize", flags);
    EXPECT_EQ(flags, 1u);

    CmArray types;
    // Asking for writable types leaves out the read-only one. Types are compared by identity, so
    // the list must hold the registered objects themselves and not copies.
    EXPECT_TRUE(AudioFile::addFileTypes(types, AMetaHandler::kWritable, AMetaHandler::kCompressed));
    EXPECT_FALSE(types.containsIdentical(&gReadOnlyType));
    EXPECT_FALSE(types.containsIdentical(&gDetectedType));
    EXPECT_TRUE(types.containsIdentical(&gRawType));
}
