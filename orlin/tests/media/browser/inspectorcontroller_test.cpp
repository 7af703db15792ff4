// The inspector headless: its table drawn into an offscreen window (value
// colours for a selection whose media differ and for read-only values), the
// stored column layout, removing rows with one question, in-place edits
// written back through the scheduler, and the save mode's file name and
// chosen file.

#include "media/browser/inspectorcontroller.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/browser/filteredattributeset.h"
#include "media/commit/commitscheduler.h"
#include "media/lists/medialistimp.h"

#include "attributes/attributetesting.h"
#include "frame/tests/gui/skin/skintesting.h"
#include "testsupport/referenceimage.h"

#include "audio/media/pmedium.h"
#include "base/actions/gaction.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/falerthost.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using WzMedia::InspectorController;
using WzMedia::MediaDefaults;

// Odd on purpose of the halving: 301 / 2 gives two columns of 150 and leaves one pixel over.
constexpr int32 kInspectorWidth = 301;
constexpr int32 kInspectorHeight = 150;

// A scheduler that only collects: nothing is written anywhere.
class InspectorTestScheduler : public WzMedia::CommitScheduler
{
public:
    // Idle passes leave what waits alone, so that the test can count it.
    bool notify(FMessage&) override { return false; }
    using CmObject::notify;

protected:
    WzMedia::MediaBase* getMediaBase() override { return nullptr; }
    WzMedia::FileSystemCache* getFileSystemCache() override { return nullptr; }
    Veltraxon::IMediaPool2* acquirePool(Veltraxon::FUnknown*& holder) override
    {
        // Both the result and the out parameter are null, so the caller sees no pool and no object
        // that goes with it.
        holder = nullptr;
        return nullptr;
    }
};

class TestInspector : public InspectorController
{
public:
    InspectorTestScheduler scheduler;

protected:
    // Edits and removals made through the inspector end up in the member above, whose countWaiting
    // the tests read.
    WzMedia::CommitScheduler* getScheduler() override { return &scheduler; }
};

class InspectorListener : public CmObject
{
public:
    // The codes are kept in the order they arrive, so a test can look for one anywhere in the list
    // or check that it came last.
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    using CmObject::update;
    std::vector<int32> codes;
};

// The alert presenter is a free function with no object of its own, so the questions it saw and
// the answer it gives live here. SetUp resets both for each test.
std::vector<std::string> inspectorQuestions;
int32 inspectorAnswer = 1;
// Writes a question down as its text followed by the buttons, such as "... ? [Remove|Cancel]"; a
// missing text or button becomes an empty string. The return value is the number of the button
// that counts as pressed: 1 for Remove, 2 for Cancel.
int32 inspectorRecordQuestion(const FAlertRequest& request)
{
    inspectorQuestions.push_back(utf8Of(Veltraxon::String(request.text ? request.text : u"")) + " [" +
                                 utf8Of(Veltraxon::String(request.button1 ? request.button1 : u"")) + "|" +
                                 utf8Of(Veltraxon::String(request.button2 ? request.button2 : u"")) + "]");
    return inspectorAnswer;
}

// A medium over its own attribute set.
struct InspectedMedium
{
    InspectedMedium()
    {
        auto* made = new WzMedia::PAttributes;
        attributes = made;
        medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(made));
        // The medium now holds the set. The plain pointer kept in attributes stays usable because
        // this object keeps the medium until its destructor.
        made->release();
    }
    ~InspectedMedium() { medium->release(); }
    // A copy would release the same medium a second time.
    InspectedMedium(const InspectedMedium&) = delete;
    InspectedMedium& operator=(const InspectedMedium&) = delete;
    // Returns the object itself, as number and path do, so that a test can describe a medium in
    // one chain.
    InspectedMedium& text(const char* id, const char16* value, uint32 flags = 0)
    {
        attributes->setAttribute(id, Variant(value), flags);
        return *this;
    }
    InspectedMedium& number(const char* id, int64 value, uint32 flags = 0)
    {
        attributes->setAttribute(id, Variant(value), flags);
        return *this;
    }
    InspectedMedium& path(const char* native, bool folder = false)
    {
        auto* made = new FNPath(FNPath::fromNative(native, folder ? FPath::kFolder : FPath::kFile));
        attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(made)), 0);
        return *this;
    }
    std::string read(const char* id) { return AttributeTesting::textOf(*attributes, id); }

    WzMedia::PAttributes* attributes;
    WzMedia::PMedium* medium;
};

// The registry, fresh list settings, an offscreen display and a window the
// inspector's table sits in; alerts answered by the test.
class InspectorTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        // The defaults are shared by the process; rebuilding them gives each test white lists that
        // no earlier test has touched.
        MediaDefaults::destroy();
        MediaDefaults::instance().registerStandardEntries();
        WzMedia::createMediaResultLimit();
        // The offscreen display is put in place before the schemes and windows are made.
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        // Released before it is created again, so that the setting starts fresh whatever an
        // earlier test left behind.
        WzMedia::FileNameAttributeHandler::releaseShowExtensions();
        WzMedia::FileNameAttributeHandler::createShowExtensions();
        WzMedia::StdAttributeHandler::setIconWidth(0);
        // Column layouts are stored in this group, so a test that expects two equal columns needs
        // it empty.
        FDefaultPool::instance()->removeDefaults(InspectorController::kDefaultsGroup);
        inspectorQuestions.clear();
        inspectorAnswer = 1;
        // The presenter is shared by the process. The previous one is kept and put back in
        // TearDown.
        keptPresenter = UAlert::setPresenter(&inspectorRecordQuestion);
        specifics = MediaDefaults::instance().findSpecific("InspectorKind", true);
        inspector.setFixedMediaType("InspectorKind");
        inspector.addDependent(&listener);
    }
    void TearDown() override
    {
        // The listener is declared after the inspector and therefore destroyed first; without this
        // the inspector would be left with a dependent that is gone.
        inspector.removeDependent(&listener);
        closeWindow();
        inspector.setMedia(nullptr);
        UAlert::setPresenter(keptPresenter);
        // Has to follow closeWindow: closing the window stores the table's columns in this group,
        // and removing the group earlier would leave that layout to the next test.
        FDefaultPool::instance()->removeDefaults(InspectorController::kDefaultsGroup);
        WzMedia::FileNameAttributeHandler::releaseShowExtensions();
        // The display is a member and dies with the fixture, so the global pointer to it is
        // cleared here.
        UPlatformDisplay::set(nullptr);
        WzMedia::releaseMediaResultLimit();
        MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }
    // The ids become rows of the kind set as the inspector's fixed type, whether or not a medium
    // carries a value for them.
    void whiteList(std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            specifics->whiteList.add(new WzMedia::AttrRecord(id));
    }
    // Makes the table as a description would, from a view node, and puts it into a window. For a
    // name the inspector makes no view for, the result is null and no window is made.
    UMatrixView* openWindow(const char* name = "AttributeList")
    {
        FViewNode node(FViewNode::kView, name, nullptr, URect(0, 0, kInspectorWidth, kInspectorHeight));
        UView* made = inspector.createView(name, &node);
        if (!made) return nullptr;
        window = new UWindow(URect(0, 0, kInspectorWidth, kInspectorHeight), u"inspector");
        window->addView(made);
        window->show();
        window->setUpdateLocked(false);
        return static_cast<UMatrixView*>(made);
    }
    // Can be called again after the window is gone, which TearDown relies on when a test has
    // closed it itself. The table goes with the window, so pointers to it end here.
    void closeWindow()
    {
        if (!window) return;
        window->hide();
        window->releaseRef();
        window = nullptr;
    }
    // Draws at once, without an event loop, and copies the back buffer. The image is empty when
    // there is no table or no surface, which is why callers check it before looking at pixels.
    Platform::Image draw()
    {
        Platform::Image image;
        UMatrixView* view = inspector.getTableView();
        if (!view) return image;
        // The whole table is marked for drawing, so the image doesn't depend on which rows
        // happened to be dirty.
        view->getMatrixClient()->invalidate();
        window->updateNow(false);
        Platform::Surface* surface = window->getBackBuffer();
        if (!surface) return image;
        // Pending drawing has to reach the surface before its pixels are read.
        surface->flush();
        surface->toImage(image);
        return image;
    }
    // The ids in the order of the table's rows; empty while the inspector has no attribute set.
    std::vector<std::string> rowIds()
    {
        std::vector<std::string> ids;
        WzMedia::FilteredAttributes* set = inspector.getAttributes();
        for (int32 i = 0; set && i < set->countAttributes(); ++i)
            ids.push_back(set->getAttributeID(i));
        return ids;
    }
    int32 rowOf(const char* id)
    {
        std::vector<std::string> ids = rowIds();
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return int32(i);
        ADD_FAILURE() << id << " is no row";
        return -1;
    }
    // Sends the Delete command straight to the inspector, without a menu or a key. The answer 1
    // means that the command was taken, even if the question was cancelled or nothing could be
    // removed.
    int32 removeSelected()
    {
        FMessage message("Interpret");
        message.setObject("Action", new GAction("Edit", "Delete"), 1);
        return GCommandManager::ask(&inspector, message);
    }
    UValue* value(const char* name) { return inspector.findValue(name); }
    std::string fileNameText()
    {
        Veltraxon::String text;
        value("fileName")->toString(text);
        return utf8Of(text);
    }

    // Declared before the inspector, so it is still there when the inspector is destroyed.
    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kInspectorWidth, kInspectorHeight}}}};
    UAlert::Presenter keptPresenter = nullptr;
    WzMedia::MediaSpecificDefaults* specifics = nullptr;
    TestInspector inspector;
    InspectorListener listener;
    UWindow* window = nullptr;
};

// Whether the value cell of the row has a pixel of about the colour (small
// glyphs such as the rating's stars are all antialiased edge).
bool inspectorValueCellHas(const Platform::Image& image, UMatrixView& view, int32 row, const UColor& color)
{
    const URect cell = view.getCellRect(1, row);
    Veltraxon::Point corner{cell.left, cell.top};
    // The window sits at 0,0, so global coordinates are also positions in the image.
    view.getMatrixClient()->localToGlobal(corner);
    const uint32_t wanted = color.getRGB();
    auto near = [](uint32_t a, uint32_t b, int shift)
    { return std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= 24; };
    // A cell can reach past the image, so the scan also stops at the image's right and bottom
    // edges.
    for (int32 y = corner.y; y < corner.y + cell.getHeight() && y < image.getHeight(); ++y)
        for (int32 x = corner.x; x < corner.x + cell.getWidth() && x < image.getWidth(); ++x)
        {
            const uint32_t pixel = image.getPixel(x, y);
            if (near(pixel, wanted, 16) && near(pixel, wanted, 8) && near(pixel, wanted, 0)) return true;
        }
    return false;
}

// The contrast of two colours as the readability guidelines define it.
double inspectorTestContrast(uint32_t a, uint32_t b)
{
    auto luminance = [](uint32_t rgb)
    {
        // Undoes the gamma curve of one channel. The mask keeps the lowest byte, so the caller can
        // shift the colour without cutting off the higher channels.
        auto linear = [](uint32_t channel)
        {
            const double c = double(channel & 0xFF) / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. Equal colours
    // give 1, and black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A value cell as drawn: its ground (the pixel it shows most) and the pixel
// of its text that stands out most from it.
struct InspectorInk
{
    // Both colours start equal, which is a contrast of 1.
    uint32_t ground = 0;
    uint32_t ink = 0;
    double contrast() const { return inspectorTestContrast(ground, ink); }
};

// Text covers less of a cell than its ground, so the most frequent colour is taken as the ground.
// Antialiased edges are mixtures of ink and ground; the pixel with the highest contrast is
// therefore the one closest to the real text colour.
InspectorInk inspectorInkOf(const Platform::Image& image, UMatrixView& view, int32 row)
{
    const URect cell = view.getCellRect(1, row);
    Veltraxon::Point corner{cell.left, cell.top};
    view.getMatrixClient()->localToGlobal(corner);
    std::map<uint32_t, int> counts;
    // The top byte is masked away, so pixels that differ only there count as one colour and the
    // ground can be compared with a plain RGB value.
    for (int32 y = corner.y; y < corner.y + cell.getHeight() && y < image.getHeight(); ++y)
        for (int32 x = corner.x; x < corner.x + cell.getWidth() && x < image.getWidth(); ++x)
            ++counts[image.getPixel(x, y) & 0xFFFFFF];
    InspectorInk found;
    int most = 0;
    // Only a higher count replaces the ground, so of two equally frequent colours the one with the
    // lower value stays, as the map is sorted.
    for (const auto& [pixel, count] : counts)
        if (count > most) std::tie(found.ground, most) = std::pair(pixel, count);
    // Starting from the ground means that a cell without text ends with a contrast of 1 and fails
    // the readability checks instead of passing them by accident.
    found.ink = found.ground;
    // The contrast is worked out again from the ink found so far, so each replacement raises the
    // bar for the next pixel.
    for (const auto& [pixel, count] : counts)
        if (inspectorTestContrast(found.ground, pixel) > found.contrast()) found.ink = pixel;
    return found;
}

TEST_F(InspectorTest, ASelectionShowsWhereItsMediaDifferAndWhatIsReadOnly)
{
    // This attribute gets a handler of the test's own, while InspectorUnknown stays without one,
    // so the table shows both kinds of row.
    auto* bare = new WzMedia::StringAttributeHandler("InspectorBare", u"");
    WzMedia::AttributeRegistry::instance().addHandler(bare);
    whiteList({"FileName", "MediaRating", "MediaComment", "MediaAuthor", "MediaArtist", "InspectorBare",
               "InspectorUnknown"});
    InspectedMedium a, b;
    // Name and rating differ between the two media while the comment is the same. Below, the
    // author is equal but read-only, and the artist is both different and read-only.
    a.text("FileName", u"Kick.wav").number("MediaRating", 2).text("MediaComment", u"dry");
    b.text("FileName", u"Snare.wav").number("MediaRating", 4).text("MediaComment", u"dry");
    for (InspectedMedium* each : {&a, &b})
        each->text("MediaAuthor", u"Studio", WzMedia::kWriteProtected).text("InspectorBare", u"plain");
    a.text("MediaArtist", u"One", WzMedia::kWriteProtected);
    b.text("MediaArtist", u"Two", WzMedia::kWriteProtected);
    auto* selection = new WzMedia::ListMedium;
    selection->addMedium(a.medium);
    selection->addMedium(b.medium);

    UMatrixView* view = openWindow();
    ASSERT_NE(view, nullptr);
    inspector.setMedia(selection);
    // Seven ids on the white list give seven rows: InspectorUnknown has its row although it has no
    // handler and neither medium carries it.
    EXPECT_EQ(view->getRowCount(), 7);
    Platform::Image image = draw();
    ASSERT_FALSE(image.isEmpty());
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_ORLIN_TEST_DATA, "inspector-selection"), "");

    // Each value in its colour where that reads on its row's ground (white
    // or the stripe), else in one that does.
    const UColor ambiguous(uint32(0xB05000)), ambiguousReadOnly(uint32(0xB08060)), readOnly(uint32(0x808080));
    const std::pair<const char*, const UColor*> flagged[] = {{"MediaRating", &ambiguous},
                                                             {"FileName", &ambiguous},
                                                             {"MediaAuthor", &readOnly},
                                                             {"MediaArtist", &ambiguousReadOnly}};
    for (const auto& [id, color] : flagged)
    {
        const InspectorInk drawn = inspectorInkOf(image, *view, rowOf(id));
        // 4.5 is the least contrast the readability guidelines ask of normal text.
        EXPECT_GE(drawn.contrast(), 4.5) << id << ": " << std::hex << drawn.ink << " on " << drawn.ground;
        // The exact colour is expected only where it reads well enough itself. The grey 0x808080
        // on white reaches just about 3.95, so there the inspector may draw another shade.
        if (inspectorTestContrast(color->getRGB(), drawn.ground) >= 4.5)
            EXPECT_TRUE(inspectorValueCellHas(image, *view, rowOf(id), *color)) << id;
    }
    // 0xB05000 on white has a contrast of about 5.3, so the colour must appear unchanged.
    EXPECT_TRUE(inspectorValueCellHas(image, *view, rowOf("MediaRating"), ambiguous)) << "it reads on white";
    // The counter-check: a value that both media share must not be marked as differing, and
    // neither must one that is merely read-only.
    EXPECT_FALSE(inspectorValueCellHas(image, *view, rowOf("MediaComment"), ambiguous));
    EXPECT_FALSE(inspectorValueCellHas(image, *view, rowOf("MediaAuthor"), ambiguous));
    selection->release();
}

// On a selected row the values that differ and the read-only ones read too,
// on a dark selection (where only light text reads) as on a light one;
// every other row is left as it was.
TEST_F(InspectorTest, ReadOnlyAndDifferingValuesReadOnTheSelection)
{
    whiteList({"MediaRating", "MediaComment", "MediaAuthor", "MediaArtist"});
    // The ratings are equal and writable; their row stays unselected and serves as the control at
    // the end of each round.
    InspectedMedium a, b;
    // Text, not the rating's stars: no pixel of so small a glyph is all ink.
    a.number("MediaRating", 2)
        .text("MediaComment", u"dry")
        .text("MediaArtist", u"One", WzMedia::kWriteProtected);
    b.number("MediaRating", 2)
        .text("MediaComment", u"wet")
        .text("MediaArtist", u"Two", WzMedia::kWriteProtected);
    for (InspectedMedium* each : {&a, &b})
        each->text("MediaAuthor", u"Studio", WzMedia::kWriteProtected);
    auto* selection = new WzMedia::ListMedium;
    selection->addMedium(a.medium);
    selection->addMedium(b.medium);
    UMatrixView* view = openWindow();
    ASSERT_NE(view, nullptr);
    inspector.setMedia(selection);
    ASSERT_EQ(view->getRowCount(), 4);
    // The colours run from a medium blue over a light one to nearly black. On 0x202020 white text
    // has a contrast of about 16 and black text about 1.3, so a fixed dark ink would fail there.
    for (const uint32 selectionColor : {0x3874D8u, 0x8FA8C8u, 0x202020u})
    {
        // Colour 2 of the definition is the ground of selected rows, which the comparison of the
        // drawn ground below confirms.
        view->getDefinition()->setColor(2, UColor(selectionColor));
        // Each round starts without a selection. selectRow then adds to what is selected, so the
        // three rows are selected together.
        view->deselectAll();
        for (const char* id : {"MediaComment", "MediaAuthor", "MediaArtist"})
            view->selectRow(rowOf(id));
        const Platform::Image image = draw();
        ASSERT_FALSE(image.isEmpty());
        for (const char* id : {"MediaComment", "MediaAuthor", "MediaArtist"})
        {
            const InspectorInk drawn = inspectorInkOf(image, *view, rowOf(id));
            // Checked before the contrast counts for anything: on an unselected row the contrast
            // would be measured against the wrong ground.
            EXPECT_EQ(drawn.ground, selectionColor) << id << " is not selected";
            EXPECT_GE(drawn.contrast(), 4.5)
                << id << ": " << std::hex << drawn.ink << " on the selection " << selectionColor;
        }
        // The row that wasn't selected must not take on the selection's ground.
        EXPECT_NE(inspectorInkOf(image, *view, rowOf("MediaRating")).ground, selectionColor);
    }
    inspector.setMedia(nullptr);
    selection->release();
}

// A selection's change redraws the table; a controller that goes before its
// table after a reset leaves a table that draws nothing.
TEST_F(InspectorTest, TheTableFollowsItsSelectionAndOutlivesAResetController)
{
    whiteList({"MediaComment"});
    InspectedMedium a, b;
    a.text("MediaComment", u"dry");
    b.text("MediaComment", u"wet");
    auto* selection = new WzMedia::ListMedium;
    selection->addMedium(a.medium);
    selection->addMedium(b.medium);
    UMatrixView* view = openWindow();
    inspector.setMedia(selection);
    // Setting the media has already marked rows for drawing. Taking them here leaves the list
    // empty, so what comes next is due to the change alone.
    view->takeDirtyRows();
    selection->setAttribute("MediaComment", Variant(u"moist"), 0);
    // Change notices are collected and sent later. No event loop runs here, so they are delivered
    // by hand before the dirty rows are read.
    FDependencies::instance()->flushDeferred();
    const std::vector<int32> redrawn = view->takeDirtyRows();
    // In the list of dirty rows -1 stands for the whole table.
    EXPECT_NE(std::find(redrawn.begin(), redrawn.end(), -1), redrawn.end()) << "the whole table";
    inspector.setMedia(nullptr);
    selection->release();

    // An inspector apart from the fixture's, because this one has to go while its table is still
    // in a window.
    auto* gone = new TestInspector;
    FViewNode node(FViewNode::kView, "AttributeList", nullptr,
                   URect(0, 0, kInspectorWidth, kInspectorHeight));
    auto* table = static_cast<UMatrixView*>(gone->createView("AttributeList", &node));
    ASSERT_NE(table, nullptr);
    gone->setFixedMediaType("InspectorKind");
    gone->setMedia(a.medium);
    auto* other = new UWindow(URect(0, 0, kInspectorWidth, kInspectorHeight), u"reset");
    other->addView(table);
    other->show();
    other->setUpdateLocked(false);
    FMessage reset("Reset State");
    reset.setObject("Parent", other, 0);
    // The answer is 2 when the table lies in the parent named by the message; the inspector then
    // lets go of it.
    EXPECT_EQ(GCommandManager::ask(gone, reset), 2);
    gone->releaseRef();
    // The controller is gone by now, so drawing must not reach back to it. There is no expectation
    // after this: the test passes if the table can be drawn and closed.
    table->getMatrixClient()->invalidate();
    other->updateNow(false);
    other->hide();
    other->releaseRef();
}

TEST_F(InspectorTest, TheTableStartsWithTwoHalvesAndKeepsTheLayoutTheUserMade)
{
    // Null comes back before a window is made, so the next openWindow has none to replace.
    EXPECT_EQ(openWindow("MediaList"), nullptr) << "only the attribute list";
    UMatrixView* view = openWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getRowHeight(), InspectorController::kRowHeight);
    // The class name tells which definition was chosen: this one draws with the scheme's font,
    // InspectorBitmapDef with the skin's fonts.
    EXPECT_EQ(view->getDefinition()->className(), std::string("WzMedia::InspectorDef"))
        << "no bitmap fonts named";
    UColumnList* columns = view->getColumnList();
    ASSERT_EQ(columns->countColumns(), 2);
    // 301 / 2 is 150 for both columns; the odd pixel belongs to neither.
    EXPECT_EQ(columns->columnAt(0)->getWidth(), kInspectorWidth / 2);
    EXPECT_EQ(columns->columnAt(1)->getWidth(), kInspectorWidth / 2);
    EXPECT_EQ(utf8Of(Veltraxon::String(columns->columnAt(0)->getName())), "Attribute");
    EXPECT_EQ(utf8Of(Veltraxon::String(columns->columnAt(1)->getName())), "Value");

    // Width and order are both changed: the Attribute column becomes 200 wide and then moves to
    // the second place. Columns are addressed by number for the width and by position for the
    // move.
    ASSERT_TRUE(columns->setColumnWidth(columns->columnAt(0)->getNumber(), 200));
    columns->moveColumn(0, 1);
    // Closing the window is what stores the layout, so the pool is looked at only afterwards.
    closeWindow();
    ASSERT_NE(
        FDefaultPool::instance()->getObject(InspectorController::kDefaultsGroup, "Columns", "UColumnList"),
        nullptr);

    view = openWindow();
    ASSERT_NE(view, nullptr);
    columns = view->getColumnList();
    ASSERT_EQ(columns->countColumns(), 2);
    // The new table has the columns swapped, and the width of 200 has moved along with its column
    // to the second place.
    EXPECT_EQ(utf8Of(Veltraxon::String(columns->columnAt(0)->getName())), "Value");
    EXPECT_EQ(columns->columnAt(1)->getWidth(), 200);
}

TEST_F(InspectorTest, RemovingRowsAsksOnceWithTheirNamesOnePerLine)
{
    whiteList({"MediaComment", "MediaAuthor", "InspectorUnknown"});
    InspectedMedium a;
    a.text("MediaComment", u"wet").text("MediaAuthor", u"Me").text("InspectorUnknown", u"x");
    UMatrixView* view = openWindow();
    ASSERT_NE(view, nullptr);
    inspector.setMedia(a.medium);
    // The names are asked of the handlers, so the expected question follows the display names
    // instead of repeating them here.
    const std::string comment =
        AttributeTesting::utf8(Veltraxon::String(handler("MediaComment")->getDisplayName()));
    const std::string author =
        AttributeTesting::utf8(Veltraxon::String(handler("MediaAuthor")->getDisplayName()));
    view->selectAll();

    inspectorAnswer = 2; // Cancel
    // The command counts as handled although the user cancelled; values and scheduler must be as
    // before.
    EXPECT_EQ(removeSelected(), 1);
    ASSERT_EQ(inspectorQuestions.size(), 1u);
    // The rows come by display name; the one without a handler is left out.
    const bool commentFirst = rowOf("MediaComment") < rowOf("MediaAuthor");
    const std::string names = commentFirst ? comment + "\n" + author : author + "\n" + comment;
    EXPECT_EQ(inspectorQuestions[0],
              "Do you want to remove the Attributes:\n" + names + " ? [Remove|Cancel]");
    EXPECT_EQ(a.read("MediaComment"), "wet");
    EXPECT_EQ(inspector.scheduler.countWaiting(), 0);

    inspectorAnswer = 1; // Remove
    EXPECT_EQ(removeSelected(), 1);
    EXPECT_EQ(a.read("MediaComment"), "<none>");
    EXPECT_EQ(a.read("MediaAuthor"), "<none>");
    // Selected like the others but without a handler: it was not named in the question and is not
    // removed either.
    EXPECT_EQ(a.read("InspectorUnknown"), "x");
    // Two attributes were removed from the one medium, which waits once and not once per
    // attribute.
    EXPECT_EQ(inspector.scheduler.countWaiting(), 1);
    // Searched in the whole list, because other codes may have been reported as well.
    EXPECT_NE(std::find(listener.codes.begin(), listener.codes.end(), InspectorController::kAttributesEdited),
              listener.codes.end());

    // One row: the question of one attribute.
    a.text("MediaComment", u"again");
    // Replaces the selection of all rows, so that the question names a single attribute and uses
    // the singular.
    view->setSelectedRow(rowOf("MediaComment"));
    inspectorQuestions.clear();
    removeSelected();
    ASSERT_EQ(inspectorQuestions.size(), 1u);
    EXPECT_EQ(inspectorQuestions[0],
              "Do you want to remove the Attribute:\n" + comment + " ? [Remove|Cancel]");

    // Only a row without a handler: nothing to ask.
    view->setSelectedRow(rowOf("InspectorUnknown"));
    inspectorQuestions.clear();
    // Taken without a question and without a change: there is no attribute to name.
    EXPECT_EQ(removeSelected(), 1);
    EXPECT_TRUE(inspectorQuestions.empty());
    EXPECT_EQ(a.read("InspectorUnknown"), "x");

    // CanInterpret asks whether the command would be taken, without carrying it out. Delete is,
    // while Copy is answered with 0 and left to others.
    FMessage ask("CanInterpret");
    ask.setObject("Action", new GAction("Edit", "Delete"), 1);
    EXPECT_EQ(GCommandManager::ask(&inspector, ask), 1);
    FMessage other("Interpret");
    other.setObject("Action", new GAction("Edit", "Copy"), 1);
    EXPECT_EQ(GCommandManager::ask(&inspector, other), 0);
}

TEST_F(InspectorTest, ShowingAllListsWhatTheMediumCarriesBeyondTheWhiteList)
{
    whiteList({"MediaComment"});
    InspectedMedium a;
    // Three attributes on the medium but one on the white list, so the two ways of listing give 3
    // rows and 1 row.
    a.text("MediaComment", u"wet").text("MediaAuthor", u"Me").number("MediaRating", 3);
    openWindow();
    inspector.setMedia(a.medium);
    EXPECT_EQ(rowIds(), std::vector<std::string>{"MediaComment"});
    // Changing the value is enough: the rows and the table's count follow without setMedia being
    // called again.
    value("showAll")->editValue(1);
    EXPECT_EQ(rowIds().size(), 3u);
    EXPECT_EQ(inspector.getTableView()->getRowCount(), 3);
    value("showAll")->editValue(0);
    EXPECT_EQ(inspector.getTableView()->getRowCount(), 1);
    // A table made while a medium is shown starts with its rows.
    closeWindow();
    // The inspector's pointer to the table is cleared when the window takes the table with it, so
    // it can't be used after the close.
    EXPECT_EQ(inspector.getTableView(), nullptr);
    ASSERT_NE(openWindow(), nullptr);
    // The medium was set before this table existed, so the row count has to come from the making
    // of the table.
    EXPECT_EQ(inspector.getTableView()->getRowCount(), 1);
    EXPECT_TRUE(inspector.findSubController("inspector") == &inspector);
    EXPECT_EQ(inspector.findSubController("mediaList"), nullptr);
    // The condition follows the save mode, so it is checked before and after the switch; a name
    // the inspector doesn't know is false even in save mode.
    EXPECT_FALSE(inspector.checkCondition("saveBrowser"));
    inspector.setSaveMode(true);
    EXPECT_TRUE(inspector.checkCondition("saveBrowser"));
    EXPECT_FALSE(inspector.checkCondition("other"));
}

// Without a fixed type the medium's type names the settings, "Mixed" when it
// has none; a missing entry is made.
TEST_F(InspectorTest, TheMediumsTypeChoosesTheWhiteListElseMixed)
{
    inspector.setFixedMediaType("");
    // Makes sure that the entry found later was made by the inspector. With false, findSpecific
    // only looks and adds nothing.
    ASSERT_EQ(MediaDefaults::instance().findSpecific("InspectorOwnKind", false), nullptr);
    InspectedMedium typed, untyped;
    typed.text("MediaType", u"InspectorOwnKind").text("MediaComment", u"wet");
    untyped.text("MediaComment", u"dry");
    inspector.setMedia(typed.medium);
    WzMedia::MediaSpecificDefaults* made = MediaDefaults::instance().findSpecific("InspectorOwnKind", false);
    ASSERT_NE(made, nullptr);
    // No window is open in this test; the controller counts its rows without a table.
    EXPECT_EQ(inspector.countRows(), 0) << "its white list is empty";
    made->addToWhiteList("MediaComment");
    // The change to the white list is announced through a deferred notice, so the count moves from
    // 0 to 1 only after the flush.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(inspector.countRows(), 1) << "the inspector follows the list";
    // The entry may have been there already, and the test accepts that; otherwise setting the
    // medium without a type has to make it.
    const bool mixedBefore = MediaDefaults::instance().findSpecific("Mixed", false) != nullptr;
    inspector.setMedia(untyped.medium);
    EXPECT_TRUE(mixedBefore || MediaDefaults::instance().findSpecific("Mixed", false) != nullptr);
    EXPECT_EQ(inspector.getMedium(), untyped.medium);
}

TEST_F(InspectorTest, AValueCellEditsInPlaceAndTheEditIsWrittenBack)
{
    whiteList({"MediaComment", "MediaAuthor"});
    InspectedMedium a;
    a.text("MediaComment", u"wet").text("MediaAuthor", u"Me", WzMedia::kWriteProtected);
    UMatrixView* view = openWindow();
    inspector.setMedia(a.medium);
    UMatrixDef* definition = view->getDefinition();
    const int32 comment = rowOf("MediaComment");
    // The result says whether the click hit a row, not whether an edit began: a name cell and a
    // read-only value are both true without a field.
    EXPECT_TRUE(definition->cellClicked(view->getCellRect(0, comment), 0, comment, false));
    EXPECT_EQ(view->getEditControl(), nullptr) << "names are not edited";
    // The table has two rows, so row 5 lies past the end.
    EXPECT_FALSE(definition->cellClicked(view->getCellRect(1, 5), 1, 5, false)) << "no such row";
    const int32 author = rowOf("MediaAuthor");
    EXPECT_TRUE(definition->cellClicked(view->getCellRect(1, author), 1, author, false));
    EXPECT_EQ(view->getEditControl(), nullptr) << "read-only";
    EXPECT_TRUE(definition->cellClicked(view->getCellRect(1, comment), 1, comment, false));
    EXPECT_NE(view->getEditControl(), nullptr);
    // Takes the field away again. The handlers keep the current edit in static state, which is
    // cleared with it so that it doesn't outlast the field.
    view->setEditControl(nullptr, false);
    WzMedia::StdAttributeHandler::clearCurrentEdit();

    // Sent by hand in place of a finished edit. This message is what makes the inspector queue the
    // medium and tell its dependents.
    FMessage done("editDone");
    definition->notify(done);
    EXPECT_EQ(inspector.scheduler.countWaiting(), 1);
    EXPECT_EQ(listener.codes.back(), InspectorController::kAttributesEdited);
    inspector.setSaveMode(true);
    definition->notify(done);
    EXPECT_EQ(inspector.scheduler.countWaiting(), 1) << "the medium being saved is not written back";
}

TEST_F(InspectorTest, SaveModeTakesAChosenFilesAttributesButNotAFolders)
{
    // File name and path are on the white list too, so that their absence from the rows is due to
    // the save mode.
    whiteList({"FileName", "FilePath", "MediaComment", "MediaRating"});
    inspector.setSaveMode(true);
    InspectedMedium saved;
    saved.text("FileName", u"New.preset", WzMedia::kFileAttribute)
        .path("/p/New.preset")
        .text("MediaType", u"InspectorKind")
        .text("MediaComment", u"mine");
    UMatrixView* view = openWindow();
    // The first medium given in save mode becomes the one being saved. Later calls of setMedia
    // don't replace it; they are choices whose attributes may be copied into it.
    inspector.setMedia(saved.medium);
    EXPECT_EQ(fileNameText(), "New.preset");
    EXPECT_TRUE(value("fileName")->isEnabled());
    EXPECT_EQ(rowIds().size(), 2u) << "file name and path are no rows";
    EXPECT_EQ(view->getRowCount(), 2);

    InspectedMedium folder, file;
    folder.text("FileName", u"Presets").path("/p/Presets", true).text("MediaType", u"Folder");
    file.text("FileName", u"Old.preset", WzMedia::kFileAttribute)
        .path("/p/Old.preset")
        .text("MediaType", u"InspectorKind")
        .number("MediaRating", 3)
        .text("MediaIcon", u"hidden", WzMedia::kHidden);
    auto* chosenFolder = new WzMedia::ListMedium;
    chosenFolder->addMedium(folder.medium);
    // A folder is ignored as a source: the medium being saved keeps its comment, its name and its
    // place in the inspector.
    inspector.setMedia(chosenFolder);
    EXPECT_EQ(saved.read("MediaComment"), "mine");
    EXPECT_EQ(saved.read("FileName"), "New.preset");
    EXPECT_EQ(inspector.getMedium(), saved.medium);

    auto* chosenFile = new WzMedia::ListMedium;
    chosenFile->addMedium(file.medium);
    inspector.setMedia(chosenFile);
    EXPECT_EQ(inspector.getMedium(), saved.medium) << "still the medium being saved";
    // The chosen file has no comment, and "mine" is gone: its attributes replace those of the
    // saved medium and are not merged with them.
    EXPECT_EQ(saved.read("MediaComment"), "<none>");
    EXPECT_EQ(saved.read("MediaRating"), "3");
    EXPECT_EQ(saved.read("FileName"), "Old.preset");
    EXPECT_EQ(saved.read("MediaIcon"), "<none>") << "hidden attributes stay behind";
    EXPECT_EQ(fileNameText(), "Old.preset");
    // The chosen file is only read from; its own values stay.
    EXPECT_EQ(file.read("MediaRating"), "3");

    // The field writes the name and takes the path away; empty takes both.
    value("fileName")->setText(u"Other.preset", true);
    EXPECT_EQ(saved.read("FileName"), "Other.preset");
    uint32 flags = 0;
    saved.attributes->getAttributeFlags("FileName", flags);
    // The name written by the field has to carry the file flag. Masking lets other flags be set
    // without failing the test.
    EXPECT_EQ(flags & WzMedia::kFileAttribute, WzMedia::kFileAttribute);
    EXPECT_EQ(saved.read("FilePath"), "<none>");
    // The path was removed by the edit before, so it is set again to give the empty name something
    // to take away.
    saved.path("/p/Other.preset");
    value("fileName")->setText(u"", true);
    EXPECT_EQ(saved.read("FileName"), "<none>");
    EXPECT_EQ(saved.read("FilePath"), "<none>");
    chosenFolder->release();
    chosenFile->release();
}

TEST_F(InspectorTest, SavingSeveralFilesShowsMultipleFilesInADisabledField)
{
    inspector.setSaveMode(true);
    InspectedMedium a, b;
    a.text("FileName", u"a.preset");
    b.text("FileName", u"b.preset");
    auto* both = new WzMedia::ListMedium;
    both->addMedium(a.medium);
    both->addMedium(b.medium);
    inspector.setMedia(both);
    // Two media with different names have no common name to show, so the field holds a fixed text
    // and can't be edited.
    EXPECT_EQ(fileNameText(), "Multiple Files");
    EXPECT_FALSE(value("fileName")->isEnabled());
    // The inspector lets go of the list before the test gives up its own reference.
    inspector.setMedia(nullptr);
    both->release();
}

TEST_F(InspectorTest, TheContextMenuOffersDeleteOverASelectedRowAndResetForgetsTheView)
{
    whiteList({"MediaComment", "MediaAuthor"});
    InspectedMedium a;
    a.text("MediaComment", u"wet").text("MediaAuthor", u"Me");
    UMatrixView* view = openWindow();
    inspector.setMedia(a.medium);
    view->setSelectedRow(0);
    // The inspector finds the row under the mouse from the controller's position, which is not
    // part of the message. The point lies 4 pixels inside the cell, clear of its edge.
    auto pointAt = [&](int32 row)
    {
        const URect cell = view->getCellRect(0, row);
        Veltraxon::Point where{cell.left + 4, cell.top + 4};
        view->getMatrixClient()->localToGlobal(where);
        UController::instance().setMousePosition(where.x, where.y);
    };
    // Asks with a fresh menu each time, so the count covers just this offer. The result holds the
    // answer, the number of items, and 1 if the first item is enabled.
    auto offer = [&]()
    {
        auto* menu = new UMenu();
        FMessage message("ContextMenu");
        message.setObject("Menu", menu, 0);
        message.setObject("BaseView", view, 0);
        const int32 answer = GCommandManager::ask(&inspector, message);
        const int32 items = menu->getItemCount();
        // The count is tested first, so an empty menu is not asked for its first item.
        const bool enabled = items > 0 && menu->getItem(0)->isEnabled();
        menu->releaseRef();
        return std::vector<int32>{answer, items, enabled ? 1 : 0};
    };
    // Row 0 is selected and the mouse is over row 1: the selection alone is not enough for an
    // offer.
    pointAt(1);
    EXPECT_EQ(offer(), (std::vector<int32>{-1, 0, 0})) << "not selected";
    pointAt(0);
    EXPECT_EQ(offer(), (std::vector<int32>{0, 1, 1}));

    FMessage reset("Reset State");
    auto* elsewhere = new UView(URect(0, 0, 10, 10));
    reset.setObject("Parent", elsewhere, 0);
    // The table doesn't lie in this view, so the reset isn't meant for it: the answer is 0 and the
    // table is kept.
    EXPECT_EQ(GCommandManager::ask(&inspector, reset), 0);
    EXPECT_EQ(inspector.getTableView(), view);
    reset.setObject("Parent", window, 0);
    EXPECT_EQ(GCommandManager::ask(&inspector, reset), 2);
    // The inspector forgets the table, but the view itself still stands in the window until
    // TearDown closes it.
    EXPECT_EQ(inspector.getTableView(), nullptr);
    elsewhere->releaseRef();
}

// The skin's bitmap fonts: the name in the normal or the selected one, the
// value in the bold normal or the bold selected one; without all four the
// table draws with the scheme's font.
TEST_F(InspectorTest, BitmapFontsNamedByTheDescriptionDrawTheTable)
{
    // Four clearly different colours, one for each font, so the colour of a pixel tells which font
    // drew it. The tests below pick them by index: 0 and 1 for names, 2 and 3 for values.
    const struct
    {
        const char* name;
        uint32 color;
    } fonts[] = {{"fNormal", 0xFF2040C0},
                 {"fSelect", 0xFFC02040},
                 {"fBoldNormal", 0xFF20A040},
                 {"fBoldSelect", 0xFFA0A020}};
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    SkinTesting::SkinFolder skin("inspectorfonts");
    std::string resources;
    for (const auto& font : fonts)
    {
        const uint32 color = font.color;
        // A strip of 52 letters, 4 pixels wide and 6 high each, which makes 208 by 6. It is filled
        // with one colour, so a letter is a solid block without soft edges and its colour can be
        // compared exactly.
        skin.picture(std::string(font.name) + ".png", int32(letters.size()) * 4, 6,
                     [color](int32, int32) { return color; });
        resources += std::string("<bitmap name=\"") + font.name + "Bitmap\" path=\"" + font.name +
                     ".png\"/>\n" + "<bitmapfont name=\"" + font.name + "\" bitmap=\"" + font.name +
                     "Bitmap\" chars=\"" + letters + "\" columns=\"" + std::to_string(letters.size()) +
                     "\"/>\n";
    }
    // The view's properties name the fonts.
    auto property = [](const char* key, const char* value)
    { return std::string("<property name=\"") + key + "\" value=\"" + value + "\"/>"; };
    // Both templates share these three fonts. They differ in the fourth: AllFour names an existing
    // font and ThreeOnly names fMissing, which the resources don't define.
    const std::string three = property("bfontNormal", "fNormal") + property("bfontSelect", "fSelect") +
                              property("bfontBoldNormal", "fBoldNormal");
    skin.write("skin.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<resources>\n" + resources +
                   "</resources>\n<templates>\n"
                   "<template name=\"AllFour\" size=\"0,0,301,150\"><view name=\"AttributeList\" "
                   "size=\"0,0,301,150\">" +
                   three + property("bfontBoldSelect", "fBoldSelect") +
                   "</view></template>\n"
                   "<template name=\"ThreeOnly\" size=\"0,0,301,150\"><view name=\"AttributeList\" "
                   "size=\"0,0,301,150\">" +
                   three + property("bfontBoldSelect", "fMissing") +
                   "</view></template>\n"
                   "</templates>\n</skin>\n");
    SkinTesting::DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    // Null both when the template isn't found and when it has no such view, so the callers check a
    // single result. The nodes are borrowed from the description, which is held until the test
    // ends.
    auto nodeOf = [&](const char* name)
    {
        FTagNode* found = description->findTemplate(name);
        return found ? dynamic_cast<FViewNode*>(found->findChild("AttributeList", FViewNode::kView, true))
                     : nullptr;
    };
    FViewNode* partial = nodeOf("ThreeOnly");
    ASSERT_NE(partial, nullptr);
    UView* plain = inspector.createView("AttributeList", partial);
    ASSERT_NE(plain, nullptr);
    // One font that can't be found is enough to fall back to the plain definition for the whole
    // table.
    EXPECT_EQ(static_cast<UMatrixView*>(plain)->getDefinition()->className(),
              std::string("WzMedia::InspectorDef"));
    // This table was never put into a window, so no window will release it.
    plain->releaseRef();

    whiteList({"MediaComment", "MediaAuthor"});
    InspectedMedium a;
    a.text("MediaComment", u"dry").text("MediaAuthor", u"Studio");
    FViewNode* all = nodeOf("AllFour");
    ASSERT_NE(all, nullptr);
    auto* view = static_cast<UMatrixView*>(inspector.createView("AttributeList", all));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getDefinition()->className(), std::string("WzMedia::InspectorBitmapDef"));
    // Made here because openWindow builds a node without properties. Storing it in the member lets
    // draw and TearDown work on it as usual.
    window = new UWindow(URect(0, 0, kInspectorWidth, kInspectorHeight), u"inspector");
    window->addView(view);
    window->show();
    window->setUpdateLocked(false);
    inspector.setMedia(a.medium);
    // Row 1 is selected and row 0 is not, so one image shows all four fonts.
    view->setSelectedRow(1);
    Platform::Image image = draw();
    ASSERT_FALSE(image.isEmpty());
    auto cellHas = [&](int32 column, int32 row, uint32 color)
    {
        const URect cell = view->getCellRect(column, row);
        Veltraxon::Point corner{cell.left, cell.top};
        view->getMatrixClient()->localToGlobal(corner);
        for (int32 y = corner.y; y < corner.y + cell.getHeight(); ++y)
            for (int32 x = corner.x; x < corner.x + cell.getWidth(); ++x)
                if (image.getPixel(x, y) == color) return true;
        return false;
    };
    for (int32 row = 0; row < 2; ++row)
    {
        SCOPED_TRACE(row);
        const bool selected = row == 1;
        // For row 0 the name must use font 0 and the value font 2; for row 1 they are fonts 1 and
        // 3. The opposite font of each pair must be absent, which catches a cell drawn with both.
        EXPECT_TRUE(cellHas(0, row, fonts[selected ? 1 : 0].color));
        EXPECT_FALSE(cellHas(0, row, fonts[selected ? 0 : 1].color));
        EXPECT_TRUE(cellHas(1, row, fonts[selected ? 3 : 2].color));
        EXPECT_FALSE(cellHas(1, row, fonts[selected ? 2 : 3].color));
    }
    // Texts are measured in the bitmap fonts the cells are drawn in, through
    // the definition's measuring slot: five letters of 4 pixels.
    UMatrixDef* definition = view->getDefinition();
    // Five letters of 4 pixels make 20 with either value of the flag, as the fonts share one
    // letter width. A null text measures 0.
    EXPECT_EQ(definition->getTextWidth(u"abcde", false), 20);
    EXPECT_EQ(definition->getTextWidth(u"abcde", true), 20);
    EXPECT_EQ(definition->getTextWidth(nullptr, false), 0);
}

} // namespace
