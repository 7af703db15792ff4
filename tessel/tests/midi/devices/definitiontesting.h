#pragma once
// What the definition tests share: a studio and a manager for the length of
// a test, settings folders of their own, and small definitions to store.

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/devices/midipresets.h"
#include "model/devices/studio/pstudio.h"
#include "testsupport/testsupport.h"
#include "platform/files/standardfolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace DefinitionTesting
{

// A controller message creator (B0 nn vv) with the channel and the value free.
inline Midi::Message::NamedCreator* controller(int32 number, const char* name = "Controller")
{
    using namespace Midi::Message;
    auto* channel = new SimpleValue(4, 7, 0, kChannelTag, 0);
    auto* amount = new SimpleValue(7, 7, kDataValueType, kControlValue7Tag, 2);
    const TemplateByte pairs[] = {{0xB0, 0xF0}, {static_cast<uint8>(number), 0xFF}, {0x00, 0x80}};
    auto* simple = new SimpleCreator(pairs, 3);
    simple->addValue(channel, -1);
    simple->addValue(amount, -1);
    channel->release();
    amount->release();
    auto* named = new NamedCreator(simple, FString(name), -1);
    simple->release();
    return named;
}

// A parameter over a creator, set up with its tag, added to the node.
inline Midi::Device::Parameter* addParameter(Midi::Device::NodeBase* node, const char16* name, int32 tag,
                                              int32 minimum, int32 maximum, Midi::Message::NamedCreator* creator)
{
    auto* parameter = new Midi::Device::Parameter(node, name);
    parameter->setNumbers(minimum, minimum, maximum, 0);
    parameter->setCreator(creator, tag);
    node->addParameter(parameter, false);
    parameter->release();
    return parameter;
}

// A device named `name` with a root node of that display name.
inline Midi::Device::Device* device(const char16* name)
{
    auto* made = new Midi::Device::Device;
    auto* root = new Midi::Device::Node;
    root->setTitle(name);
    root->setPortRoot();
    root->setDevice(made);
    made->addChild(root);
    made->setTitle(name);
    return made;
}

// An object through the binary archive and back; null when it did not read.
inline CmObject* throughBinary(CmObject* object, const char* className)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(object, true));
        EXPECT_EQ(writer.getError(), 0);
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    return reader.readObject(className, true);
}

// A studio, a global manager and settings folders of their own.
class DefinitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        settings = temp.path + "/settings";
        contents = temp.path + "/contents";
        std::filesystem::create_directories(settings);
        std::filesystem::create_directories(contents);
        folders.set(Platform::kSettingsFolder, settings);
        folders.set(Platform::kContentsFolder, contents);
        folders.set(Platform::kTemporaryFolder, temp.path + "/temporary");
        environment.redirect(temp.path, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
        studio = new PStudio;
        manager = new Midi::Device::Manager;
    }

    void TearDown() override
    {
        releaseManager();
        studio->removeAllDevices();
        studio->releaseRef();
        folders.restore();
        environment.restore();
    }

    void releaseManager()
    {
        if (!manager)
            return;
        manager->removeAllDevices();
        manager->removeAllCreators();
        manager->release();
        manager = nullptr;
    }

    // The manager again, as the next start of the program makes it.
    void remakeManager()
    {
        releaseManager();
        manager = new Midi::Device::Manager;
    }

    std::string userFile() const { return settings + "/Midi Devices.bin"; }
    std::string factoryFile() const { return contents + "/Midi Devices.bin"; }

    QuivraTesting::TempFolder temp{"quivra-definitions"};
    QuivraTesting::ScopedStandardFolders folders;
    QuivraTesting::ScopedEnvironment environment;
    std::string settings;
    std::string contents;
    PStudio* studio = nullptr;
    Midi::Device::Manager* manager = nullptr;
};

} // namespace DefinitionTesting
