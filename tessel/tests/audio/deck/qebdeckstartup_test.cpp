// How the audio device comes into being: the keys of the older settings
// layout carried over, the four preference items and their handler in both
// directions, the deck made once into a studio, where it answers the channels'
// question for a take's name, and the class record that makes one by name.

#include "audio/deck/qebdeck.h"
#include "audio/deck/qebdeckstartup.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/values/ustringlistvalue.h"
#include "gui/tree/gtree.h"
#include "base/object/fclass.h"
#include "base/settings/fdefaultpool.h"
#include "model/devices/studio/pstudio.h"
#include "support/qebtestdeckguard.h"
#include "transport/scrub/engineaudiosettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::String;

namespace
{

// Works on a copy because toMultiByte converts the string in place and the parameter is const. The
// result is a std::string by value, so it stays valid after the copy dies, and a null text8()
// becomes "" rather than reaching the std::string constructor.
std::string deckupText(const String& text)
{
    String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

} // namespace

TEST(DeckStartupKeys, TheOlderKeysAreCarriedOverAndRemoved)
{
    // Rows with an old amount expect the amount plus 2 as seconds: 0 gives 2, 1 gives 3, 2 gives
    // 4. The second row also holds a newer value of 7 beforehand, and the old key wins over it.
    struct Case
    {
        const char* name;
        int32 preloadAmount;      // -1: absent
        int32 inputLatency;       // -1: absent
        int32 preloadSeconds;     // before; -1: absent
        int32 wantPreloadSeconds; // -1: absent
        int32 wantShift;          // -1: absent
    } const cases[] = {
        {"amount 1 is 3 seconds", 1, -1, -1, 3, -1},
        {"amount 0 is 2 seconds", 0, -1, 7, 2, -1},
        {"input latency is the record shift", -1, 64, -1, -1, 64},
        {"both", 2, 13, -1, 4, 13},
        {"nothing old leaves the group alone", -1, -1, 5, 5, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a group that starts out empty. The third row expects no preload seconds
        // although the second one ended with 2, so values left over from one row would fail the
        // next.
        FDefaults group(QebDeck::kSettingsGroup);
        // The test is for >= 0 and not for non-zero, because 0 is a real stored amount, while -1
        // means the key is never written.
        if (c.preloadAmount >= 0) group.setInt(QebDeck::kPreloadAmountKey, c.preloadAmount);
        if (c.inputLatency >= 0) group.setInt(QebDeck::kInputLatencyKey, c.inputLatency);
        if (c.preloadSeconds >= 0) group.setInt(QebDeck::kPreloadSecondsKey, c.preloadSeconds);
        QebDeckStartup::carryOverOldKeys(group);
        int32 value = 0;
        // getInt answers false for a key that is not there, which shows that the old entry was
        // removed and not merely read.
        EXPECT_FALSE(group.getInt(QebDeck::kPreloadAmountKey, value));
        EXPECT_FALSE(group.getInt(QebDeck::kInputLatencyKey, value));
        // The result of the next getInt is ignored on purpose: for an absent key the variable
        // keeps its -1, the same mark the table uses for absent.
        value = -1;
        group.getInt(QebDeck::kPreloadSecondsKey, value);
        EXPECT_EQ(value, c.wantPreloadSeconds);
        value = -1;
        group.getInt(QebDeck::kRecordShiftKey, value);
        EXPECT_EQ(value, c.wantShift);
    }
}

// Gives every test its own empty preference manager in place of the global one, so that the
// entered items can be counted and looked up without interference from other tests.
class DeckStartupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previousManager = GPreferenceManager::instance();
        manager = new GPreferenceManager;
        GPreferenceManager::setInstance(manager);
    }
    void TearDown() override
    {
        // The global pointer goes back to the earlier manager before this one is released, so that
        // it never refers to a released object.
        GPreferenceManager::setInstance(previousManager);
        manager->release();
    }

    // Searches the whole tree and returns the first preference with this title, or null. The
    // dynamic_cast passes over entries whose data object is of another type.
    GPreferenceValue* item(const char* title) const
    {
        GTreeIterator walk(manager->getTree(),
                           GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
        while (GTreeEntry* entry = walk.next())
            if (auto* preference = dynamic_cast<GPreferenceValue*>(entry->getDataObject()))
                if (deckupText(preference->getName()) == title) return preference;
        return nullptr;
    }
    int32 countItems() const
    {
        // Counts in the fixture's own manager and not in GPreferenceManager::instance(), so it
        // still works in the test that sets the global instance to null.
        return manager->getTree()->countEntries(GTreeIterator::kChildren | GTreeIterator::kDeep |
                                                GTreeIterator::kObjectsOnly);
    }
    // The folder names from the top down to the preference, joined by "/".
    std::string folderPath(GPreferenceValue* preference) const
    {
        // An object that is not in the tree gives an empty path, since the loop then starts at
        // null. Otherwise the climb begins at the parent, leaves out the root and puts each name
        // in front: first "Scrub", then "Transport/Scrub".
        GTreeEntry* entry = manager->getTree()->findEntryByObject(preference);
        std::string path;
        for (GTreeEntry* up = entry ? entry->getParentEntry() : nullptr; up && up != manager->getRootEntry();
             up = up->getParentEntry())
            path = deckupText(String(up->getNameText())) + (path.empty() ? "" : "/") + path;
        return path;
    }
    // The callback as the preference runs it: written into the deck, or
    // read from it.
    static void apply(GPreferenceValue* entry)
    {
        // The handler is given only the value object and the direction, never the preference
        // itself, so it has to tell the four items apart by their values.
        QebDeckStartup::preferenceChanged(entry->getValue(), GPreferenceValue::kWriteState);
    }
    static void load(GPreferenceValue* entry)
    {
        QebDeckStartup::preferenceChanged(entry->getValue(), GPreferenceValue::kReadState);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole
    // test.
    QebTestDeckGuard guard;
    GPreferenceManager* manager = nullptr;
    GPreferenceManager* previousManager = nullptr;
};

TEST_F(DeckStartupTest, FourPreferenceItemsAreEnteredWithTheirKindsDefaultsAndPlaces)
{
    QebDeckStartup::addPreferences();
    ASSERT_EQ(countItems(), 4);
    // For the choice item the range is that of the list index, so a maximum of 3 goes with the
    // four texts checked at the end of the test.
    struct Case
    {
        const char* title;
        int32 kind;
        int32 minimum;
        int32 maximum;
        int32 value;
        const char* path;
    } const cases[] = {
        {"Scrub Response (Speed)", GPreferenceValue::kSlider, 0, 100, 50, "Transport/Scrub"},
        {"Scrub Volume", GPreferenceValue::kSlider, 0, 1000, 500, "Transport/Scrub"},
        {"CPU Saving Scrub Mode", GPreferenceValue::kOnOff, 0, 1, 1, "Transport/Scrub"},
        {"Auto Monitoring", GPreferenceValue::kChoice, 0, 3, 0, "Qeb"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        GPreferenceValue* entry = item(c.title);
        // This has to be an ASSERT, because the lines below dereference the entry.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getKind(), c.kind);
        EXPECT_EQ(entry->getValue()->getMin(), c.minimum);
        EXPECT_EQ(entry->getValue()->getMax(), c.maximum);
        EXPECT_EQ(entry->getValue()->getValue(), c.value);
        EXPECT_EQ(deckupText(String(entry->getDefaultsGroup())), "QebDeck");
        // The settings key is the title itself, so rewording a title here also means a different
        // key for the stored value.
        EXPECT_EQ(deckupText(String(entry->getDefaultsKey())), c.title);
        EXPECT_EQ(folderPath(entry), c.path);
    }
    GPreferenceValue* monitoring = item("Auto Monitoring");
    auto* texts = static_cast<UStringListValue*>(monitoring->getValue());
    // The count is asserted before index 3 is read. That index is the one the next test expects to
    // arrive in the deck as kTapemachineStyle.
    ASSERT_EQ(texts->count(), 4);
    EXPECT_EQ(deckupText(String(texts->getString(3))), "Tapemachine Style");
}

TEST_F(DeckStartupTest, TheItemsMoveValuesIntoTheDeckAndBack)
{
    QebDeckStartup::addPreferences();
    GPreferenceValue* response = item("Scrub Response (Speed)");
    GPreferenceValue* volume = item("Scrub Volume");
    GPreferenceValue* saving = item("CPU Saving Scrub Mode");
    GPreferenceValue* monitoring = item("Auto Monitoring");
    ASSERT_TRUE(response && volume && saving && monitoring);

    // Without a deck nothing moves either way.
    QebDeck::setInstance(nullptr);
    // The value 10 must survive both directions: with no deck, loading has no source and must
    // leave the item as it is.
    response->getValue()->setValue(10);
    apply(response);
    load(response);
    EXPECT_EQ(response->getValue()->getValue(), 10);

    // The test holds the reference from new and gives it back at the end, after it has cleared the
    // global instance.
    auto* deck = new QebDeck;
    QebDeck::setInstance(deck);
    // Applied: the ranges give their normalised value, the others the integer.
    response->getValue()->setValue(25);
    volume->getValue()->setValue(750);
    saving->getValue()->setValue(0);
    monitoring->getValue()->setValue(3);
    for (GPreferenceValue* entry : {response, volume, saving, monitoring})
        apply(entry);
    // 25 on the range 0 to 100 gives 0.25, and 750 on 0 to 1000 gives 0.75.
    EXPECT_DOUBLE_EQ(deck->getScrubResponse(), 0.25);
    EXPECT_DOUBLE_EQ(deck->getScrubVolume(), 0.75);
    EXPECT_FALSE(deck->getCpuSavingScrub());
    EXPECT_EQ(deck->getAutoMonitoringMode(), QebDeck::kTapemachineStyle);

    // Loaded: the page shows the deck's settings.
    deck->setScrubResponse(0.5);
    // All four deck settings now differ from what was applied above, so a load that did nothing
    // would be noticed. Here 0.123 has to come back as 123 on the range 0 to 1000.
    deck->setScrubVolume(0.123);
    deck->setCpuSavingScrub(true);
    deck->setAutoMonitoringMode(QebDeck::kWhileRecordEnabled);
    for (GPreferenceValue* entry : {response, volume, saving, monitoring})
        load(entry);
    EXPECT_EQ(response->getValue()->getValue(), 50);
    EXPECT_EQ(volume->getValue()->getValue(), 123);
    EXPECT_EQ(saving->getValue()->getValue(), 1);
    EXPECT_EQ(monitoring->getValue()->getValue(), 1);

    QebDeck::setInstance(nullptr);
    deck->release();
    // The factor is shared by the whole process and applying the response changes it, so it is put
    // back to 1.0 for the tests that follow.
    EngineAudioSettings::scrubFactor.store(1.0);
}

// The factor is twice the normalised response: 75 gives 0.75 and so 1.5, 25 gives 0.5, and the
// default of 50 gives 1.0.
TEST_F(DeckStartupTest, TheScrubResponseOfTheStudiosDeckSetsTheScrubClocksFactor)
{
    QebDeckStartup::addPreferences();
    GPreferenceValue* response = item("Scrub Response (Speed)");
    ASSERT_NE(response, nullptr);
    EngineAudioSettings::scrubFactor.store(1.0);
    // Without a deck the preference reaches nothing.
    QebDeck::setInstance(nullptr);
    response->getValue()->setValue(75);
    apply(response);
    EXPECT_DOUBLE_EQ(EngineAudioSettings::getScrubFactor(), 1.0);

    auto* deck = new QebDeck;
    QebDeck::setInstance(deck);
    // The item still holds 75 from the attempt above. Only the deck is new, so the change of the
    // factor must come through it.
    apply(response);
    EXPECT_DOUBLE_EQ(EngineAudioSettings::getScrubFactor(), 1.5);
    response->getValue()->setValue(25);
    apply(response);
    EXPECT_DOUBLE_EQ(EngineAudioSettings::getScrubFactor(), 0.5);
    // The default response keeps the plain speed.
    response->getValue()->setValue(50);
    apply(response);
    EXPECT_DOUBLE_EQ(EngineAudioSettings::getScrubFactor(), 1.0);

    QebDeck::setInstance(nullptr);
    deck->release();
    EngineAudioSettings::scrubFactor.store(1.0);
}

TEST_F(DeckStartupTest, WithoutAPreferenceManagerNothingIsEntered)
{
    // Only the global pointer is cleared. The fixture's member still holds the manager, which is
    // why countItems can look into it and TearDown can release it.
    GPreferenceManager::setInstance(nullptr);
    QebDeckStartup::addPreferences();
    EXPECT_EQ(countItems(), 0);
}

TEST_F(DeckStartupTest, TheDeckIsMadeOnceIntoTheStudio)
{
    // The test depends on no earlier test having left a studio behind, because the first half
    // checks what start() does without one.
    ASSERT_EQ(PStudio::instance(), nullptr);
    QebDeck::setInstance(nullptr);
    EXPECT_EQ(QebDeckStartup::start(), nullptr) << "no studio, no deck";
    EXPECT_EQ(QebDeck::instance(), nullptr);

    // Constructing the studio is enough for start() to find it; nothing else here registers it.
    auto* studio = new PStudio;
    QebDeck* deck = QebDeckStartup::start();
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(QebDeck::instance(), deck);
    EXPECT_EQ(studio->findDeviceOfClass("QebDeck"), deck);
    // A second start() hands back the existing deck, and the studio still counts a single device.
    EXPECT_EQ(QebDeckStartup::start(), deck);
    EXPECT_EQ(studio->countDevices(), 1);

    // The test never releases the deck itself. Removing the devices ends it and clears the global
    // instance, so the local pointer must not be used from here on.
    studio->removeAllDevices();
    EXPECT_EQ(QebDeck::instance(), nullptr) << "the deck went with the studio";
    studio->releaseRef();
}

TEST_F(DeckStartupTest, TheClassRecordMakesADeckByName)
{
    CmObject* made = FClassRegistry::instance()->createInstance("QebDeck");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("PAudioDevice"));
    EXPECT_TRUE(made->isA("PDevice"));
    // isA accepts any ancestor, while this checks the direct parent in the class record.
    EXPECT_STREQ(made->classInfo()->getParent()->getName(), "PAudioDevice");
    // The registry hands over a reference that the caller has to give back.
    made->release();
}

namespace
{

// A studio's naming scheme: "<base>-T<counter>", or nothing for even takes.
class SceneTakeNames final : public IQebTakeNameProvider
{
public:
    bool getTakeName(const char16* baseName, int32 counter, Veltraxon::String& name) override
    {
        // Declining leaves the name untouched, so a caller must look at the result before it reads
        // the name.
        if (counter % 2 == 0) return false;
        name.printf(u"%s-T%d", baseName, counter);
        return true;
    }
};

// Asks through current() with the fixed base "Keys". The text "(none)" marks a refusal and so
// differs from a name that was granted but is empty.
std::u16string takeNameOf(int32 counter)
{
    Veltraxon::String name;
    if (!IQebTakeNameProvider::current().getTakeName(u"Keys", counter, name)) return u"(none)";
    return name.text16() ? name.text16() : u"";
}

} // namespace

TEST_F(DeckStartupTest, TheStartedDeckIsTheTakeNameProviderTheChannelsAskUntilItGoes)
{
    auto* studio = new PStudio;
    QebDeck* deck = QebDeckStartup::start();
    ASSERT_NE(deck, nullptr);
    // The cast turns the deck pointer into its interface part, so that both sides compare
    // addresses of the same type.
    EXPECT_EQ(&IQebTakeNameProvider::current(), static_cast<IQebTakeNameProvider*>(deck));
    EXPECT_EQ(takeNameOf(1), u"(none)") << "the deck's own names nothing: the counter rule holds";

    SceneTakeNames names;
    deck->setTakeNameProvider(&names);
    EXPECT_EQ(takeNameOf(3), u"Keys-T3");
    EXPECT_EQ(takeNameOf(4), u"(none)") << "what the scheme leaves goes to the counter rule";
    // Null takes the scheme out again, and the deck returns to naming nothing.
    deck->setTakeNameProvider(nullptr);
    EXPECT_EQ(takeNameOf(3), u"(none)");

    // The scheme is attached again before the deck goes. If current() still led to the deck, take
    // 3 could be answered with "Keys-T3", so "(none)" shows that the link was cut.
    deck->setTakeNameProvider(&names);
    studio->removeAllDevices();
    EXPECT_EQ(QebDeck::instance(), nullptr);
    EXPECT_EQ(takeNameOf(3), u"(none)") << "nobody asks a deck that is gone";
    studio->releaseRef();
}
