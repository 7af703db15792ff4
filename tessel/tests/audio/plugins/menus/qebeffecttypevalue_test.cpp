#include "audio/plugins/menus/qebeffecttypevalue.h"

#include "../plugintesting.h"
#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "gui/graphics/ubitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Veltraxon::FUID;
using Veltraxon::String;

namespace
{

std::string ascii(const Veltraxon::ConstString& text)
{
    std::string out;
    const char16* chars = text.text16();
    for (int32 i = 0; chars[i]; ++i)
        out += chars[i] < 128 ? static_cast<char>(chars[i]) : '?';
    return out;
}

std::string titleOf(const UMenuItem* item)
{
    return item ? ascii(item->getTitle()) : std::string("<none>");
}

// The titles of a menu's own items, in order.
std::vector<std::string> titles(const UMenu& menu)
{
    std::vector<std::string> out;
    for (int32 i = 0; i < menu.getItemCount(); ++i)
        out.push_back(menu.getItem(i)->isSeparator() ? std::string("---") : titleOf(menu.getItem(i)));
    return out;
}

// The first leaf of that title (depth first), null when there is none.
UCommandMenuItem* findLeaf(const UMenu& menu, const std::string& title)
{
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        if (UMenu* sub = item->getSubMenu())
        {
            if (UCommandMenuItem* found = findLeaf(*sub, title)) return found;
        }
        else if (titleOf(item) == title)
            return item;
    }
    return nullptr;
}

// The titles of the submenus above an item, "/"-joined, up to the root.
std::string placeOf(const UMenuItem* item, const UMenu& root)
{
    std::string place;
    for (UMenu* menu = item->getParentUMenu(); menu && menu != &root; menu = menu->getParentUMenu())
        place = titleOf(menu) + (place.empty() ? "" : "/" + place);
    return place;
}

CmObject* createNothing(Veltraxon::FUnknown*, FComponentDescription*)
{
    return nullptr;
}

// Plug-in classes listed to the menus in place of the registry's, and the
// uses the tests declare.
class EffectMenus : public testing::Test
{
protected:
    void SetUp() override
    {
        listed = &classes;
        usesOf = &uses;
        QebEffectTypeValue::setClassSource(
            [](std::vector<FComponentDescription*>& out)
            {
                for (auto& description : *listed)
                    out.push_back(description.get());
            });
        QebEffectTypeValue::setUsageCollector(
            [](FComponentDescription& description, std::vector<String>& out)
            {
                ++usageAsked;
                for (const auto& [id, place] : *usesOf)
                    if (id == description.getClassId()) out.emplace_back(place.c_str());
            });
        usageAsked = 0;
    }
    void TearDown() override
    {
        QebEffectTypeValue::setClassSource(nullptr);
        QebEffectTypeValue::setUsageCollector(nullptr);
        listed = nullptr;
        usesOf = nullptr;
    }

    FComponentDescription& add(const std::string& name, const char* subCategories,
                               const char* version = "QEB 3.0.0",
                               int32 cardinality = FComponentDescription::kManyInstances,
                               ComponentCreateFunction create = createNothing)
    {
        static uint32 counter = 0;
        const FUID id(0x4D454E55, 0x7E57C1A5, 0x51454233, ++counter);
        return add(name, subCategories, version, cardinality, create, id);
    }
    FComponentDescription& add(const std::string& name, const char* subCategories, const char* version,
                               int32 cardinality, ComponentCreateFunction create, const FUID& id)
    {
        classes.push_back(std::make_unique<FComponentDescription>(QebEffectTypeValue::kCategory, name.c_str(),
                                                                  create, cardinality, id.toTUID()));
        FComponentDescription& description = *classes.back();
        description.setSubCategories(subCategories);
        description.setSdkVersion(version);
        return description;
    }

    std::vector<std::unique_ptr<FComponentDescription>> classes;
    std::vector<std::pair<FUID, std::string>> uses;
    static inline std::vector<std::unique_ptr<FComponentDescription>>* listed = nullptr;
    static inline std::vector<std::pair<FUID, std::string>>* usesOf = nullptr;
    static inline int usageAsked = 0;
};

// ----- filing -----

TEST_F(EffectMenus, FilesEachClassBySubCategoryVersionAndKind)
{
    struct Case
    {
        const char* subCategories;
        const char* version;
        int32 kind;
        const char* place; // "-" for not listed
    };
    const Case cases[] = {
        {"Fx|Delay|Tape", "QEB 3.0.0", QebEffectTypeValue::kEffects, "Delay"},
        {"Fx", "QEB 3.0.0", QebEffectTypeValue::kEffects, "Other"},
        {"Fx|Fx", "QEB 3.0.0", QebEffectTypeValue::kEffects, "Other"},
        {"Fx|Instrument", "QEB 3.0.0", QebEffectTypeValue::kEffects, ""},
        {"fx|Dynamics", "QEB 3.0.0", QebEffectTypeValue::kEffects, "Dynamics"},
        {"Instrument|Synth", "QEB 3.0.0", QebEffectTypeValue::kInstruments, "Synth"},
        {"Instrument|Fx", "QEB 3.0.0", QebEffectTypeValue::kInstruments, ""},
        {"Instrument", "QEB 3.0.0", QebEffectTypeValue::kInstruments, ""},
        {"Fx|Delay", "QEB 3.0.0", QebEffectTypeValue::kInstruments, "-"},
        {"Instrument|Synth", "QEB 3.0.0", QebEffectTypeValue::kEffects, "-"},
        // Older generations file by the sub-category text as a path.
        {"Delay/Tape Fx", "QEB 2.4", QebEffectTypeValue::kEffects, "Delay/Tape Fx"},
        {"%Hidden Fx", "QEB 2.4", QebEffectTypeValue::kEffects, "-"},
        {" Spatial ", "QEB 3.0.0", QebEffectTypeValue::kSpatial, ""},
        {"Spatial|Surround", "QEB 3.0.0", QebEffectTypeValue::kSpatial, "-"},
        {"Spatial", "QEB 3.0.0", QebEffectTypeValue::kEffects, "-"},
        {"Missing|Fx", "QEB 3.0.0", QebEffectTypeValue::kEffects, "Missing Plug-ins"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.subCategories) + " kind " + std::to_string(c.kind));
        classes.clear();
        // Two of each, so that no submenu gives way to its only item.
        add("First", c.subCategories, c.version);
        add("Second", c.subCategories, c.version);
        QebEffectTypeValue value(c.kind);
        value.rebuildMenu();
        const bool missing = std::string(c.subCategories).find("Missing") != std::string::npos;
        UCommandMenuItem* item = findLeaf(*value.getMenu(), missing ? "!!! First !!!" : "First");
        if (std::string(c.place) == "-")
        {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(placeOf(item, *value.getMenu()), c.place);
        EXPECT_EQ(item->isEnabled(), !missing);
    }
}

TEST_F(EffectMenus, SortsSubmenusBeforePlainItemsAfterTheNoneItem)
{
    add("gamma", "Instrument");
    add("Alpha", "Instrument");
    add("beta", "Instrument");
    add("Lead", "Instrument|synth");
    add("Pad", "Instrument|synth");
    add("Kick", "Instrument|Drum");
    add("Snare", "Instrument|Drum");
    QebEffectTypeValue value(QebEffectTypeValue::kInstruments);
    value.rebuildMenu();
    EXPECT_EQ(titles(*value.getMenu()), (std::vector<std::string>{"No QEB Instrument", "---", "Drum", "synth",
                                                                  "Alpha", "beta", "gamma"}));
    EXPECT_EQ(titles(*value.getMenu()->getItem(3)->getSubMenu()), (std::vector<std::string>{"Lead", "Pad"}));
    // Without the none item nothing leads.
    QebEffectTypeValue bare(QebEffectTypeValue::kInstruments, 0);
    bare.rebuildMenu();
    EXPECT_EQ(titles(*bare.getMenu()), (std::vector<std::string>{"Drum", "synth", "Alpha", "beta", "gamma"}));
}

TEST_F(EffectMenus, OneItemSubmenuBecomesItsItem)
{
    add("Echo", "Fx|Delay");
    add("Plate", "Fx|Reverb");
    add("Hall", "Fx|Reverb");
    add("Bass", "Instrument/Keys", "QEB 2.4");
    add("Organ", "Instrument/Keys/Organ", "QEB 2.4");
    add("Grand", "Instrument/Piano", "QEB 2.4");
    QebEffectTypeValue effects;
    effects.rebuildMenu();
    // "Delay" gives way to "Echo", at the place the submenu had.
    EXPECT_EQ(titles(*effects.getMenu()), (std::vector<std::string>{"No Effect", "---", "Echo", "Reverb"}));
    EXPECT_EQ(effects.getMenu()->getItem(2)->getSubMenu(), nullptr);

    // Instrument menus look into submenus that begin with a submenu.
    QebEffectTypeValue instruments(QebEffectTypeValue::kInstruments);
    instruments.rebuildMenu();
    UMenu* group = instruments.getMenu()->getItem(2)->getSubMenu();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(titleOf(group), "Instrument");
    EXPECT_EQ(titles(*group), (std::vector<std::string>{"Keys", "Grand"}));
    EXPECT_EQ(titles(*group->getItem(0)->getSubMenu()), (std::vector<std::string>{"Organ", "Bass"}));
}

TEST_F(EffectMenus, OtherKindsHoistOnlyAtTheTop)
{
    add("Tape", "Fx/Delay/Tape", "QEB 2.4");
    add("Digital", "Fx/Delay/Digital", "QEB 2.4");
    QebEffectTypeValue effects;
    effects.rebuildMenu();
    UMenu* fx = effects.getMenu()->getItem(2)->getSubMenu();
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(fx->getItem(0)->getSubMenu(), nullptr);
    EXPECT_EQ(titleOf(fx->getItem(0)), "Delay");
}

// ----- long menus -----

TEST_F(EffectMenus, HundredItemsContinueInMorePlugins)
{
    char name[16];
    for (int i = 99; i >= 0; --i)
    {
        std::snprintf(name, sizeof(name), "Plug %03d", i);
        add(name, "Fx|Delay");
    }
    add("Other One", "Fx|Reverb");
    add("Other Two", "Fx|Reverb");
    QebEffectTypeValue value;
    value.rebuildMenu();
    UMenu* delay = value.getMenu()->getItem(2)->getSubMenu();
    ASSERT_NE(delay, nullptr);
    ASSERT_EQ(delay->getItemCount(), 40);
    UMenu* more = delay->getItem(0)->getSubMenu();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(titleOf(more), "More Plug-ins...");
    EXPECT_EQ(more->getIcon(), UBitmap::getBitmap("bmPlugTypeFolder"));
    EXPECT_EQ(titleOf(delay->getItem(1)), "Plug 000");
    EXPECT_EQ(titleOf(delay->getItem(39)), "Plug 038");

    ASSERT_EQ(more->getItemCount(), 40);
    UMenu* further = more->getItem(0)->getSubMenu();
    ASSERT_NE(further, nullptr);
    EXPECT_EQ(titleOf(further), "More Plug-ins...");
    EXPECT_EQ(titleOf(more->getItem(1)), "Plug 039");
    EXPECT_EQ(titleOf(more->getItem(39)), "Plug 077");

    ASSERT_EQ(further->getItemCount(), 22);
    EXPECT_EQ(titleOf(further->getItem(0)), "Plug 078");
    EXPECT_EQ(titleOf(further->getItem(21)), "Plug 099");
    for (int32 i = 0; i < further->getItemCount(); ++i)
        EXPECT_EQ(further->getItem(i)->getSubMenu(), nullptr);
    // Every class is still there once, in order.
    EXPECT_EQ(value.getMenu()->getLeafCount(), 2 + 100 + 2);
}

TEST_F(EffectMenus, TopLevelContinuesBelowTheNoneItem)
{
    char name[16];
    for (int i = 0; i < 45; ++i)
    {
        std::snprintf(name, sizeof(name), "Inst %02d", i);
        add(name, "Instrument");
    }
    QebEffectTypeValue value(QebEffectTypeValue::kInstruments);
    value.rebuildMenu();
    UMenu& root = *value.getMenu();
    ASSERT_EQ(root.getItemCount(), 40);
    EXPECT_EQ(titleOf(root.getItem(0)), "No QEB Instrument");
    EXPECT_TRUE(root.getItem(1)->isSeparator());
    UMenu* more = root.getItem(2)->getSubMenu();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(titleOf(root.getItem(3)), "Inst 00");
    EXPECT_EQ(titleOf(root.getItem(39)), "Inst 36");
    EXPECT_EQ(more->getItemCount(), 8);
    EXPECT_EQ(titleOf(more->getItem(7)), "Inst 44");

    // Exactly the limit needs no continuation.
    classes.resize(38);
    value.rebuildMenu();
    EXPECT_EQ(root.getItemCount(), 40);
    for (int32 i = 0; i < root.getItemCount(); ++i)
        EXPECT_EQ(root.getItem(i)->getSubMenu(), nullptr);
}

// ----- marks, icons, numbers -----

TEST_F(EffectMenus, UsedSingleInstanceClassIsMarkedAndDisabled)
{
    FComponentDescription& single =
        add("Solo", "Fx|Dynamics", "QEB 3.0.0", FComponentDescription::kOneInstance);
    add("Free", "Fx|Dynamics", "QEB 3.0.0", FComponentDescription::kOneInstance);
    add("Many", "Fx|Dynamics");
    add("Lost", "Missing|Fx", "QEB 3.0.0", FComponentDescription::kOneInstance);
    add("Remote", "Fx|External", "", 0);
    uses.push_back({single.getClassId(), "Channel \"Audio 1\" - Ins. 1"});
    QebEffectTypeValue value;
    value.rebuildMenu();
    UMenu& menu = *value.getMenu();

    UCommandMenuItem* used = findLeaf(menu, "Solo (Used)");
    ASSERT_NE(used, nullptr);
    EXPECT_FALSE(used->isEnabled());
    ASSERT_NE(findLeaf(menu, "Free"), nullptr);
    EXPECT_TRUE(findLeaf(menu, "Free")->isEnabled());
    EXPECT_TRUE(findLeaf(menu, "Many")->isEnabled());
    // Uses are asked for the two live single-instance classes only.
    EXPECT_EQ(usageAsked, 2);
    UCommandMenuItem* remote = findLeaf(menu, "Remote (No DSP Resource)");
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(remote->isEnabled());
}

TEST_F(EffectMenus, LiveInstancesCountAsUsesByDefault)
{
    QebEffectTypeValue::setUsageCollector(nullptr);
    FComponentDescription& single =
        add("Solo", "Fx|Dynamics", "QEB 3.0.0", FComponentDescription::kOneInstance);
    add("Duo", "Fx|Dynamics", "QEB 3.0.0", FComponentDescription::kOneInstance);
    QebPlugInfoManager::instance().addUse(single.getClassId());
    QebEffectTypeValue value;
    value.rebuildMenu();
    EXPECT_NE(findLeaf(*value.getMenu(), "Solo (Used)"), nullptr);
    EXPECT_NE(findLeaf(*value.getMenu(), "Duo"), nullptr);
    QebPlugInfoManager::instance().removeUse(single.getClassId());
    value.rebuildMenu();
    EXPECT_NE(findLeaf(*value.getMenu(), "Solo"), nullptr);
}

TEST_F(EffectMenus, IconsFollowTheVersionAndFlagsLeaveSomeOut)
{
    struct Case
    {
        const char* subCategories;
        const char* version;
        int32 flags;
        const char* icon; // null: no icon; "-": not listed
    };
    const Case cases[] = {
        {"Fx|Delay", "QEB 3.0.0", 1, "bmPlugTypeSDK3Native"},
        {"Fx|Delay", "QEB 3.1 (win32)", 3, "bmPlugTypeSDK3Native"},
        {"Fx|External", "QEB 3.0.0", 1, "bmPlugTypeExternal"},
        {"Fx", "QEB 2.4 (ppc)", 1, "bmPlugTypeSDK2Bridge"},
        {"Fx", "QEB 2.4 (win32)", 3, "-"},
        {"Fx", "QEB 2.4", 3, "bmPlugTypeSDK2Native"},
        {"Fx", "QEB 1.0", 1, "bmPlugTypeSDK1Native"},
        {"Fx External", "", 1, "bmPlugTypeExternal"},
        {"Fx External", "", 5, "-"},
        {"Fx", "", 5, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.version) + " flags " + std::to_string(c.flags));
        classes.clear();
        add("Probe", c.subCategories, c.version);
        QebEffectTypeValue value(QebEffectTypeValue::kEffects, c.flags);
        value.rebuildMenu();
        UCommandMenuItem* item = findLeaf(*value.getMenu(), "Probe");
        if (c.icon && std::string(c.icon) == "-")
        {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getIcon(), c.icon ? UBitmap::getBitmap(c.icon) : nullptr);
    }
}

TEST_F(EffectMenus, ItemsCarryNumberAndClassIdAndTheValueIsChecked)
{
    FComponentDescription& first = add("Chorus", "Fx|Modulation");
    FComponentDescription& second = add("Flanger", "Fx|Modulation");
    add("Builtin", "Fx|Modulation", "QEB 3.0.0", FComponentDescription::kManyInstances, nullptr);
    QebEffectTypeValue value;
    value.rebuildMenu();
    UCommandMenuItem* none = value.getMenu()->getItem(0);
    EXPECT_TRUE(none->isChecked());
    EXPECT_EQ(none->getTag(), 0);
    UCommandMenuItem* chorus = findLeaf(*value.getMenu(), "Chorus");
    ASSERT_NE(chorus, nullptr);
    EXPECT_EQ(chorus->getTag(), first.peekUniqueNumber() + 1);
    char hex[33];
    first.getClassId().toString(hex);
    EXPECT_EQ(ascii(chorus->getIdentifier()), hex);
    EXPECT_FALSE(chorus->isChecked());
    // A class that cannot be created is no choice.
    EXPECT_EQ(findLeaf(*value.getMenu(), "Builtin"), nullptr);

    value.setValue(QebEffectTypeValue::menuNumberOf(second));
    value.rebuildMenu();
    EXPECT_FALSE(value.getMenu()->getItem(0)->isChecked());
    EXPECT_TRUE(findLeaf(*value.getMenu(), "Flanger")->isChecked());
    EXPECT_FALSE(findLeaf(*value.getMenu(), "Chorus")->isChecked());
    // Leaving the range to the menu never moves the value.
    value.updateRange();
    EXPECT_EQ(value.getValue(), QebEffectTypeValue::menuNumberOf(second));

    // Without flag bit 0 no none item and no check mark.
    QebEffectTypeValue plain(QebEffectTypeValue::kEffects, 0);
    plain.setValue(QebEffectTypeValue::menuNumberOf(second));
    plain.rebuildMenu();
    EXPECT_EQ(titleOf(plain.getMenu()->getItem(0)), "Modulation");
    EXPECT_FALSE(findLeaf(*plain.getMenu(), "Flanger")->isChecked());
}

TEST_F(EffectMenus, TextAndClassIdOfTheValue)
{
    FComponentDescription& synth = add("Wave", "Instrument|Synth");
    FComponentDescription& lost = add("Gone", "Missing|Instrument");
    QebEffectTypeValue effects;
    QebEffectTypeValue instruments(QebEffectTypeValue::kInstruments);
    String text;
    FUID id(1, 2, 3, 4);

    effects.toString(text);
    EXPECT_EQ(ascii(text), "No Effect");
    instruments.toString(text);
    EXPECT_EQ(ascii(text), "No QEB Instrument");
    EXPECT_FALSE(instruments.getClassID(id));
    EXPECT_FALSE(id.isValid());

    instruments.setValue(QebEffectTypeValue::menuNumberOf(synth));
    instruments.toString(text);
    EXPECT_EQ(ascii(text), "Wave");
    ASSERT_TRUE(instruments.getClassID(id));
    EXPECT_EQ(id, synth.getClassId());

    instruments.setValue(QebEffectTypeValue::menuNumberOf(lost));
    instruments.toString(text);
    EXPECT_EQ(ascii(text), "!!! Gone !!!");

    // A number no class carries shows nothing and names no class.
    const int32 unknown = FComponentDescription::getLastUniqueNumber() + 50;
    instruments.setValue(unknown);
    instruments.toString(text);
    EXPECT_EQ(ascii(text), "");
    EXPECT_FALSE(instruments.getClassID(id));
    EXPECT_EQ(QebEffectTypeValue::findClass(unknown), nullptr);
    EXPECT_EQ(QebEffectTypeValue::findClass(1), nullptr);
}

TEST_F(EffectMenus, ExcludedClassesNeverAppear)
{
    FInitializer::runAll();
    const std::vector<FUID>& excluded = QebEffectTypeValue::excludedClasses();
    ASSERT_EQ(excluded.size(), 5u);
    add("Utility", "Fx|Tools", "QEB 3.0.0", FComponentDescription::kManyInstances, createNothing,
        excluded[2]);
    add("Meter", "Fx|Tools");
    QebEffectTypeValue value;
    value.rebuildMenu();
    EXPECT_EQ(findLeaf(*value.getMenu(), "Utility"), nullptr);
    EXPECT_NE(findLeaf(*value.getMenu(), "Meter"), nullptr);
}

TEST_F(EffectMenus, CopyKeepsKindFlagsAndNumberWithAMenuOfItsOwn)
{
    FComponentDescription& synth = add("Wave", "Instrument|Synth");
    QebEffectTypeValue original(QebEffectTypeValue::kInstruments, 3);
    original.setValue(QebEffectTypeValue::menuNumberOf(synth));
    original.rebuildMenu();
    std::unique_ptr<QebEffectTypeValue> copy(static_cast<QebEffectTypeValue*>(original.clone()));
    EXPECT_EQ(copy->getEffectKind(), QebEffectTypeValue::kInstruments);
    EXPECT_EQ(copy->getEffectFlags(), 3);
    EXPECT_EQ(copy->getValue(), original.getValue());
    EXPECT_NE(copy->getMenu(), original.getMenu());
    copy->rebuildMenu();
    copy->clearMenu();
    EXPECT_NE(findLeaf(*original.getMenu(), "Wave"), nullptr);
}

// ----- the proxy -----

TEST_F(EffectMenus, ProxyMapsDenseIndexesToMenuNumbers)
{
    FComponentDescription& a = add("Alpha", "Fx|Delay");
    FComponentDescription& b = add("Beta", "Fx|Delay");
    FComponentDescription& c = add("Gamma", "Fx|Reverb");
    QebEffectTypeValue target;
    target.setImmediateNotify(true);
    target.setValue(QebEffectTypeValue::menuNumberOf(b));
    QebEffectTypeProxyValue proxy(&target);
    const int32 na = QebEffectTypeValue::menuNumberOf(a), nb = QebEffectTypeValue::menuNumberOf(b),
                nc = QebEffectTypeValue::menuNumberOf(c);
    EXPECT_EQ(proxy.getMap(), (std::vector<int32>{0, na, nb, nc}));
    EXPECT_EQ(proxy.getLargestIndex(), 3);
    EXPECT_EQ(proxy.getValue(), 2);
    // The menu is built on demand only.
    EXPECT_EQ(target.getMenu()->getItemCount(), 0);

    struct Step
    {
        int32 index;
        int32 number;
        int32 shown;
    };
    for (const Step& step :
         {Step{3, nc, 3}, Step{1, na, 1}, Step{0, 0, 0}, Step{2, nb, 2}, Step{4, 0, 0}, Step{-1, 0, 0}})
    {
        SCOPED_TRACE(step.index);
        proxy.setValue(step.index);
        EXPECT_EQ(target.getValue(), step.number);
        EXPECT_EQ(proxy.getValue(), step.shown);
    }

    // The target's own changes reach the proxy.
    target.setValue(nc);
    EXPECT_EQ(proxy.getValue(), 3);
    target.setValue(FComponentDescription::getLastUniqueNumber() + 50);
    EXPECT_EQ(proxy.getValue(), 0);
    EXPECT_EQ(proxy.indexOf(12345678), 0);

    proxy.editValue(1);
    EXPECT_EQ(target.getValue(), na);
}

TEST_F(EffectMenus, ProxyTextAndTargetLifetime)
{
    FComponentDescription& a = add("Alpha", "Instrument|Synth");
    add("Beta", "Instrument|Synth");
    auto* target = new QebEffectTypeValue(QebEffectTypeValue::kInstruments);
    target->setValue(QebEffectTypeValue::menuNumberOf(a));
    QebEffectTypeProxyValue proxy(target);
    String text;
    proxy.toString(text);
    EXPECT_EQ(ascii(text), "Alpha");
    // While editing, the proxy shows the index it holds; the target's own
    // change reaches it only with the next idle pass.
    proxy.setValue(2);
    target->setValue(QebEffectTypeValue::menuNumberOf(a));
    proxy.setEditingFlag(true);
    proxy.toString(text);
    EXPECT_EQ(ascii(text), "Beta");
    proxy.setValue(0);
    target->setValue(QebEffectTypeValue::menuNumberOf(a));
    proxy.toString(text);
    EXPECT_EQ(ascii(text), "No QEB Instrument");
    proxy.setEditingFlag(false);

    target->releaseRef();
    EXPECT_EQ(proxy.getTarget(), nullptr);
    proxy.toString(text);
    EXPECT_EQ(ascii(text), "");
    // Without a target the proxy is a plain integer and edits go nowhere.
    proxy.setValue(7);
    EXPECT_EQ(proxy.getValue(), 7);
    proxy.editValue(3);
    EXPECT_EQ(proxy.getValue(), 7);
}

TEST_F(EffectMenus, ProxyWithoutClassesHasNoMap)
{
    QebEffectTypeValue target;
    QebEffectTypeProxyValue proxy(&target);
    EXPECT_TRUE(proxy.getMap().empty());
    EXPECT_EQ(proxy.getLargestIndex(), -1);
    proxy.setValue(1);
    EXPECT_EQ(target.getValue(), 0);
}

// ----- the registry itself -----

TEST(EffectMenuRegistry, ListsModuleClassesAndTheBuiltInPanner)
{
    FInitializer::runAll();
    plugintesting::InstalledPlugin plugin("QvKnobs");
    ASSERT_GT(plugin.scanned, 0);
    FComponentDescription* description = FComponentRegistry::instance()->findById(plugin.component());
    ASSERT_NE(description, nullptr);

    QebEffectTypeValue effects;
    effects.rebuildMenu();
    const int32 number = QebEffectTypeValue::menuNumberOf(*description);
    EXPECT_NE(effects.getMenu()->findItem(number), nullptr);
    EXPECT_EQ(QebEffectTypeValue::findClass(number), description);

    QebEffectTypeValue instruments(QebEffectTypeValue::kInstruments);
    instruments.rebuildMenu();
    EXPECT_EQ(instruments.getMenu()->findItem(number), nullptr);

    // The panner's menu lists it at the top, without a none item.
    QebEffectTypeValue spatial(QebEffectTypeValue::kSpatial);
    spatial.rebuildMenu();
    UCommandMenuItem* panner = nullptr;
    for (int32 i = 0; i < spatial.getMenu()->getItemCount(); ++i)
        if (titleOf(spatial.getMenu()->getItem(i)) == "Panner") panner = spatial.getMenu()->getItem(i);
    ASSERT_NE(panner, nullptr);
    EXPECT_EQ(panner->getIcon(), UBitmap::getBitmap("bmPlugTypeSDK3Native"));
    EXPECT_NE(titleOf(spatial.getMenu()->getItem(0)), "No Effect");
}

} // namespace
