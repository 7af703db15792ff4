// The export options of the built-in file types: the format request they
// complete, the broadcast coding history, their enabled states, the origin
// time across rates and the settings groups.

#include "audio/export/commonaudiofilehandlersettings.h"

#include "audio/files/formats/abroadcastattrcontroller.h"
#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/aifffilehandler.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/files/formats/wavefilehandler.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

using namespace FormatTesting;

namespace
{

using WzMedia::PAttributes;

// The value starts as the fallback, so an attribute that is not there shows as -999 and cannot
// pass for a real 0.
int64 intOf(PAttributes& set, const char* id, int64 fallback = -999)
{
    int64 value = fallback;
    MediaInfo::getInt(&set, id, value);
    return value;
}

std::string narrowOf(WzMedia::IAttributes* set, const char* id)
{
    std::string text;
    MediaInfo::getNarrowText(set, id, text);
    return text;
}

// Passes on all three keys at once; `size` is in bits. A test that needs a partial description has
// to build its own.
void setFormat(CommonAudioFileHandlerSettings& settings, double rate, int64 size, int64 channels)
{
    PAttributes description;
    description.setAttribute("AudioSampleRate", Variant(rate), 0);
    description.setAttribute("AudioSampleSize", Variant(size), 0);
    description.setAttribute("AudioChannels", Variant(channels), 0);
    settings.setFormat(&description);
}

// A global because the editor is handed over as a plain function, which has no object to count in.
// A test sets it to 0 before use.
int gEditorRuns = 0;
void countEditorRun(ABroadcastAttrController&)
{
    ++gEditorRuns;
}

class SettingsTest : public FormatTest
{
protected:
    void TearDown() override
    {
        // The editor belongs to the class, not to one settings object, so it would carry over into
        // later tests.
        CommonAudioFileHandlerSettings::setBroadcastEditor(nullptr);
        FormatTest::TearDown();
    }
};

} // namespace

TEST_F(SettingsTest, FormatRequestsByTypeSizeChannelsAndOptions)
{
    struct Case
    {
        const char* name;
        FFileType* type;
        bool insertBCW;
        // Has an effect only for types that offer the option; the AIFF types do not.
        bool plainWaveHeader;
        int64 size;
        int64 channels;
        int64 sampleFormat; // -999 left as the request had it (7)
        // Rate and size come from the format, here F=44100 and W=24. The mode is mono for one
        // channel and stereo for two, and is left out for six.
        const char* history;  // null: no chunk keys
        bool noWaveExtensible;
        // The wave types ask for 0, both AIFF types for 1.
        int64 byteOrder;
    };
    // The sample format follows the size: 8 bits give 0, 16 and 24 give 1, 32 gives 2. For 20
    // there is no rule, so the 7 already in the request stays.
    const Case cases[] = {
        {"stereo 24 with chunks", &WaveFileHandler::getFileType(), true, false, 24, 2, 1,
         "A=PCM,F=44100,W=24,M=stereo,T=Quivra\r\n", false, 0},
        {"mono 24 with chunks", &ABroadcastChunkHandler::getFileType(), true, false, 24, 1, 1,
         "A=PCM,F=44100,W=24,M=mono,T=Quivra\r\n", false, 0},
        {"six channels: no mode", &WaveFileHandler::getFileType(), true, false, 24, 6, 1,
         "A=PCM,F=44100,W=24,T=Quivra\r\n", false, 0},
        {"16 bit plain header", &WaveFileHandler::getFileType(), false, true, 16, 2, 1, nullptr, true, 0},
        {"8 bit", &WaveFileHandler::getFileType(), false, false, 8, 2, 0, nullptr, false, 0},
        {"32 bit float", &WaveFileHandler::getFileType(), false, false, 32, 2, 2, nullptr, false, 0},
        {"20 bit left alone", &WaveFileHandler::getFileType(), false, false, 20, 2, 7, nullptr, false, 0},
        {"AIFF never plain wave", AIFFFileHandler::fileTypeByIndex(0), false, false, 16, 2, 1, nullptr, false, 1},
        {"AIFC", AIFFFileHandler::fileTypeByIndex(1), true, false, 16, 2, 1,
         "A=PCM,F=44100,W=16,M=stereo,T=Quivra\r\n", false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.type, nullptr);
        CommonAudioFileHandlerSettings settings(c.type);
        settings.getOptions().setIntValueOf("insertBCW", c.insertBCW ? 1 : 0);
        // A type without this option must not call itself a wave type.
        if (UValue* plain = settings.getOptions().findValue("noWaveExtensibleFormat"))
            plain->setIntValue(c.plainWaveHeader ? 1 : 0, true);
        else
            EXPECT_FALSE(settings.isWaveType());
        setFormat(settings, 44100.0, c.size, c.channels);

        PAttributes request;
        request.setAttribute("AudioSampleFormat", Variant(int64(7)), 1);
        // Unlike the 7 above, the 99 must always give way to the size from the settings.
        request.setAttribute("AudioSampleSize", Variant(int64(99)), 0);
        // A leftover the settings must take out unless they ask for it.
        request.setAttribute("NoWaveExtensibleFormat", Variant(int64(1)), 9);
        ASSERT_TRUE(settings.getFormat(&request));

        EXPECT_EQ(intOf(request, "AudioSampleFormat"), c.sampleFormat);
        EXPECT_EQ(intOf(request, "AudioSampleSize"), c.size);
        EXPECT_EQ(intOf(request, "AudioChannels"), c.channels);
        EXPECT_EQ(intOf(request, "AudioByteOrder"), c.byteOrder);
        double rate = 0.0;
        EXPECT_TRUE(MediaInfo::getFloat(&request, "AudioSampleRate", rate));
        EXPECT_EQ(rate, 44100.0);
        if (c.history)
        {
            EXPECT_EQ(intOf(request, "ChunkBroadast"), 1);
            EXPECT_EQ(intOf(request, "ChunkIXML"), 1);
            EXPECT_EQ(narrowOf(&request, "AudioBWFCodingHistory"), c.history);
            // The history also ends up in the settings' own broadcast attributes, not just in the
            // request.
            EXPECT_EQ(narrowOf(settings.getBroadcastAttributes(), "AudioBWFCodingHistory"), c.history);
            // The description travels with the request.
            EXPECT_TRUE(request.hasAttribute("AudioOriginTime"));
        }
        else
        {
            // Without the option the keys must be missing altogether; a key with the value 0 would
            // fail here.
            EXPECT_FALSE(request.hasAttribute("ChunkBroadast"));
            EXPECT_FALSE(request.hasAttribute("ChunkIXML"));
            EXPECT_FALSE(request.hasAttribute("AudioBWFCodingHistory"));
        }
        if (c.noWaveExtensible)
        {
            EXPECT_EQ(intOf(request, "NoWaveExtensibleFormat"), 1);
        }
        else
        {
            // The request came in with a 1 under this key, so getFormat() has to remove it and not
            // merely leave it unset.
            Variant value;
            EXPECT_NE(request.getAttribute("NoWaveExtensibleFormat", value), Veltraxon::kResultOk);
        }
    }
}

TEST_F(SettingsTest, EnabledStatesFollowTheOptionsAndTheChannelCount)
{
    CommonAudioFileHandlerSettings::setBroadcastEditor(&countEditorRun);
    gEditorRuns = 0;
    CommonAudioFileHandlerSettings settings(&WaveFileHandler::getFileType());
    UValueContainer& options = settings.getOptions();
    UValue* insert = options.findValue("insertBCW");
    UValue* edit = options.findValue("editBCW");
    UValue* plain = options.findValue("noWaveExtensibleFormat");
    ASSERT_TRUE(insert && edit && plain);
    // The plain header comes first, so that it is restored first.
    EXPECT_EQ(options.indexOfValue(plain), 0);
    // Both start disabled: nothing is to be inserted yet, and no format with more than two
    // channels has been set.
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(plain->isEnabled());

    insert->setIntValue(1, true);
    EXPECT_TRUE(edit->isEnabled());
    // Works like a button: setting it to 1 runs the editor once, and the value falls back to 0.
    edit->setIntValue(1, true);
    EXPECT_EQ(gEditorRuns, 1);
    EXPECT_EQ(edit->getValue(), 0);
    insert->setIntValue(0, true);
    EXPECT_FALSE(edit->isEnabled());

    // The extensible header matters only above two channels.
    setFormat(settings, 44100.0, 24, 6);
    EXPECT_TRUE(plain->isEnabled());
    setFormat(settings, 44100.0, 24, 2);
    EXPECT_FALSE(plain->isEnabled());

    // A copy reports to itself, not to the original.
    CommonAudioFileHandlerSettings copy(settings);
    // The original has insertBCW at 0 again. If the copied values still reported to it, its edit
    // entry would react in place of the copy's, which the last two checks tell apart.
    copy.getOptions().findValue("insertBCW")->setIntValue(1, true);
    EXPECT_TRUE(copy.getOptions().findValue("editBCW")->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
}

TEST_F(SettingsTest, TheOriginKeepsItsSamplesWhenTheRateChanges)
{
    CommonAudioFileHandlerSettings settings(&WaveFileHandler::getFileType());
    WzMedia::IAttributes* info = settings.getBroadcastAttributes();
    ASSERT_NE(info, nullptr);
    // Has to be set before the new rate arrives, because setFormat() does the conversion.
    MediaInfo::setFloat(info, "AudioOriginTime", 1.0, 0);
    setFormat(settings, 22050.0, 16, 2);
    double origin = 0.0, rate = 0.0;
    ASSERT_TRUE(MediaInfo::getFloat(info, "AudioOriginTime", origin));
    // The origin stands for a number of samples: 1 second at the initial 44100 is 44100 samples,
    // which at 22050 take 2 seconds.
    EXPECT_DOUBLE_EQ(origin, 2.0);
    ASSERT_TRUE(MediaInfo::getFloat(info, "AudioSampleRate", rate));
    EXPECT_EQ(rate, 22050.0);
    EXPECT_EQ(settings.getSampleRate(), 22050);

    // A description without a key leaves its field.
    PAttributes partial;
    partial.setAttribute("AudioChannels", Variant(int64(1)), 0);
    settings.setFormat(&partial);
    EXPECT_EQ(settings.getSampleRate(), 22050);
    EXPECT_EQ(settings.getSampleSize(), 16);
    EXPECT_EQ(settings.getChannels(), 1);
}

TEST_F(SettingsTest, SettingsGroupsAreNamedByPrefixAndTypeAndRestoreStopsAtAGap)
{
    CommonAudioFileHandlerSettings stored(&WaveFileHandler::getFileType());
    stored.getOptions().findValue("noWaveExtensibleFormat")->setIntValue(1, true);
    stored.getOptions().findValue("insertBCW")->setIntValue(1, true);
    ASSERT_TRUE(stored.storeSettings("SettingsTestStore"));
    // The group name is the prefix, one backslash and the name of the type, so one prefix can
    // serve several types without mixing their values.
    FDefaults* group = FDefaultPool::instance()->getDefaults("SettingsTestStore\\Wave File", 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt("insertBCW"), 1);
    EXPECT_EQ(group->getInt("noWaveExtensibleFormat"), 1);

    CommonAudioFileHandlerSettings restored(&WaveFileHandler::getFileType());
    EXPECT_TRUE(restored.restoreSettings("SettingsTestStore"));
    EXPECT_EQ(restored.getOptions().getIntValueOf("insertBCW"), 1);
    // The enabled state follows a restored value just as it follows one set by hand.
    EXPECT_TRUE(restored.getOptions().findValue("editBCW")->isEnabled());
    PAttributes request;
    restored.getFormat(&request);
    // No format was set on these settings, so the key depends on the value of the option and not
    // on the channel count that enables it.
    EXPECT_EQ(intOf(request, "NoWaveExtensibleFormat"), 1);

    // The group holds the first and the third value, not the second.
    FDefaults* gap = FDefaultPool::instance()->getDefaults("SettingsTestGap\\Wave File", 0, true);
    // Uses a prefix of its own, so that the complete group stored above cannot fill the gap.
    gap->setInt("noWaveExtensibleFormat", 1);
    gap->setInt("editBCW", 1);
    CommonAudioFileHandlerSettings partly(&WaveFileHandler::getFileType());
    // The values are read in their order in the container: the plain header is found, insertBCW is
    // missing, and reading ends there with false. What was read before the gap stays, and the
    // stored 1 of editBCW is never reached.
    EXPECT_FALSE(partly.restoreSettings("SettingsTestGap"));
    EXPECT_EQ(partly.getOptions().getIntValueOf("noWaveExtensibleFormat"), 1);
    EXPECT_EQ(partly.getOptions().getIntValueOf("editBCW"), 0);
}

TEST_F(SettingsTest, AWrittenBroadcastWaveCarriesTheCodingHistory)
{
    ASSERT_TRUE(haveTool("/usr/bin/sndfile-metadata-get", "sndfile-programs"));
    CommonAudioFileHandlerSettings settings(&ABroadcastChunkHandler::getFileType());
    settings.getOptions().findValue("insertBCW")->setIntValue(1, true);
    setFormat(settings, 44100.0, 24, 2);
    PAttributes request;
    ASSERT_TRUE(settings.getFormat(&request));

    FNPath* target = path("mix.wav");
    // The name ends like that of any wave file, so the broadcast type is set on the path before
    // the AudioFile is made from it.
    target->setFileType(ABroadcastChunkHandler::getFileType());
    auto* file = new AudioFile(target, true);
    files.push_back(file);
    // Brings the coding history from the request into the file's attributes, and does so before
    // the first frames are appended.
    WzMedia::copyAttributes(file->getInfo(), &request, true);
    // 300 frames of two channels, all at the same level; the test is about the attributes, not the
    // sound.
    appendFrames(file, std::vector<float>(2 * 300, 0.25f));

    // A separate program reads the chunk back, so an error shared by this library's writer and
    // reader could not hide.
    const RunResult meta = run({"/usr/bin/sndfile-metadata-get", "--bext-coding-hist", at("mix.wav")}, root);
    EXPECT_EQ(meta.status, 0) << meta.err;
    // Looks for the text within the output, since the tool may print more around it, such as the
    // line end of the history.
    EXPECT_NE(meta.out.find("A=PCM,F=44100,W=24,M=stereo,T=Quivra"), std::string::npos) << meta.out;
}
