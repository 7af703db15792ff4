// The General MIDI sound lookup over the program's instrument track presets:
// the first file in path order whose "MusicalGmSound" is the program + 1 and
// whose media type is "TrackPreset|Instrument"; it applies itself to the
// imported track.

#include "midi/smf/gmsoundpreset.h"

#include "audio/media/pattributes.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "editors/tracklist/mtracktemplatesflows.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "midi/instrument/minstrumenttrack.h"
#include "model/root/mroot.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

// Each test gets its own empty contents folder, so the lookup sees just the presets that addPreset
// wrote for it.
class GmSoundTrackPresetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A file system made here is remembered in ownSystem, so TearDown releases it and leaves
        // alone one that was already there.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        MAudioTrackEvent::registerAudioTrackClass();
        TrackPresetFiles::install();
        ASSERT_TRUE(folders.set(Platform::kContentsFolder, contents.path));
        root = new MRoot(nullptr);
    }
    void TearDown() override
    {
        root->releaseRef();
        folders.restore();
        if (ownSystem) ownSystem->releaseRef();
    }

    // A preset of one new track of the kind ("instrument" or "audio"), with
    // the sound when not 0.
    std::string addPreset(const std::string& relative, bool instrument, int64 sound)
    {
        const std::string native = contents.at("Track Presets/" + relative);
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        CmObject* track = instrument ? static_cast<CmObject*>(MInstrumentTrackEvent::create(root))
                                     : new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
        CmArray list(0, 1);
        // The list takes the track over, which is why the track is not released in this method.
        list.ownership = 1;
        list.add(track);
        auto* file = new PTrackTemplateFile(PTrackTemplateFile::kNew,
                                            new FNPath(FNPath::fromNative(native, FPath::kFile)));
        // A sound of 0 leaves the attribute out altogether; the preset is then untagged rather
        // than tagged with 0.
        if (sound) file->getMediaAttributes()->setAttribute(GmSoundPreset::kGmSoundKey, Variant(sound), 0);
        EXPECT_TRUE(file->write(list));
        file->releaseRef();
        return native;
    }

    QuivraTesting::TempFolder contents{"gmsoundtrackpreset"};
    QuivraTesting::ScopedStandardFolders folders;
    FNFileSystem* ownSystem = nullptr;
    MRoot* root = nullptr;
};

TEST_F(GmSoundTrackPresetTest, TheFirstInstrumentPresetOfTheSoundIsFoundAndApplied)
{
    // This path sorts before the instrument ones, so a lookup that ignored the media type would
    // return it for program 0.
    addPreset("Audio/A Piano.trackpreset", false, 1);
    const std::string piano = addPreset("Instrument/B Piano.trackpreset", true, 1);
    // Same sound as B Piano but later in path order; it must not be returned.
    addPreset("Instrument/C Piano.trackpreset", true, 1);
    const std::string strings = addPreset("Instrument/Strings.trackpreset", true, 41);
    addPreset("Instrument/Untagged.trackpreset", true, 0);
    const struct
    {
        int32 program;
        std::string found;
    } cases[] = {
        {0, piano}, // sound 1; the audio preset of that sound is passed over
        {40, strings}, {1, ""}, {-1, ""}, {128, ""},
    };
    // Program 40 looks for sound 41 and finds Strings. Program 1 needs sound 2, which no preset
    // has. Program -1 would need sound 0, which the untagged preset must not satisfy, and 128 lies
    // past the last General MIDI program, 127.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(GmSoundPreset::findGmSound(c.program), c.found);
    }

    MInstrumentTrackEvent* track = MInstrumentTrackEvent::create(root);
    ASSERT_NE(track, nullptr);
    // The failing load comes first, on a track that has had no preset applied yet.
    EXPECT_FALSE(GmSoundPreset::loadGmSoundPreset(track, 1, false)) << "no preset of sound 2";
    EXPECT_TRUE(GmSoundPreset::loadGmSoundPreset(track, 0, false));
    Veltraxon::String name;
    FPath* path = nullptr;
    // The name proves which file was applied: B Piano, the same one findGmSound gave for program
    // 0.
    ASSERT_TRUE(TrackPresetFlows::lastAppliedPreset(track, name, path));
    EXPECT_EQ(utf8Of(name), "B Piano");
    track->releaseRef();

    // Without the folder nothing is found.
    std::filesystem::remove_all(contents.at("Track Presets"));
    // Program 0 was found earlier in this test, so an answer remembered from then would show up
    // here.
    EXPECT_EQ(GmSoundPreset::findGmSound(0), "");
}

} // namespace
