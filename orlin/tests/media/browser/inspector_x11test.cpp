// The inspector on a real X server: its table over a selection of two media
// as the screen shows it, and a value edited in place by a click, typing and
// Return, which reaches both media and goes to the scheduler.

#include "attributes/attributetesting.h"

#include "media/attributes/mediadefaults.h"
#include "media/browser/filteredattributeset.h"
#include "media/browser/inspectorcontroller.h"
#include "media/commit/commitscheduler.h"
#include "media/lists/medialistimp.h"

#include "audio/media/pmedium.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;

namespace inspector_x11
{

// The fixture's connection to the display, the fake clicks and keys, xdotool and the grabbed
// pictures go through this one server, so they act on the same screen.
XvfbServer& inspectorServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

constexpr int32 kWidth = 300;
constexpr int32 kHeight = 120;

// Edits wait here: nothing is written anywhere.
class X11InspectorScheduler : public WzMedia::CommitScheduler
{
public:
    // Idle passes leave what waits alone, so that the test can count it.
    bool notify(FMessage&) override { return false; }
    using CmObject::notify;

protected:
    WzMedia::MediaBase* getMediaBase() override { return nullptr; }
    WzMedia::FileSystemCache* getFileSystemCache() override { return nullptr; }
    // The holder is an out parameter: it is set to null along with the result, so the caller is
    // left with no stale pointer.
    Veltraxon::IMediaPool2* acquirePool(Veltraxon::FUnknown*& holder) override
    {
        holder = nullptr;
        return nullptr;
    }
};

class X11Inspector : public WzMedia::InspectorController
{
public:
    X11InspectorScheduler scheduler;

protected:
    // The inspector asks for its scheduler through this hook, so its edits land in the member
    // above, where the test can count them.
    WzMedia::CommitScheduler* getScheduler() override { return &scheduler; }
};

class X11InspectorTest : public AttributeTesting::StandardRegistry
{
protected:
    // Away from the screen's corner, so that window and screen coordinates differ. A click at
    // unconverted coordinates would have a y below 120 and miss the window, which starts at 150.
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    void SetUp() override
    {
        StandardRegistry::SetUp();
        // Destroyed before it is filled, so that entries from an earlier test in the same process
        // don't carry over.
        WzMedia::MediaDefaults::destroy();
        WzMedia::MediaDefaults::instance().registerStandardEntries();
        WzMedia::createMediaResultLimit();
        // A column layout stored by an earlier inspector would shift the cells and change the
        // pictures.
        FDefaultPool::instance()->removeDefaults(WzMedia::InspectorController::kDefaultsGroup);
        display = Platform::Display::openX11(server().c_str());
        // A fatal failure here skips the test body but still runs TearDown, which copes with a
        // window, a loop and a media list that were not made yet.
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        loop = std::make_unique<Platform::EventLoop>(display.get());

        // The second argument has a missing entry made. The inspector takes its rows from this
        // white list once its fixed type names the same kind.
        WzMedia::MediaSpecificDefaults* specifics =
            WzMedia::MediaDefaults::instance().findSpecific("X11InspectorKind", true);
        for (const char* id : {"MediaComment", "MediaRating", "MediaAuthor"})
            specifics->whiteList.add(new WzMedia::AttrRecord(id));
        inspector.setFixedMediaType("X11InspectorKind");
        for (int i = 0; i < 2; ++i)
        {
            auto* attributes = new WzMedia::PAttributes;
            attributes->setAttribute("MediaComment", Variant(u"dry"), 0);
            // The ratings differ (2 and 4), the comments agree, and the authors agree but are
            // read-only, so the picture shows a row in each of these states.
            attributes->setAttribute("MediaRating", Variant(int64(i == 0 ? 2 : 4)), 0);
            attributes->setAttribute("MediaAuthor", Variant(u"Studio"), WzMedia::kWriteProtected);
            media.push_back(new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes)));
            // The medium holds the set from here on, so the reference from new is given back.
            attributes->release();
            selection->addMedium(media.back());
        }

        FViewNode node(FViewNode::kView, "AttributeList", nullptr, URect(0, 0, kWidth, kHeight));
        view = static_cast<UMatrixView*>(inspector.createView("AttributeList", &node));
        ASSERT_NE(view, nullptr);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"inspector");
        window->addView(view);
        inspector.setMedia(selection);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        // The grab and the viewable check talk to the X server directly and need its own window
        // handle, not the toolkit's.
        native = display->getNativeWindow(window->getPlatformWindow());
        // The X server maps and exposes a window asynchronously. Without this wait a click or a
        // grab could come before the window is there or drawn.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        // The controller outlives the test, and a focus view left in it would point into the
        // window closed below.
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        // The inspector lets go of the selection before the fixture gives up its own references to
        // the list and the media.
        inspector.setMedia(nullptr);
        selection->release();
        for (WzMedia::PMedium* medium : media)
            medium->release();
        // The loop works on the display, so it goes while the display still exists; the display
        // itself lives until the fixture is destroyed.
        loop.reset();
        UPlatformDisplay::set(nullptr);
        FDefaultPool::instance()->removeDefaults(WzMedia::InspectorController::kDefaultsGroup);
        WzMedia::StdAttributeHandler::clearCurrentEdit();
        WzMedia::releaseMediaResultLimit();
        WzMedia::MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }
    static const std::string& server() { return inspectorServer().getDisplayName(); }
    // A busy machine is slow, not wrong: the deadline only stops a hang.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested before the first wait, so one that already holds returns at once
        // without handling an event.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server(), "xdotool " + arguments);
    }
    // Rows are ordered by display name, not as the white list was filled, so a row has to be
    // looked up by its id.
    int32 rowOf(const char* id)
    {
        WzMedia::FilteredAttributes* set = inspector.getAttributes();
        for (int32 i = 0; set && i < set->countAttributes(); ++i)
            if (std::string(set->getAttributeID(i)) == id) return i;
        ADD_FAILURE() << id;
        return 0;
    }
    // The middle of a cell on the screen.
    UPoint cellMiddle(int32 column, int32 row)
    {
        // With two halves of 150 the value column spans 150 to 300; its middle, 225, becomes 425
        // on the screen because the window starts at 200.
        const URect cell = view->getCellRect(column, row);
        Veltraxon::Point middle((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        view->getMatrixClient()->localToGlobal(middle);
        return UPoint(middle.x, middle.y);
    }
    Platform::Image shot()
    {
        // The whole window is drawn anew, and the grab waits until nothing is left to draw, so the
        // picture holds no half-finished state.
        window->invalidate();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server(), native, image));
        return image;
    }
    std::string comment(int32 index)
    {
        return AttributeTesting::textOf(*media[size_t(index)]->getInfo(), "MediaComment");
    }

    // Declared before the loop and so destroyed after it.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    X11Inspector inspector;
    std::vector<WzMedia::PMedium*> media;
    WzMedia::ListMedium* selection = new WzMedia::ListMedium;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
    unsigned long native = 0;
};

TEST_F(X11InspectorTest, TheTableOfASelectionOnTheScreen)
{
    // The comparison answers with an empty text when the pictures agree, otherwise with what is
    // wrong, which the failure then prints.
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "inspector-window"), "");
}

TEST_F(X11InspectorTest, AValueTypedIntoItsCellReachesEveryMediumOfTheSelection)
{
    const UPoint where = cellMiddle(1, rowOf("MediaComment"));
    // The click travels through the server and the event loop to the table, so the field appears
    // only once events have been dispatched.
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), where.x, where.y, 1));
    ASSERT_TRUE(runUntil([&] { return view->getEditControl() != nullptr; })) << "no field over the cell";
    // The field holds the old text, selected: typing replaces it.
    ASSERT_EQ(xdotool("key --clearmodifiers ctrl+a"), 0) << "xdotool (./dev deps installs it)";
    ASSERT_EQ(xdotool("type --delay 20 moist"), 0);
    ASSERT_TRUE(QuivraTesting::fakeKey(server(), "Return"));
    // Return is still on its way when fakeKey comes back; running the loop delivers it, and then
    // both media must hold the new text.
    ASSERT_TRUE(runUntil([&] { return comment(0) == "moist" && comment(1) == "moist"; }))
        << comment(0) << " " << comment(1);
    // One edit of the selection queues two entries, one for each medium, and they stay countable
    // because the scheduler ignores idle passes.
    EXPECT_EQ(inspector.scheduler.countWaiting(), 2) << "each medium of the selection";
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "inspector-edited"), "");
}

} // namespace inspector_x11
