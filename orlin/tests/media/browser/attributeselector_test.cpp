// The attribute selector run as the user runs it, the pop-up played by the
// test: the five recent attributes newest first, a recent attribute's two
// rows, what is never offered, toggle mode, cancelling, and a skin without
// the template.

#include "browsertesting.h"

#include "media/browser/attributeselector.h"

#include "base/messages/fmessenger.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/controller/uinputrouting.h"
#include "gui/graphics/urect.h"
#include "gui/windows/upopupselector.h"
#include "testsupport/referenceimage.h"
#include "testsupport/skintemplate.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

using WzMedia::AttributeSelector;
using WzMedia::MediaDefaults;

bool gSelectorDoubleClick = false;
bool selectorDoubleClick()
{
    return gSelectorDoubleClick;
}

class AttributeSelectorTest : public BrowserTesting::BrowserDialogTest
{
protected:
    void SetUp() override
    {
        BrowserDialogTest::SetUp();
        useProgramTemplates({"AttributeSelector"});
        // Eight filter attributes with values.
        for (const char* id : {"MediaComment", "MusicalTempo"}) MediaDefaults::instance().addFilterAttribute(id);
        UInputRouting::Routes routes = UInputRouting::install(UInputRouting::Routes());
        routes.isDoubleClick = &selectorDoubleClick;
        previousRoutes = UInputRouting::install(routes);
        gSelectorDoubleClick = false;
    }
    void TearDown() override
    {
        UPopupSelector::setRunner(nullptr);
        UInputRouting::install(previousRoutes);
        BrowserDialogTest::TearDown();
    }
    // Runs the selector with the user's steps; whether it answered accepted.
    // `opened` counts the pop-ups shown.
    bool run(AttributeSelector& selector, std::function<void(AttributeSelector&)> steps)
    {
        UPopupSelector::setRunner([&, steps](UPopupSelector&, UPopupSelectorWindow& window) {
            ++opened;
            steps(selector);
            // The posted close arrives with the next delivery.
            FMessenger::instance()->deliverMessages();
            stillOpen = window.isOpen();
            return false;
        });
        return selector.runModal(UPoint(100, 100));
    }
    // A row of the attribute below the recent rows.
    static int32 rowOf(AttributeSelector& selector, const char* id)
    {
        for (int32 row = selector.getRecentCount(); row < selector.countEntries(); ++row)
            if (std::string(selector.entryAt(row)->handler->getId()) == id) return row;
        ADD_FAILURE() << id << " is not offered";
        return -1;
    }
    static void click(AttributeSelector& selector, const char* id) { clickRow(selector, rowOf(selector, id)); }
    static void clickRow(AttributeSelector& selector, int32 row)
    {
        UMatrixView* list = selector.getListView();
        ASSERT_NE(list, nullptr);
        list->getDefinition()->cellClicked(list->getCellRect(1, row), 1, row, false);
    }
    static std::vector<std::string> stored()
    {
        std::vector<std::string> ids;
        FDefaults* group = FDefaultPool::instance()->getDefaults(AttributeSelector::kSettingsGroup, 0, false);
        auto* list = group ? static_cast<CmArray*>(group->getObject(AttributeSelector::kRecentKey, "CmArray")) : nullptr;
        for (int32 i = 0; list && i < list->count(); ++i)
            ids.push_back(AttributeTesting::utf8(*static_cast<CmString*>(list->at(i))));
        return ids;
    }
    static void store(const std::vector<const char*>& ids)
    {
        auto* list = new CmArray;
        list->ownership = 1;
        for (const char* id : ids) list->add(new CmString(id));
        FDefaultPool::instance()->getDefaults(AttributeSelector::kSettingsGroup, 0, true)->setObject(
            AttributeSelector::kRecentKey, list);
    }
    std::vector<std::string> recentRows(AttributeSelector& selector)
    {
        std::vector<std::string> ids;
        for (int32 row = 0; row < selector.getRecentCount(); ++row)
            ids.push_back(selector.entryAt(row)->handler->getId());
        return ids;
    }

    UInputRouting::Routes previousRoutes;
    int opened = 0;
    bool stillOpen = false;
};

using Ids = std::vector<std::string>;

TEST_F(AttributeSelectorTest, SixTickedAndAcceptedStoreTheLastFiveNewestFirst)
{
    auto* selector = new AttributeSelector(true);
    const char* const ticked[] = {"MusicalCategory", "MusicalInstrument", "MusicalStyle",
                                  "MusicalSubStyle", "MediaComment",      "MusicalTempo"};
    EXPECT_TRUE(run(*selector, [&](AttributeSelector& s) {
        for (int i = 0; i < 5; ++i) click(s, ticked[i]);
        gSelectorDoubleClick = true;
        click(s, ticked[5]);
    }));
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(stored(), (Ids{"MusicalTempo", "MediaComment", "MusicalSubStyle", "MusicalStyle", "MusicalInstrument"}));
    for (const char* id : ticked) EXPECT_TRUE(selector->findEntry(id)->isTicked()) << id;

    // The next run: the five at the top, newest first, above all of them.
    gSelectorDoubleClick = false;
    run(*selector, [](AttributeSelector&) {});
    EXPECT_EQ(recentRows(*selector), stored());
    selector->releaseRef();
}

TEST_F(AttributeSelectorTest, EarlierRecentAttributesStayBehindTheNewOnesWithinFive)
{
    auto* selector = new AttributeSelector(false);
    // Without toggle mode one click ticks and accepts.
    EXPECT_TRUE(run(*selector, [](AttributeSelector& s) { click(s, "MusicalStyle"); }));
    EXPECT_EQ(stored(), (Ids{"MusicalStyle"}));
    EXPECT_TRUE(run(*selector, [](AttributeSelector& s) { click(s, "MediaComment"); }));
    EXPECT_EQ(stored(), (Ids{"MediaComment", "MusicalStyle"}));
    // A recent one ticked again moves to the front, without a second place.
    EXPECT_TRUE(run(*selector, [](AttributeSelector& s) { click(s, "MusicalStyle"); }));
    EXPECT_EQ(stored(), (Ids{"MusicalStyle", "MediaComment"}));

    // Five stored: a new one pushes the oldest out.
    store({"MusicalCategory", "MusicalInstrument", "MusicalStyle", "MusicalSubStyle", "MediaComment"});
    EXPECT_TRUE(run(*selector, [](AttributeSelector& s) { click(s, "MusicalTempo"); }));
    EXPECT_EQ(stored(),
              (Ids{"MusicalTempo", "MusicalCategory", "MusicalInstrument", "MusicalStyle", "MusicalSubStyle"}));
    selector->releaseRef();
}

TEST_F(AttributeSelectorTest, ARecentAttributeShowsTwiceAsOneEntryAndIsNamedOnce)
{
    store({"MusicalStyle"});
    auto* selector = new AttributeSelector(true);
    run(*selector, [&](AttributeSelector& s) {
        ASSERT_EQ(s.getRecentCount(), 1);
        const int32 below = rowOf(s, "MusicalStyle");
        EXPECT_EQ(s.entryAt(0), s.entryAt(below));
        s.getListView()->takeDirtyRows();
        // The top occurrence ticked: both rows show it.
        clickRow(s, 0);
        EXPECT_TRUE(s.entryAt(below)->isTicked());
        const std::vector<int32> redrawn = s.getListView()->takeDirtyRows();
        EXPECT_NE(std::find(redrawn.begin(), redrawn.end(), 0), redrawn.end());
        EXPECT_NE(std::find(redrawn.begin(), redrawn.end(), below), redrawn.end());
        click(s, "MediaComment");
        gSelectorDoubleClick = true;
        click(s, "MusicalCategory");
    });
    Veltraxon::String names;
    selector->getSelectedAttributes(names, u", ");
    EXPECT_EQ(AttributeTesting::utf8(names), "Category, Style, Comment");
    // The first ticked row is the recent one at the top.
    EXPECT_STREQ(selector->getSelectedAttribute(), "MusicalStyle");
    selector->releaseRef();
}

TEST_F(AttributeSelectorTest, HiddenAndNonFilterAttributesAreNeverOffered)
{
    auto* hidden = new WzMedia::StringAttributeHandler("SecretTag", u"Secret");
    hidden->hidden = 1;
    WzMedia::AttributeRegistry::instance().addHandler(hidden);
    MediaDefaults::instance().addFilterAttribute("SecretTag");
    store({"SecretTag", "MediaRating", "MusicalStyle", "NoSuchTag"});
    auto* selector = new AttributeSelector(true);
    EXPECT_EQ(selector->findEntry("SecretTag"), nullptr);
    EXPECT_EQ(selector->findEntry("MediaRating"), nullptr);
    run(*selector, [](AttributeSelector&) {});
    EXPECT_EQ(recentRows(*selector), (Ids{"MusicalStyle"}));
    EXPECT_EQ(selector->findEntry("SecretTag"), nullptr);
    EXPECT_EQ(selector->findEntry("MediaRating"), nullptr);

    // An attribute that stops being a filter one leaves at the next run, and
    // one that becomes one joins, among the recent ones too when stored.
    MediaDefaults::instance().removeFilterAttribute("MusicalStyle");
    MediaDefaults::instance().addFilterAttribute("MediaRating");
    run(*selector, [](AttributeSelector&) {});
    EXPECT_EQ(selector->findEntry("MusicalStyle"), nullptr);
    EXPECT_NE(selector->findEntry("MediaRating"), nullptr);
    EXPECT_EQ(recentRows(*selector), (Ids{"MediaRating"}));
    selector->releaseRef();
}

TEST_F(AttributeSelectorTest, ToggleModeStaysOpenOnAClickAndCancelPutsTheTicksBack)
{
    store({"MusicalStyle"});
    auto* selector = new AttributeSelector(true);
    selector->tickAttribute("MusicalCategory");
    EXPECT_FALSE(run(*selector, [](AttributeSelector& s) {
        click(s, "MediaComment");
        click(s, "MusicalCategory");
    }));
    EXPECT_TRUE(stillOpen) << "a single click keeps the pop-up open";
    // Closed without OK: the ticks are as they were before it opened.
    EXPECT_TRUE(selector->findEntry("MusicalCategory")->isTicked());
    EXPECT_FALSE(selector->findEntry("MediaComment")->isTicked());

    // The cancel button closes it, and the recent list stays as it was.
    EXPECT_FALSE(run(*selector, [](AttributeSelector& s) {
        click(s, "MusicalTempo");
        s.editValueOf(AttributeSelector::kCancelTag, 1);
    }));
    EXPECT_FALSE(stillOpen);
    EXPECT_FALSE(selector->findEntry("MusicalTempo")->isTicked());
    EXPECT_EQ(stored(), (Ids{"MusicalStyle"}));

    // The OK button accepts what was ticked.
    EXPECT_TRUE(run(*selector, [](AttributeSelector& s) {
        click(s, "MusicalTempo");
        s.editValueOf(AttributeSelector::kOkTag, 1);
    }));
    EXPECT_FALSE(stillOpen);
    EXPECT_TRUE(selector->findEntry("MusicalTempo")->isTicked());
    EXPECT_EQ(stored(), (Ids{"MusicalTempo", "MusicalStyle"}));
    selector->releaseRef();
}

TEST_F(AttributeSelectorTest, ThePopupAsDrawn)
{
    // Two recent attributes above the line, one ticked.
    store({"MusicalStyle", "MediaComment"});
    auto* selector = new AttributeSelector(true);
    std::string compared = "not drawn";
    UPopupSelector::setRunner([&](UPopupSelector&, UPopupSelectorWindow& window) {
        click(*selector, "MusicalStyle");
        click(*selector, "MusicalTempo");
        window.invalidate();
        window.updateNow(true);
        Platform::Surface* surface = window.getBackBuffer();
        if (!surface) return false;
        surface->flush();
        Platform::Image image;
        if (!surface->toImage(image)) return false;
        compared = QuivraTesting::compareWithReference(image, QUIVRA_ORLIN_TEST_DATA, "attribute-selector");
        return false;
    });
    selector->runModal(UPoint(100, 100));
    EXPECT_EQ(compared, "");
    selector->releaseRef();
}

TEST_F(AttributeSelectorTest, WithoutItsTemplateItAnswersFalseAndShowsNothing)
{
    QuivraTesting::SkinTemplate::remove("AttributeSelector");
    auto* selector = new AttributeSelector(false);
    EXPECT_FALSE(run(*selector, [](AttributeSelector& s) { click(s, "MusicalStyle"); }));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(UPopupSelector::getOpenWindow(), nullptr);
    selector->releaseRef();
}

} // namespace
