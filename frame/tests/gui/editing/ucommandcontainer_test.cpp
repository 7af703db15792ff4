#include "gui/editing/ucommandcontainer.h"

#include "base/values/uvalue.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/ucontrol.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::u16string containerText(const Veltraxon::String& text)
{
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

TEST(CommandContainer, CommandsStepTheirValuesAroundTheRange)
{
    UCommandContainer container;
    auto* value = new UIntValue(0, 2);
    EXPECT_EQ(container.addCommandValue(value, "Mixer", "Solo", 0x10), value);
    value->releaseRef();
    EXPECT_EQ(value->getRefCount(), 1) << "held by the container";
    EXPECT_TRUE(container.interpretCommand("Mixer", "Solo"));
    EXPECT_EQ(value->getValue(), 1);
    EXPECT_TRUE(container.interpretCommand("Mixer", "Solo"));
    EXPECT_EQ(value->getValue(), 2);
    EXPECT_TRUE(container.interpretCommand("Mixer", "Solo"));
    EXPECT_EQ(value->getValue(), 0) << "past the maximum to the minimum";
    EXPECT_FALSE(container.interpretCommand("Mixer", "solo")) << "names are compared exactly";
    EXPECT_FALSE(container.interpretCommand("Mixer", nullptr));
    uint32 flags = 99;
    EXPECT_EQ(container.findCommandValue("Mixer", "Mute", flags), nullptr);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(container.findCommandValue("Mixer", "Solo", flags), value);
    EXPECT_EQ(flags, 0x10u);
    EXPECT_EQ(container.getObject(), &container);
}

TEST(CommandContainer, TheFirstOfTwoEqualNamesWinsAndAValueWithItsOwnCommandIsOnlyFound)
{
    UCommandContainer container;
    auto* first = new UIntValue(0, 1);
    auto* second = new UIntValue(0, 1);
    container.addCommandValue(first, "Mixer", "Mute", 0);
    container.addCommandValue(second, "Mixer", "Mute", 0);
    EXPECT_TRUE(container.interpretCommand("Mixer", "Mute"));
    EXPECT_EQ(first->getValue(), 1);
    EXPECT_EQ(second->getValue(), 0);

    auto* command = new GCommand("Transport", "Cycle");
    auto* own = new UIntValue(0, 1);
    own->setFormatter(command, 0, false);
    container.addCommandValue(own, "Mixer", "Ignored", 0);
    uint32 flags = 0;
    EXPECT_EQ(container.findCommandValue("Transport", "Cycle", flags), own) << "under its command's names";
    EXPECT_EQ(flags & CCommandValueAssociation::kOwnCommand, CCommandValueAssociation::kOwnCommand);
    EXPECT_EQ(container.findCommandValue("Mixer", "Ignored", flags), nullptr);
    EXPECT_FALSE(container.interpretCommand("Transport", "Cycle")) << "its command runs it";
    EXPECT_EQ(own->getValue(), 0);
    Veltraxon::String category, name;
    EXPECT_TRUE(container.getCommandNames(second, category, name));
    EXPECT_EQ(containerText(name), u"Mute");
    EXPECT_FALSE(container.getCommandNames(nullptr, category, name));
    own->setFormatter(nullptr, 0, false);
    for (UValue* value : {first, second, own})
        value->releaseRef();
    command->releaseRef();
}

TEST(CommandContainer, ToolTipsShowTheTitleAndTheKeyOrAnExclamationMark)
{
    GCommandManager& manager = GCommandManager::instance();
    manager.addCommandWithKey("Container Test", "Mute", UKeyCode(u'm', 0, UKeyCode::kCommand));
    manager.addCommand("Container Test", "Solo");
    UCommandContainer container;
    auto* mute = new UControl(URect(0, 0, 20, 20), u"Mute", 0, 0, 1);
    auto* solo = new UControl(URect(0, 0, 20, 20), u"Solo", 0, 0, 1);
    auto* loose = new UControl(URect(0, 0, 20, 20), u"Loose", 0, 0, 1);
    container.addCommandValue(mute->getValue(), "Container Test", "Mute", 0);
    container.addCommandValue(solo->getValue(), "Container Test", "Solo", 0);
    container.addCommandValue(loose->getValue(), "Container Test", "Unknown", 0);
    Veltraxon::String keys;
    ASSERT_TRUE(manager.getKeyText("Container Test", "Mute", keys));
    Veltraxon::String tip;
    EXPECT_TRUE(container.getToolTipText(mute, tip));
    EXPECT_EQ(containerText(tip), u"Mute    " + containerText(keys));
    EXPECT_TRUE(container.getToolTipText(solo, tip));
    EXPECT_EQ(containerText(tip), u"Solo    !");
    EXPECT_FALSE(container.getToolTipText(loose, tip)) << "a command the manager does not know";
    EXPECT_FALSE(container.getToolTipText(nullptr, tip));
    for (UControl* control : {mute, solo, loose})
        control->releaseRef();
    manager.removeCommands("Container Test");
}

} // namespace
