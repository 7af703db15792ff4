// The preset choice: the node's choice value over a bank tree, the node's
// preset paths, the choice control's popup menu and preset browser, and the
// browser's informer with its filter and idle apply.

#include "model/devices/presets/ppresetchoice.h"

#include "base/components/fapplicationhooks.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "devicetesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "model/devices/presets/ppresetbank.h"
#include "model/devices/presets/ppresetchoicevalue.h"
#include "presettesting.h"
#include "testsupport/skintemplate.h"

#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DeviceTesting;
using namespace PresetTesting;

namespace
{

// A bank with named presets whose presets may be renamed and whose current
// preset is settable; selecting counts.
class NamedBank : public PPresetBank
{
public:
    // The names are moved in, and their position in the list is the preset's index within this
    // bank. The number in the whole tree is a different one: index 1 of the bank "First" in
    // ChoiceFixture is number 4.
    NamedBank(const char16* title, std::vector<std::u16string> names)
        : PPresetBank(title, nullptr), names(std::move(names))
    {
    }
    CmObject* clone() const override { return new NamedBank(*this); }

    int32 getBankKind() override { return 0; }
    int32 countPresets() override { return static_cast<int32>(names.size()); }
    // An index outside the list gives null, not an empty text. The pointer leads into the stored
    // string, so it holds only until that preset is renamed or the list changes.
    const char16* getPresetName(int32 index) override
    {
        return index >= 0 && index < countPresets() ? names[static_cast<size_t>(index)].c_str() : nullptr;
    }
    int32 getCurrentPreset(PDeviceNode* /*node*/) override { return current; }
    bool canRenamePresets() override { return renamable; }
    // Checks the index and the name but not renamable, so it would rename in a locked bank too.
    // Asking canRenamePresets first is left to the caller, which the typed text test depends on.
    bool renamePreset(const char16* name, int32 index) override
    {
        if (index < 0 || index >= countPresets() || !name) return false;
        names[static_cast<size_t>(index)] = name;
        return true;
    }
    // The index is recorded before the base class applies the preset, so the list counts each
    // request, whatever the base returns. Tests read an empty list as "nothing was applied".
    bool selectPreset(int32 index, PDeviceNode* node) override
    {
        selected.push_back(index);
        return PPresetBank::selectPreset(index, node);
    }

    // The new bank is handed to addChild and the returned pointer is only borrowed: callers keep
    // it to change names or flags, and do not release it.
    NamedBank* addBank(const char16* title, std::vector<std::u16string> presetNames)
    {
        auto* bank = new NamedBank(title, std::move(presetNames));
        addChild(bank);
        return bank;
    }

    std::vector<std::u16string> names;
    int32 current = 0;
    bool renamable = false;
    std::vector<int32> selected;
};

// Makes "prefix 0", "prefix 1" and so on. The number is one digit, i % 10, so names repeat from
// the eleventh on: entry 10 is "P 0" again. Tests that look a preset up by name therefore keep to
// ten or fewer per prefix.
std::vector<std::u16string> numbered(const char16* prefix, int32 count)
{
    std::vector<std::u16string> names;
    for (int32 i = 0; i < count; ++i)
        names.push_back(std::u16string(prefix) + u" " + std::u16string(1, char16(u'0' + i % 10)));
    return names;
}

// The node with a preset bank tree of its own: root 3, sub-banks 2 and 4.
struct ChoiceFixture
{
    // The initialisers run in the order the members are declared, and first and second need root
    // to exist, so that order must stay. The tree is complete before setBank hands it to the node.
    // Numbers run through the root's presets, then each sub-bank: Root 0 to 2 are 0 to 2, First 0
    // and 1 are 3 and 4, Second 0 to 3 are 5 to 8.
    ChoiceFixture()
        : node(new BankNode("Synth")), root(new NamedBank(u"Root", numbered(u"Root", 3))),
          first(root->addBank(u"First", numbered(u"First", 2))),
          second(root->addBank(u"Second", numbered(u"Second", 4)))
    {
        node->setBank(root);
    }
    // Only the node is released here; the bank pointers are borrowed and must not be used after
    // it.
    ~ChoiceFixture() { node->releaseRef(); }
    ChoiceFixture(const ChoiceFixture&) = delete;
    ChoiceFixture& operator=(const ChoiceFixture&) = delete;

    PPresetChoiceValue* choice() { return node->getPresetChoice(); }

    BankNode* node;
    NamedBank* root;
    NamedBank* first;
    NamedBank* second;
};

// Gives the text as the value itself would show it, converted to a standard string so that tests
// can compare it with a literal.
std::u16string textOf(UValue* value)
{
    Veltraxon::String text;
    value->toString(text);
    return text16(text);
}

// Records the usage hook.
class UsageHooks : public FApplicationHooks
{
public:
    // Installing replaces the process-wide hooks, so the earlier ones are kept and put back by the
    // destructor. Nested instances must end in reverse order, which local variables do by
    // themselves.
    UsageHooks() : previous(FApplicationHooks::current()) { FApplicationHooks::install(this); }
    ~UsageHooks() { FApplicationHooks::install(previous); }
    UsageHooks(const UsageHooks&) = delete;
    UsageHooks& operator=(const UsageHooks&) = delete;

    void showStartStatus(const char16_t* /*text*/) override {}
    // The texts are copied into strings, so the list stays valid after the caller's pointers are
    // gone.
    void usage(const char* category, const char* action) override { used.emplace_back(category, action); }

    std::vector<std::pair<std::string, std::string>> used;

private:
    FApplicationHooks* previous;
};

// Plays the user's part for popup menus.
class MenuScript
{
public:
    // The runner set here is called in place of showing a menu, and its result stands for the
    // chosen item's tag. A script that returns -1 plays a user who cancels. The lambda holds this,
    // which is why the class cannot be copied and must outlive its use as runner.
    explicit MenuScript(std::function<int32(UMenu&, const UPoint&)> answer)
    {
        previous = UMenu::setPopupRunner(
            [this, answer](UMenu& menu, const UPoint& where)
            {
                shown++;
                // The parameter hides the member of the same name, so the member has to be reached
                // through this.
                this->where = where;
                return answer(menu, where);
            });
    }
    ~MenuScript() { UMenu::setPopupRunner(previous); }
    MenuScript(const MenuScript&) = delete;
    MenuScript& operator=(const MenuScript&) = delete;

    int32 shown = 0;
    UPoint where;

private:
    UMenu::PopupRunner previous;
};

// The browser's description: a tree and a filter field.
class BrowserTemplate
{
public:
    // Replaces the class that the description names "TextEdit" by a factory making a plain
    // UTextEdit of the element's size. It must be in place before the browser is opened, since the
    // views are built from the description then.
    BrowserTemplate()
    {
        UIWizard::replaceControlClass("TextEdit",
                                      [](FViewNode* element, IController*) -> UView*
                                      { return new UTextEdit(element->getRect(), 0, nullptr, nullptr, 0); });
    }
    ~BrowserTemplate() { UIWizard::replaceControlClass("TextEdit", nullptr); }
    BrowserTemplate(const BrowserTemplate&) = delete;
    BrowserTemplate& operator=(const BrowserTemplate&) = delete;

private:
    // The order of the two elements matters: the filter field comes first, and the filter field
    // test fetches it as sub-view 0 of the content.
    QuivraTesting::SkinTemplate skin{"PopupPresetBrowser", "size='0,0,230,320'",
                                     "<control name='filter' class='TextEdit' size='0,0,230,20'/>"
                                     "<view name='tree' size='0,20,230,300'/>"};
};

// A window on the desktop holding a control at a place on the screen.
struct ControlInWindow
{
    // The control is added before the window goes on the desktop. Its rectangle is relative to the
    // window, so its place on the screen is the sum of both origins. The destructor releases no
    // control, unlike the test that makes one without a window.
    ControlInWindow(PDeviceNode* node, const URect& windowFrame, const URect& controlRect)
        : window(new UWindow(windowFrame, 0, u"Editor")), control(new PPresetChoice(controlRect, 0, node))
    {
        window->addView(control);
        UDesktop::addWindow(window);
    }
    ~ControlInWindow()
    {
        // Closing the browser is put off to the idle pass, so one pass runs after the window is
        // closed. Otherwise work still waiting would carry over into the next test.
        window->close();
        runIdle();
    }
    ControlInWindow(const ControlInWindow&) = delete;
    ControlInWindow& operator=(const ControlInWindow&) = delete;

    UWindow* window;
    PPresetChoice* control;
};

// Keeps the process-wide filter as the test found it.
class FilterScope
{
public:
    // Copies the filter at the start, so a test may change it freely. The scope has to be made
    // before the first setFilter call.
    FilterScope() : saved(PPresetChoiceInformer::getFilter()) {}
    ~FilterScope()
    {
        // The filter belongs to the process but is set through a member, so an informer without
        // bank and node is made just for this call.
        PPresetChoiceInformer informer(nullptr, nullptr);
        saved.toWideString();
        informer.setFilter(saved.text16());
    }
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;

private:
    FString saved;
};

// Folds the informer's two answers into one: a result of zero or less counts as no icon and gives
// null, whatever was written to the variable.
UBitmap* presetIcon(GTreeInformer& informer, CmObject* object)
{
    UBitmap* icon = nullptr;
    return informer.getObjectIcon(object, false, icon) > 0 ? icon : nullptr;
}

// Lists the titles of the children in the informer's own order, so comparing with a list also
// tests the order of banks and presets.
std::vector<std::u16string> textsOf(GTreeInformer& informer, CmObject* object)
{
    CmArray children(0, 10);
    // The array owns what the informer puts in, so the objects go when it does. The titles are
    // copied into strings before that.
    children.ownership = 1;
    int32 options = 0;
    informer.getSubObjects(object, children, options);
    std::vector<std::u16string> texts;
    for (int32 i = 0; i < children.count(); ++i)
        texts.emplace_back(informer.getTitle(children.at(i)));
    return texts;
}

// Sends "Idle" at a time that lies `quiet` ms after the last event.
void idleAfter(PPresetChoiceInformer& informer, int64 quiet)
{
    const int64 now = 1000000;
    UController::instance().setLastEventTime(now - quiet);
    FMessage message("Idle");
    message.setInt("Time", now);
    informer.notify(message);
}

// The cast is unchecked, so this may only be used for a tree that the preset choice opened.
PPresetChoiceInformer* informerOf(GTreeViewer* tree)
{
    return static_cast<PPresetChoiceInformer*>(tree->getInformer());
}

// The rows the viewer shows.
std::vector<GTreeEntry*> visibleEntries(GTreeViewer* tree)
{
    std::vector<GTreeEntry*> rows;
    // The iterator is the caller's to delete. A tree that gives none yields an empty list.
    if (GTreeRowIterator* walk = tree->newRowIterator())
    {
        while (GTreeEntry* entry = walk->next())
            rows.push_back(entry);
        delete walk;
    }
    return rows;
}

// Finds the first row with this title, or null. Rows inside closed folders are not visited, so
// every folder is opened first, and they stay open afterwards: a test that looks at folded rows
// has to collapse the tree again.
GTreeEntry* rowNamed(GTreeViewer& tree, const std::u16string& text)
{
    informerOf(&tree)->expandAll();
    for (GTreeEntry* entry : visibleEntries(&tree))
        if (std::u16string(tree.getInformer()->getTitle(entry->getDataObject())) == text) return entry;
    return nullptr;
}

// The top rows: the entries right below the hidden root.
std::vector<GTreeEntry*> childEntries(GTreeViewer* tree)
{
    std::vector<GTreeEntry*> entries;
    // Goes along the siblings, not the visible rows, so what an open folder contains is left out.
    // In ChoiceFixture without a filter, index 0 is the bank First and index 1 is Second.
    for (GTreeEntry* sub = tree->getTree()->getRootEntry()->firstSubEntry(); sub; sub = sub->nextSibling())
        entries.push_back(sub);
    return entries;
}

bool isExpanded(GTreeEntry* entry)
{
    return entry->hasFlags(GTreeEntry::kOpen);
}

// The user selects the entry (null: nothing) as a click would: the
// selection is made anew, also for the entry that has the focus already.
void selectEntry(GTreeViewer* tree, GTreeEntry* entry)
{
    if (entry)
    {
        tree->setFocusEntry(entry, false, true);
        GTreeSelection* selection = tree->getTreeSelection();
        // Notification is off while the selection is emptied and refilled, so the empty state in
        // between is not reported as a selection of its own.
        selection->setNotify(false);
        selection->removeAll();
        selection->add(entry);
        selection->setNotify(true);
    }
    else
    {
        tree->setFocusEntry(nullptr, false, false);
        tree->getTreeSelection()->removeAll();
    }
}

// Activates the selected entry: with `options` bit 1 as Return does (choose
// and close), else as a double click.
bool activateSelection(GTreeViewer* tree, int32 options)
{
    GTreeEntry* entry = tree->getInformer()->getSelectedEntry();
    return entry && tree->getInformer()->onCellClick(entry, URect(), 0, tree, (options & 1) ? 0 : 1);
}

} // namespace

// ---------------------------------------------------------------------------
// The choice value

TEST(PPresetChoiceValue, RangesOverTheWholeTreeAndShowsThePresetsName)
{
    ChoiceFixture fixture;
    PPresetChoiceValue* choice = fixture.choice();
    ASSERT_NE(choice, nullptr);
    // Nine presets in the tree, 3 + 2 + 4, so the highest number is 8.
    EXPECT_EQ(choice->getMax(), 8);
    EXPECT_EQ(choice->getMin(), 0);
    EXPECT_EQ(choice->getValueKind(), 4);
    EXPECT_TRUE(choice->isDisplayOnly());
    EXPECT_EQ(choice->getBank(), fixture.root);
    EXPECT_EQ(choice->getNode(), fixture.node);

    // A number above the range is cut to the maximum, here 40 to 8, which is the last preset of
    // the last sub-bank.
    choice->setValue(40);
    EXPECT_EQ(choice->getValue(), 8);
    EXPECT_EQ(textOf(choice), u"Second 3");
    // Number 4 lies past the root's three presets, so 4 - 3 = 1 is its index in First.
    choice->setValue(4);
    EXPECT_EQ(textOf(choice), u"First 1");
    choice->setDisplayText(u"Edited");
    EXPECT_EQ(textOf(choice), u"Edited");
    // A new number empties the display text; the same number keeps it.
    choice->setDisplayText(u"Edited");
    choice->setValue(4);
    EXPECT_EQ(textOf(choice), u"Edited");
    choice->setValue(5);
    EXPECT_EQ(textOf(choice), u"Second 0");
    choice->setDisplayText(nullptr);

    // Without node or bank there is no range and nothing to show.
    PPresetChoiceValue lone;
    EXPECT_EQ(lone.getMax(), 0);
    // Without a node the value refuses even a valid bank, and its range stays at zero.
    EXPECT_FALSE(lone.setBank(fixture.root, 1));
    EXPECT_EQ(textOf(&lone), u"");
}

// Sends the bank's change message without touching the lists, so just the renumbering is tested.
// The start is a number in the whole tree although First sends it: removing two at 3 takes away 3
// and 4, so 6 moves to 4.
TEST(PPresetChoiceValue, FollowsPresetsRemovedAndInsertedBeforeIt)
{
    struct Case
    {
        const char* what;
        int32 selected;
        int32 start;
        int32 count;
        int32 expected;
    };
    const Case cases[] = {
        {"after the removed range", 6, 3, -2, 4},
        {"inside the removed range: the bank's current", 3, 3, -2, 2},
        {"at the range's end", 4, 3, -2, 2},
        {"before the removed range", 2, 3, -2, 2},
        {"insertion before it", 6, 5, 2, 8},
        {"insertion at it", 6, 6, 1, 7},
        {"insertion after it", 6, 7, 1, 6},
        {"no change", 6, 3, 0, 6},
    };
    for (const Case& c : cases)
    {
        ChoiceFixture fixture;
        // The root's current preset differs from every selected number inside the removed range,
        // so a result of 2 there shows that the choice fell back to it.
        fixture.root->current = 2;
        // setFromBank sets the number without applying the preset, so the lists of selected
        // presets are still empty when the change is sent.
        fixture.choice()->setFromBank(c.selected);
        ChangeRecorder recorder;
        fixture.choice()->addDependent(&recorder);
        fixture.node->hooks.clear();
        fixture.first->notifyPresetsChanged(c.start, c.count);
        EXPECT_EQ(fixture.choice()->getValue(), c.expected) << c.what;
        // Dependents hear one change even when the number stays as it was, as for 2 before the
        // removed range, since the presets around it have changed. A count of zero sends nothing.
        EXPECT_EQ(recorder.count(1), c.count == 0 ? 0 : 1) << c.what;
        // Renumbering applies no preset to the node.
        EXPECT_TRUE(fixture.root->selected.empty()) << c.what;
        // The recorder is destroyed before the fixture, so it has to be taken off the value while
        // both still exist.
        fixture.choice()->removeDependent(&recorder);
    }
}

TEST(PPresetChoiceValue, ForgetsABankThatGoes)
{
    auto* node = new BankNode;
    auto* bank = new NamedBank(u"Gone", numbered(u"P", 2));
    // An extra reference of the test's own. It keeps the pointer usable after the node has let go
    // of the bank, until the releaseRef below.
    bank->retain();
    node->setBank(bank);
    PPresetChoiceValue* choice = node->getPresetChoice();
    ASSERT_EQ(choice->getBank(), bank);
    node->setBank(nullptr);
    bank->releaseRef();
    // The choice must hold no pointer to the bank by now. Its range shrinks to zero and it shows
    // an empty text.
    EXPECT_EQ(choice->getBank(), nullptr);
    EXPECT_EQ(choice->getMax(), 0);
    EXPECT_EQ(textOf(choice), u"");
    node->releaseRef();
}

TEST(PPresetChoiceValue, TypedTextRenamesTheSelectedPresetWhereTheBankAllowsIt)
{
    ChoiceFixture fixture;
    // Number 4 is index 1 of First, so it is First that is asked for permission and renamed. The
    // root's own flag stays false throughout and does not matter.
    fixture.choice()->setFromBank(4);
    ChangeRecorder recorder;
    fixture.choice()->addDependent(&recorder);
    EXPECT_FALSE(fixture.choice()->setText(u"Renamed"));
    EXPECT_EQ(fixture.first->names[1], u"First 1");
    fixture.first->renamable = true;
    EXPECT_TRUE(fixture.choice()->setText(u"Renamed"));
    EXPECT_EQ(fixture.first->names[1], u"Renamed");
    EXPECT_EQ(textOf(fixture.choice()), u"Renamed");
    // The refused attempt sent no message; the single one comes from the rename that worked.
    EXPECT_EQ(recorder.count(1), 1);
    // Renaming applies nothing.
    EXPECT_TRUE(fixture.first->selected.empty());
    fixture.choice()->removeDependent(&recorder);
}

// ---------------------------------------------------------------------------
// The node's preset paths

TEST(PresetChoiceOfANode, AChangeOfTheValueAppliesThePresetOnce)
{
    PoolList pool;
    // The two snapshots differ in one value, 0.0 against 1.0, which the volume shows as 0 and 127.
    // That makes it visible which preset was applied.
    pool.list->addPreset(snapshot(1025, 0.0), u"Quiet", true);
    pool.list->addPreset(snapshot(1025, 1.0), u"Loud", true);
    auto* node = new BankNode;
    node->setBank(new PHostPresets(u"Host", pool.id.c_str(), 0));
    EXPECT_TRUE(node->hasProperty("HasPresetValue"));
    UValue* preset = node->findValueByPath("preset");
    ASSERT_EQ(preset, static_cast<UValue*>(node->getPresetChoice()));

    preset->setValue(1);
    EXPECT_EQ(node->volume.getValue(), 127);
    // One "will" and one "did" mean a single apply. If the choice applied the preset again on
    // hearing of the change, the pair would be there twice.
    EXPECT_EQ(node->hooks, (std::vector<std::string>{"will", "did"}));
    // The bank applying a preset itself sets the choice without a second apply.
    node->hooks.clear();
    // The reverse direction: the bank applies the preset and then moves the choice to 0. That must
    // not lead back into the bank, so again one pair of hooks is expected.
    EXPECT_TRUE(node->bank->selectPreset(0, node));
    EXPECT_EQ(node->volume.getValue(), 0);
    EXPECT_EQ(preset->getValue(), 0);
    EXPECT_EQ(node->hooks, (std::vector<std::string>{"will", "did"}));
    node->releaseRef();
}

TEST(PresetChoiceOfANode, SelectedPresetRoundTripsThroughTheAttributeForm)
{
    ChoiceFixture fixture;
    // Number 6 lies in a sub-bank, so what is stored is the number in the whole tree and not the
    // index 1 within Second.
    fixture.choice()->setFromBank(6);
    auto* attributes = new FAttributes;
    ASSERT_TRUE(fixture.node->storeAttributes(*attributes));
    EXPECT_EQ(attributes->getInt64Value("Selected Preset"), 6);

    auto* restored = new BankNode("Synth");
    // One flat bank of nine presets has the same range, 0 to 8, so 6 is valid in it. With all
    // presets in one bank, a single list shows whether anything was applied.
    auto* bank = new NamedBank(u"Root", numbered(u"Root", 9));
    // The bank is set before the attributes are read, so the restored number meets a range that
    // contains it.
    restored->setBank(bank);
    // The lists were just written, so reading has to start again from their beginning.
    attributes->rewindLists();
    ASSERT_TRUE(restored->restoreAttributes(*attributes));
    ASSERT_NE(restored->getPresetChoice(), nullptr);
    EXPECT_EQ(restored->getPresetChoice()->getValue(), 6);
    // Restoring the choice applies nothing.
    EXPECT_TRUE(bank->selected.empty());
    restored->releaseRef();
    attributes->releaseRef();
}

// ---------------------------------------------------------------------------
// The control

TEST(PPresetChoice, BindsThePresetNodesChoiceOrAnEmptyText)
{
    ChoiceFixture fixture;
    auto* control = new PPresetChoice(URect{0, 0, 100, 20}, 0, fixture.node);
    EXPECT_EQ(control->UValueBox::getValue(), static_cast<UValue*>(fixture.choice()));
    EXPECT_FALSE(control->wantsFocus());
    fixture.choice()->setFromBank(3);
    Veltraxon::String shown;
    control->getText(shown);
    EXPECT_EQ(text16(shown), u"First 0");
    control->releaseRef();

    // A plain device node has no preset choice. The control then binds an empty string value
    // instead of none, so its value pointer is never null here, and asking for a choice does
    // nothing.
    auto* plain = new PDeviceNode("Plain");
    auto* empty = new PPresetChoice(URect{0, 0, 100, 20}, 0, plain);
    ASSERT_NE(empty->UValueBox::getValue(), nullptr);
    EXPECT_TRUE(empty->UValueBox::getValue()->isA("UStringValue"));
    empty->doPresetChoice();
    empty->releaseRef();
    plain->releaseRef();
}

TEST(PPresetChoice, ASmallChoiceIsAMenuWithTheCurrentPresetChecked)
{
    auto* node = new BankNode;
    auto* root = new NamedBank(u"Root", numbered(u"P", 5));
    root->current = 2;
    node->setBank(root);
    ControlInWindow placed(node, URect{100, 200, 600, 500}, URect{10, 20, 110, 40});
    UsageHooks hooks;
    std::vector<std::pair<std::u16string, bool>> items;
    MenuScript script(
        [&](UMenu& menu, const UPoint&)
        {
            for (int32 i = 0; i < menu.getItemCount(); ++i)
                items.emplace_back(menu.getItem(i)->getTitle().text16(), menu.getItem(i)->isChecked());
            // Answers with the tag of the fourth item, as if the user had picked it. With one flat
            // bank this becomes number 3.
            return menu.getItem(3)->getTag();
        });
    placed.control->doPresetChoice();
    EXPECT_EQ(script.shown, 1);
    // At the control's lower left corner on the screen.
    EXPECT_EQ(script.where, (UPoint{110, 240}));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], std::make_pair(std::u16string(u"P 0"), false));
    EXPECT_EQ(items[2], std::make_pair(std::u16string(u"P 2"), true));
    EXPECT_EQ(node->getPresetChoice()->getValue(), 3);
    // The bank was asked once, so choosing from the menu applies the preset through the value and
    // not a second time by itself.
    EXPECT_EQ(root->selected, (std::vector<int32>{3}));
    EXPECT_EQ(hooks.used,
              (std::vector<std::pair<std::string, std::string>>{{"DevicePresetChoice", "doPresetChoice"}}));
    node->releaseRef();
}

// The limit is on the count, 30 still being a menu, but a sub-bank decides alone: the third case
// has four presets in all and yet opens the browser.
TEST(PPresetChoice, ThirtyPresetsMakeAMenuAndThirtyOneOrSubBanksTheBrowser)
{
    BrowserTemplate browserTemplate;
    struct Case
    {
        const char* what;
        int32 presets;
        bool subBank;
        bool menu;
    };
    const Case cases[] = {
        {"30 presets", 30, false, true}, {"31 presets", 31, false, false}, {"a sub-bank", 3, true, false}};
    for (const Case& c : cases)
    {
        auto* node = new BankNode;
        auto* root = new NamedBank(u"Root", numbered(u"P", c.presets));
        if (c.subBank) root->addBank(u"Sub", numbered(u"S", 1));
        node->setBank(root);
        {
            // The inner scope closes the window, and a browser attached to it, before the next
            // case begins. Each case thus starts with no attached window.
            ControlInWindow placed(node, URect{0, 0, 400, 300}, URect{0, 0, 100, 20});
            // The script also stands in for the user when the browser is expected: its counter
            // then has to stay at 0.
            MenuScript script([](UMenu&, const UPoint&) { return -1; });
            placed.control->doPresetChoice();
            EXPECT_EQ(script.shown, c.menu ? 1 : 0) << c.what;
            EXPECT_EQ(placed.window->countAttachedWindows(), c.menu ? 0 : 1) << c.what;
            // A cancelled menu changes nothing.
            EXPECT_TRUE(root->selected.empty()) << c.what;
        }
        node->releaseRef();
    }
}

TEST(PPresetChoice, TheBrowserIs230WideBelowTheControlOrAboveWhenLittleRoomIsLeft)
{
    // A height of 1000 makes the limits easy to read: half is 500 and 0.3 is 300. The width is
    // fixed, so a control at 50 gives a frame from 50 to 280, wider than the control.
    const URect work{0, 0, 1280, 1000};
    struct Case
    {
        const char* what;
        int32 controlBottom;
        URect expected;
    };
    const Case cases[] = {
        // Plenty of room: half the work area.
        {"near the top", 100, URect{50, 100, 280, 600}},
        // Less than half left, more than 0.3: what is left.
        {"lower down", 650, URect{50, 650, 280, 1000}},
        // Exactly 0.3 left still opens below.
        {"0.3 left", 700, URect{50, 700, 280, 1000}},
        // Less than 0.3 left: half the height, above the control.
        {"near the bottom", 701, URect{50, 701 - 500 - 18, 280, 701 - 18}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PPresetChoice::browserFrame(URect{50, c.controlBottom - 20, 150, c.controlBottom}, work),
                  c.expected)
            << c.what;
}

TEST(PPresetChoice, TheBrowserOpensAsAPopupWithTheActivePresetSelected)
{
    BrowserTemplate browserTemplate;
    FilterScope filterScope;
    ChoiceFixture fixture;
    fixture.choice()->setFromBank(6);
    // The work area is shared by the whole process, so it is saved here and put back at the end,
    // after the window has closed.
    const URect savedArea = UDesktop::getWorkArea();
    UDesktop::setWorkArea(URect{0, 0, 1280, 1000});
    {
        ControlInWindow placed(fixture.node, URect{100, 880, 600, 950}, URect{10, 10, 110, 30});
        placed.control->doPresetChoice();
        ASSERT_EQ(placed.window->countAttachedWindows(), 1);
        UWindow* popup = placed.window->getAttachedWindow(0);
        ASSERT_TRUE(popup->isA("UPopupWindow"));
        EXPECT_EQ(static_cast<UPopupWindow*>(popup)->getFlags(), 0x1800);
        EXPECT_TRUE(popup->isVisible());
        // The control's lower edge is at 910 on the screen: too little room
        // below, so the browser opens above it.
        EXPECT_EQ(popup->getFrameRect(), (URect{110, 910 - 500 - 18, 340, 910 - 18}));

        GTreeViewer* tree = placed.control->getTreeClient();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(static_cast<UPopupWindow*>(popup)->getContentFocus(), tree);
        EXPECT_EQ(UController::instance().getFocusView(), tree);
        ASSERT_EQ(tree->getColumnList()->countColumns(), 1);
        EXPECT_EQ(tree->getColumnList()->columnAt(0)->getWidth(), 100);
        ASSERT_NE(tree->getInformer()->getSelectedEntry(), nullptr);
        // Number 6 is index 1 of Second, as its presets start at 5.
        EXPECT_EQ(std::u16string(
                      tree->getInformer()->getTitle(tree->getInformer()->getSelectedEntry()->getDataObject())),
                  u"Second 1");
        // Selecting it was no choice of the user's: nothing waits to be applied.
        EXPECT_EQ(tree->getInformer()->getOptions() & PPresetChoiceInformer::kPending, 0u);
        // Without filter only the first level is open, besides the folder of
        // the selected row.
        EXPECT_FALSE(isExpanded(childEntries(tree)[0]));
        EXPECT_TRUE(isExpanded(childEntries(tree)[1]));
        // "WantFocus" gives the tree the focus once more.
        UController::instance().setFocusView(nullptr);
        runIdle();
        EXPECT_EQ(UController::instance().getFocusView(), tree);

        // Activating the active preset closes the browser after the event.
        EXPECT_TRUE(activateSelection(tree, 0));
        EXPECT_EQ(placed.window->countAttachedWindows(), 1);
        runIdle();
        EXPECT_EQ(placed.window->countAttachedWindows(), 0);
    }
    UDesktop::setWorkArea(savedArea);
}

// ---------------------------------------------------------------------------
// The informer

TEST(PPresetChoiceInformer, ShowsBanksThenPresetsAndMarksTheActivePreset)
{
    FilterScope filterScope;
    ChoiceFixture fixture;
    fixture.choice()->setFromBank(4);
    auto* informer = new PPresetChoiceInformer(fixture.root, fixture.node);
    EXPECT_EQ(textsOf(*informer, fixture.root),
              (std::vector<std::u16string>{u"First", u"Second", u"Root 0", u"Root 1", u"Root 2"}));
    EXPECT_EQ(textsOf(*informer, fixture.node), (std::vector<std::u16string>{u"Root"}));
    EXPECT_TRUE(informer->isFolder(fixture.root, nullptr));
    EXPECT_TRUE(informer->isFolder(fixture.first, nullptr));
    // With true only sub-banks count. The root has two, while First holds nothing but presets and
    // counts as having children only when asked with false.
    EXPECT_TRUE(0 < informer->hasSubObjects(fixture.root, true));
    EXPECT_FALSE(0 < informer->hasSubObjects(fixture.first, true));
    EXPECT_TRUE(0 < informer->hasSubObjects(fixture.first, false));
    EXPECT_EQ(presetIcon(*informer, fixture.first), UBitmap::getBitmap("bmDevtreePresetSlotOpen"));

    // The active preset is recognised by bank and index, not by object: these two are made by the
    // test, and index 1 of First equals the choice's number 4.
    auto* active = new PBrowsePreset(fixture.first, u"First 1", 1);
    auto* other = new PBrowsePreset(fixture.first, u"First 0", 0);
    EXPECT_EQ(presetIcon(*informer, active), UBitmap::getBitmap("bmPresetSelectIcon"));
    EXPECT_EQ(presetIcon(*informer, other), UBitmap::getBitmap("bmPresetNormalIcon"));
    EXPECT_FALSE(informer->isFolder(active, nullptr));

    // The base informer shows presets with the plain icon.
    PPresetInformerBase base(fixture.root);
    EXPECT_EQ(presetIcon(base, active), UBitmap::getBitmap("bmDevtreePresetOpen"));
    // A null object is answered with false.
    EXPECT_FALSE(base.isFolder(nullptr, nullptr));
    active->releaseRef();
    other->releaseRef();
    informer->releaseRef();
}

// The filter matches anywhere in a name, whatever the case. At the root, Plain matches neither by
// title nor by preset, so the search goes below it and Old Leads takes its place. Deeper is not
// listed there because the search stops at Pads.
TEST(PPresetChoiceInformer, AFilterShowsWholeMatchingBanksAndOnlyMatchingPresetsElsewhere)
{
    FilterScope filterScope;
    UsageHooks hooks;
    auto* node = new BankNode;
    auto* root = new NamedBank(u"Library", {u"Bright Lead", u"Warm Pad"});
    NamedBank* leads = root->addBank(u"Lead Sounds", {u"Saw", u"Square"});
    NamedBank* pads = root->addBank(u"Pads", {u"Lead Pad", u"Soft"});
    NamedBank* deeper = pads->addBank(u"Deeper", {u"Other"});
    NamedBank* inner = deeper->addBank(u"More Leads", {u"Thin"});
    NamedBank* plain = root->addBank(u"Plain", {u"Nothing"});
    plain->addBank(u"Old Leads", {u"X"});
    node->setBank(root);
    auto* informer = new PPresetChoiceInformer(root, node);

    // Four letters of "Lead" in another case. At the root: the banks that
    // match or show a preset, in one level (the search stops at them, and
    // goes below a bank that does neither), then the root's matching presets.
    informer->setFilter(u"lEAD");
    EXPECT_EQ(hooks.used,
              (std::vector<std::pair<std::string, std::string>>{{"DevicePresetChoice", "Set filter"}}));
    EXPECT_EQ(textsOf(*informer, root),
              (std::vector<std::u16string>{u"Lead Sounds", u"Pads", u"Old Leads", u"Bright Lead"}));
    // A matching bank shows all its presets; another only the matching ones.
    EXPECT_EQ(textsOf(*informer, leads), (std::vector<std::u16string>{u"Saw", u"Square"}));
    // Below the root no bank is lifted out of its parent. Deeper keeps its row although neither
    // its title nor its preset "Other" matches, and More Leads stays beneath it.
    EXPECT_EQ(textsOf(*informer, pads), (std::vector<std::u16string>{u"Deeper", u"Lead Pad"}));
    EXPECT_EQ(textsOf(*informer, inner), (std::vector<std::u16string>{u"Thin"}));
    // The preset "Other" is left out because the title Deeper does not match, but the matching
    // sub-bank remains.
    EXPECT_EQ(textsOf(*informer, deeper), (std::vector<std::u16string>{u"More Leads"}));
    EXPECT_EQ(textsOf(*informer, plain), (std::vector<std::u16string>{u"Old Leads"}));
    // With a filter every bank may have children, and a device node shows its
    // first source only.
    EXPECT_TRUE(0 < informer->hasSubObjects(plain, true));
    EXPECT_EQ(textsOf(*informer, node), (std::vector<std::u16string>{u"Library"}));

    // The same text again changes nothing; the filter is the process's.
    informer->setFilter(u"lEAD");
    // The early return for an unchanged text also skips the usage hook, so there is still one
    // entry.
    EXPECT_EQ(hooks.used.size(), 1u);
    EXPECT_EQ(text16(PPresetChoiceInformer::getFilter()), u"lEAD");
    // The filter field's value sets it.
    UStringValue field;
    // The new field is empty, so its change message, 1, sets an empty filter, and the root shows
    // all its banks and presets again.
    informer->update(&field, 1);
    EXPECT_TRUE(PPresetChoiceInformer::getFilter().isEmpty());
    EXPECT_EQ(textsOf(*informer, root),
              (std::vector<std::u16string>{u"Lead Sounds", u"Pads", u"Plain", u"Bright Lead", u"Warm Pad"}));
    informer->releaseRef();
    node->releaseRef();
}

TEST(PPresetChoiceInformer, TheFilterFieldShowsTheFilterAndTellsTheInformer)
{
    BrowserTemplate browserTemplate;
    FilterScope filterScope;
    ChoiceFixture fixture;
    {
        // Sets the filter before the browser exists and then goes. The browser opened later still
        // has the text, as it does not belong to one informer.
        PPresetChoiceInformer setter(nullptr, nullptr);
        setter.setFilter(u"sec");
    }
    ControlInWindow placed(fixture.node, URect{0, 0, 400, 300}, URect{0, 0, 100, 20});
    placed.control->doPresetChoice();
    ASSERT_EQ(placed.window->countAttachedWindows(), 1);
    UView* content = placed.window->getAttachedWindow(0)->getFirstSubView();
    ASSERT_NE(content, nullptr);
    UView* field = content->getSubView(0);
    ASSERT_TRUE(field->isA("UTextEdit"));
    auto* edit = static_cast<UTextEdit*>(field);
    EXPECT_EQ(text16(static_cast<UStringValue*>(edit->getValue())->getString()), u"sec");
    EXPECT_EQ(edit->getTarget(), placed.control->getInformer());

    // Typing into the field filters the open tree.
    static_cast<UStringValue*>(edit->getValue())->setString(u"first");
    runIdle(); // the informer hears the field in the idle pass
    EXPECT_EQ(text16(PPresetChoiceInformer::getFilter()), u"first");
    GTreeViewer* tree = placed.control->getTreeClient();
    std::vector<std::u16string> rows;
    for (GTreeEntry* entry : childEntries(tree))
        rows.emplace_back(tree->getInformer()->getTitle(entry->getDataObject()));
    // "first" matches the title First in any case. Second and the root's own presets match nothing
    // and disappear.
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"First"}));
}

TEST(PPresetChoiceInformer, TheIdleAppliesAPresetThatRestedAndOpensAFolderAfterAQuietSpell)
{
    BrowserTemplate browserTemplate;
    FilterScope filterScope;
    ChoiceFixture fixture;
    ControlInWindow placed(fixture.node, URect{0, 0, 400, 300}, URect{0, 0, 100, 20});
    placed.control->doPresetChoice();
    GTreeViewer* tree = placed.control->getTreeClient();
    ASSERT_NE(tree, nullptr);
    PPresetChoiceInformer& informer = *placed.control->getInformer();
    // The informer has to be an idle client, or nothing would apply a selected preset while the
    // browser is open.
    ASSERT_TRUE(UController::instance().isIdleClient(&informer));

    // A preset selected 100 ms ago waits; at 101 ms it is applied.
    GTreeEntry* preset = rowNamed(*tree, u"Second 2");
    ASSERT_NE(preset, nullptr);
    selectEntry(tree, preset);
    EXPECT_NE(informer.getOptions() & PPresetChoiceInformer::kPending, 0u);
    idleAfter(informer, 100);
    EXPECT_TRUE(fixture.second->selected.empty());
    // The popup is shown: the tree's redraw reaches its update region.
    UWindow* popup = tree->getWindow();
    ASSERT_NE(popup, nullptr);
    // Tells whether some part of the popup waits to be redrawn. No region, or an empty one, means
    // nothing does.
    auto updatePending = [popup]
    {
        const Platform::UpdateRegion* region =
            UPlatformDisplay::get().getUpdateRegion(popup->getPlatformWindow());
        return region && !region->isEmpty();
    };
    // Opening and selecting have left parts to redraw, so the whole popup is marked as valid
    // first. What is pending afterwards comes from applying the preset.
    popup->validRect(URect(0, 0, popup->getFrameRect().getWidth(), popup->getFrameRect().getHeight()));
    ASSERT_FALSE(updatePending());
    idleAfter(informer, 101);
    EXPECT_EQ(fixture.second->selected, (std::vector<int32>{2}));
    EXPECT_EQ(fixture.choice()->getValue(), 7);
    EXPECT_TRUE(updatePending());
    EXPECT_EQ(informer.getOptions() & PPresetChoiceInformer::kPending, 0u);

    // Selecting the active preset again only clears the flag.
    selectEntry(tree, preset);
    idleAfter(informer, 500);
    // After 500 ms the preset has rested long enough, but its number equals the choice's, so the
    // bank is not asked again.
    EXPECT_EQ(fixture.second->selected.size(), 1u);

    // A folder is not opened within 601 ms of the last event, and the flag
    // goes; a later selection of it after a quiet spell opens it.
    informerOf(tree)->collapseAll();
    GTreeEntry* folder = childEntries(tree)[0];
    selectEntry(tree, folder);
    idleAfter(informer, 600);
    EXPECT_FALSE(isExpanded(folder));
    EXPECT_EQ(informer.getOptions() & PPresetChoiceInformer::kPending, 0u);
    // The longer quiet time has no effect, since the idle before has cleared the flag and no new
    // selection has set it.
    idleAfter(informer, 700);
    EXPECT_FALSE(isExpanded(folder));
    selectEntry(tree, folder);
    idleAfter(informer, 601);
    EXPECT_TRUE(isExpanded(folder));

    // No selection: the flag is cleared at once.
    selectEntry(tree, nullptr);
    idleAfter(informer, 200);
    EXPECT_EQ(informer.getOptions() & PPresetChoiceInformer::kPending, 0u);
}

TEST(PPresetChoiceInformer, ActivatingAppliesClosesOnRequestAndTogglesFolders)
{
    BrowserTemplate browserTemplate;
    FilterScope filterScope;
    ChoiceFixture fixture;
    ControlInWindow placed(fixture.node, URect{0, 0, 400, 300}, URect{0, 0, 100, 20});
    placed.control->doPresetChoice();
    GTreeViewer* tree = placed.control->getTreeClient();
    ASSERT_NE(tree, nullptr);

    GTreeEntry* preset = rowNamed(*tree, u"First 0");
    selectEntry(tree, preset);
    // A double click on a preset that is not yet active applies it and leaves the browser open.
    // Only on the active one does it close.
    EXPECT_TRUE(activateSelection(tree, 0));
    EXPECT_EQ(fixture.choice()->getValue(), 3);
    // Closing waits for the idle pass, so the pass has to run before the window count means
    // anything.
    runIdle();
    EXPECT_EQ(placed.window->countAttachedWindows(), 1);

    GTreeEntry* folder = childEntries(tree)[1];
    // rowNamed has changed which folders are open, so the state is read here and compared, instead
    // of being assumed.
    const bool open = isExpanded(folder);
    selectEntry(tree, folder);
    activateSelection(tree, 0);
    EXPECT_NE(isExpanded(folder), open);

    selectEntry(tree, rowNamed(*tree, u"Root 1"));
    // As with Return, the preset is applied at once and the browser closes too, though again not
    // before the idle pass.
    EXPECT_TRUE(activateSelection(tree, 1));
    EXPECT_EQ(fixture.choice()->getValue(), 1);
    runIdle();
    EXPECT_EQ(placed.window->countAttachedWindows(), 0);
}

TEST(PPresetChoice, APressIsSwallowedWhenDisabledAndEditsTheNameInPlaceWhenAsked)
{
    ChoiceFixture fixture;
    ControlInWindow placed(fixture.node, URect{0, 0, 400, 300}, URect{0, 0, 100, 20});
    MenuScript script([](UMenu&, const UPoint&) { return -1; });
    // Outside the control the value box's own handling applies: its drag
    // (no button is held) and no menu.
    const int32 mouseMode = UValueBox::getMouseMode();
    UValueBox::setMouseMode(2);
    EXPECT_TRUE(placed.control->onMouseDown(UPoint{150, 5}));
    EXPECT_EQ(script.shown, 0);
    UValueBox::setMouseMode(mouseMode);

    fixture.choice()->setEnabled(false);
    // The press is reported as handled although nothing opens, so it does not go on to what lies
    // behind the control.
    EXPECT_TRUE(placed.control->onMouseDown(UPoint{5, 5}));
    EXPECT_EQ(script.shown, 0);
    fixture.choice()->setEnabled(true);

    // Rename in place: option bit 8, a renamable bank and a held click.
    fixture.root->renamable = true;
    placed.control->setOptions(PPresetChoice::kRenameInPlace);
    UController::instance().setClickHeld(true);
    BrowserTemplate browserTemplate;
    EXPECT_TRUE(placed.control->onMouseDown(UPoint{5, 5}));
    // The focus on the control itself, with no attached window, shows that the name is being
    // edited in place and no browser was opened.
    EXPECT_EQ(UController::instance().getFocusView(), placed.control);
    EXPECT_EQ(placed.window->countAttachedWindows(), 0);
    // With the focus the control leaves the press to the text editing.
    EXPECT_FALSE(placed.control->onMouseDown(UPoint{5, 5}));
    // Focus and held click belong to the controller that all tests share. Both are reset, also
    // because a control with the focus would leave the next press to its text editing.
    UController::instance().setFocusView(nullptr);
    UController::instance().setClickHeld(false);
    // Without the held click the choice opens.
    EXPECT_TRUE(placed.control->onMouseDown(UPoint{5, 5}));
    // The fixture has sub-banks, so the choice opens as the browser, an attached window, and not
    // as a menu.
    EXPECT_EQ(placed.window->countAttachedWindows(), 1);
}
