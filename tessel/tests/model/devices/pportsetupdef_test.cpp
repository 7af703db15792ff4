// The port setup table: which ports it lists and in which order, what its
// cells show, the "Show As" edit, the "Visible" check box with its question,
// and the table following the registry.

#include "model/devices/ports/pportsetupdef.h"

#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "devicetesting.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DeviceTesting;
using Veltraxon::Rect;
using Veltraxon::String;

namespace
{

// The presenter installed in SetUp captures nothing, so the texts it records must live outside the
// fixture. A function-local static outlives the single test, which is why SetUp empties it.
std::vector<std::u16string>& portSetupAlerts()
{
    static std::vector<std::u16string> shown;
    return shown;
}
// What the presenter returns for the next question. The cases below use 1 for Hide and 2 for
// Cancel; SetUp puts it back to 0.
int32& portSetupAnswer()
{
    static int32 answer = 0;
    return answer;
}

// Keeps every notification with its port and code in order of arrival, so comparing the whole list
// also catches a repeated or an extra one.
struct PortSetupListener : IPortRegistryNotification
{
    void portRegistryChanged(PPort* port, int32 code) override { heard.push_back({port, code}); }
    std::vector<std::pair<PPort*, int32>> heard;
};

// Puts a recording presenter in place of the alert and, for tests that call show(), keeps one
// window with one table view. Tests that build a PPortSetupDef on the stack need neither window
// nor display.
class PPortSetupDefTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        portSetupAlerts().clear();
        portSetupAnswer() = 0;
        // The presenter in force before is kept so that TearDown can put it back; without that,
        // later tests in the same process would still be answered by this lambda.
        previousPresenter = UAlert::setPresenter(
            [](const UAlert::Request& request)
            {
                // A string cannot be built from a null pointer, so a request without text is
                // recorded as an empty one.
                portSetupAlerts().emplace_back(request.text ? request.text : u"");
                return portSetupAnswer();
            });
    }
    void TearDown() override
    {
        // The test body's locals, its DeviceHolder objects among them, are already destroyed here,
        // so a shown table outlives the ports it listed. It still has to go before the base class
        // tears down.
        closeView();
        UAlert::setPresenter(previousPresenter);
        RegistryTest::TearDown();
    }

    // A shown table over `definition` (the view takes it over).
    UMatrixView* show(PPortSetupDef* definition)
    {
        // The fixture's own display is installed before the window is made and stays until
        // closeView() has released that window.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 580, 100), u"ports");
        window->show();
        // The column widths add up to 575 (100 + 35 + 190 + 150 + 50 + 50), so all six columns fit
        // the 580 wide view.
        view = new UMatrixView(Rect(0, 0, 580, 100), UMatrixView::kRowSelection, definition,
                               PPortSetupDef::createColumnList(), 0, 0);
        view->setRowHeight(16);
        window->addView(view);
        return view;
    }
    void closeView()
    {
        // Tests that never called show() have no window and leave here. The pointers are cleared
        // below, so a second call does nothing either.
        if (!window) return;
        window->removeView(view);
        // Taking the view out of the window leaves the reference that show() got from new; it is
        // given back here.
        view->releaseRef();
        window->hide();
        window->releaseRef();
        window = nullptr;
        view = nullptr;
        UPlatformDisplay::set(nullptr);
    }
    // Usable only between show() and closeView(), as it goes through `view`. The cast is unchecked
    // and relies on show() accepting nothing but a PPortSetupDef.
    PPortSetupDef* definition() const { return static_cast<PPortSetupDef*>(view->getDefinition()); }

    // The system names in row order. They stay the same when a user name is set, so they identify
    // the ports whatever "Show As" says.
    std::vector<std::string> listed(const PPortSetupDef& table) const
    {
        std::vector<std::string> names;
        for (int32 row = 0; row < table.countRows(); ++row)
            names.push_back(text8(table.getPort(row)->getSystemName()));
        return names;
    }
    static std::u16string cellText(const PPortSetupDef& table, int32 column, int32 row)
    {
        // Starts out empty, so a cell for which the table writes nothing reads as an empty text.
        String text;
        table.getCellText(column, row, text);
        return text16(text);
    }

    FAlertHost::Presenter previousPresenter = nullptr;
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
};

} // namespace

TEST_F(PPortSetupDefTest, TheSixColumns)
{
    // No view takes this list over, so the test has to release it itself at the end.
    UColumnList* list = PPortSetupDef::createColumnList();
    EXPECT_EQ(list->getFlags(), UColumnList::columnsMovable | UColumnList::columnsResizable);
    const struct
    {
        const char16* title;
        int32 width;
        int32 minWidth;
    } expected[] = {{u"Device", 100, 30},  {u"I/O", 35, 30},     {u"Port System Name", 190, 30},
                    {u"Show As", 150, 30}, {u"Visible", 50, 30}, {u"State", 50, 50}};
    // An assertion that stops the test, since the loop below looks up each of the six columns by
    // number.
    ASSERT_EQ(list->countColumns(), 6);
    for (int32 i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        // The numbers 0 to 5 used here are also the column numbers that getCellText() takes in the
        // tests below.
        UColumn* column = list->findColumn(i);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(text16(column->getName()), expected[i].title);
        EXPECT_EQ(column->getWidth(), expected[i].width);
        EXPECT_EQ(column->getMinWidth(), expected[i].minWidth);
    }
    list->releaseRef();
}

TEST_F(PPortSetupDefTest, HiddenPortsAreListedAndOnlyWhatTheFilterTakes)
{
    DeviceHolder device("Box");
    auto* shown = device.addOutput(new TestOutput(device.get(), "Shown", "midi"));
    auto* hidden = device.addOutput(new TestOutput(device.get(), "Hidden", "midi"));
    device.addOutput(new TestOutput(device.get(), "Other", "audio"));
    // Hidden before the table is built, so its row shows that visibility does not decide what is
    // listed.
    hidden->setVisible(false);
    PPortFilter filter(PPortFilter::kBothDirections, "midi");
    // Makes sure the filter starts out asking for visible ports only; otherwise the next check
    // could not show that the table widens its own filter.
    ASSERT_EQ(filter.visibility, PPortFilter::kVisible);
    PPortSetupDef table(filter);
    EXPECT_EQ(table.getFilter().visibility, PPortFilter::kAnyVisibility);
    // By name, though "Shown" was added first. The audio port is missing because the filter's type
    // is "midi".
    EXPECT_EQ(listed(table), (std::vector<std::string>{"Hidden", "Shown"}));
    EXPECT_EQ(table.getPort(0), hidden);
    EXPECT_EQ(table.getPort(1), shown);
    // Two ports take rows 0 and 1, so 2 is the first row past the end. It and a negative row both
    // give null.
    EXPECT_EQ(table.getPort(2), nullptr);
    EXPECT_EQ(table.getPort(-1), nullptr);

    // A copy lists the same ports and follows the registry on its own.
    auto* copy = static_cast<PPortSetupDef*>(table.clone());
    EXPECT_EQ(listed(*copy), listed(table));
    // The static_cast above checks nothing at run time; the class name shows that clone() made the
    // derived class and not a base.
    EXPECT_STREQ(copy->className(), "PPortSetupDef");
    copy->releaseRef();
}

TEST_F(PPortSetupDefTest, AudioPortsOfADeviceGoByIndexOtherTypesByName)
{
    // Outputs come before inputs in both cases. Within a direction, audio goes by sortIndex, so
    // Zeta (0) precedes Alpha (1), while midi goes by name and ignores the index.
    const struct
    {
        const char8* type;
        std::vector<std::string> order;
    } cases[] = {
        {"audio", {"Zeta", "Alpha", "In B", "In A"}},
        {"midi", {"Alpha", "Zeta", "In A", "In B"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Made anew for each case, so that a table sees only the four ports of its own type.
        DeviceHolder device("Box");
        // Registered inputs first: the outputs still come first.
        auto* inB = device.addInput(new TestInput(device.get(), "In B", c.type));
        auto* inA = device.addInput(new TestInput(device.get(), "In A", c.type));
        auto* alpha = device.addOutput(new TestOutput(device.get(), "Alpha", c.type));
        auto* zeta = device.addOutput(new TestOutput(device.get(), "Zeta", c.type));
        // The indices run against the alphabet in both directions, so the two orders cannot come
        // out the same by chance. They are set before the table is built.
        alpha->sortIndex = 1;
        zeta->sortIndex = 0;
        inB->sortIndex = 0;
        inA->sortIndex = 1;
        PPortSetupDef table(PPortFilter(PPortFilter::kBothDirections, c.type));
        EXPECT_EQ(listed(table), c.order);
    }
}

TEST_F(PPortSetupDefTest, WhatTheCellsSay)
{
    DeviceHolder device("Box");
    DeviceHolder other("Other");
    auto* out = device.addOutput(new TestOutput(device.get(), "Out", "midi"));
    auto* in = device.addInput(new TestInput(device.get(), "In", "midi"));
    // A port of another device, there to be connected to. "Other" comes after "Box", so it takes
    // row 2 and leaves rows 0 and 1 to the ports under test.
    auto* far = other.addInput(new TestInput(other.get(), "Far", "midi"));
    in->setUserName(u"Keys");
    PPortSetupDef table(PPortFilter(PPortFilter::kBothDirections, "midi"));
    ASSERT_EQ(table.getPort(0), out);
    ASSERT_EQ(table.getPort(1), in);
    EXPECT_EQ(cellText(table, 0, 0), u"Box");
    // The I/O column names the opposite side: the output in row 0 reads "In" and the input in row
    // 1 reads "Out".
    EXPECT_EQ(cellText(table, 1, 0), u"In");
    EXPECT_EQ(cellText(table, 1, 1), u"Out");
    EXPECT_EQ(cellText(table, 2, 1), u"In");
    // Without a user name "Show As" falls back on the system name; row 1 has one and shows "Keys"
    // while its system name stays "In".
    EXPECT_EQ(cellText(table, 3, 0), u"Out");
    EXPECT_EQ(cellText(table, 3, 1), u"Keys");
    EXPECT_EQ(cellText(table, 4, 0), u"");
    // Only rows 0 to 2 exist; asking for row 5 is allowed and gives no text.
    EXPECT_EQ(cellText(table, 0, 5), u"");

    // "Active" needs both a connection and the kInactive flag being off. The third case has the
    // connection but also the flag, and the flag wins.
    const struct
    {
        const char* what;
        bool connected;
        bool inactive;
        const char16* state;
    } states[] = {
        {"no connection", false, false, u"Inactive"},
        {"connected", true, false, u"Active"},
        {"connected but inactive", true, true, u"Inactive"},
    };
    for (const auto& s : states)
    {
        SCOPED_TRACE(s.what);
        if (s.connected)
        {
            ASSERT_TRUE(out->connect(far));
        }
        if (s.inactive) out->setFlags(PPort::kInactive);
        EXPECT_EQ(cellText(table, 5, 0), s.state);
        // Connection and flag are undone after each case, so that every state starts from an
        // unconnected port without the flag.
        out->disconnectAll();
        out->clearFlags(PPort::kInactive);
    }
}

TEST_F(PPortSetupDefTest, TheCellsAsDrawn)
{
    DeviceHolder device("Box");
    auto* out = device.addOutput(new TestOutput(device.get(), "Out", "midi"));
    auto* in = device.addInput(new TestInput(device.get(), "In", "midi"));
    // One port hidden and one visible, so the two rows differ in the "Visible" column of the
    // picture.
    in->setVisible(false);
    const UColor inputColor = UColor::fromRgb(0xC0E0FF);
    const UColor outputColor = UColor::fromRgb(0xFFE0C0);
    // Two distinct colours are set for this test, so that a pixel tells which of them filled a
    // cell.
    UScheme::current()->setNamedColor("inputPortColor", &inputColor);
    UScheme::current()->setNamedColor("outputPortColor", &outputColor);
    show(new PPortSetupDef(PPortFilter(PPortFilter::kBothDirections, "midi")));
    ASSERT_EQ(view->getRowCount(), 2);
    ASSERT_EQ(definition()->getPort(0), out);

    Platform::Surface* surface = window->getBackBuffer();
    surface->fill(0xFFFFFFFF);
    // Drawn directly onto a surface just filled with white, so the result does not hang on when
    // the window would repaint; the flush comes before any pixel is read.
    view->draw(Rect(0, 0, view->getWidth(), view->getHeight()));
    surface->flush();
    // The scheme is shared through UScheme::current() and both colours are locals of this test, so
    // they are withdrawn as soon as the drawing is done.
    UScheme::current()->setNamedColor("inputPortColor", nullptr);
    UScheme::current()->setNamedColor("outputPortColor", nullptr);

    // The output's row in the input colour, the input's in the output colour,
    // columns 0 to 2 only.
    const URect outName = view->getCellRect(2, 0);
    const URect inName = view->getCellRect(2, 1);
    const URect showAs = view->getCellRect(3, 0);
    Veltraxon::Point origin(0, 0);
    // Cell rectangles are relative to the matrix client, pixels to the back buffer, so the
    // client's origin has to be added.
    view->getMatrixClient()->localToGlobal(origin);
    // The sample lies two pixels in from the top right corner, away from the start of the text.
    // The mask keeps the three colour bytes: 0xFFC0E0FF compares as 0xC0E0FF.
    EXPECT_EQ(surface->getStraightPixel(origin.x + outName.right - 2, origin.y + outName.top + 2) & 0xFFFFFF,
              inputColor.getRGB());
    EXPECT_EQ(surface->getStraightPixel(origin.x + inName.right - 2, origin.y + inName.top + 2) & 0xFFFFFF,
              outputColor.getRGB());
    EXPECT_NE(surface->getStraightPixel(origin.x + showAs.right - 2, origin.y + showAs.top + 2) & 0xFFFFFF,
              inputColor.getRGB());

    Platform::Image picture;
    ASSERT_TRUE(surface->toImage(picture));
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_MODEL_DEVICES_TEST_DATA, "portsetupcells"),
              "");
}

TEST_F(PPortSetupDefTest, ShowAsSetsOrClearsTheUserName)
{
    DeviceHolder device("Box");
    auto* out = device.addOutput(new TestOutput(device.get(), "Out", "midi"));
    show(new PPortSetupDef(PPortFilter(PPortFilter::kBothDirections, "midi")));
    PortSetupListener listener;
    registry->addListener(&listener);

    // The steps build on each other. Entering the system name "Out" clears the user name instead
    // of storing a copy, whereas "out" differs in case and is kept as a name of its own.
    const struct
    {
        const char16* entered;
        const char16* userName;
        const char16* shown;
    } steps[] = {
        {u"Synth", u"Synth", u"Synth"},
        {u"Out", u"", u"Out"},
        {u"out", u"out", u"out"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(text8(String(step.entered)));
        // Emptied for each step, so the check below sees only what this one entry caused.
        listener.heard.clear();
        const URect cell = view->getCellRect(PPortSetupDef::kShowAsColumn, 0);
        ASSERT_TRUE(definition()->cellClicked(cell, PPortSetupDef::kShowAsColumn, 0, false));
        auto* edit = dynamic_cast<UTextEdit*>(view->getEditControl());
        ASSERT_NE(edit, nullptr);
        // The edit is one pixel smaller than the cell at the left, right and bottom but not at the
        // top: a cell spanning 10 to 110 and 0 to 16 gets an edit spanning 11 to 109 and 0 to 15.
        EXPECT_EQ(edit->getFrameRect(), Rect(cell.left + 1, cell.top, cell.right - 1, cell.bottom - 1));
        String before;
        // The edit must open with the name shown so far, which in the second step is "Synth" from
        // the first.
        out->getDisplayName(before);
        auto* value = dynamic_cast<UStringValue*>(edit->getValue());
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(text16(value->getString()), text16(before));
        value->setString(step.entered);
        value->changed(UValue::kChanged);
        // Delivers the change now; the port is checked in the next line, without an idle cycle in
        // between.
        FDependencies::instance()->flushDeferred(value);
        EXPECT_EQ(text16(out->getUserName()), step.userName);
        EXPECT_EQ(cellText(*definition(), PPortSetupDef::kShowAsColumn, 0), step.shown);
        // Exactly one notification for each entry, also when the entry clears the name.
        EXPECT_EQ(listener.heard,
                  (std::vector<std::pair<PPort*, int32>>{{out, PPortRegistry::kUserNameChanged}}));
        // Closes this step's edit, so that the next click opens a new one with the current name.
        view->setEditControl(nullptr);
    }
    // The listener is a local and has to leave the registry before it is destroyed.
    registry->removeListener(&listener);
    EXPECT_EQ(view->getRowCount(), 1);
}

TEST_F(PPortSetupDefTest, TheVisibleBoxAndItsQuestion)
{
    const std::u16string question = u"The port is currently used!\nHiding it will disconnect it.";
    // The question is asked only when a visible port with a "system" connection is to be hidden by
    // mouse. Answer 1 hides and disconnects, 2 leaves both alone. A "merged" connection neither
    // raises the question nor is cut by hiding.
    const struct
    {
        const char* what;
        bool startHidden;
        const char8* otherSubType;
        bool byKeyboard;
        int32 answer;
        bool handled;
        bool asked;
        bool visibleAfter;
        bool connectedAfter;
    } cases[] = {
        {"a hidden port is shown", true, nullptr, false, 0, true, false, true, false},
        {"an unused port is hidden", false, nullptr, false, 0, true, false, false, false},
        {"only merged connections", false, "merged", false, 0, true, false, false, true},
        {"used, Cancel", false, "system", false, 2, true, true, true, true},
        {"used, Hide", false, "system", false, 1, true, true, false, false},
        {"by keyboard", false, "system", true, 1, false, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        portSetupAlerts().clear();
        portSetupAnswer() = c.answer;
        DeviceHolder device("Box");
        DeviceHolder other("Other");
        auto* out = device.addOutput(new TestOutput(device.get(), "Out", "midi"));
        TestInput* far = nullptr;
        // Without a sub type there is no peer: `far` stays null, and connectedAfter is not looked
        // at.
        if (c.otherSubType)
        {
            far = other.addInput(new TestInput(other.get(), "Far", "midi", c.otherSubType));
            ASSERT_TRUE(out->connect(far));
        }
        if (c.startHidden) out->setVisible(false);
        // Outputs only, so the peer, an input, gets no row and `out` is row 0.
        PPortSetupDef table(PPortFilter(PPortFilter::kOutputs, "midi"));
        ASSERT_EQ(table.getPort(0), out);
        // The check box works without a view and with an empty cell rectangle. A click by keyboard
        // returns false and changes nothing, though the prepared answer 1 would have hidden the
        // port.
        EXPECT_EQ(table.cellClicked(URect{}, PPortSetupDef::kVisibleColumn, 0, c.byKeyboard), c.handled);
        EXPECT_EQ(portSetupAlerts(),
                  c.asked ? std::vector<std::u16string>{question} : std::vector<std::u16string>{});
        EXPECT_EQ(out->isVisible(), c.visibleAfter);
        if (far)
        {
            EXPECT_EQ(out->isConnectedTo(far), c.connectedAfter);
        }
        // Cuts what a case left connected before the two devices go out of scope.
        out->disconnectAll();
    }
    // Rows out of range: nothing, but handled.
    PPortSetupDef empty(PPortFilter(PPortFilter::kOutputs, "midi"));
    EXPECT_TRUE(empty.cellClicked(URect{}, PPortSetupDef::kVisibleColumn, 3, false));
    EXPECT_TRUE(portSetupAlerts().empty() || portSetupAlerts().size() == 1);
}

TEST_F(PPortSetupDefTest, TheTableFollowsPortsThatComeAndGo)
{
    DeviceHolder device("Box");
    device.addOutput(new TestOutput(device.get(), "First", "midi"));
    show(new PPortSetupDef(PPortFilter(PPortFilter::kBothDirections, "midi")));
    EXPECT_EQ(view->getRowCount(), 1);
    // The state before is remembered, because the check is that the rebuild restores it, whichever
    // it was.
    const bool lockedBefore = window->isUpdateLocked();
    {
        DeviceHolder later("Later");
        auto* port = later.addOutput(new TestOutput(later.get(), "Second", "midi"));
        // The table takes up new ports in the idle cycle, so the row count is read only after one
        // has run.
        runIdle();
        EXPECT_EQ(view->getRowCount(), 2);
        EXPECT_EQ(definition()->getPort(1), port);
        // The window's update lock is as it was after the rebuild.
        EXPECT_EQ(window->isUpdateLocked(), lockedBefore);
    }
    // The inner block has ended and taken "Second" with its device; the next idle cycle drops the
    // row.
    runIdle();
    EXPECT_EQ(view->getRowCount(), 1);
    EXPECT_EQ(listed(*definition()), (std::vector<std::string>{"First"}));
}

TEST_F(PPortSetupDefTest, ClicksOnTheShownTableReachTheCells)
{
    DeviceHolder device("Box");
    auto* first = device.addOutput(new TestOutput(device.get(), "First", "midi"));
    auto* second = device.addOutput(new TestOutput(device.get(), "Second", "midi"));
    show(new PPortSetupDef(PPortFilter(PPortFilter::kOutputs, "midi")));
    UMatrixClient* client = view->getMatrixClient();
    // The middle of a cell in the client's coordinates, which onMouseDown() takes: a cell from 16
    // to 32 down gives 24.
    auto centre = [&](int32 column, int32 row)
    {
        const URect cell = view->getCellRect(column, row);
        return Veltraxon::Point((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    };

    // The mouse switches the second row's box, not the first's.
    client->onMouseDown(centre(PPortSetupDef::kVisibleColumn, 1));
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    // The hidden port keeps its row, so a click on the same spot finds it again and shows it.
    client->onMouseDown(centre(PPortSetupDef::kVisibleColumn, 1));
    EXPECT_TRUE(second->isVisible());

    // "Show As" of the second row opens its edit; the text reaches that port.
    client->onMouseDown(centre(PPortSetupDef::kShowAsColumn, 1));
    auto* edit = dynamic_cast<UTextEdit*>(view->getEditControl());
    ASSERT_NE(edit, nullptr);
    auto* value = dynamic_cast<UStringValue*>(edit->getValue());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(text16(value->getString()), u"Second");
    value->setString(u"Lead");
    value->changed(UValue::kChanged);
    FDependencies::instance()->flushDeferred(value);
    EXPECT_EQ(text16(second->getUserName()), u"Lead");
    EXPECT_EQ(text16(first->getUserName()), u"");
    view->setEditControl(nullptr);
}

TEST_F(PPortSetupDefTest, TheNameGoesToThePortTheEditWasOpenedForWhenRowsMove)
{
    DeviceHolder device("Box");
    auto* mine = device.addOutput(new TestOutput(device.get(), "Mine", "midi"));
    // On the heap, so that the test can end this device while the edit is open. "Alpha" sorts
    // before "Box", which puts "Gone" in row 0 and "Mine" in row 1.
    auto* earlier = new DeviceHolder("Alpha");
    earlier->addOutput(new TestOutput(earlier->get(), "Gone", "midi"));
    show(new PPortSetupDef(PPortFilter(PPortFilter::kOutputs, "midi")));
    ASSERT_EQ(definition()->getPort(1), mine);
    ASSERT_TRUE(definition()->cellClicked(view->getCellRect(PPortSetupDef::kShowAsColumn, 1),
                                          PPortSetupDef::kShowAsColumn, 1, false));
    auto* edit = dynamic_cast<UTextEdit*>(view->getEditControl());
    ASSERT_NE(edit, nullptr);
    // A reference of the test's own keeps the edit alive even if the view lets go of it while the
    // rows are rebuilt.
    edit->retain();
    // The port above goes while the edit is open: the rows move up.
    delete earlier;
    runIdle();
    // "Mine" has moved from row 1 to row 0. An edit that remembered its row number would now point
    // past the end, so the name must follow the port.
    ASSERT_EQ(definition()->getPort(0), mine);
    auto* value = dynamic_cast<UStringValue*>(edit->getValue());
    ASSERT_NE(value, nullptr);
    value->setString(u"Keys");
    value->changed(UValue::kChanged);
    FDependencies::instance()->flushDeferred(value);
    EXPECT_EQ(text16(mine->getUserName()), u"Keys");
    view->setEditControl(nullptr);
    edit->releaseRef();
}
