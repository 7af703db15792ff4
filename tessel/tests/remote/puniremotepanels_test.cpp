// The generic remote's table and bank panels on a small studio: the table's
// buttons (add, delete, learn, import with Shift), its in-place editors and
// menus, the bank cells and their menus, and the bank buttons.
#include "remotetesting.h"

#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "testsupport/testsupport.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/files/ufileselector.h"
#include "gui/menus/umenu.h"
#include "gui/text/utextedit.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"
#include "remote/premotedevicedirectory.h"
#include "remote/puniremotepanels.h"
#include "remote/remotetext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace RemoteTesting;
using RemoteText::utf8Of;
using Entry = PUniRemoteControlEntry;

namespace
{

// The user's answers to the next pop-ups: the entry of that title (empty:
// cancel); every pop-up's entries are kept with their state.
struct PanelMenuPlayer
{
    // One menu row as it stood when the pop-up opened. A submenu heading is kept with a trailing
    // "/" and with fixed states (not checked, enabled), so those two flags mean something for
    // plain entries only.
    struct Shown
    {
        std::string title;
        bool checked;
        bool enabled;
    };
    // Used up from the front, one per pop-up, whether or not the title is found. Once the list is
    // empty, further pop-ups are cancelled.
    std::vector<std::string> picks;
    // One flat list per pop-up in the order they opened. Cancelled pop-ups count too, so a test's
    // index is the number of earlier clicks that opened a menu.
    std::vector<std::vector<Shown>> menus;
    UMenu::PopupRunner before;

    // Walks the menu depth first and writes a submenu's entries straight after its heading. The
    // answer is passed by reference through the recursion, so a pick is found at any depth and the
    // first match wins.
    static void collect(UMenu& menu, std::vector<Shown>& out, const std::string& pick, int32& answer)
    {
        for (int32 i = 0; i < menu.getItemCount(); ++i)
        {
            UCommandMenuItem* item = menu.getItem(i);
            const std::string title = utf8Of(item->getTitle());
            // An item that names the menu being walked as its own submenu is taken as a plain
            // entry; following it would recurse without end.
            if (UMenu* sub = item->getSubMenu(); sub && sub != &menu && item->isA("UMenu"))
            {
                out.push_back({title + "/", false, true});
                collect(*sub, out, pick, answer);
                continue;
            }
            out.push_back({title, item->isChecked(), item->isEnabled()});
            // The menu answers with the entry's tag, not its position. An empty pick matches
            // nothing, even an entry without a title. The enabled state is recorded but not
            // consulted here.
            if (!pick.empty() && title == pick && answer < 0) answer = item->getTag();
        }
    }

    PanelMenuPlayer()
    {
        // The runner holds a pointer to this player, so it must not stay installed longer than the
        // player lives; the destructor puts the earlier one back.
        before = UMenu::setPopupRunner(
            [this](UMenu& menu, const UPoint&) -> int32
            {
                // Taken as a copy, because the next line removes the string from the list.
                const std::string pick = picks.empty() ? "" : picks.front();
                if (!picks.empty()) picks.erase(picks.begin());
                // Stays -1 when the pick is empty or no entry has that title, which the menu
                // receives as a cancel.
                int32 answer = -1;
                menus.emplace_back();
                collect(menu, menus.back(), pick, answer);
                return answer;
            });
    }
    ~PanelMenuPlayer() { UMenu::setPopupRunner(before); }

    // Asking for a pop-up that did not open throws from at(), which fails the test instead of
    // reading past the list.
    std::vector<std::string> titles(size_t menu) const
    {
        std::vector<std::string> out;
        for (const Shown& each : menus.at(menu)) out.push_back(each.title);
        return out;
    }
    // Gives the first entry of that title, or null. Submenus must be asked for with their "/":
    // "Mirelo Synth/" finds the heading, "Mirelo Synth" does not.
    const Shown* find(size_t menu, const std::string& title) const
    {
        for (const Shown& each : menus.at(menu))
            if (each.title == title) return &each;
        return nullptr;
    }
};

// Counts the changes an object tells.
struct Changes : CmObject
{
    // Keeps the codes in the order they arrive and drops the sender, so a test can check both that
    // something was told and exactly how often.
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

// Each test gets a fresh remote in the studio. The two panels are built on first use, so a test
// can change the remote before its panel sees it.
class RemotePanels : public RemoteStudioTest
{
protected:
    void SetUp() override
    {
        RemoteStudioTest::SetUp();
        // The name is kept because the restart test builds a second remote under the same one.
        name = uniqueName("Panel Remote");
        remote = new PUniRemote(name.c_str());
        ASSERT_TRUE(studio->addDevice(remote, 0));
        remote->activatePorts();
        remote->reset();
    }
    void TearDown() override
    {
        // The panels were built on the remote, so they are released before the remote leaves the
        // studio. Either may be null when a test did not need it.
        if (table) table->releaseRef();
        if (banks) banks->releaseRef();
        studio->removeDevice(remote);
        RemoteStudioTest::TearDown();
    }
    // The same panel is returned for the whole test. A test that replaces the remote must release
    // the panel and set the pointer to null, or this goes on returning the one built on the old
    // remote.
    PUniCtrlEntryListView* tablePanel()
    {
        if (!table) table = new PUniCtrlEntryListView(remote);
        return table;
    }
    PUniBankEntryListView* bankPanel()
    {
        if (!banks) banks = new PUniBankEntryListView(remote);
        return banks;
    }
    // Asked from the remote at each call, since tests replace the map with setControlMap and a
    // stored pointer would go stale.
    PUniRemoteControlMap* map() { return remote->getControlMap(); }
    // Reads the text from the table's definition, the same source the matrix draws from, so no
    // window or drawing is needed.
    std::string tableCell(int32 column, int32 row)
    {
        return utf8Of(tablePanel()->getDefinition()->getCellText(column, row));
    }
    std::string bankCell(int32 column, int32 row)
    {
        return utf8Of(bankPanel()->getDefinition()->getCellText(column, row));
    }
    // Calls the definition's click handler directly with the cell's own rectangle, which is where
    // an in-place editor or a menu is placed.
    void clickTable(int32 column, int32 row)
    {
        UMatrixView* matrix = tablePanel()->getMatrix();
        tablePanel()->getDefinition()->cellClicked(matrix->getCellRect(column, row), column, row, false);
    }
    void clickBank(int32 column, int32 row)
    {
        UMatrixView* matrix = bankPanel()->getMatrix();
        bankPanel()->getDefinition()->cellClicked(matrix->getCellRect(column, row), column, row, false);
    }
    // Presses a panel's button as a click does: its value to the maximum.
    void press(UView* button)
    {
        // A fatal assertion leaves only this helper, not the calling test. It stands before the
        // cast so that a missing button is reported and not dereferenced.
        ASSERT_NE(button, nullptr);
        auto* control = static_cast<UControl*>(button);
        // The value is changed first and then told with update(), so whoever listens to the button
        // finds it at its maximum.
        control->getValue()->setValue(control->getValue()->getMax());
        control->getValue()->update();
    }

    std::string name;
    PUniRemote* remote = nullptr;
    PUniCtrlEntryListView* table = nullptr;
    PUniBankEntryListView* banks = nullptr;
};

} // namespace

TEST_F(RemotePanels, AddMakesAnUntitledControlWithoutSelectionAndACopyOfTheSelectedOne)
{
    // Rows count from zero, so the old count is also the index of the next control to be added,
    // and one more is the index of the second.
    const int32 before = map()->count();
    ASSERT_EQ(tablePanel()->getMatrix()->getRowCount(), before);
    Changes heard;
    map()->addDependent(&heard);
    press(tablePanel()->getButton(PUniCtrlEntryListView::kAdd));
    ASSERT_EQ(map()->count(), before + 1);
    EXPECT_EQ(tablePanel()->getMatrix()->getRowCount(), before + 1);
    const UniControlData& made = map()->getEntry(before)->getData();
    EXPECT_EQ(utf8Of(made.name), "Untitled");
    EXPECT_EQ(made.status, Entry::kController);
    EXPECT_EQ(made.channel, 0);
    EXPECT_EQ(made.address, 0);
    // The highest value a 7-bit data byte can carry.
    EXPECT_EQ(made.maxValue, 127u);
    EXPECT_EQ(made.flags, 0u) << "neither receives nor transmits";
    EXPECT_FALSE(heard.codes.empty()) << "the table tells its growth";

    // With a row selected the new control copies it.
    UniControlData& source = map()->getEntry(3)->getData();
    // Every field gets a value that differs from what a new untitled control holds (controller,
    // channel 0, address 0, maximum 127, no flags), so a control made from the defaults cannot
    // pass for a copy.
    source.status = Entry::kNoteOn;
    source.channel = 5;
    source.address = 60;
    source.maxValue = 100;
    source.flags = Entry::kReceive | Entry::kRelative;
    tablePanel()->getMatrix()->setSelectedRow(3);
    // Called directly to check its result as well; the button above covers the way from the click.
    // The first addition took index "before", so this one lands at before + 1.
    ASSERT_TRUE(tablePanel()->addControl());
    const UniControlData& copy = map()->getEntry(before + 1)->getData();
    EXPECT_EQ(utf8Of(copy.name), utf8Of(source.name));
    EXPECT_EQ(copy.status, Entry::kNoteOn);
    EXPECT_EQ(copy.channel, 5);
    EXPECT_EQ(copy.address, 60);
    EXPECT_EQ(copy.maxValue, 100u);
    EXPECT_EQ(copy.flags, Entry::kReceive | Entry::kRelative);
    // The listener lives on the stack and must be taken off the map before the test returns.
    map()->removeDependent(&heard);
}

TEST_F(RemotePanels, DeleteRemovesTheRowInEveryBank)
{
    const int32 before = map()->count();
    // With a single bank the loop below could not tell "every bank" from "the current bank".
    ASSERT_GE(remote->countBanks(), 2);
    // Kept as a string of its own, because the control moves from row 1 to row 0 when the first
    // row goes.
    const std::string second = utf8Of(map()->getEntry(1)->getName());
    tablePanel()->getMatrix()->setSelectedRow(0);
    press(tablePanel()->getButton(PUniCtrlEntryListView::kDelete));
    EXPECT_EQ(map()->count(), before - 1);
    EXPECT_EQ(tablePanel()->getMatrix()->getRowCount(), before - 1);
    EXPECT_EQ(utf8Of(map()->getEntry(0)->getName()), second);
    // Bank rows and table rows are matched by index. A bank that kept its row would have each
    // later control drive its neighbour's target.
    for (int32 i = 0; i < remote->countBanks(); ++i) EXPECT_EQ(remote->getBank(i)->rowCount(), before - 1) << i;
    // Nothing selected: nothing goes.
    EXPECT_FALSE(tablePanel()->deleteControl());
    EXPECT_EQ(map()->count(), before - 1);
}

TEST_F(RemotePanels, LearnTakesTheLastMessageAndWithoutOneChangesNothing)
{
    // The map notes incoming messages in this record. Cleared, it stands for "nothing received
    // yet", which the first press of Learn has to recognise.
    auto* record = new UniControlData;
    record->clear();
    map()->setLearnRecord(record);
    tablePanel()->getMatrix()->setSelectedRow(2);
    // A copy, not a reference: a reference would follow the entry and the comparison below could
    // never fail.
    const UniControlData before = map()->getEntry(2)->getData();
    press(tablePanel()->getButton(PUniCtrlEntryListView::kLearn));
    const UniControlData& unchanged = map()->getEntry(2)->getData();
    EXPECT_EQ(unchanged.status, before.status);
    EXPECT_EQ(unchanged.channel, before.channel);
    EXPECT_EQ(unchanged.address, before.address);

    // The surface moves a knob: controller 74 on MIDI channel 3.
    int32 index = -1;
    int32 value = 0;
    // The status byte 0xB2 holds the message type in its high half (0xB0, controller) and the
    // channel in its low half, counted from zero: 2 is MIDI channel 3. The outputs do not matter
    // here, only that the map saw the message.
    map()->translate(0xB2, 74, 10, index, value);
    EXPECT_TRUE(tablePanel()->learn());
    const UniControlData& learned = map()->getEntry(2)->getData();
    EXPECT_EQ(learned.status, Entry::kController);
    EXPECT_EQ(learned.channel, 2);
    EXPECT_EQ(learned.address, 74);
    // The entry stores channel 2 and the cell shows it counted from one.
    EXPECT_EQ(tableCell(2, 2), "3");
}

TEST_F(RemotePanels, TheAddressAndMaximumEditorsStopAtWhatTheControlCanSend)
{
    struct Case
    {
        // The status decides the limit; the column chooses the field, 3 for the address and 4 for
        // the maximum.
        uint8 status;
        int32 column;
        const char16* typed;
        int32 expected;
    };
    // A parameter number goes out as two 7-bit bytes: 16383 at most.
    for (const Case& c : {Case{Entry::kController, 3, u"200", 127}, Case{Entry::kController, 3, u"99", 99},
                          Case{Entry::kNRPN, 3, u"32767", 16383}, Case{Entry::kRPN, 3, u"9000", 9000},
                          Case{Entry::kController, 4, u"500", 127}, Case{Entry::kNRPN, 4, u"20000", 16383}})
    {
        // Set before the click, so that the editor opens for a control of this kind. An address
        // typed as 200 ends at 127 for a controller, while an NRPN takes up to 127 * 128 + 127 =
        // 16383.
        map()->getEntry(1)->getData().status = c.status;
        clickTable(c.column, 1);
        // Fetched after every click, since each click opens the editor for a different cell or
        // limit.
        UValue* edit = tablePanel()->getDefinition()->getEditValue();
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(tablePanel()->getMatrix()->getEditControl(), nullptr);
        // Stands for typing the text and confirming it; the entry must hold the limited number as
        // soon as this returns.
        edit->fromString(c.typed);
        const UniControlData& data = map()->getEntry(1)->getData();
        EXPECT_EQ(c.column == 3 ? int32(data.address) : int32(data.maxValue), c.expected)
            << int(c.status) << " " << c.column;
    }
}

TEST_F(RemotePanels, StatusChannelAndFlagMenusSetTheEntry)
{
    PanelMenuPlayer player;
    // One answer for each of the three clicks below, in order: status, channel, flags.
    player.picks = {"Ctrl-NRPN", "16", "Transmit"};
    clickTable(1, 0);
    clickTable(2, 0);
    // Read after the status and channel were chosen and before the flag menu opens, so the later
    // comparison shows the effect of the last choice alone.
    const uint32 flagsBefore = map()->getEntry(0)->getData().flags;
    clickTable(5, 0);
    ASSERT_EQ(player.menus.size(), 3u);
    EXPECT_EQ(player.titles(0).size(), 10u);
    EXPECT_EQ(player.titles(0).front(), "Controller");
    EXPECT_EQ(player.titles(1).size(), 16u);
    EXPECT_EQ(player.titles(2), (std::vector<std::string>{"Receive", "Transmit", "Relative"}));
    const UniControlData& data = map()->getEntry(0)->getData();
    EXPECT_EQ(data.status, Entry::kNRPN);
    // The menu counts channels from one and the entry from zero: "16" is stored as 15 and shown as
    // "16" again.
    EXPECT_EQ(data.channel, 15);
    // Choosing a flag toggles it: exclusive or turns a set Transmit off and a clear one on, and
    // the other flags have to stay as they were.
    EXPECT_EQ(data.flags, flagsBefore ^ Entry::kTransmit);
    EXPECT_EQ(tableCell(2, 0), "16");
}

TEST_F(RemotePanels, AQuickControlTableOffersOnlyImportAndExport)
{
    auto* quick = new PUniQuickControlMap;
    quick->fillQuickControls();
    // The map is exchanged before the panel is built, because the panel under test has to find the
    // quick controls when it decides on its buttons.
    remote->setControlMap(quick);
    // Built and released here and not through tablePanel(), so the fixture's own panel stays
    // unused in this test.
    auto* panel = new PUniCtrlEntryListView(remote);
    EXPECT_NE(panel->getButton(PUniCtrlEntryListView::kImport), nullptr);
    EXPECT_NE(panel->getButton(PUniCtrlEntryListView::kExport), nullptr);
    for (int32 tag : {PUniCtrlEntryListView::kAdd, PUniCtrlEntryListView::kDelete, PUniCtrlEntryListView::kLearn})
        EXPECT_EQ(panel->getButton(tag), nullptr) << tag;
    EXPECT_EQ(panel->getMatrix()->getRowCount(), 8);
    panel->releaseRef();
}

namespace
{
// What a file dialog was asked for, copied out of the request so that it can be checked after the
// dialog call has returned.
struct SeenRequest
{
    int32 kind = -1;
    std::string prompt;
    std::vector<std::pair<std::string, uint32>> types;
};
// The runner is a free function without an object to write to, so the last request is kept in a
// static that the function and the test share.
SeenRequest& seenRequest()
{
    static SeenRequest seen;
    return seen;
}
// Leaves the answer untouched, which stands for the user cancelling: no file is read or written
// while the request is noted.
void cancelAndNote(const UFileSelector::Request& request, UFileSelector::Answer&)
{
    SeenRequest& seen = seenRequest();
    // Starts from an empty record each time; otherwise the types of the four cases would pile up
    // in one list.
    seen = SeenRequest{};
    seen.kind = request.kind;
    // A request without a prompt is noted as an empty string, so the null pointer never reaches
    // the string constructor.
    seen.prompt = utf8Of(Veltraxon::String(request.prompt ? request.prompt : u""));
    if (request.types)
        for (int32 i = 0; i < request.types->count(); ++i)
        {
            auto* type = static_cast<FFileType*>(request.types->at(i));
            seen.types.push_back({utf8Of(type->getName()), type->getMacType()});
        }
}
} // namespace

TEST_F(RemotePanels, ImportAndExportAskForTheXmlTypeAndWithShiftForTheBinaryOne)
{
    UFileSelector::Runner before = UFileSelector::setRunner(&cancelAndNote);
    struct Case
    {
        int32 button;
        bool shift;
        int32 kind;
        const char* prompt;
        uint32 type;
    };
    // Both buttons are tried with and without Shift. Only the type number may change with the key;
    // the prompt and the dialog kind belong to the button.
    for (const Case& c : {Case{PUniCtrlEntryListView::kImport, false, UFileSelector::kOpenFile, "Import Generic Remote", 0x54455854},
                          Case{PUniCtrlEntryListView::kImport, true, UFileSelector::kOpenFile, "Import Generic Remote", 0x47524D54},
                          Case{PUniCtrlEntryListView::kExport, false, UFileSelector::kSaveFile, "Export Generic Remote", 0x54455854},
                          Case{PUniCtrlEntryListView::kExport, true, UFileSelector::kSaveFile, "Export Generic Remote", 0x47524D54}})
    {
        // Set before the press, because the panel looks at the key while it handles the click.
        // Each case sets it anew, so Shift does not carry over from the case before.
        UController::instance().setModifiers(c.shift ? UController::kShift : 0);
        press(tablePanel()->getButton(c.button));
        const SeenRequest& seen = seenRequest();
        EXPECT_EQ(seen.kind, c.kind) << c.button << c.shift;
        EXPECT_EQ(seen.prompt, c.prompt);
        // A fatal check, since the next lines index the first type.
        ASSERT_EQ(seen.types.size(), 1u);
        EXPECT_EQ(seen.types[0].first, "Generic Remote");
        EXPECT_EQ(seen.types[0].second, c.type) << c.button << c.shift;
    }
    // The controller is one shared instance; Shift left held here would change what later tests'
    // clicks do.
    UController::instance().setModifiers(0);
    UFileSelector::setRunner(before);
}

TEST_F(RemotePanels, BankCellsShowTheControlAndWhatItDrives)
{
    PUniRemoteBank* bank = bankPanel()->getCurrentBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bankPanel()->getMatrix()->getRowCount(), bank->rowCount());
    // The preset bank: the first control drives the first mixer channel's fader.
    EXPECT_EQ(bankCell(0, 0), utf8Of(map()->getEntry(0)->getName()));
    // The bank names the mixer "QEB Mixer"; the cell shows the device found.
    auto* first = static_cast<PUniRemoteBankValueEntry*>(bank->getEntry(0, -1));
    // The cast above is unchecked, so the kind is confirmed before anything that only a value
    // entry has is read.
    ASSERT_EQ(first->getKind(), PUniRemoteBankValueEntry::kKind);
    EXPECT_EQ(utf8Of(*bank->getDeviceName(first->getAddress().device)), "QEB Mixer");
    EXPECT_EQ(bankCell(1, 0), "Qeb Mixer");
    EXPECT_EQ(bankCell(2, 0), "Channel 1");
    // The test mixer has three channels: the fourth row's number stays a number.
    EXPECT_EQ(bankCell(2, 3), "3");

    // A command, a plain description and no entry at all.
    bank->getDescription()->replaceCurrent(1, new PUniRemoteBankCommandEntry("Transport", "Start", 1, -1));
    // A plain description made with -1 is how these tests make a row unassigned; several tests use
    // it to empty a row first.
    bank->getDescription()->replaceCurrent(2, new PUniDescription(-1));
    // A command row uses the same columns differently: the word "Command" instead of a device,
    // then the category, then the action.
    EXPECT_EQ(bankCell(1, 1), "Command");
    EXPECT_EQ(bankCell(2, 1), "Transport");
    EXPECT_EQ(bankCell(3, 1), "Start");
    EXPECT_EQ(bankCell(1, 2), "Not Assigned");
    EXPECT_EQ(bankCell(2, 2), "");

    // A row the table has no control for shows "---".
    auto* map2 = new PUniRemoteControlMap("Two");
    // The table gets just one control, so a further row in the bank has no control to name.
    map2->addNewEntry("One", 0xB0, 0, 1, 127, 1);
    auto* longer = new PUniRemoteBank(map2, "Longer");
    // Adds a row at the end of the bank, beyond the table's single control; that last row is the
    // one checked below.
    longer->getDescription()->addPlaceholderRow();
    remote->addBank(longer);
    remote->setControlMap(map2);
    // addBank appends, so the new bank has the highest index. Without this step the panel would
    // still show the bank chosen before.
    remote->getBankValue().editValue(remote->countBanks() - 1);
    ASSERT_EQ(bankPanel()->getCurrentBank(), longer);
    EXPECT_EQ(bankCell(0, longer->rowCount() - 1), "---");
}

namespace
{
// A device whose sub-controller "slots" is a node "Slot 2" owning a gain
// (tag 7, short name "Gain") and a level without a short name (tag 8).
class PtSlot : public PDeviceNode
{
public:
    PtSlot() : PDeviceNode("slot2", u"Slot 2")
    {
        // The tag given here is what a value's owner is asked about later: 7 has a short name in
        // getInfo, 8 has none.
        gain.setController(this, 7, false);
        level.setController(this, 8, false);
    }
    // Answers come back as integers that hold pointers. Whatever is not recognised, including the
    // short name of tag 8, is left to the base class.
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override
    {
        if (selector == kInfoShortTitle && indexOrTag == 7) return reinterpret_cast<std::intptr_t>(u"Gain");
        // Converted to UValue* before it becomes an integer, because the receiver turns the
        // integer back into a UValue*. If the base part sat at another offset, the address of the
        // derived object would be the wrong one.
        if (selector == kInfoValueByName && name && std::string(name) == "Gain")
            return reinterpret_cast<std::intptr_t>(static_cast<UValue*>(&gain));
        if (selector == kInfoValueByName && name && std::string(name) == "Level")
            return reinterpret_cast<std::intptr_t>(static_cast<UValue*>(&level));
        return PDeviceNode::getInfo(selector, indexOrTag, name);
    }
    UIntValue gain{0, 127};
    UIntValue level{0, 127};
};

class PtSlotBox : public PDevice
{
public:
    explicit PtSlotBox(const char8* name) : PDevice(name)
    {
        setTitle(u"Slot Box");
        // The slot already exists here, since member initialisers run before the constructor's
        // body.
        addChild(slot);
        // Its controller is a bare CmObject and no device node, so there is no owner whose display
        // name could go in front.
        loose.setController(&foreign, 9, false);
    }
    // Finds the sub-controller by the part of a path before the colon; any other name gives null.
    CmObject* queryValue(const char8* name) override
    {
        return name && std::string(name) == "slots" ? static_cast<CmObject*>(slot) : nullptr;
    }
    // Only "loose" is answered here. Paths such as "slots:Gain" go to the base class.
    UValue* findValueByPath(const char8* path) override
    {
        return path && std::string(path) == "loose" ? static_cast<UValue*>(&loose) : PDevice::findValueByPath(path);
    }
    PtSlot* slot = new PtSlot;
    // Declared before the value that refers to it, so it is built earlier and destroyed later.
    CmObject foreign;
    UIntValue loose{0, 127};
};
} // namespace

// A named value's cell puts the display names of its owners before the
// short name its owner gives; without an owning node or a short name the
// cell shows the name as stored.
TEST_F(RemotePanels, ANamedValuesCellShowsItsOwnersBeforeItsShortName)
{
    auto* box = new PtSlotBox("Slot Box");
    ASSERT_TRUE(studio->addDevice(box, 0));
    PUniRemoteBank* bank = bankPanel()->getCurrentBank();
    ASSERT_NE(bank, nullptr);
    bank->addDevice("Slot Box");
    // The name just added is the last in the bank's device list, and a value address refers to a
    // device by this index.
    const int32 device = bank->deviceCount() - 1;
    struct Case
    {
        const char8* valueName;
        std::string shown;
    };
    // For "slots:Gain" the node is titled "Slot 2" and tag 7 has the short name "Gain", which
    // gives "Slot 2 Gain". The other three each lack one piece: a short name, an owning node, or
    // the value itself.
    const Case cases[] = {
        {"slots:Gain", "Slot 2 Gain"},   // owner below the addressed device
        {"slots:Level", "slots:Level"},  // no short name
        {"loose", "loose"},              // owned by no node
        {"slots:Missing", "slots:Missing"},
    };
    for (const Case& c : cases)
    {
        UniValueAddress address;
        address.device = device;
        address.channel = UniValueAddress::kDeviceItself;
        // Marks the address as one that goes by name; a choice made by tag leaves this false.
        address.hasValueName = true;
        address.valueName.assign(c.valueName);
        bank->getDescription()->replaceCurrent(0, new PUniRemoteBankValueEntry(address, -1));
        EXPECT_EQ(bankCell(3, 0), c.shown) << c.valueName;
    }
    studio->removeDevice(box);
}

TEST_F(RemotePanels, TheDeviceMenuLeavesOutTheMultitrackAndSelectedNeedsASelectedChannelValue)
{
    auto* multitrack = new PDevice("QEB Multitrack");
    // The device really is in the studio, so its absence from the menu below comes from the menu
    // and not from a failed setup.
    ASSERT_TRUE(studio->addDevice(multitrack, 0));
    // A device whose node offers no selected channel.
    struct NoSelection : PDevice
    {
        NoSelection() : PDevice("Plain Box")
        {
            setTitle(u"Plain Box");
        }
        // Hides only the selected-channel value; all other tags are answered as for any device.
        UValue* getParameterByTag(int32 tag) override
        {
            return tag == kSelectionTag ? nullptr : PDevice::getParameterByTag(tag);
        }
    };
    auto* plain = new NoSelection;
    ASSERT_TRUE(studio->addDevice(plain, 0));
    PUniRemoteBank* bank = bankPanel()->getCurrentBank();
    struct Case
    {
        const char* device;
        bool selectedEnabled;
    };
    // The mixer has a selected-channel value (tag 4000), the plain box none.
    int32 row = 5;
    for (const Case& c : {Case{"Qeb Mixer", true}, Case{"Plain Box", false}})
    {
        // A new player for each case, so the pop-up indices start at 0 again and the earlier
        // runner is back between the cases.
        PanelMenuPlayer player;
        // The empty second answer cancels the channel menu, which is opened only to look at its
        // entries.
        player.picks = {c.device, ""};
        // An empty row chooses a device: a default value entry on it.
        bank->getDescription()->replaceCurrent(row, new PUniDescription(-1));
        clickBank(1, row);
        ASSERT_EQ(player.menus.size(), 1u);
        EXPECT_EQ(player.titles(0)[0], "Not Assigned");
        EXPECT_EQ(player.titles(0)[1], "Command");
        EXPECT_EQ(player.find(0, "QEB Multitrack"), nullptr);
        // Read after the click, because choosing a device puts a new entry in place of the plain
        // description.
        PUniDescription* entry = bank->getEntry(row, -1);
        ASSERT_EQ(entry->getKind(), PUniRemoteBankValueEntry::kKind) << c.device;
        EXPECT_EQ(bankCell(1, row), c.device);

        clickBank(2, row);
        ASSERT_EQ(player.menus.size(), 2u);
        const PanelMenuPlayer::Shown* selected = player.find(1, "Selected");
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->enabled, c.selectedEnabled) << c.device;
        EXPECT_TRUE(player.find(1, "Device")->enabled);
        // The second case gets a row of its own and does not meet the first one's assignment.
        ++row;
    }
    studio->removeDevice(plain);
    studio->removeDevice(multitrack);
}

namespace
{
// "Mirelo Synth": "Cutoff" and "Resonance" in its root unit, the unit "Filter
// Env" with "Attack" and, nested in it, the unit "Curve" with "Shape".
struct PanelSynth
{
    PanelSynth()
    {
        // The returned numbers are the parameters' tags; the tests compare them with stored
        // addresses and pass them to getParameterByTag.
        cutoff = synth->parameter(synth->root, 0, u"Cutoff");
        resonance = synth->parameter(synth->root, 1, u"Resonance");
        QebUnitNode* envelope = synth->unit(synth->root, 5, u"Filter Env");
        attack = synth->parameter(envelope, 2, u"Attack");
        shape = synth->parameter(synth->unit(envelope, 6, u"Curve"), 3, u"Shape");
    }
    // The titles the instrument's values show in a menu, submenus ending in "/".
    static std::vector<std::string> menuTitles()
    {
        // The order is the one in which collect() flattens the menu: root parameters without a
        // heading, then each unit's heading followed by its entries. It has to match the
        // constructor.
        return {"Cutoff", "Resonance", "Filter Env/", "Attack", "Curve/", "Shape"};
    }
    // Not released by this struct: a test either hands the synth to the studio and removes it
    // there or releases it itself.
    RtInstrument* synth = new RtInstrument("Mirelo Synth");
    int32 cutoff, resonance, attack, shape;
};

// The titles from `first` on, as many as `count`.
std::vector<std::string> panelTitlesFrom(const std::vector<std::string>& titles, const std::string& first,
                                         size_t count)
{
    auto at = std::find(titles.begin(), titles.end(), first);
    // A missing title gives an empty list, so the caller's comparison fails and prints what it
    // expected.
    if (at == titles.end()) return {};
    return std::vector<std::string>(at, std::min(titles.end(), at + std::ptrdiff_t(count)));
}
} // namespace

// An instrument channel's value menu ends in a submenu of its instrument's
// parameters, grouped as the plug-in groups them; a choice is stored as the
// path below the channel's sub-controller and reaches the parameter.
TEST_F(RemotePanels, AnInstrumentChannelOffersItsInstrumentsParametersAsPaths)
{
    PanelSynth instrument;
    // The mixer starts with three channels, so index 3 is the new fourth one, and
    // removeChannelAt(3) takes the same one out at the end.
    mixer->addChannel(new RtInstrumentChannel("Channel 4", 3, instrument.synth));
    PUniRemoteBank* bank = bankPanel()->getCurrentBank();
    const int32 row = 5;
    bank->getDescription()->replaceCurrent(row, new PUniDescription(-1));
    PanelMenuPlayer player;
    // Six answers for six clicks: device, channel and parameter; a cancelled look at the checked
    // entry; then another channel and a cancelled look at its values.
    player.picks = {"Qeb Mixer", "Channel 4", "Attack", "", "Channel 1", ""};
    // Left to right is the order needed: the channel menu depends on the chosen device and the
    // value menu on the chosen channel.
    clickBank(1, row);
    clickBank(2, row);
    clickBank(3, row);
    ASSERT_EQ(player.menus.size(), 3u);
    std::vector<std::string> expected{"Mirelo Synth/"};
    for (const std::string& title : PanelSynth::menuTitles()) expected.push_back(title);
    const std::vector<std::string> titles = player.titles(2);
    // Asks for one title more than expected, so any entry after the submenu would make the lists
    // differ.
    EXPECT_EQ(panelTitlesFrom(titles, "Mirelo Synth/", expected.size() + 1), expected)
        << "the instrument's submenu is the menu's last";
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Quick Controls/"), titles.end()) << "the channel's paths first";

    auto* entry = static_cast<PUniRemoteBankValueEntry*>(bank->getEntry(row, -1));
    ASSERT_EQ(entry->getKind(), PUniRemoteBankValueEntry::kKind);
    const UniValueAddress& address = entry->getAddress();
    ASSERT_TRUE(address.hasValueName);
    // The part before the colon names the channel's sub-controller; the part after it finds the
    // parameter by its tag.
    EXPECT_EQ(utf8Of(address.valueName), "synthController:[Tag:" + std::to_string(instrument.attack) + "]");
    idlePass();
    EXPECT_EQ(remote->resolveValue(address), instrument.synth->getParameterByTag(instrument.attack));
    // Needed beside the comparison above, which would also hold if both sides were null.
    EXPECT_NE(remote->resolveValue(address), nullptr);

    // Opened again, the chosen parameter is checked.
    clickBank(3, row);
    ASSERT_EQ(player.menus.size(), 4u);
    EXPECT_TRUE(player.find(3, "Attack")->checked);
    EXPECT_FALSE(player.find(3, "Cutoff")->checked);

    // A channel without an instrument has no such submenu.
    clickBank(2, row);
    clickBank(3, row);
    ASSERT_EQ(player.menus.size(), 6u);
    // Pop-up 4 was the channel menu and 5 is the value menu of "Channel 1".
    EXPECT_EQ(player.find(5, "Mirelo Synth/"), nullptr);
    EXPECT_EQ(player.find(5, "Attack"), nullptr);

    // The row is emptied first, so the bank no longer points at the channel and the instrument
    // when they go.
    bank->getDescription()->replaceCurrent(row, new PUniDescription(-1));
    mixer->removeChannelAt(3);
    // This synth was only given to a channel and not to the studio, so the test gives up its
    // reference itself.
    instrument.synth->release();
}

// A plug-in device's value menu: the device's values, its root unit's merged
// in, every unit the plug-in describes in a submenu of its own name; a choice
// is stored by tag.
TEST_F(RemotePanels, APlugInDevicesValuesAreGroupedByItsUnitsAndChosenByTag)
{
    PanelSynth instrument;
    ASSERT_TRUE(studio->addDevice(instrument.synth, 0));
    PUniRemoteBank* bank = bankPanel()->getCurrentBank();
    const int32 row = 5;
    bank->getDescription()->replaceCurrent(row, new PUniDescription(-1));
    PanelMenuPlayer player;
    player.picks = {"Mirelo Synth", "Device", "Shape", ""};
    clickBank(1, row);
    clickBank(2, row);
    clickBank(3, row);
    ASSERT_EQ(player.menus.size(), 3u);
    const std::vector<std::string> titles = player.titles(2);
    const std::vector<std::string> units = PanelSynth::menuTitles();
    ASSERT_GE(titles.size(), units.size());
    // Compares only the end of the menu. The device may list values of its own first, and their
    // number does not matter here.
    EXPECT_EQ(std::vector<std::string>(titles.end() - std::ptrdiff_t(units.size()), titles.end()), units);

    auto* entry = static_cast<PUniRemoteBankValueEntry*>(bank->getEntry(row, -1));
    ASSERT_EQ(entry->getKind(), PUniRemoteBankValueEntry::kKind);
    const UniValueAddress& address = entry->getAddress();
    EXPECT_EQ(address.channel, UniValueAddress::kDeviceItself);
    EXPECT_FALSE(address.hasValueName);
    // Unlike an instrument behind a mixer channel, the device is addressed directly, so the
    // parameter's tag is enough and no path is stored.
    EXPECT_EQ(address.tag, instrument.shape);
    idlePass();
    EXPECT_NE(remote->resolveValue(address), nullptr);
    EXPECT_EQ(remote->resolveValue(address), instrument.synth->getParameterByTag(instrument.shape));

    clickBank(3, row);
    ASSERT_EQ(player.menus.size(), 4u);
    EXPECT_TRUE(player.find(3, "Shape")->checked);
    EXPECT_FALSE(player.find(3, "Attack")->checked);

    bank->getDescription()->replaceCurrent(row, new PUniDescription(-1));
    // The synth was added to the studio here, so it leaves through the studio and not through
    // release().
    studio->removeDevice(instrument.synth);
}

// The bank names a device for the first time when a row is assigned to it:
// the surface's control drives the device's value as soon as the edit is
// taken, not only after another bank was chosen.
TEST_F(RemotePanels, ARowAssignedToADeviceTheBankDidNotNameDrivesItAtOnce)
{
    PanelSynth instrument;
    ASSERT_TRUE(studio->addDevice(instrument.synth, 0));
    ASSERT_TRUE(remote->connectInput(surfaceSource()));
    PUniRemoteBank* bank = bankPanel()->getCurrentBank();
    const int32 row = 5;
    const UniControlData& control = map()->getEntry(row)->getData();
    // The message sent below is a controller message; a row of another kind would not react to it.
    ASSERT_EQ(control.status, Entry::kController);
    // Counted before the assignment, so that the check below proves the name was added by the
    // click and was not there already.
    const int32 names = bank->deviceCount();
    bank->getDescription()->replaceCurrent(row, new PUniDescription(-1));
    PanelMenuPlayer player;
    player.picks = {"Mirelo Synth", "Device", "Shape"};
    clickBank(1, row);
    clickBank(2, row);
    clickBank(3, row);
    ASSERT_EQ(bank->deviceCount(), names + 1) << "the device's name joined the bank";
    idlePass();

    UValue* shape = instrument.synth->getParameterByTag(instrument.shape);
    ASSERT_NE(shape, nullptr);
    const float before = shape->getNormalized();
    // Builds the message this row's control listens to: the controller status with the channel in
    // its low half, the address, and the highest value. 127 of 127 has to arrive as 1.0.
    surfaceSends({uint8(0xB0 | control.channel), uint8(control.address), 127});
    idlePass();
    // Shows that the value moved at all; without it a parameter already at its maximum would pass
    // the next check.
    EXPECT_NE(shape->getNormalized(), before);
    EXPECT_FLOAT_EQ(shape->getNormalized(), 1.0f);

    bank->getDescription()->replaceCurrent(row, new PUniDescription(-1));
    // Gives the remote a pass to take in the emptied row before the device it drove is removed.
    idlePass();
    studio->removeDevice(instrument.synth);
}

TEST_F(RemotePanels, NotAssignedOnAnEmptyRowChangesNothingAndCommandMakesACommandEntry)
{
    PUniRemoteBank* bank = bankPanel()->getCurrentBank();
    bank->getDescription()->replaceCurrent(4, new PUniDescription(-1));
    // Kept to compare by address: the same pointer afterwards means the entry was not even
    // replaced by an equal one.
    PUniDescription* plain = bank->getEntry(4, -1);
    Changes heard;
    bank->addDependent(&heard);
    PanelMenuPlayer player;
    player.picks = {"Not Assigned", "Command"};
    clickBank(1, 4);
    EXPECT_EQ(bank->getEntry(4, -1), plain);
    // An unchanged row must not be told as a change either.
    EXPECT_TRUE(heard.codes.empty());
    clickBank(1, 4);
    PUniDescription* command = bank->getEntry(4, -1);
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->getKind(), PUniRemoteBankCommandEntry::kKind);
    EXPECT_EQ(static_cast<PUniRemoteBankCommandEntry*>(command)->flags, 1u);
    EXPECT_FALSE(heard.codes.empty());

    // The category menu ends with "Remote"; its action menu lists the bank
    // steps and the banks.
    player.picks = {"Remote", "Bank Decrement"};
    clickBank(2, 4);
    clickBank(3, 4);
    EXPECT_EQ(player.menus.at(2).back().title, "Remote");
    EXPECT_EQ(player.titles(3)[0], "Bank Increment");
    // Two bank steps, increment and decrement, followed by one entry per bank.
    EXPECT_EQ(player.titles(3).size(), size_t(2 + remote->countBanks()));
    // Read through the pointer taken before the two clicks: the category and action menus change
    // this entry and do not replace it.
    EXPECT_EQ(utf8Of(static_cast<PUniRemoteBankCommandEntry*>(command)->action), "Bank Decrement");
    bank->removeDependent(&heard);
}

TEST_F(RemotePanels, RenamingToTheSameNameStillTellsAChangeAndTheLastBankStays)
{
    PUniRemoteBank* bank = bankPanel()->getCurrentBank();
    const std::string name = utf8Of(bank->getName());
    Changes heard;
    bankPanel()->addDependent(&heard);
    press(bankPanel()->getButton(PUniBankEntryListView::kRename));
    UTextEdit* edit = bankPanel()->getRenameEdit();
    ASSERT_NE(edit, nullptr);
    Veltraxon::String same(name.c_str());
    // The edit takes 16-bit text, so the string is converted before text16() is read.
    same.toWideString();
    edit->getValue()->fromString(same.text16());
    EXPECT_EQ(utf8Of(bank->getName()), name);
    // Exactly one change with code 1: the same name is still told, and it is told once.
    EXPECT_EQ(heard.codes, (std::vector<int32>{1}));
    edit->getValue()->fromString(u"Faders");
    EXPECT_EQ(utf8Of(bank->getName()), "Faders");
    bankPanel()->removeDependent(&heard);

    // Delete down to one bank; the last one stays.
    while (remote->countBanks() > 1) ASSERT_TRUE(bankPanel()->deleteBank());
    press(bankPanel()->getButton(PUniBankEntryListView::kDelete));
    EXPECT_EQ(remote->countBanks(), 1);
    EXPECT_NE(bankPanel()->getCurrentBank(), nullptr);

    // Add moves the selector to the new last bank.
    press(bankPanel()->getButton(PUniBankEntryListView::kAdd));
    EXPECT_EQ(remote->countBanks(), 2);
    // The selector counts from zero, so 1 is the second and newest bank.
    EXPECT_EQ(remote->getBankValue().getValue(), 1);
    EXPECT_EQ(bankPanel()->getCurrentBank(), remote->getBank(1));
    FMessage apply("Apply");
    EXPECT_TRUE(bankPanel()->notify(apply));
}

namespace
{
// A static for the same reason as the noted request above: the runner is a free function and needs
// a place the test can write to.
std::string& chosenPath()
{
    static std::string path;
    return path;
}
// The user picks the test's file in every open and save dialog.
void answerWithPath(const UFileSelector::Request&, UFileSelector::Answer& answer)
{
    // Adding a path makes the answer count as a confirmed dialog; cancelAndNote adds none.
    answer.paths.add(new FNPath(FNPath::fromNative(chosenPath(), FPath::kFile)));
}
} // namespace

TEST_F(RemotePanels, AControlAddedLearnedAndAssignedIsExportedAndImportedAgainAfterARestart)
{
    QuivraTesting::TempFolder temp("remotepanels");
    // Must be set before the first dialog opens, since the runner only reads it.
    chosenPath() = temp.at("Surface.xml");
    ASSERT_TRUE(remote->connectInput(surfaceSource()));
    auto* record = new UniControlData;
    record->clear();
    map()->setLearnRecord(record);

    // "Add" makes "Untitled"; the surface moves a knob (controller 21 on
    // channel 2) and "Learn" takes it.
    press(tablePanel()->getButton(PUniCtrlEntryListView::kAdd));
    const int32 row = map()->count() - 1;
    // Learn works on the selected row, so the new last row is selected explicitly.
    tablePanel()->getMatrix()->setSelectedRow(row);
    // 0xB1 is a controller message with channel index 1, shown to the user as channel 2; 21 is the
    // address and 64 the knob's position.
    surfaceSends({0xB1, 21, 64});
    // The message has to be processed before Learn is pressed, or the record would still be empty.
    idlePass();
    press(tablePanel()->getButton(PUniCtrlEntryListView::kLearn));
    const UniControlData& learned = map()->getEntry(row)->getData();
    ASSERT_EQ(learned.status, Entry::kController);
    ASSERT_EQ(learned.channel, 1);
    ASSERT_EQ(learned.address, 21);

    // Its bank row drives the mixer's first channel's fader.
    PanelMenuPlayer player;
    player.picks = {"Qeb Mixer", "Channel 1"};
    PUniRemoteBank* bank = bankPanel()->getCurrentBank();
    // The bank must have gained a row with the table, because the same row index is used for both
    // from here on.
    ASSERT_EQ(bank->rowCount(), map()->count());
    clickBank(1, row);
    clickBank(2, row);
    auto* entry = static_cast<PUniRemoteBankValueEntry*>(bank->getEntry(row, -1));
    ASSERT_EQ(entry->getKind(), PUniRemoteBankValueEntry::kKind);
    // The fader's tag is written straight into the entry, which spares the test a third menu.
    entry->getAddress().tag = PUniStandardMIDIRemoteBank::kFaderTag;
    EXPECT_EQ(bankCell(2, row), "Channel 1");

    UFileSelector::Runner before = UFileSelector::setRunner(&answerWithPath);
    UController::instance().setModifiers(0);
    press(tablePanel()->getButton(PUniCtrlEntryListView::kExport));
    ASSERT_TRUE(std::filesystem::exists(chosenPath())) << "Export wrote the description";
    // Copied now, because the bank goes with its remote before the name is looked up again.
    const std::string bankName = utf8Of(bank->getName());

    // A restart: a new remote of the same name reads the description back.
    remote->storeDeviceSettings();
    table->releaseRef();
    // Set to null so that tablePanel() builds a panel for the new remote and TearDown does not
    // release the old one a second time.
    table = nullptr;
    banks->releaseRef();
    banks = nullptr;
    studio->removeDevice(remote);
    remote = new PUniRemote(name.c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    remote->activatePorts();
    remote->reset();
    ASSERT_EQ(map()->count(), row + 1);
    EXPECT_EQ(utf8Of(map()->getEntry(row)->getName()), "Untitled");
    EXPECT_EQ(map()->getEntry(row)->getData().address, 21);
    EXPECT_EQ(map()->getEntry(row)->getData().channel, 1);
    // Looked up by name, since the bank is a new object after the restart and the old pointer
    // belongs to the removed remote.
    PUniRemoteBank* again = remote->getBank(remote->findBankByName(bankName.c_str()));
    ASSERT_NE(again, nullptr);
    auto* back = static_cast<PUniRemoteBankValueEntry*>(again->getEntry(row, -1));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getKind(), PUniRemoteBankValueEntry::kKind);
    EXPECT_EQ(back->getAddress().channel, 0);

    // "Import" of the same file through the panel gives the same table and
    // selects the first bank.
    remote->getBankValue().editValue(2);
    press(tablePanel()->getButton(PUniCtrlEntryListView::kImport));
    EXPECT_EQ(map()->count(), row + 1);
    EXPECT_EQ(tablePanel()->getMatrix()->getRowCount(), row + 1);
    EXPECT_EQ(remote->getActiveBank(), remote->getBank(0));
    // The path runner stays installed for both the export and the import and is taken off only
    // here.
    UFileSelector::setRunner(before);
}
