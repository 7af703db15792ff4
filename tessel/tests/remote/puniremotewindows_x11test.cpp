// The generic remote's windows on a real X server: the status window is a
// utility window transient for the project window, the setup window a normal
// one; both (and a quick remote's setup window) against their reviewed
// pictures; a bank chosen in the status window's menu by a real click
// becomes the active bank; a click on a table cell opens its pop-up at the
// cell and an address typed into the cell editor lands in the control; a
// Shift-click on "Import" asks for the binary file type; a Shift-click on
// "Export" writes the set-up to a "grmt" file that a Shift-click on "Import"
// reads back.
#include "remotetesting.h"

#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "remote/puniremote.h"
#include "remote/puniremotecontrolmap.h"
#include "remote/puniremotepanels.h"
#include "remote/puniremotewindows.h"
#include "remote/remotetext.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace RemoteTesting;
using QuivraTesting::XvfbServer;
using RemoteText::utf8Of;

namespace RemoteWindowsX11
{

// A remote whose table is the quick controls' and that shows no banks, as
// the quick-control remote's setup does.
class QuickLikeRemote : public PUniRemote
{
public:
    explicit QuickLikeRemote(const char8* name) : PUniRemote(name) {}
    // Answers to the quick remote's class name as well as its own, so code that asks by name
    // treats it as one. The null test comes first because a std::string must not be built from a
    // null pointer.
    bool isA(const char* name) const override
    {
        return (name && std::string(name) == "PQuickControlRemote") || PUniRemote::isA(name);
    }
};

// Fixture for one remote on a real X server. The test thread runs the event loop through runUntil,
// while clicks come from an xdotool process started on the helper thread; what a click did is seen
// only after the loop has run.
class X11RemoteWindows : public RemoteStudioTest
{
protected:
    void SetUp() override
    {
        RemoteStudioTest::SetUp();
        std::string problem;
        server = XvfbServer::shared(&problem);
        ASSERT_NE(server, nullptr) << problem;
        // The display has to be open and set as the platform display before the event loop and the
        // first window are made, since both work on it.
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        // Pop-ups become real X windows that a click can hit. The former factory is kept so that
        // TearDown can put it back for other tests.
        previousFactory = UPlatformMenu::setFactory(&UX11PlatformMenu::factory);
        UX11PlatformMenu::setTimeout(60000);
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UniRemoteWindows::statusWindowLocation() = UPoint(50, 50);
        UniRemoteWindows::setupWindowLocation() = UPoint(50, 50);

        // The project window the panels float over.
        project = new UDocWindow(URect(400, 300, 700, 500), 0x1EA, u"Project");
        // The desktop takes the window from here, and closeAll in TearDown closes it. It is shown
        // and activated before a panel opens, so the status window has a project window to be
        // transient for.
        UDesktop::addWindow(project);
        project->show();
        project->activate();
    }
    void TearDown() override
    {
        // The helper is joined first: a command still running could click into windows that are
        // being taken down, and destroying a joinable std::thread ends the program.
        if (helper.joinable()) helper.join();
        // The hook holds a pointer to this fixture, so it must not outlast the test.
        UX11PlatformMenu::setOpenHook(nullptr);
        UX11PlatformMenu::setTimeout(-1);
        // The remote goes before the remaining windows are closed, and the windows go while the
        // display is still open.
        if (remote) studio->removeDevice(remote);
        remote = nullptr;
        UDesktop::closeAll();
        // The loop holds a plain pointer to the display, so it is destroyed first; the platform
        // display is set to null before the display itself goes.
        loop.reset();
        UPlatformMenu::setFactory(previousFactory);
        UPlatformDisplay::set(nullptr);
        display.reset();
        RemoteStudioTest::TearDown();
    }

    // Keeps the remote in the fixture, where the other helpers and TearDown look for it. A remote
    // that needs its own control map must be given it before this call, because activation and
    // reset happen here.
    void addRemote(PUniRemote* made)
    {
        remote = made;
        ASSERT_TRUE(studio->addDevice(remote, 0));
        remote->activatePorts();
        remote->reset();
    }
    // Opens the window the way a user does, through the studio's list of device panels, and so
    // needs the remote's ports to be active. A window of another class gives null.
    PUniRemoteStatusWindow* openStatus()
    {
        const int32 index = studio->findDevicePanel(remote->getDeviceName().c_str());
        EXPECT_GE(index, 0);
        UWindow* window = studio->toggleDevicePanel(index);
        EXPECT_NE(window, nullptr);
        return window && window->isA("PUniRemoteStatusWindow") ? static_cast<PUniRemoteStatusWindow*>(window)
                                                               : nullptr;
    }
    PUniRemoteSetupWindow* openSetup(PUniRemoteStatusWindow* status)
    {
        // The toggle opens the window within setValue, so getOpen can be asked straight away.
        status->getSetupToggle()->setValue(1);
        return PUniRemoteSetupWindow::getOpen();
    }

    // Runs the event loop until the condition holds or the time is up. The condition is tested
    // before the first pass, so one that already holds returns at once. The deadline is looked at
    // once per pass, on the steady clock, which a change of the system time does not move.
    bool runUntil(const std::function<bool()>& done, int seconds = 60)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            // Events alone are not enough: changes posted as messages reach their receivers only
            // when they are delivered, and several conditions wait for such changes.
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    bool drawn(UWindow* window)
    {
        // Visible is not yet painted: an empty update region means that no part of the window
        // still waits to be redrawn.
        return runUntil([&] { return window->isVisible() && display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    std::string idOf(UWindow* window)
    {
        // The X window id in decimal. xprop takes it as it is, and looksAsReviewed turns it back
        // into a number.
        return std::to_string(display->getNativeWindow(window->getPlatformWindow()));
    }
    std::string xprop(UWindow* window, const std::string& property)
    {
        std::string out;
        // Runs on the test thread and blocks it, which works because the X server answers for
        // window properties by itself, without the event loop running.
        EXPECT_EQ(QuivraTesting::runWithDisplay(server->getDisplayName(),
                                                "xprop -id " + idOf(window) + " " + property, &out),
                  0)
            << "xprop (./dev deps installs x11-utils)";
        return out;
    }
    // The control-table panel of the setup view (below the port selection).
    static PUniCtrlEntryListView* tablePanelOf(PUniRemoteSetupWindow* setup)
    {
        UView* container = setup->getFirstSubView();
        if (!container) return nullptr;
        // Searched by class, because the port selection comes before the table among the
        // container's children.
        for (UView* child : container->subViews())
            if (child->isA("PUniCtrlEntryListView")) return static_cast<PUniCtrlEntryListView*>(child);
        return nullptr;
    }

    std::string looksAsReviewed(UWindow* window, const std::string& reference)
    {
        // Returns text instead of asserting: an empty string means the picture matches, and
        // anything else names the reference and the step that failed. It waits for the drawing
        // itself, so callers need not.
        if (!drawn(window)) return reference + ": never drawn";
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(idOf(window)), shot))
            return reference + ": no picture";
        return QuivraTesting::compareWithReference(shot, QUIVRA_REMOTE_TEST_DATA, reference);
    }
    // A point of a view on the screen.
    static Veltraxon::Point onScreen(UView* view, Veltraxon::Point p)
    {
        // The conversion changes the point in place; p is a copy, so the caller's point stays as
        // it was.
        view->localToGlobal(p);
        return p;
    }
    void click(Veltraxon::Point p, const std::string& before = "", const std::string& after = "")
    {
        // The earlier command has to be finished first, because assigning to a std::thread that is
        // still joinable ends the program. It also keeps two commands from moving the pointer at
        // the same time.
        if (helper.joinable()) helper.join();
        const std::string name = server->getDisplayName();
        // The extra words go around the click: with "keydown Shift_L" and "keyup Shift_L" at 100,
        // 120 the command is "xdotool keydown Shift_L mousemove 100 120 click 1 keyup Shift_L", so
        // the key is down for the whole click.
        const std::string command = "xdotool " + before + " mousemove " + std::to_string(p.x) + " " +
                                    std::to_string(p.y) + " click 1 " + after;
        // On its own thread, because runWithDisplay blocks until the command ends while the test
        // thread has to go on handling events. Name and command are copied, as they are locals of
        // this function.
        helper = std::thread([name, command] { QuivraTesting::runWithDisplay(name, command); });
    }
    // Once the next pop-up shows, its entries are noted, its place kept and
    // the entry titled `choose` clicked (none: the pop-up is left open).
    void chooseWhenShown(const std::string& choose)
    {
        // The hook is called long after this function has returned, so the title is captured by
        // value. It must be set before the click that opens the pop-up.
        UX11PlatformMenu::setOpenHook(
            [this, choose](UMenuPopupWindow& popup)
            {
                popupFrame = popup.getFrameRect();
                titles.clear();
                Veltraxon::Point at(-1, -1);
                for (const UMenuPopupWindow::Row& row : popup.getRows())
                {
                    titles.push_back(utf8Of(row.title));
                    // Row rectangles are relative to the pop-up, so its frame is added. With the
                    // frame's left at 100 and a row from 0 to 80, the click goes to x = 100 + 40 =
                    // 140. There is no break, since all titles have to be noted; of two equal
                    // titles the last would be clicked.
                    if (titles.back() == choose)
                        at = Veltraxon::Point(popupFrame.left + (row.rect.left + row.rect.right) / 2,
                                              popupFrame.top + (row.rect.top + row.rect.bottom) / 2);
                }
                if (choose.empty()) return;
                click(at);
            });
    }

    // Shared between tests and not owned here.
    XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> display;
    // Declared after the display, so it is also destroyed before it.
    std::unique_ptr<Platform::EventLoop> loop;
    UPlatformMenu::Factory previousFactory = nullptr;
    UDocWindow* project = nullptr;
    PUniRemote* remote = nullptr;
    // Filled by the open hook; still empty means that no pop-up has shown yet, which the cell test
    // uses as its signal.
    std::vector<std::string> titles;
    URect popupFrame;
    // Holds at most one running command; whoever starts the next one joins it first.
    std::thread helper;
};

TEST_F(X11RemoteWindows, TheStatusWindowIsAUtilityOverTheProjectAndTheSetupWindowANormalOne)
{
    addRemote(new PUniRemote(uniqueName("Generic Remote").c_str()));
    PUniRemoteStatusWindow* status = openStatus();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(drawn(status));
    EXPECT_NE(xprop(status, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos);
    EXPECT_NE(xprop(status, "WM_TRANSIENT_FOR").find(
                  [&] {
                      char hex[32];
                      // xprop prints the window id in hexadecimal while idOf gives it in decimal:
                      // 4194307 has to be looked for as 0x400003.
                      std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(idOf(project)));
                      return std::string(hex);
                  }()),
              std::string::npos)
        << xprop(status, "WM_TRANSIENT_FOR");
    // Both windows start at 50, 50, so this picture is taken before the setup window can cover the
    // status window.
    EXPECT_EQ(looksAsReviewed(status, "status-window"), "");

    PUniRemoteSetupWindow* setup = openSetup(status);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(drawn(setup));
    EXPECT_NE(xprop(setup, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos);
    EXPECT_EQ(looksAsReviewed(setup, "setup-window"), "");
}

TEST_F(X11RemoteWindows, AQuickRemotesSetupWindowHoldsOnlyTheControlTable)
{
    auto* quick = new QuickLikeRemote(uniqueName("Quick Remote").c_str());
    auto* table = new PUniQuickControlMap;
    table->fillQuickControls();
    // The map is in place before addRemote activates the remote, so the views made later show the
    // quick controls.
    quick->setControlMap(table);
    addRemote(quick);
    PUniRemoteStatusWindow* status = openStatus();
    ASSERT_NE(status, nullptr);
    PUniRemoteSetupWindow* setup = openSetup(status);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(looksAsReviewed(setup, "quick-setup-window"), "");
}

TEST_F(X11RemoteWindows, ABankChosenInTheStatusWindowsMenuBecomesTheActiveBank)
{
    addRemote(new PUniRemote(uniqueName("Bank Remote").c_str()));
    PUniRemoteStatusWindow* status = openStatus();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(drawn(status));
    // The starting point: bank 0 is active, so a later change to bank 2 can only come from the
    // menu.
    ASSERT_EQ(remote->getActiveBank(), remote->getBank(0));
    // The title is taken from the remote instead of being written out, so the test does not depend
    // on how banks are named.
    const std::string third = utf8Of(remote->getBank(2)->getName());
    chooseWhenShown(third);
    UOptionMenu* menu = status->getBankMenu();
    // This click only opens the menu. The hook then starts a second one on the row with the third
    // bank's name, while runUntil keeps the loop going.
    click(onScreen(menu, Veltraxon::Point(menu->getWidth() / 2, menu->getHeight() / 2)));
    ASSERT_TRUE(runUntil([&] { return remote->getActiveBank() == remote->getBank(2); }))
        << "xdotool (./dev deps installs it)";
    // One row for each bank of the remote, with nothing added or left out.
    EXPECT_EQ(titles.size(), size_t(remote->countBanks()));
    EXPECT_EQ(remote->getBankValue().getValue(), 2);
}

TEST_F(X11RemoteWindows, ACellsPopUpOpensAtTheCellAndATypedAddressLandsInTheControl)
{
    addRemote(new PUniRemote(uniqueName("Cell Remote").c_str()));
    PUniRemoteStatusWindow* status = openStatus();
    ASSERT_NE(status, nullptr);
    PUniRemoteSetupWindow* setup = openSetup(status);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(drawn(setup));
    CmLinkedList found;
    PUniCtrlEntryListView* tablePanel = tablePanelOf(setup);
    ASSERT_NE(tablePanel, nullptr);
    UMatrixView* matrix = tablePanel->getMatrix();
    // Cell rectangles are in the coordinates of the matrix's client view, so that view converts
    // them to the screen, not the matrix itself.
    auto cellMiddle = [&](int32 column, int32 row)
    {
        const URect cell = matrix->getCellRect(column, row);
        Veltraxon::Point p((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        matrix->getMatrixClient()->localToGlobal(p);
        return p;
    };
    // The upper left corner, where the pop-up is expected to open.
    auto cellCorner = [&](int32 column, int32 row)
    {
        const URect cell = matrix->getCellRect(column, row);
        Veltraxon::Point p(cell.left, cell.top);
        matrix->getMatrixClient()->localToGlobal(p);
        return p;
    };

    // The status cell of the second row: its menu of the ten kinds, at the cell.
    chooseWhenShown("Note On");
    // The first click may do no more than select the row. The loop therefore waits for either a
    // pop-up or the selection, gives the pop-up 2 more seconds, and clicks again if none came; the
    // second attempt waits the full 60. Once titles are noted no further click is sent.
    for (int attempt = 0; attempt < 2 && titles.empty(); ++attempt)
    {
        click(cellMiddle(1, 1));
        runUntil([&] { return !titles.empty() || matrix->isRowSelected(1); });
        runUntil([&] { return !titles.empty(); }, attempt == 0 ? 2 : 60);
    }
    ASSERT_FALSE(titles.empty()) << "xdotool (./dev deps installs it)";
    EXPECT_EQ(titles.size(), 10u);
    // Columns and rows count from 0, so 1, 1 is the second column of the second row. The pop-up's
    // corner may lie up to 4 away from the cell's in each direction.
    const Veltraxon::Point corner = cellCorner(1, 1);
    EXPECT_LE(std::abs(popupFrame.left - corner.x), 4) << popupFrame.left << " " << corner.x;
    EXPECT_LE(std::abs(popupFrame.top - corner.y), 4) << popupFrame.top << " " << corner.y;
    // 0x90 is the MIDI status byte of Note On for the first channel, so the chosen row has reached
    // the control's data.
    ASSERT_TRUE(runUntil([&] { return remote->getControlMap()->getEntry(1)->getData().status == 0x90; }));

    // The address cell's editor: 42 typed and Return.
    click(cellMiddle(3, 1));
    // The keys must wait until the cell editor is open, or they would go to whatever has the
    // focus.
    ASSERT_TRUE(runUntil([&] { return tablePanel->getDefinition()->getEditValue() != nullptr; }));
    if (helper.joinable()) helper.join();
    // Select-all comes first so that 42 replaces the old address instead of being added to its
    // digits. This command blocks the test thread; the key events wait at the server until the
    // loop runs again.
    QuivraTesting::runWithDisplay(server->getDisplayName(), "xdotool key ctrl+a type 42");
    const std::string name = server->getDisplayName();
    // Return ends the edit. It is sent from the helper thread while runUntil handles the waiting
    // keys, in the order they were typed.
    helper = std::thread([name] { QuivraTesting::runWithDisplay(name, "xdotool key Return"); });
    ASSERT_TRUE(runUntil([&] { return remote->getControlMap()->getEntry(1)->getData().address == 42; }))
        << remote->getControlMap()->getEntry(1)->getData().address;
}

namespace
{
// The file selector takes a plain function that cannot capture anything, so its result goes
// through this static. It keeps its value between tests; each test sets it to 0, meaning not asked
// yet, before it clicks.
uint32& askedType()
{
    static uint32 type = 0;
    return type;
}
// Notes the first file type of the request and leaves the answer empty, which counts as a
// cancelled dialog. With no types given, the noted type stays as it was.
void noteTypeAndCancel(const UFileSelector::Request& request, UFileSelector::Answer&)
{
    if (request.types && request.types->count() > 0)
        askedType() = static_cast<FFileType*>(request.types->at(0))->getMacType();
}
} // namespace

TEST_F(X11RemoteWindows, AShiftClickOnImportAsksForTheBinaryType)
{
    addRemote(new PUniRemote(uniqueName("Import Remote").c_str()));
    PUniRemoteStatusWindow* status = openStatus();
    ASSERT_NE(status, nullptr);
    PUniRemoteSetupWindow* setup = openSetup(status);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(drawn(setup));
    PUniCtrlEntryListView* tablePanel = tablePanelOf(setup);
    ASSERT_NE(tablePanel, nullptr);
    UView* import = tablePanel->getButton(PUniCtrlEntryListView::kImport);
    ASSERT_NE(import, nullptr);
    askedType() = 0;
    // Replaces the dialog before the click, so that no real file dialog opens and waits for a
    // user.
    UFileSelector::Runner before = UFileSelector::setRunner(&noteTypeAndCancel);
    click(onScreen(import, Veltraxon::Point(import->getWidth() / 2, import->getHeight() / 2)), "keydown Shift_L",
          "keyup Shift_L");
    const bool asked = runUntil([&] { return askedType() != 0; });
    // Put back before the ASSERT, which leaves the test on failure and would otherwise keep this
    // runner in place for later tests.
    UFileSelector::setRunner(before);
    ASSERT_TRUE(asked) << "xdotool (./dev deps installs it)";
    EXPECT_EQ(askedType(), 0x47524D54u) << "'GRMT'";
}

namespace
{
// The path the runner below answers with, set by the test before the first click.
std::string& answeredPath()
{
    static std::string path;
    return path;
}
// Tells the export dialog from the import dialog, as both are answered by the same function and
// with the same path.
int32& answeredCount()
{
    static int32 count = 0;
    return count;
}
// Answers every dialog with one path, as a user who types the name would.
void answerWithPath(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    if (request.types && request.types->count() > 0)
        askedType() = static_cast<FFileType*>(request.types->at(0))->getMacType();
    // The answer's list takes a new FNPath made from the native path of a file, which need not
    // exist yet: the export is what creates it.
    answer.paths.add(new FNPath(FNPath::fromNative(answeredPath(), FPath::kFile)));
    ++answeredCount();
}
} // namespace

TEST_F(X11RemoteWindows, AShiftClickOnExportWritesTheSetUpThatAShiftClickOnImportReadsBack)
{
    addRemote(new PUniRemote(uniqueName("Export Remote").c_str()));
    PUniRemoteStatusWindow* status = openStatus();
    ASSERT_NE(status, nullptr);
    PUniRemoteSetupWindow* setup = openSetup(status);
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(drawn(setup));
    PUniCtrlEntryListView* tablePanel = tablePanelOf(setup);
    ASSERT_NE(tablePanel, nullptr);
    UView* exporting = tablePanel->getButton(PUniCtrlEntryListView::kExport);
    UView* importing = tablePanel->getButton(PUniCtrlEntryListView::kImport);
    ASSERT_NE(exporting, nullptr);
    ASSERT_NE(importing, nullptr);
    // A known address is written straight into the table, so that the exported file holds a value
    // the import can be checked against.
    UniControlData& entry = remote->getControlMap()->getEntry(1)->getData();
    entry.address = 42;

    QuivraTesting::TempFolder folder("remote-export");
    const std::filesystem::path file = folder.get() / "set-up.grmt";
    answeredPath() = file.string();
    answeredCount() = 0;
    askedType() = 0;
    UFileSelector::Runner before = UFileSelector::setRunner(&answerWithPath);
    auto middle = [&](UView* button)
    { return onScreen(button, Veltraxon::Point(button->getWidth() / 2, button->getHeight() / 2)); };
    click(middle(exporting), "keydown Shift_L", "keyup Shift_L");
    const bool written = runUntil(
        [&]
        {
            std::error_code error;
            // The error has to be tested too: for a missing file file_size returns the largest
            // possible number, which is greater than 0. Only a file that exists and has content
            // ends the wait.
            return answeredCount() == 1 && std::filesystem::file_size(file, error) > 0 && !error;
        });
    EXPECT_EQ(askedType(), 0x47524D54u) << "'GRMT'";
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".new")) << "renamed over the target";

    // Changed after the export, the table takes the file's address again.
    remote->getControlMap()->getEntry(1)->getData().address = 7;
    // The import is tried only if there is a file to read. The address stands at 7 by now, so a 42
    // seen afterwards must have come from that file.
    if (written) click(middle(importing), "keydown Shift_L", "keyup Shift_L");
    const bool read =
        written && runUntil([&] { return remote->getControlMap()->getEntry(1)->getData().address == 42; });
    // The former runner is back before the first ASSERT after the clicks can leave the test.
    UFileSelector::setRunner(before);
    ASSERT_TRUE(written) << "xdotool (./dev deps installs it)";
    EXPECT_TRUE(read) << remote->getControlMap()->getEntry(1)->getData().address;
    // One dialog for the export and one for the import.
    EXPECT_EQ(answeredCount(), 2);
}

} // namespace RemoteWindowsX11
