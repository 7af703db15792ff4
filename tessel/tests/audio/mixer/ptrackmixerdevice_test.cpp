#include "audio/standins/ptrackmixerdevice.h"

#include "model/devices/channels/pmixerchannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// An audio and a MIDI mixer stand-in as the track mixer's two sources.
class TmListTest : public ::testing::Test
{
protected:
    TmListTest()
    {
        audio = new PMixerDevice("Audio");
        midi = new PMixerDevice("Midi");
        device = new PTrackMixerDevice;
        device->addSource(audio);
        device->addSource(midi);
    }
    ~TmListTest() override
    {
        device->releaseRef();
        audio->releaseRef();
        midi->releaseRef();
    }
    PMixerChannel* add(PMixerDevice* to, const char8* name, int32 position)
    {
        auto* channel = new PMixerChannel(name, nullptr, nullptr, position);
        to->addChannel(channel);
        return channel;
    }
    std::string names()
    {
        std::string text;
        for (int32 i = 0; i < device->countChannels(); ++i)
            text += std::string(device->getChannel(i)->getID().text8()) + " ";
        return text;
    }

    PMixerDevice* audio = nullptr;
    PMixerDevice* midi = nullptr;
    PTrackMixerDevice* device = nullptr;
};

TEST_F(TmListTest, MergesInMixerOrderAndEqualPositionsKeepTheSourceOrder)
{
    add(midi, "m3", 3);
    add(audio, "a5", 5);
    add(audio, "a3", 3);
    add(midi, "m1", 1);
    add(audio, "a3b", 3);
    device->rebuildChannelList();
    EXPECT_EQ(names(), "m1 a3 a3b m3 a5 ");
    EXPECT_EQ(device->indexOfChannel(device->getChannel(3)), 3);
    EXPECT_EQ(device->indexOfChannel(nullptr), -1);
    EXPECT_EQ(device->getChannel(5), nullptr);
    EXPECT_EQ(device->getChannel(-1), nullptr);

    // One inserted by hand goes before the first of a greater position.
    auto* extra = new PMixerChannel("x3", nullptr, nullptr, 3);
    device->insertChannel(extra);
    EXPECT_EQ(names(), "m1 a3 a3b m3 x3 a5 ");
    extra->releaseRef();
    EXPECT_EQ(names(), "m1 a3 a3b m3 a5 ");

    // A source's change notice rebuilds the list.
    add(midi, "m0", 0);
    device->update(midi, 1);
    EXPECT_EQ(names(), "m0 m1 a3 a3b m3 a5 ");
}

// A channel that answers another class's exact identity.
class TmListKind : public PMixerChannel
{
public:
    TmListKind(const char8* name, const char* exact) : PMixerChannel(name, nullptr, nullptr, 0), exact(exact)
    {
    }
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, exact) == 0; }
    const char* exact;
};

TEST_F(TmListTest, InputChannelsNeverAppearAndOutputChannelsDo)
{
    auto* input = new TmListKind("in", "QEBInputChannel");
    auto* output = new TmListKind("out", "QEBOutputChannel");
    audio->addChannel(input);
    audio->addChannel(output);
    add(audio, "a1", 0);
    device->rebuildChannelList();
    EXPECT_EQ(device->countChannels(), 2);
    EXPECT_EQ(device->indexOfChannel(input), -1);
    EXPECT_GE(device->indexOfChannel(output), 0);
}

TEST_F(TmListTest, AChannelOrASourceThatGoesLeavesTheList)
{
    PMixerChannel* gone = add(audio, "a1", 1);
    add(audio, "a2", 2);
    add(midi, "m1", 1);
    device->rebuildChannelList();
    ASSERT_EQ(device->countChannels(), 3);
    ASSERT_TRUE(audio->removeChannel(gone));
    gone->releaseRef();
    EXPECT_EQ(names(), "m1 a2 ");

    audio->releaseRef();
    audio = new PMixerDevice("Later");
    EXPECT_EQ(device->countSources(), 1);
    EXPECT_EQ(names(), "m1 ");
    EXPECT_FALSE(device->removeSource(audio));
}

TEST_F(TmListTest, ASuspendedListStaysEmptyUntilResumed)
{
    add(audio, "a1", 1);
    device->suspendChannelList();
    device->update(audio, 1);
    EXPECT_EQ(device->countChannels(), 0);
    device->resumeChannelList();
    EXPECT_EQ(names(), "a1 ");
    EXPECT_FALSE(device->addSource(audio));
    EXPECT_FALSE(device->addSource(nullptr));
}

} // namespace
