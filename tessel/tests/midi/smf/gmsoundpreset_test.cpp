// The General MIDI sound lookup: the first plug-in preset below the
// program's "QEB3 Presets", in path order, whose "MusicalGmSound" is the
// program + 1. Loading the preset into an imported track needs the program's
// start-up and is tested with it (tests/integration).

#include "midi/smf/gmsoundpreset.h"

#include "base/files/fnfilesystem.h"
#include "platform/files/standardfolders.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "testsupport/testsupport.h"

#include "gmpresettesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace
{

class GmSoundPresetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        synth.emplace("QvSynthTwo");
        ASSERT_TRUE(folders.set(Platform::kContentsFolder, contents.path));
        presets = contents.at("QEB3 Presets");
        std::filesystem::create_directories(presets + "/Maker/Synth");
    }
    void TearDown() override
    {
        folders.restore();
        synth.reset();
        if (ownSystem) ownSystem->releaseRef();
    }
    std::string addPreset(const std::string& relative, float gain, int64 sound)
    {
        const std::string file = presets + "/" + relative;
        GmPresetTesting::writePreset(file, synth->component(), gain, sound);
        return file;
    }

    QuivraTesting::TempFolder contents;
    QuivraTesting::ScopedStandardFolders folders;
    std::string presets;
    FNFileSystem* ownSystem = nullptr;
    std::optional<plugintesting::InstalledPlugin> synth;
};

} // namespace

TEST_F(GmSoundPresetTest, TheFirstPresetInPathOrderWhoseSoundIsTheProgramPlusOneIsFound)
{
    const std::string first = addPreset("Maker/Synth/A Piano.qebpreset", 0.25f, 1);
    addPreset("Maker/Synth/B Piano.qebpreset", 0.75f, 1);
    const std::string strings = addPreset("Maker/Strings.qebpreset", 0.5f, 41);
    addPreset("Maker/Untagged.qebpreset", 0.5f, 0);
    // Another kind of file is no preset, whatever it says.
    ASSERT_TRUE(QuivraTesting::writeFile(presets + "/Maker/Notes.txt", "MusicalGmSound 6"));
    EXPECT_EQ(GmSoundPreset::findGmSound(0), first);
    EXPECT_EQ(GmSoundPreset::findGmSound(40), strings);
    EXPECT_EQ(GmSoundPreset::findGmSound(1), "") << "program 1 is sound 2, which nothing has";
    EXPECT_EQ(GmSoundPreset::findGmSound(-1), "");
    EXPECT_FALSE(GmSoundPreset::loadGmSoundPreset(nullptr, 0, true));

    // Without the folder nothing is found.
    std::filesystem::remove_all(presets);
    EXPECT_EQ(GmSoundPreset::findGmSound(0), "");
}
