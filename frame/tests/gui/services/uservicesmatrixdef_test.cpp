/*
 * Checks the list of services from its cell texts up to its clicks, against a service manager made
 * afresh for each fixture test. Descriptions with chosen texts go into the program's registry
 * under a category of the test's own; makeView then builds the view, and the tests call its
 * definition directly. They must be added before makeView, because without a component there is no
 * view. What the code draws, alerts and opens ends in recorders: a port, gAlerts and gOpened. The
 * last tests turn to the link helper and the translated string.
 */
#include "gui/services/uservicesmatrixdef.h"

#include "base/components/fapplicationhooks.h"
#include "base/files/fnpath.h"
#include "base/services/fservicemanager.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/controls/ulinkhelper.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "testsupport/translationtesting.h"

#include "../../base/services/servicetesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace servicetesting;
using Veltraxon::FUID;
using Veltraxon::String;

namespace
{

// Gives up one reference instead of deleting, so an object that others still hold outlives its
// Ref.
struct MatrixReleaser
{
    void operator()(CmObject* object) const { object->release(); }
};
// Takes over the reference a creating call hands out, without a retain of its own. A pointer from
// a getter must be retained before it goes in here, or one reference too many is released.
template <typename T>
using Ref = std::unique_ptr<T, MatrixReleaser>;

// A component with descriptive texts of our choosing.
class TextDescription : public FComponentDescription
{
public:
    TextDescription(const std::string& category, const char* name, ComponentCreateFunction create,
                    const FUID& id)
        : FComponentDescription(category.c_str(), name, create, kOneInstance, id.toTUID())
    {
    }
    // These pointers lead into the string members: assigning a new text can leave an earlier
    // pointer dangling, so the tests change a field first and then ask again.
    const char16* getVendor() const override { return vendor.c_str(); }
    const char16* getUrl() const override { return url.c_str(); }
    const char16* getEmail() const override { return email.c_str(); }
    const FNPath& getPath() const override { return path; }
    // The version is a field of the base class; unlike the texts above it has no override here.
    void setVersion(const char16* text) { version = String(text); }

    std::u16string vendor = u"Acme";
    // Both addresses start out valid, prefix included, so a test spoils just the one it is about.
    std::u16string url = u"http://www.acme.example";
    std::u16string email = u"mailto:support@acme.example";
    // Ends in a separator, which the path column is expected to drop.
    FNPath path{u"/opt/acme/Components/Acme.bundle/", true};
};

// Registers under a fresh class id, so one category can hold several descriptions and a service
// can be looked up by its own id. Gives null when the registry refuses the description. The tests
// never release the result.
TextDescription* addText(const std::string& category, const char* name,
                         ComponentCreateFunction create = createService)
{
    auto* description = new TextDescription(category, name, create, uniqueId());
    if (!FComponentRegistry::instance()->addDescription(description)) return nullptr;
    return description;
}

// A port on the view that keeps what is drawn.
struct RecordingPort : UDrawPort
{
    explicit RecordingPort(UView* view) : UDrawPort(view) {}
    struct Text
    {
        std::u16string text;
        URect rect;
        int32 flags;
        int32 inset;
        UFont font;
    };
    // The view has no device: the port keeps the font itself.
    void setFont(const UFont& newFont) override { font = newFont; }
    UFont& getFont() override { return font; }
    void drawString(const char16* text, const Veltraxon::Rect& rect, int32 flags, int32 inset) override
    {
        // The font is stored by value with each text, so two cells drawn into one port keep their
        // own fonts in the record whatever setFont does later. Null becomes "(null)", because a
        // std::u16string cannot be built from a null pointer.
        texts.push_back({text ? text : u"(null)", rect, flags, inset, font});
    }
    void drawRect(const Veltraxon::Rect& rect) override { frames.push_back(rect); }
    // Just counted: the tests take lines in a check box cell for the tick, and zero lines for an
    // empty box.
    void lineTo(const Veltraxon::Point&) override { ++lines; }

    std::vector<Text> texts;
    std::vector<URect> frames;
    int lines = 0;
    UFont font;
};

// Face, size, style and colour: what a cell's font is chosen by.
::testing::AssertionResult sameCellFont(const UFont& a, const UFont& b)
{
    if (a.getFontID() == b.getFontID() && a.getSize() == b.getSize() && a.getStyle() == b.getStyle() &&
        a.getColor() == b.getColor())
        return ::testing::AssertionSuccess();
    // Prints size and style alone: when both pairs look equal, the difference lies in the face or
    // the colour.
    return ::testing::AssertionFailure() << "fonts differ: size " << a.getSize() << "/" << b.getSize()
                                         << ", style " << a.getStyle() << "/" << b.getStyle();
}

// Global, so that the free function recordAlert can reach it without a fixture. SetUp empties it,
// so a fixture test sees its own alerts only.
std::vector<std::u16string> gAlerts;
int32 recordAlert(const UAlert::Request& request)
{
    gAlerts.push_back(request.text ? request.text : u"(null)");
    return 0;
}

// Holds the addresses as the helper hands them over, with prefix and escapes already added. A test
// outside the fixture has to clear it itself.
std::vector<std::string> gOpened;
bool recordOpen(const std::string& uri)
{
    gOpened.push_back(uri);
    // This answer reaches the caller: openUrl and startEmail are expected to return true while
    // this opener is installed.
    return true;
}

class UServicesMatrixDefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Back to zero, so that a test can expect an exact number, such as one destroyed service.
        counters = Counters();
        gAlerts.clear();
        gOpened.clear();
        // Presenter and opener are settings of the whole program. Each setter answers with the one
        // it replaces, which TearDown puts back so that later tests do not end in these recorders.
        previousPresenter = UAlert::setPresenter(recordAlert);
        previousOpener = ULinkHelper::setOpener(recordOpen);
        manager.reset(new FServiceManager);
        // Nothing here takes the descriptions out of the registry again. Under a shared name the
        // components of earlier tests would be listed too, and exact row counts would not hold.
        category = uniqueName("Listed Services");
        manager->addCategory(category.c_str(), nullptr);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the view and the manager go away with the
        // former presenter and opener in place.
        UAlert::setPresenter(previousPresenter);
        ULinkHelper::setOpener(previousOpener);
    }

    // The services view of the manager and its definition.
    UServicesMatrixDef* makeView()
    {
        // The fixture keeps the view, and the definition returned is valid only as long as that
        // view. Calling this again replaces both. The cast is unchecked and rests on
        // createServicesView giving its view this kind of definition.
        view.reset(FServiceManager::createServicesView(manager.get(), URect{0, 0, 400, 200}));
        return view ? static_cast<UServicesMatrixDef*>(view->getDefinition()) : nullptr;
    }

    // Reads the setting back from the default pool, where the group name is derived from the
    // category and the key is the component's 8-bit name.
    int32 storedAvailability(FComponentDescription* description)
    {
        std::string group;
        FComponentRegistry::getAvailabilityGroup(category.c_str(), group);
        // Differs from the 0 and 1 the tests expect, so a value that getInt does not fill in shows
        // up as a failure.
        int32 value = -1;
        FDefaultPool::instance()->getInt(group.c_str(), description->getName8(), value);
        return value;
    }

    UAlert::Presenter previousPresenter = nullptr;
    ULinkHelper::Opener previousOpener = nullptr;
    // Declared before the view and so destroyed after it, as members go in reverse order.
    Ref<FServiceManager> manager;
    Ref<UMatrixView> view;
    std::string category;
};

} // namespace

TEST_F(UServicesMatrixDefTest, CellTextsFollowTheColumnTable)
{
    TextDescription* d = addText(category, "Sync");
    d->setVersion(u"1.4.2");
    struct Case
    {
        int32 column;
        std::u16string expected;
    };
    // The file column is expected to show the application's own file name, not a part of the
    // description's path, so the expected text is asked of the hooks.
    String fileName;
    FApplicationHooks::getFileName(fileName);
    // The last two rows lie just past the end and just before the start: both must give an empty
    // text. The active column is empty as well, since its cell is drawn as a check box.
    const Case cases[] = {
        {UServicesMatrixDef::kActive, u""},
        {UServicesMatrixDef::kName, u"Sync"},
        {UServicesMatrixDef::kVendor, u"Acme"},
        {UServicesMatrixDef::kFile, fileName.text16()},
        // Without the trailing separator.
        {UServicesMatrixDef::kPath, u"/opt/acme/Components/Acme.bundle"},
        {UServicesMatrixDef::kWebsite, u"www.acme.example"},
        {UServicesMatrixDef::kContact, u"support@acme.example"},
        {UServicesMatrixDef::kVersion, u"1.4.2"},
        {UServicesMatrixDef::kColumnCount, u""},
        {-1, u""},
    };
    for (const Case& c : cases)
    {
        const char16* text = UServicesMatrixDef::getCellText(d, c.column);
        // Null has to end the test here, because the next line builds a string from the pointer.
        ASSERT_NE(text, nullptr) << c.column;
        EXPECT_EQ(std::u16string(text), c.expected) << c.column;
    }
}

TEST_F(UServicesMatrixDefTest, PrefixesAreCutOnlyInTheirExactCase)
{
    TextDescription* d = addText(category, "Sync");
    struct Case
    {
        std::u16string url, email, shownUrl, shownEmail;
    };
    const Case cases[] = {
        {u"HTTP://www.acme.example", u"MAILTO:a@acme.example", u"HTTP://www.acme.example",
         u"MAILTO:a@acme.example"},
        {u"https://www.acme.example", u"a@acme.example", u"https://www.acme.example", u"a@acme.example"},
        {u"http://", u"mailto:", u"", u""},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        // Changed in place on one description: getCellText has to read the fields at each call.
        d->url = c.url;
        d->email = c.email;
        EXPECT_EQ(std::u16string(UServicesMatrixDef::getCellText(d, UServicesMatrixDef::kWebsite)),
                  c.shownUrl);
        EXPECT_EQ(std::u16string(UServicesMatrixDef::getCellText(d, UServicesMatrixDef::kContact)),
                  c.shownEmail);
    }
    // A path without a trailing separator is shown whole; only one is cut.
    d->path = FNPath(u"/opt/acme/tool", false);
    EXPECT_EQ(std::u16string(UServicesMatrixDef::getCellText(d, UServicesMatrixDef::kPath)),
              u"/opt/acme/tool");
}

TEST_F(UServicesMatrixDefTest, ColumnsAreAsWideAsTheirWidestText)
{
    TextDescription* a = addText(category, "Short");
    TextDescription* b = addText(category, "A rather long name");
    // With one vendor empty, the other row's "Acme" must set the column's width.
    b->vendor = u"";
    CmArray rows;
    rows.add(a);
    rows.add(b);
    UFont font(0, 10);

    // The expected width is that of the longest text in the given font plus 8.
    EXPECT_EQ(UServicesMatrixDef::getColumnWidth(rows, UServicesMatrixDef::kName, font),
              font.getStringWidth(u"A rather long name") + 8);
    EXPECT_EQ(UServicesMatrixDef::getColumnWidth(rows, UServicesMatrixDef::kVendor, font),
              font.getStringWidth(u"Acme") + 8);
    // Without rows the measured width is 0; raising it to one pixel is left to createColumns.
    EXPECT_EQ(UServicesMatrixDef::getColumnWidth(CmArray(), UServicesMatrixDef::kName, font), 0);

    Ref<UColumnList> columns(UServicesMatrixDef::createColumns(rows));
    ASSERT_EQ(columns->countColumns(), 8);
    EXPECT_EQ(columns->getFlags(), UColumnList::columnsMovable | UColumnList::columnsResizable);
    const char16* titles[] = {u"Active", u"Name",    u"Vendor",  u"File",
                              u"Path",   u"Website", u"Contact", u"Version"};
    UScheme* scheme = UScheme::current();
    for (int32 i = 0; i < 8; ++i)
    {
        const UColumn* column = columns->columnAt(i);
        EXPECT_TRUE(column->getTitle() == titles[i]) << i;
        UFont titleFont(scheme->getFont(4));
        // The first column has no cell texts to measure, so its width comes from its title in font
        // 4. The others are measured by their cells in font 9, and their titles do not count.
        int32 width = i == 0 ? titleFont.getStringWidth(u"Active") + 8
                             : UServicesMatrixDef::getColumnWidth(rows, i, scheme->getFont(9));
        width = std::max(width, 1); // a column nobody fills keeps one pixel
        EXPECT_EQ(column->getWidth(), width) << i;
        // The starting width is the minimum too: a column can be widened, but not made narrower
        // than its widest text.
        EXPECT_EQ(column->getMinWidth(), width) << i;
        EXPECT_EQ(column->getFlags(), uint32(UColumn::movable | UColumn::visible | UColumn::untranslated)) << i;
        EXPECT_EQ(column->getNumber(), i);
    }
}

TEST_F(UServicesMatrixDefTest, NoServicesGiveNoView)
{
    // Neither "Service" nor the test's own category has a component.
    ASSERT_EQ(FComponentRegistry::instance()->countComponents("Service"), 0);
    // The category itself exists, added in SetUp; it is the lack of components that gives null
    // here. A null manager gives the same.
    EXPECT_EQ(makeView(), nullptr);
    EXPECT_EQ(FServiceManager::createServicesView(nullptr, URect()), nullptr);
}

TEST_F(UServicesMatrixDefTest, TheViewListsEveryServiceComponent)
{
    FComponentDescription* a = addText(category, "A");
    FComponentDescription* b = addText(category, "B");
    UServicesMatrixDef* definition = makeView();
    ASSERT_NE(definition, nullptr);

    EXPECT_EQ(view->getStyle(), 0x18001B | UMatrixView::kRowSelection | UMatrixView::kSingleSelection);
    EXPECT_EQ(view->getMatrixFlags(), 0);
    EXPECT_EQ(view->getRowHeight(), 16);
    EXPECT_EQ(view->getAttachment(), 0xF00u);
    EXPECT_EQ(view->getFrameRect(), (URect{0, 0, 400, 200}));
    EXPECT_EQ(view->getRowCount(), 2);
    EXPECT_EQ(definition->getView(), view.get());
    ASSERT_NE(view->getColumnList(), nullptr);
    EXPECT_EQ(view->getColumnList()->countColumns(), 8);
    // Rows follow the order in which the components were added.
    EXPECT_EQ(definition->getRow(0), a);
    EXPECT_EQ(definition->getRow(1), b);
    // One past the end and one before the start give null instead of reading outside the list.
    EXPECT_EQ(definition->getRow(2), nullptr);
    EXPECT_EQ(definition->getRow(-1), nullptr);
}

TEST_F(UServicesMatrixDefTest, DrawsCheckBoxesTextsAndLinks)
{
    TextDescription* d = addText(category, "Sync");
    UServicesMatrixDef* definition = makeView();
    ASSERT_NE(definition, nullptr);
    UScheme* scheme = view->getScheme();
    const URect cell{10, 20, 110, 36};

    RecordingPort port(view.get());
    // A component just added counts as available, so this box is drawn ticked without a
    // setAvailable(true).
    EXPECT_TRUE(definition->drawCell(port, cell, UServicesMatrixDef::kActive, 0));
    ASSERT_EQ(port.frames.size(), 1u);
    // The box is the cell drawn in by one pixel on each side: 10+1, 20+1, 110-1, 36-1.
    EXPECT_EQ(port.frames[0], (URect{11, 21, 109, 35}));
    EXPECT_GT(port.lines, 0);
    d->setAvailable(false);
    // A new port for each state, since the records of one port add up.
    RecordingPort unchecked(view.get());
    definition->drawCell(unchecked, cell, UServicesMatrixDef::kActive, 0);
    EXPECT_EQ(unchecked.frames.size(), 1u);
    EXPECT_EQ(unchecked.lines, 0);

    // Plain texts: left-aligned, vertically centred, in font 9.
    RecordingPort text(view.get());
    EXPECT_TRUE(definition->drawCell(text, cell, UServicesMatrixDef::kName, 0));
    ASSERT_EQ(text.texts.size(), 1u);
    EXPECT_EQ(text.texts[0].text, u"Sync");
    // The port gets the whole cell; alignment is left to the flags.
    EXPECT_EQ(text.texts[0].rect, cell);
    EXPECT_EQ(text.texts[0].flags, UDrawPort::kAlignLeft);
    EXPECT_EQ(text.texts[0].inset, 0);
    EXPECT_TRUE(sameCellFont(text.texts[0].font, scheme->getFont(9)));

    // A valid address is drawn as a link: underlined, in the link colour
    // unless the row is highlighted.
    UFont link(scheme->getFont(9));
    // The expected font is built in two steps: font 9 underlined, in its own colour, for the
    // highlighted row, and later the same with colour 35 for an ordinary row.
    link.setStyle(UFont::kUnderline);
    RecordingPort highlighted(view.get());
    view->setRowHighlighted(0, true);
    definition->drawCell(highlighted, cell, UServicesMatrixDef::kWebsite, 0);
    ASSERT_EQ(highlighted.texts.size(), 1u);
    EXPECT_TRUE(sameCellFont(highlighted.texts[0].font, link));
    // Taken back before the next drawings, which would otherwise keep the plain text colour.
    view->setRowHighlighted(0, false);
    link.setColor(scheme->getColor(35));
    RecordingPort links(view.get());
    definition->drawCell(links, cell, UServicesMatrixDef::kWebsite, 0);
    definition->drawCell(links, cell, UServicesMatrixDef::kContact, 0);
    ASSERT_EQ(links.texts.size(), 2u);
    EXPECT_EQ(links.texts[0].text, u"www.acme.example");
    EXPECT_TRUE(sameCellFont(links.texts[0].font, link));
    EXPECT_EQ(links.texts[1].text, u"support@acme.example");
    EXPECT_TRUE(sameCellFont(links.texts[1].font, link));

    // Not an address: the plain cell font.
    d->url = u"none";
    // The address was changed after the view was made; whether a cell is a link has to be decided
    // from the text at drawing time.
    RecordingPort plain(view.get());
    definition->drawCell(plain, cell, UServicesMatrixDef::kWebsite, 0);
    ASSERT_EQ(plain.texts.size(), 1u);
    EXPECT_TRUE(sameCellFont(plain.texts[0].font, scheme->getFont(9)));

    // Rows outside draw nothing.
    RecordingPort outside(view.get());
    // With one component listed, row 1 is already the first row outside.
    EXPECT_FALSE(definition->drawCell(outside, cell, UServicesMatrixDef::kName, 1));
    EXPECT_FALSE(definition->drawCell(outside, cell, UServicesMatrixDef::kName, -1));
    EXPECT_TRUE(outside.texts.empty());
    EXPECT_TRUE(outside.frames.empty());
}

TEST_F(UServicesMatrixDefTest, LinkClicksOpenTheWholeAddress)
{
    // The blank and the "&" are there to be escaped in the subject of the mail below.
    TextDescription* d = addText(category, "Sync & Share");
    UServicesMatrixDef* definition = makeView();
    ASSERT_NE(definition, nullptr);

    // Shown without "http://", opened with it.
    EXPECT_FALSE(definition->cellClicked(URect(), UServicesMatrixDef::kWebsite, 0, false));
    // A click answers false even when it opens a link, so gOpened and not the result tells what
    // happened.
    EXPECT_FALSE(definition->cellClicked(URect(), UServicesMatrixDef::kContact, 0, false));
    ASSERT_EQ(gOpened.size(), 2u);
    EXPECT_EQ(gOpened[0], "http://www.acme.example");
    // The component's name becomes the subject, with the blank as %20 and the "&" as %26. A bare
    // "&" would end the subject and start another field. The body stays empty.
    EXPECT_EQ(gOpened[1], "mailto:support@acme.example?subject=Sync%20%26%20Share&body=");

    // Invalid addresses and rows outside open nothing.
    gOpened.clear();
    d->url = u"not a site";
    d->email = u"nobody";
    definition->cellClicked(URect(), UServicesMatrixDef::kWebsite, 0, false);
    definition->cellClicked(URect(), UServicesMatrixDef::kContact, 0, false);
    // Row 5 does not exist, so there is no description to take an address from.
    EXPECT_FALSE(definition->cellClicked(URect(), UServicesMatrixDef::kWebsite, 5, false));
    EXPECT_TRUE(gOpened.empty());
}

TEST_F(UServicesMatrixDefTest, TickingAFailingServiceAlertsOnceAndStaysOff)
{
    TextDescription* d = addText(category, "Broken", createFailingService);
    // A click reverses the current state, so the component has to be off for the click to mean
    // ticking.
    d->setAvailable(false);
    UServicesMatrixDef* definition = makeView();
    ASSERT_NE(definition, nullptr);

    EXPECT_FALSE(definition->cellClicked(URect(), UServicesMatrixDef::kActive, 0, false));
    EXPECT_EQ(gAlerts, std::vector<std::u16string>{u"The Component failed to initialize!"});
    EXPECT_FALSE(d->isAvailable());
    // Stored as off: 0, not the -1 of a missing value.
    EXPECT_EQ(storedAvailability(d), 0);
    EXPECT_EQ(manager->getPlugs().count(), 0);
    // The row is marked for redrawing although its state ends as it began.
    EXPECT_EQ(view->takeDirtyRows(), std::vector<int32>{0});
}

TEST_F(UServicesMatrixDefTest, TickingPlugsAndClearingUnplugs)
{
    TextDescription* d = addText(category, "Sync");
    d->setAvailable(false);
    UServicesMatrixDef* definition = makeView();
    ASSERT_NE(definition, nullptr);

    // The first click plugs the service, the second unplugs it: the call is the same and the
    // current state decides.
    definition->cellClicked(URect(), UServicesMatrixDef::kActive, 0, false);
    EXPECT_TRUE(d->isAvailable());
    EXPECT_NE(manager->getService(d->getClassId()), nullptr);
    EXPECT_EQ(storedAvailability(d), 1);

    definition->cellClicked(URect(), UServicesMatrixDef::kActive, 0, false);
    EXPECT_FALSE(d->isAvailable());
    EXPECT_EQ(manager->getService(d->getClassId()), nullptr);
    // Unplugging must drop the last reference, so that the service is destroyed and not merely out
    // of the manager's list.
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(storedAvailability(d), 0);
    EXPECT_TRUE(gAlerts.empty());
    // One entry for each of the two clicks: the list of dirty rows keeps duplicates.
    EXPECT_EQ(view->takeDirtyRows(), (std::vector<int32>{0, 0}));
}

TEST_F(UServicesMatrixDefTest, AServiceThatRefusesToStopKeepsItsTick)
{
    TextDescription* d = addText(category, "Stubborn", createStubbornService);
    // Plugged before the click, so that the click asks a running service to stop.
    ASSERT_TRUE(manager->plugServiceById(d->getClassId()));
    UServicesMatrixDef* definition = makeView();
    ASSERT_NE(definition, nullptr);

    definition->cellClicked(URect(), UServicesMatrixDef::kActive, 0, false);
    EXPECT_TRUE(d->isAvailable());
    EXPECT_NE(manager->getService(d->getClassId()), nullptr);
    // The click asked for off, yet 1 is stored: the setting follows the outcome, not the wish.
    EXPECT_EQ(storedAvailability(d), 1);
    EXPECT_EQ(view->takeDirtyRows(), std::vector<int32>{0});
}

TEST_F(UServicesMatrixDefTest, HoveringALinkShowsTheHand)
{
    TextDescription* d = addText(category, "Sync");
    UServicesMatrixDef* definition = makeView();
    ASSERT_NE(definition, nullptr);
    // Compared by address below, which relies on getCursor giving the same object each time.
    UCursor* hand = UCursor::getCursor(4);

    EXPECT_TRUE(definition->mouseOverCell(UServicesMatrixDef::kWebsite, 0));
    EXPECT_EQ(view->getCursor(), hand);
    EXPECT_TRUE(definition->mouseOverCell(UServicesMatrixDef::kName, 0));
    // Leaving the link sets the cursor back to null; without that the hand would stay over plain
    // cells.
    EXPECT_EQ(view->getCursor(), nullptr);
    definition->mouseOverCell(UServicesMatrixDef::kContact, 0);
    EXPECT_EQ(view->getCursor(), hand);
    // A row outside still answers true, unlike drawCell, but shows no hand.
    EXPECT_TRUE(definition->mouseOverCell(UServicesMatrixDef::kContact, 3));
    EXPECT_EQ(view->getCursor(), nullptr);

    d->email = u"not an address";
    definition->mouseOverCell(UServicesMatrixDef::kContact, 0);
    EXPECT_EQ(view->getCursor(), nullptr);
}

TEST_F(UServicesMatrixDefTest, TheDefinitionKeepsItsManagerAlive)
{
    addText(category, "Sync");
    // A plain pointer for the check after the Ref has let go; it holds no reference.
    FServiceManager* raw = manager.get();
    ASSERT_NE(makeView(), nullptr);
    // Two different calls: the first makes the unique_ptr forget the object without its deleter,
    // the second gives up the reference it held.
    manager.release()->release();
    // Still there for the clicks of the list.
    EXPECT_EQ(raw->getRefCount(), 1);
    // The definition held the last reference, so raw must not be used after this line.
    view.reset();
}

// The stand-ins behind the list --------------------------------------------

TEST(ULinkHelper, TellsAddressesApart)
{
    struct Case
    {
        const char16* text;
        bool url;
        bool email;
    };
    const Case cases[] = {
        {u"http://www.acme.example", true, false},
        {u"HTTPS://acme.example/path?q=1", true, false},
        {u"www.acme.example", true, false},
        {u"acme.example:8080/x", true, false},
        {u"http://", false, false},
        {u"localhost", false, false},
        {u"www..example", false, false},
        {u"http://www.acme.example/a b", false, false},
        {u"mailto:info@acme.example", false, true},
        {u"MAILTO:info@acme.example", false, true},
        {u"first.last+tag@mail.acme.example", false, true},
        {u"@acme.example", false, false},
        {u"a@b@acme.example", false, false},
        {u"info@localhost", false, false},
        {u"", false, false},
        {nullptr, false, false},
    };
    for (const Case& c : cases)
    {
        // Just for the failure message. Copying letter by letter into a narrow string loses
        // nothing, as the texts are plain ASCII.
        std::u16string shown = c.text ? c.text : u"(null)";
        EXPECT_EQ(ULinkHelper::isValidUrl(c.text), c.url) << std::string(shown.begin(), shown.end());
        EXPECT_EQ(ULinkHelper::isValidEmail(c.text), c.email) << std::string(shown.begin(), shown.end());
    }
}

TEST(ULinkHelper, OpensThroughTheInstalledOpenerOnly)
{
    // Also hands back the opener in use, which must be put back because the setting is global and
    // no fixture does it here.
    ULinkHelper::Opener before = ULinkHelper::setOpener(nullptr);
    EXPECT_FALSE(ULinkHelper::openUrl(u"http://www.acme.example"));
    ULinkHelper::setOpener(recordOpen);
    gOpened.clear();
    EXPECT_TRUE(ULinkHelper::openUrl(u"www.acme.example"));
    EXPECT_TRUE(ULinkHelper::startEmail(u"info@acme.example", u"Hi", u"Line 1\nZ\u00fcrich"));
    ULinkHelper::setOpener(before);
    EXPECT_EQ(gOpened,
              (std::vector<std::string>{"http://www.acme.example",
                                        "mailto:info@acme.example?subject=Hi&body=Line%201%0AZ%C3%BCrich"}));
}

TEST(UTranslatedString, TranslatesOnceAndNeverAnswersNull)
{
    QuivraTesting::ScopedTranslation translation;
    UTranslator* translator = translation.get();
    translation.add(u"Open Test Window", u"Testfenster \u00f6ffnen");
    translation.add(u"Blank Test Text", u"");

    UTranslatedString translated(u"Open Test Window");
    UTranslatedString byKey("Open Test Window");
    UTranslatedString untranslated(u"No Such Test Text");
    UTranslatedString blank(u"Blank Test Text");
    UTranslatedString none(static_cast<const char16*>(nullptr));

    EXPECT_EQ(std::u16string(translated.getText()), u"Testfenster \u00f6ffnen");
    EXPECT_EQ(std::u16string(byKey.getText()), u"Testfenster \u00f6ffnen");
    EXPECT_EQ(std::u16string(untranslated.getText()), u"No Such Test Text");
    // Compares pointers, not texts: an empty translation and a null source must both give the
    // translator's one empty text.
    EXPECT_EQ(blank.getText(), UTranslator::emptyText());
    EXPECT_EQ(none.getText(), UTranslator::emptyText());

    // Kept from the first use on.
    const char16* first = translated.getText();
    {
        // A second translation of the same text while the object has already answered: it must
        // return the very same pointer.
        QuivraTesting::ScopedTranslation changed;
        changed.add(u"Open Test Window", u"Changed");
        EXPECT_EQ(translated.getText(), first);
    }
    EXPECT_EQ(std::u16string(first), u"Testfenster \u00f6ffnen");
    // After the inner scope the translator answers with the source text again. The German text
    // checked above therefore comes from what the object kept, not from a new lookup.
    EXPECT_EQ(std::u16string(translator->translate(u"Open Test Window")), u"Open Test Window");
}
