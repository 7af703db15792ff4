// The colour set editors on a real X server, played by xdotool from a helper
// thread while the GUI thread runs its loops: a drag across the wheel moves
// only its marker (ImageMagick's compare finds no other changed pixel) while
// the editors follow; the set-up dialog with a template of the test's own, a
// basic cell clicked, the colour applied to a custom cell and confirmed; and
// the theme editor's add, rename and swatch change by clicks and typing.

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/colorsets/ucolorselector.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetcontroller.h"
#include "gui/colorsets/ucolorsetupcontroller.h"
#include "gui/colorsets/ucolortheme.h"
#include "gui/colorsets/ucolorthemeeditor.h"
#include "gui/colorsets/uhuesatselectorview.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucombobox.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/usprite.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/skintemplate.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

XvfbServer& setupServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Takes the middle in the view's own coordinates and converts it. A view of 60 by 20 whose corner
// is at (370, 170) on the screen gives (30, 10), then (400, 180). The view must not be null.
Point setupCentreOnScreen(UView* view)
{
    Point p(view->getWidth() / 2, view->getHeight() / 2);
    view->localToGlobal(p);
    return p;
}

// Publishes, at every idle pass, the drawn modal window with the screen
// points of its parts the helper clicks.
class SetupWatch : public CmObject
{
public:
    // Runs on the GUI thread. The map is rebuilt from nothing at each pass that finds a drawn
    // modal window, so a name the present dialog does not have is missing from it and cannot lead
    // to a click at an earlier dialog's position.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        Platform::Display& display = UPlatformDisplay::get();
        auto* modal = static_cast<UWindow*>(UController::instance().getModalWindow());
        if (!modal || !modal->isVisible() || !display.getUpdateRegion(modal->getPlatformWindow())->isEmpty())
        {
            // The 0 tells the helper that there is no drawn dialog to work with. The points of the
            // last one stay in the map until the next dialog replaces them.
            modalNative = 0;
            return true;
        }
        // Held to the end of the pass, past the store of the window number. A helper that has seen
        // the new number therefore waits in part() until the map is complete.
        std::lock_guard<std::mutex> lock(mutex);
        parts.clear();
        if (auto* dialog = dynamic_cast<UModalDialog*>(modal))
        {
            if (UControl* ok = dialog->findControlByTag(UModalDialog::kOkTag))
                parts["ok"] = setupCentreOnScreen(ok);
        }
        // These casts are not alternatives: a window that passes more than one of them gets the
        // entries of each, and a later branch overwrites an earlier entry of the same name.
        if (auto* selector = dynamic_cast<UColorSelectorDialog*>(modal))
        {
            parts["ok"] = setupCentreOnScreen(selector->getButton(UColorSelectorDialog::kOkTag));
            parts["apply"] = setupCentreOnScreen(selector->getButton(UColorSelectorDialog::kApplyTag));
            // The same child number is used for the expected result: the theme test compares with
            // standard colour 12.
            if (UView* array = findOfClass(selector, "UColorCellArray"))
                parts["red"] = setupCentreOnScreen(array->getSubView(12));
        }
        if (auto* prompt = dynamic_cast<UCommonDialog*>(modal))
        {
            // For a combo box the click has to go to its text part, since the script types into
            // it; a prompt without one offers its plain input view.
            if (UView* combo = findOfClass(prompt, "UComboBox"))
                parts["field"] = setupCentreOnScreen(static_cast<UComboBox*>(combo)->getTextView());
            else if (prompt->getInputView())
                parts["field"] = setupCentreOnScreen(prompt->getInputView());
        }
        // The setup pointer is null except during the set-up dialog's test, so other modal dialogs
        // skip this part. Basic cell 2 and custom cell 1 are the ones whose colours that test
        // checks afterwards by the same numbers.
        if (auto* custom = dynamic_cast<UModalDialog*>(modal); custom && setup)
        {
            if (setup->getBasicGrid() && setup->getBasicGrid()->getCell(2))
                parts["basic2"] = setupCentreOnScreen(setup->getBasicGrid()->getCell(2));
            if (setup->getCustomGrid() && setup->getCustomGrid()->getCell(1))
                parts["custom1"] = setupCentreOnScreen(setup->getCustomGrid()->getCell(1));
            if (UControl* apply = UDialogController::findControl(custom, UColorSetupController::kApplyTag))
                parts["applyButton"] = setupCentreOnScreen(apply);
        }
        ++generation;
        modalNative = display.getNativeWindow(modal->getPlatformWindow());
        return true;
    }
    // Depth first, a child before its own children, and the first match ends the search. The view
    // passed in is not tested itself. Null means that no descendant is of the class.
    static UView* findOfClass(UView* view, const char* name)
    {
        for (int32 i = 0; i < view->countSubViews(); ++i)
        {
            UView* child = view->getSubView(i);
            if (child->isA(name)) return child;
            if (UView* below = findOfClass(child, name)) return below;
        }
        return nullptr;
    }
    // Waits for a drawn modal window other than `not`; 0 after 20 s.
    unsigned long waitFor(unsigned long notThis = 0)
    {
        // With the default 0 both halves of the condition ask the same thing: is there a drawn
        // window yet. With a former window's number the wait also goes on while that window is
        // still the one published.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((modalNative.load() == 0 || modalNative.load() == notThis) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // At a timeout the former window may still be up, and that is turned into 0 here; if there
        // was no window at all, the number is 0 already.
        return modalNative.load() == notThis ? 0 : modalNative.load();
    }
    // True as soon as the published number is another one, be it 0 or that of a following dialog;
    // false if the window is still published after 20 seconds.
    bool waitGone(unsigned long native)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (modalNative.load() == native && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return modalNative.load() != native;
    }
    // Returns a copy made under the lock, because the next idle pass rebuilds the map. An unknown
    // name gives (-1, -1) and adds nothing to the map.
    Point part(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = parts.find(name);
        return found == parts.end() ? Point(-1, -1) : found->second;
    }

    std::mutex mutex;
    std::map<std::string, Point> parts;
    std::atomic<unsigned long> modalNative{0};
    std::atomic<int> generation{0};
    // Not owned. The test sets it before the dialog's loop starts and clears it before releasing
    // the controller, so that the idle pass does not read a released object.
    UColorSetupController* setup = nullptr;
};

class X11SetupTest : public testing::Test
{
protected:
    static constexpr int kLeft = 160;
    static constexpr int kTop = 120;

    // The display comes first, since the schemes, the loop and the windows follow on it. The watch
    // is registered by address and is taken out again in TearDown, before the fixture's members
    // are destroyed.
    void SetUp() override
    {
        server = setupServer().getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UController::instance().addIdleClient(&watch);
        UControlClass::registerCreator("colorcell", &UColorCell::createFromDescription);
    }
    // Joining comes first because a running script still uses the fixture. The controller's state
    // is put back since the next test shares that object, and windows, loop and display then go in
    // the reverse order of their making.
    void TearDown() override
    {
        stopHelper();
        UController& controller = UController::instance();
        controller.removeIdleClient(&watch);
        controller.setQuitRequested(false);
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    static std::string at(const Point& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
    // One quiet pass proves little, because the server's events arrive with a delay; four in a row
    // are asked for, and an event or a pending repaint starts the count again. The 20 second limit
    // ends the wait without a failure of its own.
    void settle(UWindow* window)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int quiet = 0;
        while (quiet < 4 && std::chrono::steady_clock::now() < end)
        {
            const int handled =
                loop->runOnce(50, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            const bool clean = display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            quiet = handled == 0 && clean ? quiet + 1 : 0;
        }
    }
    // The limit is checked between passes, after the condition, so a condition met at the last
    // moment still counts. The theme editor's longer script passes 60 seconds in place of the
    // default 30.
    bool runUntil(const std::function<bool()>& done, int seconds = 30)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    Platform::Image screenshot(unsigned long native)
    {
        Platform::Image shot;
        EXPECT_TRUE(QuivraTesting::grabWindow(server, native, shot));
        return shot;
    }
    // The flag goes to false before the thread exists, so the true at the script's end cannot be
    // lost. The function is copied into the thread, but what it captured by reference stays with
    // the test, which must join before returning.
    void startHelper(std::function<void()> user)
    {
        stopHelper();
        done = false;
        helper = std::thread(
            [this, user]
            {
                user();
                done = true;
            });
    }
    // The tests call it before they read what the script wrote; the call in TearDown then finds
    // nothing to join, unless the test left early.
    void stopHelper()
    {
        if (helper.joinable()) helper.join();
    }
    // For the helper's scripts: it gives the GUI thread time to handle one input before the next.
    // On the GUI thread it would stall the loop it is meant to wait for.
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    SetupWatch watch;
    std::thread helper;
    std::atomic<bool> done{false};
};

// The layout fits the 300 by 270 of the templates below. The wheel's 120 by 120 is repeated as
// plain numbers in the drag test's calls to pointToHueSat, so a change of size here has to be made
// there too.
const char* const kX11SetupBody = "<view name='BasicColors' size='0,0,200,60'/>"
                                  "<view name='CustomColors' size='0,70,200,60'/>"
                                  "<view name='ChooseColorCell' size='210,0,30,30'/>"
                                  "<view name='RoundSelector' size='0,140,120,120'/>"
                                  "<view name='LumSelector' size='130,140,20,120'/>"
                                  "<button name='apply' title='Apply' size='210,40,60,20'/>";

UColorSet* x11CustomSet()
{
    // The caller releases the set. The set-up test replaces the second colour and checks that the
    // first and third are still the ones given here.
    auto* set = new UColorSet(u"Custom");
    set->insertColor(u"One", UColor(uint32(0x204060)), -1);
    set->insertColor(u"Two", UColor(uint32(0x608040)), -1);
    set->insertColor(u"Three", UColor(uint32(0xA04020)), -1);
    return set;
}

// Paints the rectangles (window coordinates) in one colour, so that only
// what lies outside them is compared.
void maskRects(Platform::Image& image, const std::vector<Rect>& rects)
{
    // Right and bottom are exclusive, and the loops are cut to the picture: a rectangle from x -3
    // to 12 paints columns 0 to 11. Painting the same rectangles in two pictures makes them equal
    // there.
    for (const Rect& r : rects)
        for (int32 y = std::max(r.top, 0); y < std::min(r.bottom, image.getHeight()); ++y)
            for (int32 x = std::max(r.left, 0); x < std::min(r.right, image.getWidth()); ++x)
                image.setPixel(x, y, 0xFFFF00FF);
}

// The marker's rectangle is relative to the wheel, so the wheel's corner in the window is added.
// With that corner at (10, 150), a marker at (55, 55) comes out at (65, 205).
Rect markerInWindowAtStart(UHueSatSelectorView* wheel)
{
    Rect r = wheel->getMarker()->getRect();
    Point origin(0, 0);
    wheel->toWindowCoords(origin);
    r.offset(origin.x, origin.y);
    return r;
}

// The rectangle's corner becomes (0, 0) of the result. There is no clipping here, so the rectangle
// has to lie within the picture.
Platform::Image cropImage(const Platform::Image& image, const Rect& r)
{
    Platform::Image out;
    out.allocate(r.getWidth(), r.getHeight());
    for (int32 y = 0; y < r.getHeight(); ++y)
        for (int32 x = 0; x < r.getWidth(); ++x)
            out.setPixel(x, y, image.getPixel(r.left + x, r.top + y));
    return out;
}

} // namespace

TEST_F(X11SetupTest, ADragAcrossTheWheelMovesOnlyTheMarkerAndTheEditorsFollow)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    QuivraTesting::SkinTemplate templ("X11ColorSetup", "size='0,0,300,270'", kX11SetupBody);
    UColorSet* custom = x11CustomSet();
    // The template has no fields with these six names. The values are asked for before the view is
    // created, and the checks after the drag read hue, sat, lum and red by the same names.
    auto* setup = new UColorSetupController(nullptr, custom, "X11ColorSetup");
    for (const char* name : {"red", "green", "blue", "hue", "sat", "lum"})
        setup->findValue(name);
    auto* window = new UWindow(Rect(kLeft, kTop, kLeft + 320, kTop + 290), u"wheel");
    window->setController(static_cast<IController*>(setup));
    UView* content = setup->createView();
    ASSERT_NE(content, nullptr);
    // 300 by 270, the template's own size, moved 10 pixels into the window.
    content->setFrameRect(Rect(10, 10, 310, 280), false);
    window->addView(content);
    window->show();
    // The screenshot and the screen points below need a window that is shown, placed and painted.
    settle(window);
    UHueSatSelectorView* wheel = setup->getWheel();
    ASSERT_NE(wheel, nullptr);
    ASSERT_NE(wheel->getMarker(), nullptr);
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    Platform::Image before = screenshot(native);
    // The marker shows at the centre before the drag.
    EXPECT_EQ(before.getPixel(markerInWindowAtStart(wheel).left + 5, markerInWindowAtStart(wheel).top + 1) &
                  0xFFFFFFu,
              0u);
    const auto markerInWindow = [&]
    {
        Rect r = wheel->getMarker()->getRect();
        Point origin(0, 0);
        wheel->toWindowCoords(origin);
        r.offset(origin.x, origin.y);
        return r;
    };
    // Taken now because the drag moves the marker, and its old place is needed later both for
    // masking and for checking the wheel beneath it.
    const Rect startMarker = markerInWindow();
    // Wheel coordinates with the centre at (60, 60): the drag starts 30 above it, passes 30 to its
    // left and ends 30 right and 20 below, about 36 away. All three points lie inside the radius
    // of 60.
    Point from(60, 30), middle(30, 60), to(90, 80);
    wheel->localToGlobal(from);
    wheel->localToGlobal(middle);
    wheel->localToGlobal(to);
    startHelper(
        [&]
        {
            xdotool("mousemove " + at(from) + " mousedown 1");
            pause(150);
            xdotool("mousemove " + at(middle));
            pause(150);
            xdotool("mousemove " + at(to));
            pause(150);
            xdotool("mouseup 1");
            pause(150);
        });
    EXPECT_TRUE(runUntil([&] { return done.load(); }));
    stopHelper();
    // The flag tells that xdotool is finished, not that the last motion is handled and painted, so
    // the loop is run until quiet before the second picture.
    settle(window);
    Platform::Image after = screenshot(native);
    const Rect endMarker = markerInWindow();

    int32 hue = 0, saturation = 0;
    // The expected hue and saturation come from the drop point, so the result depends on where the
    // drag ended and not on its way there.
    UHueSatSelectorView::pointToHueSat(Point(90, 80), 120, 120, hue, saturation);
    EXPECT_EQ(wheel->getHue(), hue);
    EXPECT_EQ(wheel->getSaturation(), saturation);
    EXPECT_EQ(setup->findValue("hue")->getValue(), hue) << "the editors follow the drag";
    EXPECT_EQ(setup->findValue("sat")->getValue(), saturation);
    UColor shown;
    // The arguments are hue, luminance, saturation, in that order. The luminance is read from its
    // value object, as the wheel sets just the other two.
    shown.setHSL(hue, setup->findValue("lum")->getValue(), saturation);
    EXPECT_EQ(setup->getChosenCell()->getColor().getRGB(), shown.getRGB());
    // The shift leaves the top channel: 0x608040 gives 0x60.
    EXPECT_EQ(setup->findValue("red")->getValue(), int32(shown.getRGB() >> 16));
    EXPECT_NE(startMarker, endMarker);

    // Inside the wheel, outside both marker places, no pixel changed.
    Rect wheelRect(0, 0, wheel->getWidth(), wheel->getHeight());
    Point origin(0, 0);
    wheel->toWindowCoords(origin);
    wheelRect.offset(origin.x, origin.y);
    // Both places are masked in both pictures. The marker covers the first place before the drag
    // and the second after it, so either place differs between the two.
    maskRects(before, {startMarker, endMarker});
    maskRects(after, {startMarker, endMarker});
    QuivraTesting::TempFolder folder("x11wheel");
    const std::string a = folder.at("before.png"), b = folder.at("after.png");
    ASSERT_TRUE(QuivraTesting::writePng(a, cropImage(before, wheelRect)));
    ASSERT_TRUE(QuivraTesting::writePng(b, cropImage(after, wheelRect)));
    std::string metric = "not run";
    // The tool prints its count on the error stream, and the redirection brings it into the
    // captured output. If it cannot run, the text is not "0" and the check fails.
    QuivraTesting::runWithDisplay(server, "compare -metric AE " + a + " " + b + " null: 2>&1", &metric);
    EXPECT_EQ(metric, "0") << "compare (./dev deps installs imagemagick)";
    // And the marker did move on the screen: its top bar is black at the new
    // place, and the old place shows the wheel again.
    const Platform::Image onScreen = screenshot(native);
    // Read from a fresh screenshot, since the earlier one now has the mask's colour at this place.
    EXPECT_EQ(onScreen.getPixel(endMarker.left + 5, endMarker.top + 1) & 0xFFFFFFu, 0u);
    {
        // From window back to wheel coordinates: with the marker's left at 65 and the wheel's at
        // 10, x is 65 + 5 - 10 = 60. The colour there is computed at the wheel's fixed luminance,
        // not at the one chosen in the editors.
        const Point inWheel(startMarker.left + 5 - wheelRect.left, startMarker.top + 1 - wheelRect.top);
        int32 h = 0, s = 0;
        UHueSatSelectorView::pointToHueSat(inWheel, 120, 120, h, s);
        UColor beneath;
        beneath.setHSL(h, UHueSatSelectorView::kWheelLuminance, s);
        EXPECT_EQ(onScreen.getPixel(startMarker.left + 5, startMarker.top + 1) & 0xFFFFFFu, beneath.getRGB())
            << "the wheel beneath the old place";
    }

    window->hide();
    // The window is parted from its controller before either is released.
    window->setController(static_cast<IController*>(nullptr));
    window->release();
    setup->release();
    custom->release();
}

TEST_F(X11SetupTest, TheSetupDialogTakesABasicColourIntoACustomCellAndConfirms)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    QuivraTesting::SkinTemplate templ("X11ColorSetupDialog", "size='0,0,300,270' buttons='ok|cancel'",
                                      kX11SetupBody);
    UColorSet* custom = x11CustomSet();
    auto* setup = new UColorSetupController(nullptr, custom, "X11ColorSetupDialog");
    // The selection starts on custom cell 0. That entry 1 changes and entry 0 does not shows that
    // the click on the custom cell moved the selection.
    setup->setInitialSelection(0);
    // Has to be set before the dialog opens, or the watch would publish no points for the cells
    // and the apply button.
    watch.setup = setup;
    Platform::Image shot;
    // runModal below keeps the GUI thread until the dialog ends, so the script must already be
    // waiting by then.
    startHelper(
        [&]
        {
            const unsigned long dialog = watch.waitFor();
            if (!dialog)
            {
                UController::instance().setQuitRequested(true);
                return;
            }
            pause(200);
            xdotool("mousemove " + at(watch.part("basic2")) + " click 1");
            pause(200);
            xdotool("mousemove " + at(watch.part("custom1")) + " click 1");
            pause(200);
            // The custom click showed its own colour: the basic one again.
            xdotool("mousemove " + at(watch.part("basic2")) + " click 1");
            pause(200);
            xdotool("mousemove " + at(watch.part("applyButton")) + " click 1");
            // Longer than the other pauses, because the screenshot that follows should show the
            // applied colour painted in the custom cell.
            pause(500);
            shot = screenshot(dialog);
            xdotool("mousemove " + at(watch.part("ok")) + " click 1");
            // A dialog that did not close on OK would hold runModal for good; the quit request
            // ends it, and the checks on the result decide the test.
            if (!watch.waitGone(dialog)) UController::instance().setQuitRequested(true);
        });
    EXPECT_EQ(setup->runModal(0, u"Colours"), Veltraxon::kResultOk);
    stopHelper();
    watch.setup = nullptr;
    EXPECT_TRUE(setup->wasConfirmed());
    // Fatal, because the lines below read entries 0 to 2. Applying must replace an entry, not add
    // one.
    ASSERT_EQ(custom->countColors(), 3);
    EXPECT_EQ(custom->getColor(0).getRGB(), 0x204060u);
    EXPECT_EQ(custom->getColor(1).getRGB(), UColor::getStandardRGB(2)) << "applied from the basic cell";
    EXPECT_EQ(custom->getColor(2).getRGB(), 0xA04020u);
    // The chosen cell and the custom cell show the applied colour, the wheel
    // and the strip a grey. The button row is left out: the default button's
    // look follows the window's activation, which the earlier tests decide.
    ASSERT_GT(shot.getHeight(), 50);
    // The check above also catches a shot that was never taken, and it keeps the height positive
    // once 40 rows are cut off.
    const Platform::Image content = cropImage(shot, Rect(0, 0, shot.getWidth(), shot.getHeight() - 40));
    const std::string problem =
        QuivraTesting::compareWithReference(content, QUIVRA_GUI_TEST_DATA, "colorsetupdialog");
    EXPECT_TRUE(problem.empty()) << problem;
    setup->release();
    custom->release();
}

TEST_F(X11SetupTest, TheThemeEditorAddsRenamesAndRecoloursByClicksAndTyping)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    UColorThemeManager& manager = UColorThemeManager::instance();
    // The manager is shared by the whole program. Starting from a reset one is what allows the
    // test to expect exactly one item at the end.
    manager.resetForTesting();
    // Recolouring the theme also changes the application's scheme, which later tests draw with, so
    // its colours are kept here and put back at the end.
    std::vector<UColor> saved;
    for (int32 i = 0; i < UScheme::kColorCount; ++i)
        saved.push_back(UScheme::getApplicationScheme()->getColor(i));
    UColorThemePanel::openEditor();
    UColorThemePanel* panel = UColorThemePanel::findOpen();
    ASSERT_NE(panel, nullptr);
    // Moved and settled before the cell positions are computed, since those are screen
    // coordinates.
    panel->setPosition(Point(kLeft, kTop));
    settle(panel);
    UMatrixView* matrix = panel->getEditorView()->getMatrix();
    UColorTheme* theme = manager.getCurrentTheme();
    // Cell rectangles are relative to the matrix's content view, so it is that view, not the
    // matrix, that converts the point.
    const auto cellOnScreen = [&](int32 column, int32 row)
    {
        const URect r = matrix->getCellRect(column, row);
        Point p(r.left + r.getWidth() / 2, r.top + r.getHeight() / 2);
        matrix->getContentView()->localToGlobal(p);
        return p;
    };
    // The row for adding and the first entry share a position: in an empty theme row 0 is the one
    // to click for adding, and once an item exists it takes row 0 and the adding row moves to row
    // 1. The same points therefore stay valid through the script.
    const Point addRow = cellOnScreen(1, 0), firstId = cellOnScreen(1, 0), firstSwatch = cellOnScreen(0, 0);
    const unsigned long native = display->getNativeWindow(panel->getPlatformWindow());
    // Written by the helper and read by the test after the join. It keeps "start" if the script
    // has neither failed nor finished.
    std::string reached = "start";
    startHelper(
        [&]
        {
            // A step that finds no dialog ends the loops, and the test fails
            // with the step it reached.
            const auto give = [&](const char* step)
            {
                reached = step;
                UController::instance().setQuitRequested(true);
            };
            // Add: the list prompt, typed.
            xdotool("mousemove " + at(addRow) + " click 1");
            unsigned long prompt = watch.waitFor();
            // Returning from the script here still sets the done flag, so the wait on the GUI
            // thread ends with it.
            if (!prompt) return give("no add prompt");
            pause(200);
            xdotool("mousemove " + at(watch.part("field")) + " click 1");
            pause(100);
            xdotool("type --delay 20 scheme.frame");
            pause(100);
            xdotool("mousemove " + at(watch.part("ok")) + " click 1");
            if (!watch.waitGone(prompt)) return give("add prompt stays");
            pause(300);
            // Rename: the text prompt, its text replaced.
            xdotool("mousemove " + at(firstId) + " click 1");
            prompt = watch.waitFor();
            if (!prompt) return give("no rename prompt");
            pause(200);
            xdotool("mousemove " + at(watch.part("field")) + " click 1");
            pause(100);
            // The click may have put the caret in the middle of the text, so it goes to the end
            // first. The old text, "scheme.frame", has 12 characters; 20 backspaces clear it, and
            // the surplus ones find an empty field.
            xdotool("key End");
            xdotool("key --repeat 20 --delay 10 BackSpace");
            xdotool("type --delay 20 scheme.dialogback");
            pause(100);
            // This prompt is confirmed from the keyboard, where the one before it was confirmed by
            // a click on OK.
            xdotool("key Return");
            if (!watch.waitGone(prompt)) return give("rename prompt stays");
            pause(300);
            // The swatch: the selector, a standard colour, Apply, OK.
            xdotool("mousemove " + at(firstSwatch) + " click 1");
            const unsigned long selector = watch.waitFor();
            if (!selector) return give("no selector");
            pause(200);
            xdotool("mousemove " + at(watch.part("red")) + " click 1");
            pause(200);
            xdotool("mousemove " + at(watch.part("apply")) + " click 1");
            pause(200);
            xdotool("mousemove " + at(watch.part("ok")) + " click 1");
            if (!watch.waitGone(selector)) return give("selector stays");
            // Reached when all three dialogs have opened and closed; the test demands this word.
            reached = "end";
            pause(300);
        });
    EXPECT_TRUE(runUntil([&] { return done.load(); }, 60));
    stopHelper();
    // A failed step leaves the quit request set. It is cleared before settle runs the loop again.
    UController::instance().setQuitRequested(false);
    EXPECT_EQ(reached, "end");
    settle(panel);
    ASSERT_EQ(theme->countItems(), 1);
    EXPECT_EQ(std::string(theme->itemAt(0)->getId().text8()), "scheme.dialogback");
    EXPECT_EQ(theme->itemAt(0)->getColor().getRGB(), UColor::getStandardRGB(12));
    // One row for the item and one for adding the next.
    EXPECT_EQ(matrix->getRowCount(), 2);
    // The scheme's own colour names lack the "scheme." prefix that the theme's identifiers carry;
    // the restoring loop below puts it in front.
    const int32 slot = UScheme::colorIndexFromName("dialogback");
    EXPECT_EQ(UScheme::getApplicationScheme()->getColor(slot).getRGB(), UColor::getStandardRGB(12))
        << "applied to the scheme";
    const std::string problem =
        QuivraTesting::compareWithReference(screenshot(native), QUIVRA_GUI_TEST_DATA, "colorthemeeditor");
    EXPECT_TRUE(problem.empty()) << problem;
    // The editor is closed before the theme manager it works on is reset.
    UDesktop::closeAll();
    manager.resetForTesting();
    // Builds a theme with one entry for each scheme colour and applies it, which undoes the
    // recolouring. The true makes findItem supply an entry that the new, empty theme does not have
    // yet, and saved[i] matches colour i because both loops run over the same indices.
    UColorTheme restore(u"restore");
    for (int32 i = 0; i < UScheme::kColorCount; ++i)
        restore.findItem((std::string("scheme.") + UScheme::colorName(i)).c_str(), true)
            ->setColor(saved[size_t(i)]);
    UScheme::getApplicationScheme()->applyColorTheme(restore);
}
