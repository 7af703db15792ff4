// The settings page switches to a real driver and back: the private JACK
// server of the test beside the null device.

#include "tessel/tests/app/settings/configpagetesting.h"

#include "testsupport/jackserver.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using ConfigPageTesting::alertAnswer;
using ConfigPageTesting::ConfigPageTest;

// driverIndex compares whole names, so this has to match the listed text exactly, prefix included;
// any difference gives -1 and stops the test at its first index check.
constexpr const char16* kConfigJackDriver = u"Jack: system";

class ConfigJackTest : public ConfigPageTest
{
protected:
    // No further null devices: the fixture's own "Null Device" with outputs L and R is what the
    // test comes back to.
    std::vector<Platform::Audio::NullDeviceSettings> devices() override { return {}; }
    std::vector<Platform::Audio::Backend*> backends() override { return {&backend, jack.get()}; }

    void SetUp() override
    {
        ASSERT_EQ(server.start(48000, 256), "");
        environment.set("JACK_DEFAULT_SERVER", server.getName().c_str());
        environment.set("JACK_NO_START_SERVER", "1");
        // The server runs and the environment names it before the backend is made, and the backend
        // exists before the base set-up calls backends(), which would otherwise put a null pointer
        // in the list.
        jack = Platform::Audio::makeRtAudioBackend();
        ConfigPageTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of the set-up: the base lets go of the manager and the backend scope first,
        // then the backend goes while its server still runs.
        ConfigPageTest::TearDown();
        jack.reset();
        environment.restore();
        server.stop();
    }

    QuivraTesting::JackServer server;
    QuivraTesting::ScopedEnvironment environment;
    std::unique_ptr<Platform::Audio::Backend> jack;
};

} // namespace

TEST_F(ConfigJackTest, ThePageSwitchesToTheJackServerAndBackToTheNullDevice)
{
    make();
    const int32 jackIndex = driverIndex(kConfigJackDriver);
    const int32 nullIndex = driverIndex(u"Null Device");
    ASSERT_GE(jackIndex, 0) << "the server is listed";
    ASSERT_GE(nullIndex, 0);
    alertAnswer() = 1;

    edit("ubraDriver", jackIndex);
    ASSERT_EQ(currentDriver(), "Jack: system");
    EXPECT_EQ(value("ubraDriver")->getValue(), jackIndex);
    // The dummy driver's two playback ports make one pair.
    EXPECT_EQ(rows("ubraOutput"), (std::vector<std::string>{"Stereo Out"}));
    edit("ubraOutput", 0);
    ASSERT_NE(hardwareOutput(1), nullptr);
    EXPECT_TRUE(outputBus()->pinAt(0)->isConnectedTo(hardwareOutput(0)));
    EXPECT_TRUE(outputBus()->pinAt(1)->isConnectedTo(hardwareOutput(1)));

    edit("ubraDriver", nullIndex);
    EXPECT_EQ(currentDriver(), "Null Device");
    EXPECT_EQ(value("ubraDriver")->getValue(), nullIndex);
    EXPECT_EQ(rows("ubraOutput"), (std::vector<std::string>{"Stereo Out"}));
    edit("ubraOutput", 0);
    EXPECT_EQ(pinTarget(0), "L");
    EXPECT_EQ(pinTarget(1), "R");
    // The deck logs each selectDriver call, so two entries mean that the output picks in between
    // switched nothing.
    EXPECT_EQ(deck->switched, (std::vector<std::string>{"Jack: system", "Null Device"}));
}
