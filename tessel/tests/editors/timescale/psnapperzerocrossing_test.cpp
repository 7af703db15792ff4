// The program-wide "Snap to Zero Crossing" switch: made with its preference
// only when a preference manager exists, filed under "Editing"/"Audio" with
// its settings key and category, read from the stored settings at once, and
// followed by every snapper's global switch when the user applies it.

#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/graphics/urect.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/tree/gtree.h"
#include "gui/views/uview.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string zeroCrossingText(const Veltraxon::String& text)
{
    // The conversion to multibyte changes the string in place, so it is done on a copy of the
    // const argument. A null text becomes "", because building a std::string from a null pointer
    // is undefined.
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

constexpr const char8* kZeroCrossingGroup = "Audio";
constexpr const char8* kZeroCrossingKey = "Snap to Zero Crossing";

// The switch, the preference manager and the pool of stored defaults are all program-wide, so
// state left by one test would leak into the next. The fixture clears them before each test and
// puts the manager back after it.
class SnapperZeroCrossingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previousManager = GPreferenceManager::instance();
        // Drops a switch made earlier in the process; otherwise registration would find one
        // already there and the tests would not see it being made.
        PSnapper::releaseZeroCrossingValue();
        FDefaultPool* pool = FDefaultPool::instance();
        // Noted before anything touches the group, so that TearDown knows whether to remove just
        // the key or the whole group.
        groupExisted = pool->getDefaults(kZeroCrossingGroup, 0, false) != nullptr;
        // A value stored earlier would be read at registration, and the switch would not start at
        // 0.
        if (groupExisted)
            pool->getDefaults(kZeroCrossingGroup)->getValues().removeAttribute(kZeroCrossingKey);
    }
    void TearDown() override
    {
        // The switch goes first, then the previous manager is put back, and only then is the
        // test's own released, so the global pointer does not refer to a released manager.
        PSnapper::releaseZeroCrossingValue();
        GPreferenceManager::setInstance(previousManager);
        // Still null in a test that never called `makeManager()`.
        if (manager) manager->release();
        FDefaultPool* pool = FDefaultPool::instance();
        if (groupExisted)
            pool->getDefaults(kZeroCrossingGroup)->getValues().removeAttribute(kZeroCrossingKey);
        else
            pool->removeDefaults(kZeroCrossingGroup);
    }
    // Has to run before `registerPreferences()`, which makes no switch without a manager. The
    // fixture keeps the reference and releases it in TearDown.
    void makeManager()
    {
        manager = new GPreferenceManager;
        GPreferenceManager::setInstance(manager);
    }
    // Every value preference of the tree with its folder path ("A/B").
    std::vector<std::pair<GPreferenceValue*, std::string>> preferences() const
    {
        std::vector<std::pair<GPreferenceValue*, std::string>> found;
        GTreeIterator walk(manager->getTree(),
                           GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly);
        while (GTreeEntry* entry = walk.next())
            if (auto* preference = dynamic_cast<GPreferenceValue*>(entry->getDataObject()))
            {
                std::string path;
                // Climbs from the entry's folder towards the root, which is left out, and puts
                // each name in front: "Audio" first, then "Editing/Audio". The slash is added only
                // once there is something to its right.
                for (GTreeEntry* up = entry->getParentEntry(); up && up != manager->getRootEntry();
                     up = up->getParentEntry())
                    path = zeroCrossingText(Veltraxon::String(up->getNameText())) +
                           (path.empty() ? "" : "/") + path;
                found.emplace_back(preference, path);
            }
        return found;
    }

    GPreferenceManager* manager = nullptr;
    GPreferenceManager* previousManager = nullptr;
    bool groupExisted = false;
};

TEST_F(SnapperZeroCrossingTest, WithoutAPreferenceManagerNoSwitchIsMade)
{
    GPreferenceManager::setInstance(nullptr);
    PSnapper::registerPreferences();
    EXPECT_EQ(PSnapper::getZeroCrossingValue(), nullptr);
    PSnapper snapper(nullptr);
    // A switch that does not exist reads as off, so a snapper can ask without checking for it.
    EXPECT_FALSE(snapper.isGlobalSwitchOn());
}

TEST_F(SnapperZeroCrossingTest, OneOnOffPreferenceIsFiledUnderEditingAudioWithItsKeyAndCategory)
{
    makeManager();
    PSnapper::registerPreferences();
    PSnapper::registerPreferences(); // a second start-up pass adds nothing
    ASSERT_NE(PSnapper::getZeroCrossingValue(), nullptr);
    // Off is the value when nothing is stored, which SetUp made sure of.
    EXPECT_EQ(PSnapper::getZeroCrossingValue()->getValue(), 0);

    const auto found = preferences();
    // The walk covers the whole tree of a fresh manager, so a size of one also proves that the
    // second registration added no duplicate.
    ASSERT_EQ(found.size(), 1u);
    GPreferenceValue* preference = found[0].first;
    EXPECT_EQ(found[0].second, "Editing/Audio");
    EXPECT_EQ(zeroCrossingText(preference->getName()), "Snap to Zero Crossing");
    EXPECT_EQ(preference->getKind(), GPreferenceValue::kOnOff);
    EXPECT_EQ(zeroCrossingText(preference->getCategory()), "Func");
    // The settings group happens to share the name of the folder "Audio", but it is a separate
    // property: the folder places the preference in the tree, the group and key place its value in
    // the defaults pool.
    EXPECT_EQ(zeroCrossingText(preference->getDefaultsGroup()), kZeroCrossingGroup);
    EXPECT_EQ(zeroCrossingText(preference->getDefaultsKey()), kZeroCrossingKey);
    // A copy (the editor's presets copy preferences) keeps the category.
    GPreferenceValue copy(*preference);
    EXPECT_EQ(zeroCrossingText(copy.getCategory()), "Func");
}

TEST_F(SnapperZeroCrossingTest, AStoredSettingIsReadAtRegistrationAndAnAppliedEditReachesEverySnapper)
{
    // Stored before registration, because that is when the setting is read.
    FDefaultPool::instance()->getDefaults(kZeroCrossingGroup)->setInt(kZeroCrossingKey, 1);
    makeManager();
    PSnapper::registerPreferences();
    ASSERT_NE(PSnapper::getZeroCrossingValue(), nullptr);
    // The snappers have no controller; the switch belongs to the program, so no editor is needed
    // to follow it.
    PSnapper first(nullptr);
    PSnapper second(nullptr);
    EXPECT_EQ(PSnapper::getZeroCrossingValue()->getValue(), 1);
    EXPECT_TRUE(first.isGlobalSwitchOn());

    const auto found = preferences();
    ASSERT_EQ(found.size(), 1u);
    GPreferenceValue* preference = found[0].first;
    // The user turns it off in the editor and applies.
    UView* view = preference->createView(URect(0, 0, 300, 20));
    // The editor works on a value of its own. Setting it to 0 leaves the live switch at 1 until
    // `apply()` carries it over.
    ASSERT_NE(preference->getEditValue(), nullptr);
    preference->getEditValue()->setValue(0);
    EXPECT_TRUE(first.isGlobalSwitchOn()) << "an unapplied edit changes nothing";
    preference->apply();
    EXPECT_FALSE(first.isGlobalSwitchOn());
    // The second snapper was never touched directly, so it must be reading the shared switch.
    EXPECT_FALSE(second.isGlobalSwitchOn());
    preference->closeView();
    if (view) view->release();

    // Saving writes the live switch back under its key.
    PSnapper::getZeroCrossingValue()->setValue(1);
    // The edit value was last set to 0 and the live switch is now 1, so the stored 1 shows which
    // of the two is saved.
    preference->save();
    // Starts at a value that is neither on nor off, so it cannot be mistaken for a stored setting.
    int32 stored = -1;
    ASSERT_TRUE(FDefaultPool::instance()->getDefaults(kZeroCrossingGroup)->getInt(kZeroCrossingKey, stored));
    EXPECT_EQ(stored, 1);
}

} // namespace
