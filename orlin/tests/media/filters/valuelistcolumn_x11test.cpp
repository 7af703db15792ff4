// A value column built from the program's skin on a real X server, over a
// fixture database: the style values below a folder with the counts of a
// search directly in it (values only below greyed), and the selection made
// by real clicks: a plain click replaces it, Ctrl and a click adds a row.

#include "browser/browsertesting.h"
#include "database/databasetesting.h"
#include "statistics/statisticstesting.h"

#include "media/attributes/attributelocationcache.h"
#include "media/attributes/mediadefaults.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/filters/valuelistfiltercontroller.h"
#include "media/lists/medialist.h"
#include "media/lists/mediareceiver.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/statistics/mediastatisticshook.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/valuelistfilter.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "base/values/cmvariant.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/volumes.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;

namespace valuelistcolumn_x11
{

// The tests share one X server, reached by name through server() for opening the display, sending
// clicks, asking whether the window is viewable and grabbing its picture.
XvfbServer& columnServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Counts the column's selection notices; holds it meanwhile.
class SelectionNotices : public CmObject
{
public:
    // The reference taken here keeps the subject alive until the destructor, so there is still an
    // object to unregister from even if the test drops its own reference first.
    explicit SelectionNotices(CmObject* subject) : subject(subject)
    {
        subject->retain();
        subject->addDependent(this);
    }
    // Unregistering comes before the release, because that release may be the last one and destroy
    // the subject.
    ~SelectionNotices() override
    {
        subject->removeDependent(this);
        subject->releaseRef();
    }
    // A copy would unregister and release in its destructor without ever having registered or
    // retained, so copying is ruled out.
    SelectionNotices(const SelectionNotices&) = delete;
    SelectionNotices& operator=(const SelectionNotices&) = delete;
    void update(CmObject* sender, int32 code) override
    {
        // The column sends other codes too; those leave the count alone, so a test can compare it
        // with a number of clicks.
        if (sender == subject && code == WzMedia::ValueListFilterController::kSelectionChanged) ++count;
    }

    CmObject* subject;
    int32 count = 0;
};

class X11ValueColumnTest : public AttributeTesting::StandardRegistry
{
protected:
    // The window's top left corner on the screen. show() places the window there and clickRow()
    // adds the same numbers to get from window to screen coordinates, so the two must agree.
    static constexpr int kLeft = 140;
    static constexpr int kTop = 120;

    void SetUp() override
    {
        // The registry comes first, then the defaults are dropped and registered anew, so that the
        // attributes the column offers do not depend on an earlier test in the same process.
        StandardRegistry::SetUp();
        WzMedia::MediaDefaults::destroy();
        WzMedia::MediaDefaults::instance().registerStandardEntries();
        WzMedia::MediaDefaults::instance().addFilterAttribute("MusicalStyle");
        WzMedia::createMediaResultLimit();
        // The volumes are read from a fixture mount table and the temporary folder instead of the
        // machine's own, and are set before the database is opened.
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo", folder.at("sys"));
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        // Four media lie directly in /m, three in /m/sub and one in /n. A search directly in /m
        // therefore counts Rock 2, Jazz 1 and Blues 1; the Rock in /m/sub adds nothing, Ambient
        // and Techno stay at 0, and Polka is not listed at all.
        const struct
        {
            const char* path;
            const char16* style;
        } media[] = {
            {"/m/a.wav", u"Rock"},        {"/m/b.wav", u"Jazz"},        {"/m/c.wav", u"Rock"},
            {"/m/d.wav", u"Blues"},       {"/m/sub/e.wav", u"Ambient"}, {"/m/sub/f.wav", u"Techno"},
            {"/m/sub/g.wav", u"Rock"},    {"/n/h.wav", u"Polka"},
        };
        for (const auto& each : media)
        {
            WzMedia::PMedium* medium = StatisticsTesting::medium(each.path, {{"MusicalStyle", Variant(each.style)}});
            base->insert(medium, false);
            medium->release();
        }
        // The inserts are finished by the writer, so a search before it is idle could find fewer
        // than the eight media and change the counts.
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));

        // The display has to be current before the skin is parsed and views are made, and the
        // event loop is built on it. TearDown() goes the other way round: first the loop, then the
        // current display.
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        loop = std::make_unique<Platform::EventLoop>(display.get());
        const std::string found = BrowserTesting::programTemplate("ValueListFilter");
        ASSERT_FALSE(found.empty());
        // The template is taken from the program's own skin and wrapped here, since parseText() is
        // given a whole skin document and not a bare template.
        UIWizard::instance()->parseText(("<skin><templates>" + found + "</templates></skin>").c_str());

        // These objects are held by plain pointers with one reference each, which TearDown()
        // releases.
        cache = new WzMedia::AttributeLocationCache(nullptr);
        hook = new WzMedia::MediaStatisticsHook;
        defaults = new WzMedia::FilterDefaults;
        defaults->setStatistics(hook);
        column = static_cast<WzMedia::ValueListFilterController*>(
            FClassRegistry::instance()->createInstance("WzMedia::ValueListFilterController"));
        // Sources and defaults are in place before the attribute is chosen. The choice is a change
        // of the string list, which reaches the column as a deferred notice, hence the flush.
        column->setSources(base.get(), cache);
        column->setDefaults(defaults);
        column->getAttributeList()->fromString(u"Style");
        FDependencies::instance()->flushDeferred();
    }
    // The windows close while the column still exists, because their view shows its values, and
    // the pending notices are delivered before it goes. The database follows after the column,
    // which was given a bare pointer to it.
    void TearDown() override
    {
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        FDependencies::instance()->flushDeferred();
        // GoogleTest runs TearDown() even when an ASSERT has ended SetUp() early, for example when
        // the display did not open, so each pointer may still be null.
        if (column) column->releaseRef();
        if (list) list->releaseRef();
        if (defaults) defaults->releaseRef();
        if (hook) hook->releaseRef();
        if (cache) cache->releaseRef();
        loop.reset();
        UPlatformDisplay::set(nullptr);
        base.reset();
        Platform::setVolumeSources("", "");
        WzMedia::releaseMediaResultLimit();
        WzMedia::MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }
    static const std::string& server() { return columnServer().getDisplayName(); }
    // A busy machine is slow, not wrong: the deadline only stops a hang.
    bool runUntil(const std::function<bool()>& done)
    {
        // The condition is tested before the first event is handled, so one that already holds
        // returns at once. The steady clock keeps the deadline free of changes to the system time.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            // Clicks and repaints take effect through this dispatch; a test that waited without it
            // would see neither.
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // The column at "/m" (sub-folders too), counted against a search
    // directly in "/m".
    void browse()
    {
        CmArray folders(0, 1);
        folders.ownership = 1;
        folders.add(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
        // The first flag takes in the sub-folders and the second asks for a query. This is what
        // lists Ambient and Techno.
        ASSERT_EQ(column->onLocationChanged(u"m", folders, true, true, nullptr),
                  WzMedia::IMediaLocationObserver::kLocationDone);
        list = new WzMedia::MediaList;
        // The hook observes the list before any medium arrives, since it does its counting from
        // what the list tells it.
        list->addObserver(hook);
        hook->listReset();
        auto* receiver = new WzMedia::MediaReceiverImp(list, 1, 2, false);
        WzMedia::ScanFileSysArgs request;
        request.setReceiver(receiver);
        request.addLocation(new FNPath(FNPath::fromNative("/m", FPath::kFolder)));
        // This search leaves the sub-folders out, unlike the column's query above, and that
        // difference is what produces the greyed values.
        request.recursive = false;
        base->search(request);
        // It starts as true so that the list is updated at least once; update() then sets it until
        // nothing is left to take in.
        bool more = true;
        while (more)
            list->update(more);
        hook->listComplete();
        // The request outlives the receiver, so it lets go of it before the receiver is released.
        request.setReceiver(nullptr);
        receiver->release();
        FDependencies::instance()->flushDeferred();
    }
    void show()
    {
        UView* view = column->createView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(column->getValueView(), nullptr) << "the template has the value list";
        const URect frame = view->getFrameRect();
        // The window is as large as the frame the template gave the view, so the skin decides the
        // size of the reference pictures.
        window = new UWindow(URect(kLeft, kTop, kLeft + frame.getWidth(), kTop + frame.getHeight()), u"values");
        window->addView(view);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Both conditions are needed: a window not yet viewable takes no click and cannot be
        // grabbed, and one with an update region left has not finished painting.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    Platform::Image shot()
    {
        // Deferred notices may still change what is drawn, so they go out before the repaint is
        // asked for and waited for.
        FDependencies::instance()->flushDeferred();
        window->invalidate();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server(), native, image));
        return image;
    }
    // The middle of a row on the screen.
    void clickRow(int32 row, bool withControl)
    {
        UMatrixView* values = column->getValueView();
        // The cell is in the matrix client's coordinates; toWindowCoords() turns the client's
        // origin into window coordinates in place. For a cell from 48 to 64 and an origin of 0, y
        // is 120 + 0 + 48 + 8 = 176.
        const URect cell = values->getCellRect(0, row);
        Veltraxon::Point origin(0, 0);
        values->getMatrixClient()->toWindowCoords(origin);
        const int x = kLeft + origin.x + cell.left + 20;
        const int y = kTop + origin.y + cell.top + cell.getHeight() / 2;
        if (withControl)
        {
            // Pressing, clicking and releasing are one command, so Control is down for exactly
            // this click and no longer held for the next one.
            const std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                        " keydown Control_L click 1 keyup Control_L";
            ASSERT_EQ(QuivraTesting::runWithDisplay(server(), command), 0);
        }
        else
            ASSERT_TRUE(QuivraTesting::fakeClick(server(), x, y, 1));
    }
    // The rows come in ascending order, whatever order they were clicked in.
    std::vector<int32> selectedRows()
    {
        std::vector<int32> rows;
        for (int32 row = 0; row < column->getValueView()->getRowCount(); ++row)
            if (column->getValueView()->isRowSelected(row)) rows.push_back(row);
        return rows;
    }

    // Declared before the database and so destroyed after it, as the database file lies in this
    // folder.
    QuivraTesting::TempFolder folder{"valuecolumn"};
    std::unique_ptr<WzMedia::MediaBase> base;
    WzMedia::AttributeLocationCache* cache = nullptr;
    WzMedia::MediaStatisticsHook* hook = nullptr;
    WzMedia::FilterDefaults* defaults = nullptr;
    WzMedia::ValueListFilterController* column = nullptr;
    WzMedia::MediaList* list = nullptr;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    unsigned long native = 0;
};

TEST_F(X11ValueColumnTest, TheColumnShowsTheValuesWithCountsAndGreysTheUncounted)
{
    browse();
    // Ambient, Blues, Jazz, Rock, Techno: Ambient and Techno only below.
    ASSERT_EQ(column->countValues(), 5);
    show();
    // Wide enough for the counts.
    EXPECT_GT(column->getValueView()->getCellRect(0, 0).getWidth(), 100);
    // Row 3 is Rock, so the picture holds a selected counted row beside unselected counted and
    // greyed ones.
    column->getValueView()->selectRow(3);
    // An empty answer means that the picture matched; any other text is shown by the failed check.
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "value-column"), "");
}

TEST_F(X11ValueColumnTest, APlainClickReplacesTheSelectionAndControlAdds)
{
    browse();
    show();
    auto* changes = new SelectionNotices(column);
    // Each click tells the owner once its deferred notice is delivered.
    auto noticed = [&]
    {
        // Returns how many notices the flush itself delivered. The expected 1 relies on the
        // click's notice still being deferred when runUntil() returns, so this is called once
        // after each click.
        const int32 before = changes->count;
        FDependencies::instance()->flushDeferred();
        return changes->count - before;
    };
    clickRow(1, false);
    ASSERT_TRUE(runUntil([&] { return selectedRows() == std::vector<int32>{1}; }));
    EXPECT_EQ(noticed(), 1);
    clickRow(3, false);
    ASSERT_TRUE(runUntil([&] { return selectedRows() == std::vector<int32>{3}; })) << "a plain click replaces";
    EXPECT_EQ(noticed(), 1);
    // Row 0 is Ambient, which has no count: a greyed value can still be selected.
    clickRow(0, true);
    ASSERT_TRUE(runUntil([&] { return selectedRows() == (std::vector<int32>{0, 3}); })) << "Ctrl and a click adds";
    EXPECT_EQ(noticed(), 1);
    changes->releaseRef();
    auto* filter = static_cast<WzMedia::ValueListFilter*>(column->createFilter());
    // The filter lists its values in row order and not in click order: Rock was clicked before
    // Ambient, yet Ambient is value 0.
    ASSERT_EQ(filter->countValues(), 2);
    Veltraxon::String first, second;
    filter->getValue(0)->toString(first);
    filter->getValue(1)->toString(second);
    EXPECT_EQ(AttributeTesting::utf8(first), "Ambient");
    EXPECT_EQ(AttributeTesting::utf8(second), "Rock");
    filter->releaseRef();
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "value-column-clicked"), "");
}

} // namespace valuelistcolumn_x11
