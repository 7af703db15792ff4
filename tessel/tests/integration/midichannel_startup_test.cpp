// After the program's start-up the MIDI mixer is there, hears the audio
// mixer's notices and is the track mixer's MIDI source, and the step input's
// settings exist.

#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "midi/channel/pmidimixerdevice.h"
#include "midi/trackservices/pmidistepinput.h"

#include <gtest/gtest.h>

TEST(MidiStartUp, TheMidiMixerHearsTheAudioMixerAndTheStepInputHasItsSettings)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    PMidiMixerDevice* mixer = PMidiMixerDevice::getInstance();
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(PMidiMixerDevice::getUpdateHook(), nullptr);
    const int32 before = mixer->getUpdateCount();
    CmObject audioMixer;
    PMidiMixerDevice::notifyUpdate(&audioMixer, 1);
    EXPECT_EQ(mixer->getUpdateCount(), before + 1);
    EXPECT_EQ(mixer->getLastUpdateSender(), &audioMixer);
    // Else the mixer page shows no strip for a MIDI track.
    EXPECT_EQ(PTrackMixerDevice::getMidiMixer(), mixer);

    int32 value = -1;
    ASSERT_NE(FDefaultPool::instance(), nullptr);
    EXPECT_TRUE(FDefaultPool::instance()->getInt(PMidiStepInput::kSettingsGroup,
                                                 PMidiStepInput::kStepInputStatus, value));
    EXPECT_TRUE(FDefaultPool::instance()->getInt(PMidiStepInput::kSettingsGroup,
                                                 PMidiStepInput::kSelChangerStatus, value));
}
