/*
 * Checks that codecs found by a component scan serve as audio file formats: they are registered
 * with flags, read and write files, keep settings and shape the export dialog. The fixture scans a
 * private folder of three modules once per process, and the tests then reach a codec by its file
 * extension. A codec's flags decide which type lists it appears in and which dialog values are
 * enabled. Written files are checked at the offsets of the 24-byte header that codecFile lays out.
 * Registrations outlast a test, so checks of order compare with a handler count taken just before
 * the scan.
 */
#include "audio/files/codecs/audiofilehandlerplug.h"

#include "audio/export/paudioexportcontroller.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "base/components/fmodule.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "testsupport/testsupport.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace
{

// The bytes of a file of the test codec: header, then frames XORed with 0x5A.
std::string codecFile(uint16 channels, float rate, const std::vector<int16>& samples)
{
    // Offsets in the result: the mark at 0, channels at 4, sample size at 6, rate at 8, four zero
    // bytes at 12, frame count at 16, data from 24. Numbers are copied in the machine's own byte
    // order. The write test looks for rate and frame count at these same offsets.
    std::string bytes("QCDC");
    const uint16 size = 16;
    // The division drops a partial frame from the count although its samples still land in the
    // data, so pass whole frames, and never zero channels. 200 stereo samples give 100 frames.
    const int64 frames = static_cast<int64>(samples.size()) / channels;
    bytes.append(reinterpret_cast<const char*>(&channels), 2);
    bytes.append(reinterpret_cast<const char*>(&size), 2);
    bytes.append(reinterpret_cast<const char*>(&rate), 4);
    bytes.append(4, '\0');
    bytes.append(reinterpret_cast<const char*>(&frames), 8);
    // Only the sample bytes are XORed; the header stays plain. The same XOR applied again restores
    // a byte.
    std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    for (char& c : data)
        c = static_cast<char>(c ^ 0x5A);
    return bytes + data;
}

// The codec modules, copied into a folder of their own and scanned once per
// process through the component registry (its classes live until exit).
class CodecPlugTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        FPreInitializer::runAll();
        // Only the first test of the process runs the scan. Later tests reuse the stored result,
        // so a scan that answers false fails each of them at the assertion below.
        static const bool scanned = []
        {
            namespace fs = std::filesystem;
            // The modules load again later from here: the folder stays until exit.
            static QuivraTesting::TempFolder modules("quivra-codecs");
            const std::string folder = modules.at("");
            for (const char* module : {"QvCodecSeek", "QvCodecFull", "QvCodecNoSeek"})
            {
                const std::string bundle = folder + "/" + module + ".bundle/Contents/x86_64-linux";
                fs::create_directories(bundle);
                fs::create_directories(folder + "/" + module + ".bundle/Contents/Resources");
                // If copying throws, the static stays uninitialised and the next test runs the
                // lambda again; overwriting then lets it replace modules already copied.
                fs::copy_file(QuivraTesting::besideProgram(QUIVRA_CODEC_MODULES) + "/" + module +
                                  ".bundle/Contents/x86_64-linux/" + module + ".so",
                              bundle + "/" + module + ".so", fs::copy_options::overwrite_existing);
            }
            FNPath path = FNPath::fromNative(folder, true);
            // Must be taken before scanFolder, which adds the codecs. The result is the index of
            // the first handler that is not built in.
            handlersBeforeScan = AudioFile::getRegisteredHandlerCount();
            // One per copied module: a lower answer means a module was not accepted, and the tests
            // would then miss its file type.
            return FComponentRegistry::instance()->scanFolder(&path) == 3;
        }();
        ASSERT_TRUE(scanned);
    }

    static FFileType* typeOf(const char16* extension) { return FFileType::findRegistered(extension); }

    // Handlers registered before the one scan of the process: the built-in
    // formats. Tests may register further handlers after it.
    static inline int32 handlersBeforeScan = -1;

    static int32 handlerIndexOf(FFileType* type)
    {
        // Compares with matches(), not by pointer, and skips empty entries. The -1 for a missing
        // type lies below handlersBeforeScan, so the order checks also fail for a codec that was
        // never registered.
        for (int32 i = 0; i < AudioFile::getRegisteredHandlerCount(); ++i)
            if (FFileType* listed = AudioFile::getHandlerFileTypeAt(i); listed && listed->matches(*type))
                return i;
        return -1;
    }

    static bool listed(int32 include, FFileType* type)
    {
        // Asks for the types that pass the include flag and looks for this one among them, so a
        // test sees a codec's flags as a user of the type list does.
        CmLinkedList list;
        AudioFile::addFileTypes(list, include, 0);
        for (int32 i = 0; i < list.count(); ++i)
            if (static_cast<FFileType*>(list.at(i))->matches(*type)) return true;
        return false;
    }

    // Writes `frames` stereo frames through an accessor on a new file.
    AudioFile* writeCodecFile(const std::string& name, int32 frames)
    {
        // The format is set before the access stream is created, because the encoder needs
        // channels, size and rate for its header.
        AudioFile* file = open(name, true);
        file->setChannels(2);
        file->setSampleSize(16);
        file->setSampleFormat(AudioCoding::kSigned);
        file->setSampleRate(48000.0f);
        AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        EXPECT_NE(access, nullptr);
        // The failure is already recorded here, and the file comes back unwritten. A non-null
        // return therefore does not tell a caller that frames were written.
        if (!access) return file;
        std::vector<int16> samples;
        // Two samples per frame, with a different value each: the first frame is -1000 and -997,
        // which the write test looks for. Values fit 16 bits up to 5628 frames.
        for (int32 i = 0; i < frames * 2; ++i)
            samples.push_back(static_cast<int16>(i * 3 - 1000));
        EXPECT_EQ(access->write(frames, samples.data()), frames);
        // Starts at -1 so that a query that sets nothing cannot pass for a count.
        int64 counted = -1;
        file->getIntInfo("MediaFrameCount", counted);
        EXPECT_EQ(counted, frames); // before close
        EXPECT_TRUE(access->close());
        access->destroy();
        return file;
    }
};

} // namespace

TEST_F(CodecPlugTest, RegistersScannedCodecsAtTheEndWithTheirHandlerFlags)
{
    FFileType* seek = typeOf(u"qcsk");
    FFileType* full = typeOf(u"qcfl");
    ASSERT_NE(seek, nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(AudioCodecPlugs::getPlugFlags(seek), 10);
    EXPECT_EQ(AudioCodecPlugs::getPlugFlags(full), 22);
    // 2 | 8: readable only. 2 | 4 | 16: readable, writable and compressed.
    EXPECT_TRUE(listed(AMetaHandler::kReadable, seek));
    EXPECT_FALSE(listed(AMetaHandler::kWritable, seek));
    EXPECT_FALSE(listed(AMetaHandler::kCompressed, seek));
    EXPECT_TRUE(listed(AMetaHandler::kReadable, full));
    EXPECT_TRUE(listed(AMetaHandler::kWritable, full));
    EXPECT_TRUE(listed(AMetaHandler::kCompressed, full));
    // Behind every built-in format, whatever other tests registered since the
    // scan (a codec restored from the cache has no flags of its own).
    ASSERT_GT(handlersBeforeScan, 0);
    // Flags belong to scanned codecs, so a built-in format answers 0. A codec placed too early
    // would show here with its 10 or 22.
    for (int32 i = 0; i < handlersBeforeScan; ++i)
        EXPECT_EQ(AudioCodecPlugs::getPlugFlags(AudioFile::getHandlerFileTypeAt(i)), 0) << "handler " << i;
    EXPECT_GE(handlerIndexOf(seek), handlersBeforeScan);
    EXPECT_GE(handlerIndexOf(full), handlersBeforeScan);
}

TEST_F(CodecPlugTest, ReadsFilesThroughTheDecoder)
{
    // 200 samples make 100 stereo frames of 4 bytes, with values from -500 to 893 and no repeats,
    // so a shifted or repeated read shows in the comparison.
    std::vector<int16> samples;
    for (int32 i = 0; i < 200; ++i)
        samples.push_back(static_cast<int16>(i * 7 - 500));
    writeFile("read.qcfl", codecFile(2, 22050.0f, samples));
    AudioFile* file = open("read.qcfl");
    ASSERT_EQ(file->getFrameCount(), 100);
    EXPECT_EQ(file->getChannels(), 2);
    EXPECT_EQ(file->getFrameSize(), 4);
    EXPECT_EQ(file->getSampleRate(), 22050.0f);
    EXPECT_TRUE(file->getFileFlags() & AudioFile::kNeedsCodec);
    EXPECT_EQ(file->getStatus(), AudioFile::kStatusSequential); // no seeking

    AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    std::vector<int16> read(200);
    // Counts are in frames while the buffer holds samples: 60 frames fill 120 samples, hence the
    // offset of 120 for the second read. That one asks for 60 frames but gets the 40 that remain,
    // which fills the buffer exactly.
    EXPECT_EQ(access->read(60, read.data()), 60);
    EXPECT_EQ(access->getPosition(), 60);
    EXPECT_EQ(access->setPosition(60), 60); // where it stands
    // Going back is refused with -1 and must leave the position at 60, or the next read would not
    // continue the data.
    EXPECT_EQ(access->setPosition(10), -1);
    EXPECT_EQ(access->getPosition(), 60);
    EXPECT_EQ(access->read(60, read.data() + 120), 40);
    EXPECT_EQ(read, samples);
    access->close();
    access->destroy();
    // The type is listed as writable, yet an existing file opened this way gives no write stream;
    // new files are written through createAccessStream.
    EXPECT_EQ(file->openAccessStream(AudioCoding::kWrite), nullptr);

    // A seeking codec moves; its files do not need the codec flag.
    writeFile("seek.qcsk", codecFile(2, 44100.0f, samples));
    AudioFile* seekable = open("seek.qcsk");
    ASSERT_EQ(seekable->getFrameCount(), 100);
    EXPECT_EQ(seekable->getStatus(), AudioFile::kStatusOk);
    EXPECT_FALSE(seekable->getFileFlags() & AudioFile::kNeedsCodec);
    EXPECT_FALSE(seekable->canWrite());
    access = seekable->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->setPosition(90), 90);
    int16 frame[2] = {};
    EXPECT_EQ(access->read(1, frame), 1);
    // Frame 90 begins at sample 90 x 2 = 180, whose value is 180 x 7 - 500 = 760.
    EXPECT_EQ(frame[0], samples[180]);
    access->destroy();
    EXPECT_EQ(seekable->openAccessStream(AudioCoding::kWrite), nullptr);

    // Damaged content: no parse.
    writeFile("bad.qcfl", std::string("QCDX") + std::string(40, '\0'));
    EXPECT_EQ(open("bad.qcfl")->getFrameCount(), 0);
}

TEST_F(CodecPlugTest, WritesFilesThroughTheEncoder)
{
    AudioFile* written = writeCodecFile("new.qcns", 1000);
    ASSERT_NE(written, nullptr);
    const std::string bytes = readFile("new.qcns");
    // 1000 frames x 2 channels x 2 bytes = 4000 bytes behind the header. As an assertion it also
    // guards the copy below, which reads bytes 16 to 23.
    ASSERT_EQ(bytes.size(), 24u + 4000u);
    int64 frames = 0;
    std::memcpy(&frames, bytes.data() + 16, 8);
    EXPECT_EQ(frames, 1000);
    AudioFile* reread = open("new.qcns");
    EXPECT_EQ(reread->getFrameCount(), 1000);
    EXPECT_EQ(reread->getChannels(), 2);
    EXPECT_EQ(reread->getSampleRate(), 48000.0f);
    AudioAccessStream* access = reread->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    int16 first[2] = {};
    access->read(1, first);
    EXPECT_EQ(first[0], -1000);
    EXPECT_EQ(first[1], -997);
    access->destroy();

    // A changed header goes through the encoder's update.
    reread->setSampleRate(32000.0f);
    // Setting the rate changes only the file object; the flush brings it to disk. The rate is then
    // read at offset 8, and the unchanged size shows that the header was replaced, not added
    // again.
    ASSERT_TRUE(reread->flushInfo(true));
    float rate = 0.0f;
    const std::string updated = readFile("new.qcns");
    std::memcpy(&rate, updated.data() + 8, 4);
    EXPECT_EQ(rate, 32000.0f);
    EXPECT_EQ(updated.size(), bytes.size());
    // The codec tells nothing more about itself.
    auto* handler = static_cast<AudioFileHandlerPlug*>(reread->getHandler());
    EXPECT_EQ(handler->getCodecValue(), 1);
    Veltraxon::String description;
    EXPECT_FALSE(handler->getCodecDescription(description));
}

TEST_F(CodecPlugTest, RegistersCachedClassesWithoutLoadingThem)
{
    FDefaults group("Codec Cache Test");
    const Veltraxon::FUID classId(0x51434143, 0x48454431, 0x2, 0x3);
    // The cached file type has to be in the group before restoreClass looks for it. No "Flags"
    // entry is stored, which is why the codec ends up with flags 0 and in neither the readable nor
    // the writable list.
    group.setObject(AudioCodecPlugs::cacheKey(classId, "FileType").c_str(),
                    new FFileType(u"Cached Codec File", u"QCCH", u"qcch", u"qcch"));
    // The key is the class id as four words of eight hex digits, padded with zeros, so 0x2 becomes
    // 00000002, then an underscore and the name.
    EXPECT_EQ(AudioCodecPlugs::cacheKey(classId, "Flags"), "51434143484544310000000200000003_Flags");

    Veltraxon::PluginClassInfo16 info;
    std::memset(&info, 0, sizeof info);
    classId.toBytes(info.cid);
    std::strcpy(info.category, "Some Other Category");
    // Restoring goes by category: the first call, with a foreign one, must leave the count alone,
    // and the second must add exactly one entry. Both pass the same class id, so the category
    // alone makes the difference.
    const int32 before = AudioCodecPlugs::countMetaHandlers();
    APlugHandlerInitHook::instance().restoreClass(nullptr, info, 0, &group);
    EXPECT_EQ(AudioCodecPlugs::countMetaHandlers(), before);
    std::strcpy(info.category, "AudioFileHandler");
    APlugHandlerInitHook::instance().restoreClass(nullptr, info, 0, &group);
    ASSERT_EQ(AudioCodecPlugs::countMetaHandlers(), before + 1);
    FFileType* registered = typeOf(u"qcch");
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(AudioCodecPlugs::getPlugFlags(registered), 0);
    EXPECT_FALSE(listed(AMetaHandler::kReadable, registered));
    EXPECT_FALSE(listed(AMetaHandler::kWritable, registered));
    // Usable by type: a file of it finds the entry, whose class is unknown here.
    writeFile("cached.qcch", "QCDC");
    EXPECT_EQ(open("cached.qcch")->getFrameCount(), 0);
}

TEST_F(CodecPlugTest, KeepsCodecSettingsInThePreferences)
{
    // Each call gives an object of its own, which the caller releases. This one carries the change
    // from 5 to 9 into the defaults, and a second one must find it there.
    AudioPlugCodecSettings* settings = AudioCodecPlugs::createCodecSettings(typeOf(u"qcfl"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->createEditor(), nullptr); // no view factory without the GUI
    WzMedia::PAttributes list;
    ASSERT_TRUE(settings->store(&list));
    Variant value;
    ASSERT_EQ(list.getAttribute("Quality", value), 0);
    EXPECT_EQ(int64(value.intValue), 5);
    list.setAttribute("Quality", Variant(int64(9)), 0);
    ASSERT_TRUE(settings->restore(&list));
    // The process id keeps runs apart, so a value left by another run cannot make the test pass.
    const std::string group = "Codec Settings Test " + std::to_string(getpid());
    ASSERT_TRUE(settings->saveDefaults(group.c_str()));
    // saveDefaults puts the settings in a subgroup named after the codec's settings, so one group
    // can hold those of several codecs.
    const std::string stored = group + "\\" + Veltraxon::String(settings->getName()).text8();
    FDefaults* defaults = FDefaultPool::instance()->getDefaults(stored.c_str(), 0, false);
    ASSERT_NE(defaults, nullptr);
    auto* kept =
        static_cast<WzMedia::PAttributes*>(defaults->getObject("codecSettings", "WzMedia::PAttributes"));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->getAttribute("Quality", value), 0);
    EXPECT_EQ(int64(value.intValue), 9);

    // A new object has not seen the 9, so finding it here proves that it came from the defaults
    // and not from memory shared with the first.
    AudioPlugCodecSettings* fresh = AudioCodecPlugs::createCodecSettings(typeOf(u"qcfl"));
    ASSERT_TRUE(fresh->loadDefaults(group.c_str()));
    WzMedia::PAttributes out;
    fresh->store(&out);
    ASSERT_EQ(out.getAttribute("Quality", value), 0);
    EXPECT_EQ(int64(value.intValue), 9);
    EXPECT_FALSE(fresh->loadDefaults("Codec Settings Nowhere"));
    fresh->release();
    settings->release();
    EXPECT_EQ(AudioCodecPlugs::createCodecSettings(typeOf(u"wav")), nullptr);
}

// The export dialog takes a codec's own settings for its types, and the
// codec's flags decide what the dialog offers: a compressed codec decides
// rate and depth itself, a codec that decodes can be imported.
TEST_F(CodecPlugTest, TheExportDialogTakesACodecsSettingsAndOffersWhatItsFlagsAllow)
{
    auto* controller = new PAudioExportController;
    controller->setNoDefaults(true);
    ASSERT_TRUE(controller->initValues());
    auto* formats = dynamic_cast<UStringListValue*>(controller->findValueByTag(PAudioExportController::kFileFormat));
    ASSERT_NE(formats, nullptr);
    struct Case
    {
        const char16* extension;
        bool plugIn;
        bool rateEnabled;
        bool importEnabled;
    };
    const Case cases[] = {
        {u"qcfl", true, false, true}, // decodes, encodes, compressed
        {u"qcns", true, true, true},  // decodes and encodes
        {u"wav", false, true, true},
    };
    // One controller serves all cases, so their order counts: qcfl disables rate and depth, and
    // qcns must enable them again. The wav case must likewise replace the codec settings with
    // others.
    for (const Case& c : cases)
    {
        FFileType* type = typeOf(c.extension);
        ASSERT_NE(type, nullptr);
        SCOPED_TRACE(Veltraxon::String(type->getName()).text8());
        const int32 index = formats->indexOf(type->getName().text16());
        ASSERT_GE(index, 0) << "a writable type is offered";
        // Choosing the format makes the controller swap its settings and enable or disable the
        // dependent values; the checks below read the outcome.
        formats->setIntValue(index, true);
        ASSERT_NE(controller->getSettings(), nullptr);
        EXPECT_EQ(controller->getSettings()->isA("AudioPlugCodecSettings"), c.plugIn);
        EXPECT_EQ(controller->findValueByTag(PAudioExportController::kSampleRate)->isEnabled(), c.rateEnabled);
        EXPECT_EQ(controller->findValueByTag(PAudioExportController::kBitDepth)->isEnabled(), c.rateEnabled);
        EXPECT_EQ(controller->findValueByTag(PAudioExportController::kImportPool)->isEnabled(), c.importEnabled);
        EXPECT_EQ(controller->findValueByTag(PAudioExportController::kImportAudioTrack)->isEnabled(),
                  c.importEnabled);
    }
    // A decoder-only codec cannot be written, so it is not offered.
    EXPECT_LT(formats->indexOf(typeOf(u"qcsk")->getName().text16()), 0);
    controller->release();
}
