// The plug-in class registry: the test classes, placeholders that keep any
// state, legacy identifiers, and the devices and operators it makes.
#include "audio/plugins/qebopeffect.h"
#include "audio/plugins/qebopinstrument.h"
#include "audio/plugins/qebpluginregistry.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Works on a copy because toMultiByte converts the string in place and `text` is const. A null
// text8 comes back as an empty string, since a std::string must not be built from a null pointer.
std::string plugRegText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Restores `bytes` into the plug-in through a memory stream.
bool plugRegRestore(QebCtrlEffect& plugin, std::vector<uint8> bytes)
{
    // `bytes` is passed by value, so the caller may hand in a braced list and the stream gets a
    // writable buffer that lives until restoreState returns. An empty vector gives size 0, the
    // case of an empty state.
    FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
    return plugin.restoreState(stream);
}

// Leaves the process-wide registry as the test found it.
class QebPluginRegistryTest : public ::testing::Test
{
protected:
    // GoogleTest calls TearDown even after a failed ASSERT has left the test body early, so
    // entries a test added or removed don't leak into the next test.
    void TearDown() override { registry.restoreState(saved); }

    QebPluginRegistry& registry = QebPluginRegistry::instance();
    // Taken while the fixture is constructed, before the test body runs, so it holds the table as
    // it was before any change the test makes.
    QebPluginRegistry::State saved = QebPluginRegistry::instance().saveState();
};

} // namespace

// Walks one effect and one instrument through the same path: look up the entry, make the device,
// make the operator. The numbers in the table are the contract: device type 2 with one output for
// the effect, 8 with two outputs for the instrument.
TEST_F(QebPluginRegistryTest, TheTestClassesAreRegisteredAndMakeWorkingPlugins)
{
    struct Case
    {
        const char8* classId;
        const char8* category;
        int32 deviceType;
        int32 outputs;
    };
    const Case cases[] = {
        {QebPluginRegistry::kTestPluginClass, "Fx", 2, 1},
        {QebPluginRegistry::kTestInstrumentClass, "Instrument", 8, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classId);
        const QebPluginRegistry::Entry* entry = registry.find(c.classId);
        // ASSERT and not EXPECT, because the next line dereferences the entry. The same holds for
        // the plug-in and operator checks below.
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->placeholder);
        // getCategory returns a character pointer, so the text is compared and not the address.
        EXPECT_STREQ(registry.getCategory(c.classId), c.category);
        EXPECT_FALSE(registry.isMissing(c.classId));

        const CmRef<QebCtrlEffect> plugin(registry.createPlugin(c.classId));
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(plugin->isA("QebCtrlEffect"));
        EXPECT_EQ(plugin->getClassId(), c.classId);
        EXPECT_EQ(plugin->getType(), c.deviceType);

        const CmRef<QebOperator> op(registry.createOperator(c.classId));
        ASSERT_TRUE(op);
        // This holds for the instrument's operator too, so isA("QebOpEffect") can't tell the two
        // kinds apart. The operator test further down uses a dynamic_cast to QebOpInstrument for
        // that.
        EXPECT_TRUE(op->isA("QebOpEffect"));
        EXPECT_EQ(op->getOutputCount(), c.outputs);
    }
}

// An identifier that is unknown, empty or null must give a null or false result from each lookup
// and factory call, and none of the three may be registered as a side effect of asking.
TEST_F(QebPluginRegistryTest, UnknownAndEmptyIdentifiersMakeNothing)
{
    // The cast is needed because the loop deduces one element type from the list, and a bare
    // nullptr has a different type from the string literals.
    for (const char8* classId : {"NotInstalled", "", static_cast<const char8*>(nullptr)})
    {
        SCOPED_TRACE(classId ? classId : "<null>");
        EXPECT_EQ(registry.find(classId), nullptr);
        EXPECT_EQ(registry.getCategory(classId), nullptr);
        // Missing means that a placeholder stands under the identifier. An identifier the registry
        // has never heard of is therefore not missing.
        EXPECT_FALSE(registry.isMissing(classId));
        EXPECT_EQ(registry.createPlugin(classId), nullptr);
        EXPECT_EQ(registry.createOperator(classId), nullptr);
    }
    // Empty and null identifiers are refused at registration as well. Otherwise the empty lookups
    // above could start to find an entry.
    EXPECT_FALSE(registry.registerPlaceholder("", "Nameless", false, "Qeb 2.x"));
    EXPECT_FALSE(registry.registerPlaceholder(nullptr, "Nameless", false, "Qeb 2.x"));
    EXPECT_FALSE(registry.registerClass("", "Nameless", false));
}

// The instrument flag picks both the category and the device type: false gives "Missing|Fx" and
// type 2, true gives "Missing|Instrument" and type 8. These are the same types the installed test
// classes have, so a device keeps its kind when its plug-in is gone.
TEST_F(QebPluginRegistryTest, PlaceholdersAreFiledUnderMissingWithTheirSubCategory)
{
    struct Case
    {
        const char8* classId;
        bool instrument;
        const char8* category;
        int32 deviceType;
    };
    const Case cases[] = {
        {"GoneReverb", false, "Missing|Fx", 2},
        {"GoneSynth", true, "Missing|Instrument", 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classId);
        ASSERT_TRUE(registry.registerPlaceholder(c.classId, "Shown Name", c.instrument, "Qeb 2.x"));
        const QebPluginRegistry::Entry* entry = registry.find(c.classId);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->placeholder);
        EXPECT_EQ(entry->name, "Shown Name");
        EXPECT_EQ(entry->category, c.category);
        // The sub-category is stored in its own field and is not appended to the category text.
        EXPECT_EQ(entry->subCategory, "Qeb 2.x");
        EXPECT_EQ(entry->instrument, c.instrument);
        EXPECT_TRUE(registry.isMissing(c.classId));

        const CmRef<QebCtrlEffect> plugin(registry.createPlugin(c.classId));
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->getType(), c.deviceType);
        // The device reports the identifier it was asked for and not a common placeholder name, so
        // the link to the absent plug-in is kept.
        EXPECT_EQ(plugin->getClassId(), c.classId);
    }
}

TEST_F(QebPluginRegistryTest, ARegisteredIdentifierIsNeverReplaced)
{
    // A placeholder must not hide an installed plug-in, nor a second
    // placeholder change the first one's category.
    EXPECT_FALSE(registry.registerPlaceholder(QebPluginRegistry::kTestPluginClass, "x", true, "Qeb 2.x"));
    // The refused call passed true for the instrument flag. The category still reads "Fx", so
    // nothing of the call was applied.
    EXPECT_STREQ(registry.getCategory(QebPluginRegistry::kTestPluginClass), "Fx");
    ASSERT_TRUE(registry.registerPlaceholder("GoneDelay", "Gone Delay", false, "Qeb 2.x"));
    EXPECT_FALSE(registry.registerPlaceholder("GoneDelay", "Gone Delay", true, "Other"));
    // The second call asked for an instrument under "Other". Both the category and the
    // sub-category below still come from the first call.
    EXPECT_STREQ(registry.getCategory("GoneDelay"), "Missing|Fx");
    EXPECT_EQ(registry.find("GoneDelay")->subCategory, "Qeb 2.x");
    // The rule works in the other direction too: registerClass can't take over an identifier that
    // a placeholder already holds.
    EXPECT_FALSE(registry.registerClass("GoneDelay", "Gone Delay", false));
}

// A placeholder must store the bytes without interpreting them, so that the state of an absent
// plug-in survives a restore, a read and a clone unchanged.
TEST_F(QebPluginRegistryTest, APlaceholderKeepsAnyStateItIsGiven)
{
    ASSERT_TRUE(registry.registerPlaceholder("GoneChorus", "Gone Chorus", false, "Qeb 2.x"));
    const CmRef<QebCtrlEffect> placeholder(registry.createPlugin("GoneChorus"));
    ASSERT_TRUE(placeholder);
    // Bytes no plug-in could read, a zero inside, and more than one read step.
    std::vector<uint8> state = {QebPluginRegistry::kUnreadableStateByte, 0, 7, 0, 9};
    // Grows the vector from 5 to 10000 bytes. The first five stay and the other 9995 become 0x5A.
    state.resize(10000, 0x5A);
    EXPECT_TRUE(plugRegRestore(*placeholder.get(), state));
    // Compares length and content. A copy that stopped at the zero in position 1, or after one
    // partial read, would fail here.
    EXPECT_EQ(placeholder->getState(), state);

    // A copy (the device's clone) hands the same bytes on.
    const CmRef<CmObject> copy(placeholder->clone());
    ASSERT_TRUE(copy);
    // clone returns the base type. The static cast relies on the clone having the same class as
    // the placeholder it was made from.
    EXPECT_EQ(static_cast<QebCtrlEffect*>(copy.get())->getState(), state);
}

TEST_F(QebPluginRegistryTest, TheTestPluginRefusesAnUnreadableStateAndKeepsItsOwn)
{
    const CmRef<QebCtrlEffect> plugin(registry.createPlugin(QebPluginRegistry::kTestPluginClass));
    ASSERT_TRUE(plugin);
    const std::vector<uint8> good = {1, 2, 3};
    EXPECT_TRUE(plugRegRestore(*plugin.get(), good));
    // The first byte marks the state as unreadable. The same leading byte is accepted by the
    // placeholder in the test above.
    EXPECT_FALSE(plugRegRestore(*plugin.get(), {QebPluginRegistry::kUnreadableStateByte, 1}));
    // A refused restore must leave the earlier state {1, 2, 3} whole, so the old state may not be
    // given up before the new one is known to be readable.
    EXPECT_EQ(plugin->getState(), good);
    // An empty state is a valid one.
    EXPECT_TRUE(plugRegRestore(*plugin.get(), {}));
    // The empty state replaces {1, 2, 3}; it is not taken as "nothing to restore".
    EXPECT_TRUE(plugin->getState().empty());
}

// Compares the operators of an installed instrument, a missing instrument and a missing effect.
// The two instruments share the class QebOpInstrument and differ in their level, while the effect
// must not be of that class.
TEST_F(QebPluginRegistryTest, OperatorsPlayThroughPlayTheInstrumentOrPlaySilence)
{
    ASSERT_TRUE(registry.registerPlaceholder("GoneOrgan", "Gone Organ", true, "Qeb 2.x"));
    ASSERT_TRUE(registry.registerPlaceholder("GoneFilter", "Gone Filter", false, "Qeb 2.x"));

    const CmRef<QebOperator> instrument(registry.createOperator(QebPluginRegistry::kTestInstrumentClass));
    auto* playing = dynamic_cast<QebOpInstrument*>(instrument.get());
    ASSERT_NE(playing, nullptr);
    // The level is already above zero on a fresh operator, so the zero of the missing instrument
    // below is a real difference and not just the starting value.
    EXPECT_GT(playing->getLevel(0), 0.0f);

    // A missing instrument must not sound.
    const CmRef<QebOperator> missing(registry.createOperator("GoneOrgan"));
    auto* silent = dynamic_cast<QebOpInstrument*>(missing.get());
    ASSERT_NE(silent, nullptr);
    // One output here, against the two of the installed test instrument. The placeholder does not
    // copy the output layout of another class.
    EXPECT_EQ(silent->getOutputCount(), 1);
    EXPECT_EQ(silent->getLevel(0), 0.0f);

    const CmRef<QebOperator> effect(registry.createOperator("GoneFilter"));
    ASSERT_TRUE(effect);
    EXPECT_EQ(dynamic_cast<QebOpInstrument*>(effect.get()), nullptr);
    EXPECT_TRUE(effect->isA("QebOpEffect"));
    // A stereo effect: a stereo channel's insert passes both speakers through it.
    ASSERT_NE(effect->getInputArrangement(0), nullptr);
    EXPECT_EQ(effect->getInputArrangement(0)->getSpeakerCount(), 2);
    EXPECT_EQ(effect->getOutputArrangement(0)->getSpeakerCount(), 2);
}

// A stored identifier from older data is translated into a class identifier and a name to show.
// The table covers a plain hit, a replaced entry and three misses.
TEST_F(QebPluginRegistryTest, LegacyIdentifiersGiveTheClassAndTheDisplayName)
{
    registry.registerLegacyIdentifier("OldVerb1", QebPluginRegistry::kTestPluginClass, "Old Verb");
    // A second registration of the same stored text replaces the first.
    registry.registerLegacyIdentifier("OldSynth", "Nowhere", "Wrong");
    registry.registerLegacyIdentifier("OldSynth", QebPluginRegistry::kTestInstrumentClass, "Old Synth");

    struct Case
    {
        const char8* stored;
        bool known;
        const char8* classId;
        const char8* displayName;
    };
    const Case cases[] = {
        {"OldVerb1", true, QebPluginRegistry::kTestPluginClass, "Old Verb"},
        {"OldSynth", true, QebPluginRegistry::kTestInstrumentClass, "Old Synth"},
        // Unknown: the stored text is both, so a placeholder can be made under it.
        {"Unheard Of", false, "Unheard Of", "Unheard Of"},
        // Matching is exact.
        {"oldverb1", false, "oldverb1", "oldverb1"},
        {"", false, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // Both outputs start with a text that no case expects, so the checks prove that they are
        // written on a miss as well as on a hit.
        Veltraxon::String classId("stale");
        Veltraxon::String displayName("stale");
        EXPECT_EQ(registry.legacyIdentifier(c.stored, classId, displayName), c.known);
        EXPECT_EQ(plugRegText(classId), c.classId);
        EXPECT_EQ(plugRegText(displayName), c.displayName);
    }
    Veltraxon::String classId("stale");
    Veltraxon::String displayName("stale");
    EXPECT_FALSE(registry.legacyIdentifier(nullptr, classId, displayName));
    // Null is a miss that clears the class identifier, so the caller isn't left with the old
    // "stale" value.
    EXPECT_EQ(plugRegText(classId), "");
}

// Makes one change of each kind, a new placeholder, a new legacy identifier and a removed class,
// and expects a single restoreState to undo all three.
TEST_F(QebPluginRegistryTest, SavedStateBringsBackTheTableAsItWas)
{
    const QebPluginRegistry::State before = registry.saveState();
    registry.registerPlaceholder("Transient", "Transient", false, "Qeb 2.x");
    registry.registerLegacyIdentifier("Tmp", "Transient", "Tmp");
    ASSERT_TRUE(registry.unregisterClass(QebPluginRegistry::kTestPluginClass));
    EXPECT_EQ(registry.find(QebPluginRegistry::kTestPluginClass), nullptr);
    // Removing a class twice fails the second time, which shows that the result tells whether
    // there was an entry to remove.
    EXPECT_FALSE(registry.unregisterClass(QebPluginRegistry::kTestPluginClass));
    registry.restoreState(before);
    EXPECT_EQ(registry.find("Transient"), nullptr);
    EXPECT_NE(registry.find(QebPluginRegistry::kTestPluginClass), nullptr);
    Veltraxon::String classId;
    Veltraxon::String displayName;
    // The legacy identifiers belong to the saved state just as the classes do, so "Tmp" is unknown
    // again.
    EXPECT_FALSE(registry.legacyIdentifier("Tmp", classId, displayName));
}
