// Port values: the menu of port choices, the observed connection and the popup.

#include "model/devices/ports/pportvalue.h"

#include "gui/menus/umenu.h"
#include "devicetesting.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/ucolumnlist.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/udesktop.h"
#include "model/devices/ports/pportdescriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace DeviceTesting;
using Veltraxon::String;

namespace
{

// Adds nothing to RegistryTest; it gives these tests a suite name of their own.
class PPortValueTest : public RegistryTest
{
};

// Replaces the popup's runner for as long as the scope lives, so that popup() calls a function of
// the test instead of waiting for a user. The runner's result stands for the user's: true accepts
// the selected row, false cancels.
struct PortValuePopupScope
{
    explicit PortValuePopupScope(UMatrixPopupSelector::Runner runner)
        : previous(UMatrixPopupSelector::setRunner(std::move(runner)))
    {
    }
    // Being a destructor, this also puts the old runner back when a failed assertion leaves the
    // test early.
    ~PortValuePopupScope() { UMatrixPopupSelector::setRunner(previous); }
    UMatrixPopupSelector::Runner previous;
};

// Owns the reference that comes with new and gives it back at the end of the scope. Declared after
// the devices in each test, it is destroyed before them. Copying is ruled out because two holders
// would release the same reference twice.
struct PortValueHolder
{
    explicit PortValueHolder(PPortValue* value) : value(value) {}
    ~PortValueHolder() { value->releaseRef(); }
    PortValueHolder(const PortValueHolder&) = delete;
    PortValueHolder& operator=(const PortValueHolder&) = delete;
    PPortValue* operator->() const { return value; }
    PPortValue* value;
};

// The menu's texts, as the popup shows it.
std::vector<std::u16string> menuOf(PPortValue* value)
{
    std::vector<std::u16string> items;
    // The titles are read inside the runner, since the menu has its items only while the popup is
    // up.
    PortValuePopupScope scope(
        [&](UMatrixPopupSelector&)
        {
            UMenu* menu = value->getMenu();
            for (int32 i = 0; i < menu->getItemCount(); ++i)
                items.push_back(text16(menu->getItem(i)->getTitle()));
            // Cancels, so reading the menu leaves the value as it was.
            return false;
        });
    value->popup(UPoint{0, 0});
    return items;
}

std::u16string textOf(PPortValue* value)
{
    String text;
    value->toString(text);
    return text16(text);
}

// Counts the messages with code 1 and ignores all others. A test must remove it from the value
// before it goes out of scope.
struct PortValueCounter : CmObject
{
    void update(CmObject*, int32 code) override
    {
        if (code == 1) ++count;
    }
    int32 count = 0;
};

// The view a recording port draws for; it has no device.
struct PortValueTestView
{
    UView portView;
};

// Records texts and lines (from the pen position), and keeps the pen colour
// and font set for them.
class PortValueRecordingPort : private PortValueTestView, public UDrawPort
{
public:
    // UDrawPort needs the view's address at construction. Bases are built in the order they are
    // listed, so the view in PortValueTestView already exists here; as a member of this class it
    // would be built too late.
    PortValueRecordingPort() : UDrawPort(&portView) {}
    void setPenColor(int32 index) override { penColor = UColor(index); }
    void setFont(const UFont& newFont) override { font = newFont; }
    UFont& getFont() override { return font; }
    void drawString(const char16* text, const Veltraxon::Rect& rect, int32, int32) override
    {
        strings.push_back(text16(String(text)));
        rects.push_back(rect);
        // Taken from the font in force at the moment of drawing, so each string keeps its own
        // style even if the font changes afterwards.
        bold.push_back((font.getStyle() & UFont::kBold) != 0);
    }
    void moveTo(const Veltraxon::Point& p) override { pen = p; }
    // Moves the pen along, so successive calls record a connected run of lines. moveTo(9, 24) and
    // then lineTo(111, 24) is stored as {9, 24, 111, 24}.
    void lineTo(const Veltraxon::Point& p) override
    {
        lines.push_back({pen.x, pen.y, p.x, p.y});
        pen = p;
    }
    const UColor& getPenColor() const { return penColor; }
    std::vector<std::u16string> strings;
    std::vector<URect> rects;
    std::vector<bool> bold;
    std::vector<std::array<int32, 4>> lines;
    UColor penColor{UColor::kWhite};
    UFont font;
    Veltraxon::Point pen;
};

} // namespace

TEST_F(PPortValueTest, AnObservingValueOffersTheOtherDirectionWithoutAliases)
{
    DeviceHolder synth("Synth");
    auto* out = synth.addOutput(new TestMultiOutput(synth.get(), "Out", "midi", "system"));
    DeviceHolder a("A Device");
    auto* inA = a.addInput(new TestInput(a.get(), "In A", "midi", "system"));
    auto* hidden = a.addInput(new TestInput(a.get(), "Hidden In", "midi", "system"));
    auto* virtualIn = a.addInput(new TestInput(a.get(), "Virtual In", "midi", "virtual"));
    auto* audioIn = a.addInput(new TestInput(a.get(), "Audio In", "audio", "system"));
    a.addOutput(new TestMultiOutput(a.get(), "Other Out", "midi"));
    // An alias port that the registry knows but the menu must leave out. The test gives back its
    // own reference to the descriptor once the port is created.
    auto* descriptor = new PPortDescriptor;
    descriptor->id.assign("O|Gone|In");
    descriptor->type.assign("midi");
    registry->createAliasPort(descriptor);
    descriptor->releaseRef();
    hidden->setVisible(false);

    // The filter asks for both directions, but the observed port is an output and the value
    // narrows the choice to inputs. The null type lets midi and audio ports through alike.
    PortValueHolder value(new PPortValue(out, PPortFilter(PPortFilter::kBothDirections, nullptr)));
    EXPECT_EQ(value->getFilter().direction, PPortFilter::kInputs);
    EXPECT_EQ(value->getValue(), 0);
    EXPECT_EQ(textOf(value.value), u"Not Connected");
    // Three ports remain, each in a group of its own behind a separator: audio, virtual and
    // system. The hidden input, the alias and the other output are missing.
    EXPECT_EQ(menuOf(value.value), (std::vector<std::u16string>{u"Not Connected", u"~-~", u"Audio In", u"~-~",
                                                                u"Virtual In", u"~-~", u"In A"}));

    // The hidden port is offered while it is the observed port's connection.
    out->connect(hidden);
    // The value learns of the observed port's new connection in the idle cycle; until then it
    // would still show the old choice.
    runIdle();
    EXPECT_EQ(value->getValue(), hidden->getRuntimeID());
    EXPECT_EQ(textOf(value.value), u"Hidden In");
    const auto withHidden = menuOf(value.value);
    EXPECT_NE(std::find(withHidden.begin(), withHidden.end(), u"Hidden In"), withHidden.end());
    EXPECT_EQ(value->getMenu()->getItemCount(), 0); // the menu exists only while shown
    (void)inA;
    (void)virtualIn;
    (void)audioIn;
    out->disconnectAll();
    runIdle();
}

TEST_F(PPortValueTest, ConnectionsAreSummarisedAndRenamesRedrawWithoutReselecting)
{
    DeviceHolder device("Device");
    auto* out = device.addOutput(new TestMultiOutput(device.get(), "Out", "midi"));
    auto* in = device.addInput(new TestInput(device.get(), "In", "midi"));
    DeviceHolder users("Users");
    std::vector<PPort*> peers;
    for (const char8* name : {"A", "B", "C"})
        peers.push_back(users.addInput(new TestInput(users.get(), name, "midi")));
    String summary;
    // False tells the caller that there is no connection to describe.
    EXPECT_FALSE(PPortValue::describeConnections(out, summary));
    for (PPort* peer : peers)
        out->connect(peer);
    ASSERT_TRUE(PPortValue::describeConnections(out, summary));
    // Only the first two peers are named and dots stand for the rest. With two peers left the text
    // ends in the space after the second bracket.
    EXPECT_EQ(text16(summary), u"[ A ] [ B ] ...");
    out->disconnect(peers[2]);
    PPortValue::describeConnections(out, summary);
    EXPECT_EQ(text16(summary), u"[ A ] [ B ] ");

    PortValueHolder value(new PPortValue(in, PPortFilter()));
    // Connected after the value was made, so the selection comes from the observed port's notice
    // and not from the constructor.
    in->connect(out);
    runIdle();
    EXPECT_EQ(value->getValue(), out->getRuntimeID());
    PortValueCounter counter;
    // Added only now, so the updates that led to the first selection are not counted.
    value->addDependent(&counter);

    // A rename redraws the value but does not reselect it.
    DeviceHolder spare("Spare");
    auto* other = spare.addOutput(new TestMultiOutput(spare.get(), "Other", "midi"));
    EXPECT_EQ(counter.count, 1); // the registration of "Other" (100)
    in->disconnectAll();         // the dependency's notice waits for the idle cycle
    in->connect(other);
    // Taken after the reconnection and before the rename, so the difference below belongs to the
    // rename alone.
    const int32 before = counter.count;
    out->setUserName(u"Renamed");
    // The rename is reported at once. The reselection to "Other" is still pending at this point,
    // which is why the value goes on naming the renamed port.
    EXPECT_EQ(counter.count, before + 1);
    EXPECT_EQ(value->getValue(), out->getRuntimeID()); // not reselected
    runIdle();
    EXPECT_EQ(value->getValue(), other->getRuntimeID());

    // When the peer leaves the registry the value shows "Not Connected".
    spare->removeOutputPort(other);
    EXPECT_EQ(value->getValue(), 0);
    EXPECT_EQ(textOf(value.value), u"Not Connected");
    value->removeDependent(&counter);
    for (PPort* peer : peers)
        peer->disconnectAll();
    runIdle();
}

TEST_F(PPortValueTest, ConfirmingTheObservedConnectionUpdatesOnlyWhenItDiffers)
{
    DeviceHolder device("Device");
    auto* in = device.addInput(new TestInput(device.get(), "In", "midi"));
    auto* out = device.addOutput(new TestMultiOutput(device.get(), "Out", "midi"));
    PortValueHolder value(new PPortValue(in, PPortFilter()));
    PortValueCounter counter;
    value->addDependent(&counter);
    value->confirmObserved();
    // Nothing is connected and the value is 0, so selection and connection agree and no update
    // goes out.
    EXPECT_EQ(counter.count, 0);
    // With notices off the selection can follow the connection to `out` without raising the
    // counter, which keeps the counts below exact.
    value->enableNotify(false);
    in->connect(out);
    runIdle(); // reselects without telling anybody
    value->enableNotify(true);
    EXPECT_EQ(counter.count, 0);
    // Moves the value away from the connection, which still stands: that is the first update.
    // Confirming then finds 0 against the connected port, selects it again and sends the second.
    value->setValue(0);
    EXPECT_EQ(counter.count, 1);
    value->confirmObserved();
    EXPECT_EQ(counter.count, 2);

    // A copy observes the same port with a reference of its own.
    const int32 references = in->getRefCount();
    auto* copy = static_cast<PPortValue*>(value->clone());
    EXPECT_EQ(copy->getObservedPort(), in);
    EXPECT_EQ(in->getRefCount(), references + 1);
    copy->releaseRef();
    EXPECT_EQ(in->getRefCount(), references);
    value->removeDependent(&counter);
    in->disconnectAll();
    runIdle();
}

TEST_F(PPortValueTest, ThePopupShowsTwoColumnsKeepsRowsOnTheWorkAreaAndSetsTheChoice)
{
    DeviceHolder device("Device");
    auto* observed = device.addInput(new TestInput(device.get(), "Observed", "midi"));
    std::vector<PPort*> outs;
    // Enough rows to outgrow a work area 400 high, so the popup has to scroll.
    for (int32 i = 0; i < 30; ++i)
    {
        const std::string name = "Output " + std::to_string(i);
        outs.push_back(device.addOutput(new TestMultiOutput(device.get(), name.c_str(), "midi")));
    }
    DeviceHolder users("Users");
    auto* user = users.addInput(new TestInput(users.get(), "User", "midi"));
    // A single connected port among the choices is enough to bring up the second column. It also
    // makes "Output 1" one that the preselection would pass over.
    outs[1]->connect(user);
    PortValueHolder value(new PPortValue(observed, PPortFilter()));

    // The work area is shared by the whole process, so it is saved here and put back right after
    // the popup.
    const URect savedArea = UDesktop::getWorkArea();
    UDesktop::setWorkArea(URect{0, 0, 1000, 400});
    UScheme* scheme = UScheme::current();
    const int32 rowHeight = scheme->getMetric(UScheme::kListRowHeight);
    const int32 header = scheme->getMetric(UScheme::kMargin);
    // What the runner sees is copied out here, so the checks can follow after the popup has
    // closed.
    URect frame;
    int32 rows = 0, selected = -1, columnCount = 0, firstWidth = 0;
    bool scrolls = false;
    {
        PortValuePopupScope scope(
            [&](UMatrixPopupSelector& selector)
            {
                frame = selector.getFrame();
                UMatrixView* view = selector.getView();
                rows = view->getRowCount();
                selected = view->firstSelectedRow();
                scrolls = view->hasVerticalScrollBar();
                columnCount = view->getColumnList()->countColumns();
                firstWidth = view->getColumnList()->columnAt(0)->getWidth();
                // The user picks the row of "Output 1", the separator first.
                selector.select(1);
                EXPECT_EQ(view->firstSelectedRow(), 2); // the separator cannot be chosen
                // Row 0 is "Not Connected", row 1 the separator and row 2 "Output 0", so row 3 is
                // "Output 1".
                selector.select(3);
                return true;
            });
        // Asked for at 300 with the work area ending at 400, only 100 pixels would be left below.
        // The popup must therefore move up to keep its twelve rows, while the left edge stays at
        // 50.
        EXPECT_TRUE(value->popup(UPoint{50, 300}));
    }
    UDesktop::setWorkArea(savedArea);
    EXPECT_EQ(rows, 32);       // "Not Connected", a separator and 30 ports
    EXPECT_EQ(selected, 2);    // no port chosen yet: the first port without connection
    EXPECT_EQ(columnCount, 2); // one port is connected somewhere
    EXPECT_GE(firstWidth, PPortValue::kMinimumFirstColumn);
    EXPECT_TRUE(scrolls);
    EXPECT_LE(frame.top + header + 12 * rowHeight, 400); // at least twelve rows on the work area
    EXPECT_GE(frame.top, 0);
    EXPECT_EQ(frame.left, 50);
    EXPECT_EQ(value->getValue(), outs[1]->getRuntimeID());
    EXPECT_TRUE(observed->isConnected() == false); // the value only chose; the owner connects
    outs[1]->disconnectAll();
}

TEST_F(PPortValueTest, ASmallPopupKeepsItsPlaceAndACancelChangesNothing)
{
    DeviceHolder device("Device");
    auto* observed = device.addInput(new TestInput(device.get(), "Observed", "midi"));
    auto* out = device.addOutput(new TestMultiOutput(device.get(), "Short", "midi"));
    PortValueHolder value(new PPortValue(observed, PPortFilter()));
    URect frame;
    int32 selected = -1, columns = 0;
    // One runner serves both popups of this test; the second overwrites what the first one
    // recorded.
    PortValuePopupScope scope(
        [&](UMatrixPopupSelector& selector)
        {
            frame = selector.getFrame();
            selected = selector.getView()->firstSelectedRow();
            columns = selector.getView()->getColumnList()->countColumns();
            EXPECT_FALSE(selector.getView()->hasVerticalScrollBar());
            return false;
        });
    EXPECT_FALSE(value->popup(UPoint{10, 20}));
    // The first column fits the icon and the widest text in bold; no second one.
    UFont bold(UScheme::current()->getFont(9));
    bold.setStyle(UFont::kBold);
    // Row height for the icon, the widest text and 10 more, but at least 100. With a row height of
    // 16, a text of 60 gives 86 and so 100, while a text of 80 gives 106. The text is measured in
    // bold because the current row is drawn bold.
    const int32 first = std::max(100, UScheme::current()->getMetric(UScheme::kListRowHeight) +
                                          bold.getStringWidth(u"Not Connected") + 10);
    EXPECT_EQ(frame.top, 20);
    EXPECT_EQ(frame.getWidth(), first);
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(selected, 2); // the first port without connection

    // Connected: the current port's row, and a column for its connections.
    observed->connect(out);
    runIdle();
    EXPECT_FALSE(value->popup(UPoint{10, 20}));
    EXPECT_EQ(columns, 2);
    UFont plain(UScheme::current()->getFont(9));
    // Measured with the summary's trailing space, as describeConnections() writes it, and in the
    // plain font.
    const int32 second = plain.getStringWidth(u"[ Observed ] ") + 10;
    EXPECT_EQ(frame.getWidth(), first + second);
    // Still row 2, now as the row of the current port and no longer as the first one without a
    // connection.
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(value->getValue(), out->getRuntimeID());
    observed->disconnectAll();
    runIdle();
}

TEST_F(PPortValueTest, CellsDrawSeparatorsTheCurrentPortInBoldAndItsConnections)
{
    DeviceHolder device("Device");
    auto* observed = device.addInput(new TestInput(device.get(), "Observed", "midi"));
    auto* current = device.addOutput(new TestMultiOutput(device.get(), "Current", "midi"));
    auto* other = device.addOutput(new TestMultiOutput(device.get(), "Other", "midi"));
    DeviceHolder users("Users");
    auto* user = users.addInput(new TestInput(users.get(), "User", "midi"));
    other->connect(user);
    // Connected before the value is made, so the value starts out with "Current" selected and
    // needs no idle cycle first.
    observed->connect(current);
    PortValueHolder value(new PPortValue(observed, PPortFilter()));
    PortValuePopupScope scope(
        [&](UMatrixPopupSelector& selector) -> bool
        {
            // The rows are 0 "Not Connected", 1 the separator, 2 "Current" and 3 "Other". Neither
            // the separator nor a row past the end can be selected.
            auto* definition = static_cast<PPortSelectionDef*>(selector.getView()->getDefinition());
            EXPECT_FALSE(definition->isRowSelectable(1));
            EXPECT_TRUE(definition->isRowSelectable(0));
            EXPECT_FALSE(definition->isRowSelectable(99));
            PortValueRecordingPort port;
            const URect cell{10, 16, 110, 32};
            EXPECT_TRUE(definition->drawCell(port, cell, 0, 1)); // the separator
            // The separator runs at half height, (16 + 32) / 2 = 24, and one pixel beyond the cell
            // on either side, from 9 to 111.
            EXPECT_EQ(port.lines, (std::vector<std::array<int32, 4>>{{9, 24, 111, 24}}));
            EXPECT_EQ(port.getPenColor(), UColor(0));
            EXPECT_TRUE(definition->drawCell(port, cell, 0, 2)); // "Current": checked and bold
            // One line from the separator plus two strokes for the check mark.
            EXPECT_EQ(port.lines.size(), 3u);
            EXPECT_EQ(port.strings.back(), u"Current");
            EXPECT_TRUE(port.bold.back());
            // The text starts 16 to the right of the cell's edge, 10 + 16 = 26, which leaves room
            // for the mark.
            EXPECT_EQ(port.rects.back(), (URect{26, 16, 110, 32}));
            EXPECT_TRUE(definition->drawCell(port, cell, 0, 3)); // "Other": plain
            EXPECT_FALSE(port.bold.back());
            // Bold set for the current row must not carry over into the rows drawn after it with
            // the same port.
            EXPECT_FALSE(port.getFont().getStyle() & UFont::kBold);
            EXPECT_TRUE(definition->drawCell(port, cell, 1, 3));
            EXPECT_EQ(port.strings.back(), u"[ User ] ");
            // "Not Connected" has no connections to list, and row 40 does not exist; for both the
            // definition reports that it drew nothing.
            EXPECT_FALSE(definition->drawCell(port, cell, 1, 0));
            EXPECT_FALSE(definition->drawCell(port, cell, 0, 40));
            return false;
        });
    // The checks run inside the runner, which cancels, so the result of the popup is of no
    // interest here.
    value->popup(UPoint{0, 0});
    observed->disconnectAll();
    other->disconnectAll();
    runIdle();
}
