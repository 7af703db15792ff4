// The lane selector beside a controller lane: the menu of lane contents it
// builds from the MIDI set-up and the lane's part, what choosing an entry
// does to the lane and the labels, the texts of every kind, the lane
// buttons, and the controllers menu dialog reached from the menu's end,
// whose change reaches the other selectors; a selector the skin's template
// lays out through its controller face, and the lane controls' set-up view.

#include "tessel/tests/editors/midi/controllerlanetesting.h"

#include "base/actions/gaction.h"
#include "base/containers/cmbitset.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "editors/midi/pctrlsetupdialog.h"
#include "editors/midi/pmidicontrollerselectview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/description/uidescription.h"
#include "gui/controls/uvaluebox.h"
#include "gui/editing/geditcontroller.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/ustringlist.h"
#include "midi/setup/pmidisetup.h"
#include "midi/values/pmidinotevalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ControllerLaneTesting::ControllerLaneTest;

// A null text16() is mapped to an empty string, because building a std::u16string from a null
// pointer is undefined behaviour.
std::u16string selectTestText(const Veltraxon::String& text)
{
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

// Expected controller titles are computed through PControllerValue instead of being spelled out,
// so the menu and tooltip checks hold whatever wording toString gives a controller.
std::u16string selectTestController(int32 number)
{
    Veltraxon::String text;
    PControllerValue(number).toString(text);
    return selectTestText(text);
}

// Gives the tests below a known menu and a known part: the set-up shows controller 1 alone, and
// the part holds a pitch bend, controller 7 twice and controller 64 once. The menu expectations
// are worked out from exactly these events, so adding one here changes the expected titles and
// tags.
class ControllerSelectViewTest : public ControllerLaneTest
{
protected:
    void SetUp() override
    {
        ControllerLaneTest::SetUp();
        // A copy taken before the edits below. The menu is then fetched by reference, so clearAll
        // and setBit change the set-up singleton that other tests share, and TearDown has to write
        // this copy back.
        saved = PMidiSetup::instance()->getMenuControllers();
        CmBitSet& menu = PMidiSetup::instance()->getMenuControllers();
        menu.clearAll();
        menu.setBit(1);
        add(new MMidiPitchBend(0, 80))->setStart(1.0);
        add(new MMidiController(7, 100))->setStart(2.0);
        add(new MMidiController(64, 127))->setStart(3.0);
        add(new MMidiController(7, 90))->setStart(4.0);
    }
    // googletest runs this even after a failed ASSERT has left the test body early, which is why
    // the shared state is put back here and not at the end of the tests. The selectors go first,
    // since they were built on the lane of the base fixture, whose TearDown runs last.
    void TearDown() override
    {
        for (PMidiControllerSelectView* selector : selectors)
            selector->releaseRef();
        PMidiSetup::instance()->getMenuControllers() = saved;
        UModalDialog::setRunner(nullptr);
        ControllerLaneTest::TearDown();
    }
    // The constructor already applies the kind and number to the lane, so making a selector
    // changes what lane() reports. The selector is noted in the list and TearDown gives up its
    // reference; a test must not release it itself.
    PMidiControllerSelectView* makeSelector(int16 kind, int16 number, bool compact = false)
    {
        auto* selector = new PMidiControllerSelectView(URect(0, 0, 60, 70), lane(), kind, number, nullptr, compact);
        selectors.push_back(selector);
        return selector;
    }
    // Leaf titles in menu order with the separators left out. An index into this result is
    // therefore not a leaf position once a separator has been passed, and it must not be handed to
    // editValue.
    static std::vector<std::u16string> titles(PMidiControllerSelectView* selector)
    {
        std::vector<std::u16string> out;
        UMenuValue* value = selector->getTypeMenuValue();
        for (int32 at = 0; at < value->countLeaves(); ++at)
            if (!value->leafAt(at)->isSeparator()) out.push_back(selectTestText(value->leafAt(at)->getTitle()));
        return out;
    }
    // Skips separators exactly as titles() does, so entry n of one list belongs to entry n of the
    // other.
    static std::vector<int32> tags(PMidiControllerSelectView* selector)
    {
        std::vector<int32> out;
        UMenuValue* value = selector->getTypeMenuValue();
        for (int32 at = 0; at < value->countLeaves(); ++at)
            if (!value->leafAt(at)->isSeparator()) out.push_back(value->leafAt(at)->getTag());
        return out;
    }
    // Picks an entry the way the menu does: the value of the type menu is a leaf position, not a
    // tag, so the tag is first turned into its position. ASSERT_NE leaves this helper alone when
    // the tag is not found; the calling test goes on and reports its own failures after it.
    static void choose(PMidiControllerSelectView* selector, int32 tag)
    {
        int32 position = -1;
        ASSERT_NE(selector->getTypeMenuValue()->findLeaf(tag, &position), nullptr) << tag;
        selector->getTypeMenuValue()->editValue(position);
    }
    // A null label reads as an empty title, so a failed comparison does not crash. Where the label
    // must exist, the tests assert that separately.
    static std::u16string labelTitle(ULabel* label) { return label ? selectTestText(label->getTitle()) : u""; }

    CmBitSet saved;
    std::vector<PMidiControllerSelectView*> selectors;
};

TEST_F(ControllerSelectViewTest, TheMenuOffersTheSetUpsControllersAndThePartsMarked)
{
    openLane(PMidiControllerView::kVelocityLane, 0);
    PMidiControllerSelectView* selector = makeSelector(0, 0);
    // Controller 1 comes from the set-up and has no star, as the part holds no event of it.
    // Controllers 7 and 64 come from the part although their set-up bits are clear, and 7 appears
    // once despite its two events. Aftertouch is offered without a star because the part has none.
    const std::vector<std::u16string> expected = {
        u"Velocity",   u"Pitchbend *", u"Aftertouch", selectTestController(1), selectTestController(7) + u" *",
        selectTestController(64) + u" *", u"Setup...",
    };
    EXPECT_EQ(titles(selector), expected);
    // A content's tag is its kind times 1000 plus its number: pitch bend is 1 * 1000 + 0 = 1000,
    // controller 64 is 6 * 1000 + 64 = 6064. The set-up entry's 104 stands outside that scheme.
    EXPECT_EQ(tags(selector), (std::vector<int32>{0, 1000, 2000, 6001, 6007, 6064, 104}));
    // The set-up entry stands apart, after a separator.
    UMenu* menu = selector->getTypeMenuValue()->getMenu();
    // Guards the index below: with fewer than two items, getItemCount() - 2 would be negative.
    ASSERT_GE(menu->getItemCount(), 2);
    EXPECT_TRUE(menu->getItem(menu->getItemCount() - 2)->isSeparator());
}

TEST_F(ControllerSelectViewTest, ChoosingAnEntryGivesTheLaneItsContentAndTheLabelsFollow)
{
    openLane(PMidiControllerView::kVelocityLane, 0);
    PMidiControllerSelectView* selector = makeSelector(0, 0);
    ASSERT_NE(selector->getNumberLabel(), nullptr);
    EXPECT_FALSE(selector->getNumberLabel()->isShown());

    // 6007 splits into kind 6 and number 7, and both halves must arrive at the lane.
    choose(selector, 6007);
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kControllerLane);
    EXPECT_EQ(lane()->getLaneNumber(), 7);
    EXPECT_EQ(labelTitle(selector->getNumberLabel()), u"cc7");
    EXPECT_TRUE(selector->getNumberLabel()->isShown());

    // Pitch bend has no controller number, so the number label that controller 7 brought up has to
    // be hidden again.
    choose(selector, 1000);
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kPitchBendLane);
    EXPECT_FALSE(selector->getNumberLabel()->isShown());
    EXPECT_EQ(labelTitle(selector->getTypeLabel()), u"Pitchbend");
}

TEST_F(ControllerSelectViewTest, TypeTextsAreShortenedOnlyInACompactSelector)
{
    openLane(PMidiControllerView::kVelocityLane, 0);
    Veltraxon::String name;
    PControllerValue(74).getControllerName(name);
    const std::u16string brightness = selectTestText(name);
    // The compact text is the first four letters and a plus sign. A name of four letters or fewer
    // would not show that anything was cut, so the cases below need a longer one.
    ASSERT_GT(brightness.size(), 4u);
    const struct
    {
        int16 kind;
        int16 number;
        bool compact;
        std::u16string shown;
        std::u16string tip;
    } cases[] = {
        {6, 74, true, brightness.substr(0, 4) + u"+", u"Controller: " + selectTestController(74)},
        {6, 74, false, brightness, u"Controller: " + selectTestController(74)},
        {4, 0, false, u"Program Change", u"Program Change"},
        {4, 0, true, u"PChg", u"Program Change"},
        {3, 60, true, u"PPrs", u"Poly Pressure"},
        {5, 0, false, u"System Exclusive", u"System Exclusive"},
    };
    // The selectors of earlier cases stay alive on the same lane until TearDown, so each check
    // reads the lane right after the newest selector has set it. The tooltip keeps the long text
    // in the compact cases too.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + (c.compact ? " compact" : ""));
        PMidiControllerSelectView* selector = makeSelector(c.kind, c.number, c.compact);
        EXPECT_EQ(lane()->getLaneKind(), c.kind);
        EXPECT_EQ(labelTitle(selector->getTypeLabel()), c.shown);
        Veltraxon::String tip;
        selector->getTypeLabel()->getToolTip(tip, Veltraxon::Point(0, 0));
        EXPECT_EQ(selectTestText(tip), c.tip);
    }
}

TEST_F(ControllerSelectViewTest, BesideAKeyColumnTheLabelShowsTheShortFormOfAWordItCannotHold)
{
    openLane(PMidiControllerView::kVelocityLane, 0);
    Veltraxon::String name;
    PControllerValue(74).getControllerName(name);
    const std::u16string brightness = selectTestText(name);
    // The key editor window's key column is 50 pixels wide.
    auto* selector = new PMidiControllerSelectView(URect(0, 0, 50, 70), lane(), 0, 0, nullptr, false);
    // Built directly because makeSelector is fixed at 60 pixels; it still has to join the list so
    // that TearDown releases it.
    selectors.push_back(selector);
    // getTypeLabel() hands out the general label type, while getShownText() belongs to
    // PLaneTypeLabel, so the cast also checks that the selector made the fitting kind of label.
    auto* label = dynamic_cast<PLaneTypeLabel*>(selector->getTypeLabel());
    ASSERT_NE(label, nullptr);
    const struct
    {
        int16 kind;
        int16 number;
        std::u16string title;
        std::u16string shown;
    } cases[] = {
        {0, 0, u"Velocity", u"Velo"},
        {1, 0, u"Pitchbend", u"PBnd"},
        {6, 74, brightness, brightness.substr(0, 4) + u"+"},
        {6, 10, u"Pan", u"Pan"},
        {2, 0, u"Aftertouch", u"ATch"},
    };
    // Each content in turn: the label follows the lane's change.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.number));
        // Controllers 74 and 10 are neither in the set-up's menu nor in the part, which does not
        // matter here: applyLaneType takes kind and number directly and needs no menu entry. Pan
        // is the case where the word fits and stays uncut.
        selector->applyLaneType(c.kind, c.number);
        EXPECT_EQ(labelTitle(label), c.title) << "the title stays the word";
        EXPECT_EQ(std::u16string(label->getShownText()), c.shown);
    }
    // A label with room shows the word itself.
    PLaneTypeLabel wide(URect(0, 0, 200, 13));
    // Title and short text are both given, so the choice between them rests on the width alone;
    // 200 pixels hold the whole word.
    wide.setTitle(u"Velocity");
    wide.setShortText(u"Velo");
    EXPECT_EQ(std::u16string(wide.getShownText()), u"Velocity");
}

TEST_F(ControllerSelectViewTest, AContentWithoutEntryFallsBackToVelocityWhenTheMenuIsShown)
{
    openLane(PMidiControllerView::kVelocityLane, 0);
    // Program changes have no entry: the lane keeps them until the menu is
    // made to show the lane's entry.
    PMidiControllerSelectView* selector = makeSelector(4, 0);
    // Minus one is the answer for a content that has no menu entry. Building the selector with
    // such a content leaves the lane on it; selectCurrentType() is what replaces it with velocity.
    EXPECT_EQ(selector->findTypeItem(4, 0), -1);
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kProgramLane);
    selector->selectCurrentType();
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kVelocityLane);

    // A content with an entry is only shown, not applied again.
    choose(selector, 6064);
    selector->selectCurrentType();
    // Both sides are leaf positions, so findTypeItem() can be compared with the menu's value
    // without any conversion from tags.
    EXPECT_EQ(selector->getTypeMenuValue()->getValue(), selector->findTypeItem(6, 64));
    EXPECT_EQ(lane()->getLaneNumber(), 64);
}

TEST_F(ControllerSelectViewTest, TheLaneMenuAndButtonsAskTheEditorForLanes)
{
    openLane(PMidiControllerView::kVelocityLane, 0);
    PMidiControllerSelectView* selector = makeSelector(6, 7);
    GEditController* editor = lane()->getEditController();
    ASSERT_NE(editor, nullptr);
    FMessenger* messenger = FMessenger::instance();
    // Empties the editor's queue of whatever opening the lane and making the selector may have
    // left there. Without this, the closing hasMessages() check could fail on a message that the
    // choices below did not post.
    messenger->cancelMessages(static_cast<CmObject*>(editor), nullptr);

    // The test holds the first reference to this menu and gives it up after the checks; the
    // selector's part is to append its entries when the message brings the menu along.
    auto* menu = new UMenu;
    FMessage context("ContextMenu");
    context.setObject("Menu", menu, 0);
    EXPECT_TRUE(selector->notify(context));
    ASSERT_EQ(menu->getItemCount(), 2);
    EXPECT_EQ(selectTestText(menu->getItem(0)->getTitle()), u"Create New Controller Lane");
    EXPECT_EQ(menu->getItem(0)->getTag(), PMidiControllerSelectView::kInsertLaneMenuTag);
    EXPECT_EQ(selectTestText(menu->getItem(1)->getTitle()), u"Remove this Lane");
    EXPECT_EQ(menu->getItem(1)->getTag(), PMidiControllerSelectView::kRemoveLaneMenuTag);
    menu->releaseRef();

    const struct
    {
        // These tags arrive through notify() as a MenuSelect message and have nothing to do with
        // the type menu, where 1000 stands for pitch bend and is chosen through the menu's value.
        int32 tag;
        const char8* posted;
    } choices[] = {{1001, "Insert New Lane"}, {1002, "Remove This Lane"}};
    for (const auto& c : choices)
    {
        FMessage select("MenuSelect");
        select.setInt("Tag", c.tag);
        EXPECT_TRUE(selector->notify(select)) << c.tag;
        FMessage filter(c.posted);
        // The request is posted and not carried out at once, so it is still waiting for the editor
        // here. Cancelling by name proves that it was posted and also takes it out of the queue,
        // which leaves the queue empty for the next choice.
        EXPECT_TRUE(messenger->cancelMessages(static_cast<CmObject*>(editor), &filter)) << c.posted;
    }
    FMessage other("MenuSelect");
    other.setInt("Tag", 1003);
    // A tag outside the two entries is refused, so the caller can offer it elsewhere. The empty
    // queue afterwards also shows that the two accepted tags posted nothing beyond the messages
    // cancelled above.
    EXPECT_FALSE(selector->notify(other));
    EXPECT_FALSE(messenger->hasMessages(static_cast<CmObject*>(editor)));
}

TEST_F(ControllerSelectViewTest, TheSetUpEntryRunsTheDialogAndItsChangeReachesTheOtherSelectors)
{
    openLane(PMidiControllerView::kControllerLane, 7);
    PMidiControllerSelectView* chooser = makeSelector(6, 7);
    // A second selector on the same lane that never opens the dialog; it must still learn of the
    // new menu.
    PMidiControllerSelectView* other = makeSelector(6, 7);
    int32 runs = 0;
    // The user shows controller 10 in the menus and confirms.
    UModalDialog::setRunner(
        [&runs](UModalDialog& dialog)
        {
            // Counts before the type check, so a dialog of another kind would also raise the count
            // and show up in the expectation of exactly one run.
            ++runs;
            auto* setup = dynamic_cast<PCtrlSetupDialog*>(&dialog);
            if (!setup) return 0;
            UStringList* hidden = setup->getHiddenList();
            for (int32 row = 0; row < hidden->getCount(); ++row)
                if (PCtrlSetupDialog::controllerNumber(hidden->getString(row)) == 10) hidden->selectRow(row);
            // The order matters: the selected row has to be moved to the shown controllers before
            // OK confirms the lists. Setting a button's value to its maximum stands for pressing
            // it.
            for (int32 tag : {PCtrlSetupDialog::kShowTag, PCtrlSetupDialog::kOkTag})
                if (UControl* button = setup->findControlByTag(tag))
                    button->getValue()->editValue(button->getValue()->getMax());
            return 1;
        });
    // The dialog runs within this call, as the count and the changed bit are read straight
    // afterwards.
    choose(chooser, PMidiControllerSelectView::kSetupTag);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(PMidiSetup::instance()->getMenuControllers().getBit(10));
    // The menu returned to the lane's entry and the lane kept its content.
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kControllerLane);
    EXPECT_EQ(lane()->getLaneNumber(), 7);
    for (PMidiControllerSelectView* selector : {chooser, other})
    {
        // The position of controller 7 is looked up afresh, because a rebuilt menu may place its
        // entries differently from the one shown before the dialog.
        EXPECT_NE(selector->findTypeItem(6, 10), -1);
        EXPECT_EQ(selector->getTypeMenuValue()->getValue(), selector->findTypeItem(6, 7));
    }

    // A dialog cancelled changes no menu.
    UModalDialog::setRunner(
        [](UModalDialog& dialog)
        {
            if (UControl* cancel = dialog.findControlByTag(PCtrlSetupDialog::kCancelTag))
                cancel->getValue()->editValue(cancel->getValue()->getMax());
            return 0;
        });
    // Taken after the confirmed change, so it already contains controller 10; cancelling must keep
    // that entry and add nothing to it.
    const std::vector<int32> before = tags(other);
    choose(chooser, PMidiControllerSelectView::kSetupTag);
    EXPECT_EQ(tags(other), before);
}

} // namespace

namespace
{

// Adds the pop-up hook to the fixture. The runners set in these tests capture locals of the test
// body by reference, so the hook is cleared in TearDown before anything later could call it.
class PolyPressSelectViewTest : public ControllerSelectViewTest
{
protected:
    void TearDown() override
    {
        UMenu::setPopupRunner(nullptr);
        ControllerSelectViewTest::TearDown();
    }
};

TEST_F(PolyPressSelectViewTest, ThePitchPopUpOffersThePartsPitchesOnceInTheirOrder)
{
    // Placed before they go in, so that the part keeps them in time order.
    double time = 5.0;
    // The starts become 6.0, 7.0, 8.0 and 9.0, after the fixture's last event at 4.0. Pitch 64
    // comes twice, and the pitches are not in ascending order, so both dropping repeats and
    // keeping the order of time can be seen.
    for (int32 pitch : {64, 60, 64, 62})
    {
        auto* pressure = new MMidiPolyPressure(uint8(pitch), 50);
        pressure->setStart(time += 1.0);
        add(pressure);
    }
    openLane(PMidiControllerView::kPolyPressureLane, 64);
    PMidiControllerSelectView* selector = makeSelector(3, 64);
    ASSERT_NE(selector->getPolyPressMenu(), nullptr);
    EXPECT_TRUE(selector->getPolyPressMenu()->isShown());
    EXPECT_TRUE(selector->getPitchBox()->isShown());

    std::vector<std::u16string> offered;
    UMenu::setPopupRunner(
        [&offered](UMenu& menu, const UPoint&)
        {
            // Stands in for the open pop-up: it writes down the offered titles and then answers
            // with a choice. The answer is the pitch itself, not a row: 60 is in the second row,
            // and the lane ends up on number 60.
            for (int32 at = 0; at < menu.getItemCount(); ++at)
                offered.push_back(selectTestText(menu.getItem(at)->getTitle()));
            return 60;
        });
    selector->getPolyPressMenu()->onMouseDown(Veltraxon::Point(2, 2));
    std::vector<std::u16string> names;
    // Order of first appearance: from 64, 60, 64, 62 the second 64 drops out and 64, 60, 62
    // remain. A list sorted by pitch would fail here.
    for (int32 pitch : {64, 60, 62})
    {
        Veltraxon::String name;
        PMidiNoteValue::noteName(pitch, name);
        names.push_back(selectTestText(name));
    }
    EXPECT_EQ(offered, names);
    // The choice reaches the lane through the pitch value.
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kPolyPressureLane);
    EXPECT_EQ(lane()->getLaneNumber(), 60);
    EXPECT_EQ(selector->getPitchValue()->getValue(), 60);
}

// The fixture's part has no poly pressure, so there is nothing to offer. The runner counts its
// calls to show that no empty pop-up is opened, and the lane keeps pitch 64.
TEST_F(PolyPressSelectViewTest, WithoutPolyPressureThePopUpOpensNothingAndOtherLanesHideThePitch)
{
    openLane(PMidiControllerView::kPolyPressureLane, 64);
    PMidiControllerSelectView* selector = makeSelector(3, 64);
    int32 opened = 0;
    UMenu::setPopupRunner(
        [&opened](UMenu&, const UPoint&)
        {
            ++opened;
            return -1;
        });
    selector->getPolyPressMenu()->onMouseDown(Veltraxon::Point(2, 2));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(lane()->getLaneNumber(), 64);

    // Leaving poly pressure through the type menu must hide both pitch controls, which have no
    // meaning for a controller lane.
    choose(selector, 6007);
    EXPECT_FALSE(selector->getPolyPressMenu()->isShown());
    EXPECT_FALSE(selector->getPitchBox()->isShown());
}

} // namespace

namespace
{

// The first view below `root` of the class, depth first.
UView* templateChildOfClass(UView* root, const char8* className)
{
    // The null test in the loop condition lets callers pass a missing root and get null back. A
    // child is tested before its own children and those before its next sibling; the root itself
    // is not tested.
    for (int32 at = 0; root && at < root->countSubViews(); ++at)
    {
        UView* child = root->getSubView(at);
        if (child->isA(className)) return child;
        if (UView* found = templateChildOfClass(child, className)) return found;
    }
    return nullptr;
}

// Whether a plain text display below `root` shows the value.
bool templateDisplayShows(UView* root, UValue* value)
{
    for (int32 at = 0; root && at < root->countSubViews(); ++at)
    {
        UView* child = root->getSubView(at);
        // Value boxes and option menus are ruled out, so a control that merely edits the value
        // does not count as its display. The class test also comes before the cast, which relies
        // on it. A child that does not match is still searched below.
        if (child->isA("UTextDisplay") && !child->isA("UValueBox") && !child->isA("UOptionMenu") &&
            static_cast<UTextDisplay*>(child)->getValue() == value)
            return true;
        if (templateDisplayShows(child, value)) return true;
    }
    return false;
}

// The wizard's description is the program's skin (or a text of the test's
// own) while the fixture lives.
class TemplateSelectViewTest : public ControllerSelectViewTest
{
protected:
    void SetUp() override
    {
        ControllerSelectViewTest::SetUp();
        // The extra reference keeps the old description alive while a test puts another in its
        // place. It may be null when the wizard had none, and then null is what TearDown puts
        // back.
        previous = UIWizard::instance()->peekDescription();
        if (previous) previous->retain();
    }
    void TearDown() override
    {
        // The base fixture goes first here, so that selectors built from a template are released
        // before the description is swapped back. The reference from SetUp is dropped last, after
        // the wizard has been given the old description again.
        ControllerSelectViewTest::TearDown();
        UIWizard::instance()->setDescription(previous);
        if (previous) previous->releaseRef();
    }
    static bool useProgramSkin()
    {
        const std::string folder = std::string(QUIVRA_EDITORS_TEST_DATA) + "/../../../program";
        FNPath* path = new FNPath(FNPath::fromNative(folder, FPath::kFolder));
        // A local wizard does the loading, so a failed load leaves the shared wizard's description
        // as it was. On success the description is passed to the shared wizard, which must hold
        // its own reference, as the local wizard ends with this function.
        UIWizard wizard;
        const bool loaded = wizard.loadSkin(path);
        path->release();
        if (!loaded) return false;
        UIWizard::instance()->setDescription(wizard.peekDescription());
        return true;
    }
    static void useOwnSkin(const char* templates)
    {
        auto* own = new UIDescription;
        UIWizard::instance()->setDescription(own);
        // The wizard holds the description from here on. It has to be installed before
        // parseText(), since the shared wizard reads the templates into the description it
        // currently has.
        own->releaseRef();
        UIWizard::instance()->parseText((std::string("<skin><templates>") + templates + "</templates></skin>").c_str());
    }
    PMidiControllerSelectView* makeFromTemplate(int16 kind, int16 number, const char8* name)
    {
        // The templates are tried with the compact texts and a size of 100 by 52, so the
        // expectations on labels and on the root's frame depend on these arguments.
        auto* selector = new PMidiControllerSelectView(URect(0, 0, 100, 52), lane(), kind, number, name, true);
        selectors.push_back(selector);
        return selector;
    }
    UIDescription* previous = nullptr;
};

TEST_F(TemplateSelectViewTest, TheSkinsTemplateLaysOutTheSelectorOnItsValuesAndKeptViews)
{
    ASSERT_TRUE(useProgramSkin());
    openLane(PMidiControllerView::kControllerLane, 74);
    PMidiControllerSelectView* selector = makeFromTemplate(6, 74, "TrackEditorCLSelectView");
    ASSERT_EQ(selector->countSubViews(), 1) << "the template's root, sized to the selector";
    EXPECT_EQ(selector->getSubView(0)->getFrameRect(), URect(0, 0, 100, 52));

    // The labels the template made are the selector's, compact texts and all.
    ASSERT_NE(selector->getTypeLabel(), nullptr);
    EXPECT_EQ(labelTitle(selector->getTypeLabel()), u"Brig+");
    Veltraxon::String tip;
    selector->getTypeLabel()->getToolTip(tip, Veltraxon::Point(0, 0));
    EXPECT_EQ(selectTestText(tip), u"Controller: " + selectTestController(74));
    ASSERT_NE(selector->getNumberLabel(), nullptr);
    EXPECT_EQ(labelTitle(selector->getNumberLabel()), u"cc74");
    EXPECT_TRUE(selector->getNumberLabel()->isShown());

    // The pop-up runs on the type menu value: a choice there reaches the lane.
    auto* menu = static_cast<UOptionMenu*>(templateChildOfClass(selector, "UOptionMenu"));
    ASSERT_NE(menu, nullptr);
    // The choice below goes through the selector's value and not through this view, so this
    // comparison is what ties the visible pop-up to it.
    EXPECT_EQ(menu->getValue(), selector->getTypeMenuValue());
    choose(selector, 1000);
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kPitchBendLane);
    EXPECT_EQ(labelTitle(selector->getTypeLabel()), u"PBnd");
    EXPECT_FALSE(selector->getNumberLabel()->isShown());

    // The value display shows the lane's mouse value; pitch controls wait for
    // a poly-pressure lane.
    ASSERT_NE(selector->getMouseValue(), nullptr);
    // Lane and selector share one value object, so what the lane finds under the mouse appears in
    // the template's display without being copied. It starts disabled because no event lies under
    // the mouse yet.
    EXPECT_EQ(lane()->getMouseValue(), selector->getMouseValue());
    EXPECT_FALSE(selector->getMouseValue()->isEnabled());
    EXPECT_TRUE(templateDisplayShows(selector, selector->getMouseValue()));
    ASSERT_NE(selector->getPitchBox(), nullptr);
    ASSERT_NE(selector->getPolyPressMenu(), nullptr);
    EXPECT_FALSE(selector->getPitchBox()->isShown());
    EXPECT_FALSE(selector->getPolyPressMenu()->isShown());
}

TEST_F(TemplateSelectViewTest, TheSkinsTemplateFitsAKeyColumnAndItsLabelsHoldTheirTexts)
{
    ASSERT_TRUE(useProgramSkin());
    openLane(PMidiControllerView::kControllerLane, 74);
    // The width of the key column a fixed lane's selector stands below.
    auto* selector =
        new PMidiControllerSelectView(URect(0, 0, 50, 60), lane(), 6, 74, "TrackEditorCLSelectView", true);
    selectors.push_back(selector);
    ASSERT_EQ(selector->countSubViews(), 1);
    UView* root = selector->getSubView(0);
    // Without a child the loop below would check nothing and still pass.
    ASSERT_GT(root->countSubViews(), 0);
    for (int32 i = 0; i < root->countSubViews(); ++i)
    {
        const URect frame = root->getSubView(i)->getFrameRect();
        EXPECT_GE(frame.left, 0) << i;
        EXPECT_LE(frame.right, 50) << i << ": cut by the selector's edge";
    }
    // The pop-up's own title, the full word, is covered where the label shows.
    UView* below = nullptr;
    // Starts at 1 because the view directly before the label is wanted. If the label were the
    // first child, nothing would be found and the assertion below would fail.
    for (int32 i = 1; i < root->countSubViews(); ++i)
        if (root->getSubView(i) == selector->getTypeLabel()) below = root->getSubView(i - 1);
    ASSERT_NE(below, nullptr);
    EXPECT_TRUE(below->isA("UFrame"));
    EXPECT_EQ(below->getFrameRect(), selector->getTypeLabel()->getFrameRect());
    // While no value lies under the mouse the display stays empty, not the
    // disabled value's minimum.
    UTextDisplay* valueDisplay = nullptr;
    // The display is recognised by the value it holds, since the selector has no getter for it.
    // Should several displays hold the value, the last one is taken.
    for (int32 i = 0; i < root->countSubViews(); ++i)
        if (auto* display = dynamic_cast<UTextDisplay*>(root->getSubView(i));
            display && display->getValue() == selector->getMouseValue())
            valueDisplay = display;
    ASSERT_NE(valueDisplay, nullptr);
    EXPECT_NE(valueDisplay->getStyle() & UTextDisplay::kHideDisabled, 0);
    for (ULabel* label : {selector->getTypeLabel(), selector->getNumberLabel()})
    {
        ASSERT_NE(label, nullptr);
        // Measured in the label's own font, with 2 pixels of the frame's width kept free.
        UFont font(label->getFont());
        EXPECT_LE(font.getStringWidth(label->getTitle().text16()), label->getFrameRect().getWidth() - 2)
            << std::string(label->getTitle().text8());
    }
}

// A track row's selector stands in the row's wide left column: the skin's
// template spans it, and its label shows the whole word there; one key
// column wide the same template shows the short form.
TEST_F(TemplateSelectViewTest, InATrackRowsWideColumnTheTemplateSpansTheSelectorAndTheLabelShowsTheWord)
{
    ASSERT_TRUE(useProgramSkin());
    openLane(PMidiControllerView::kVelocityLane, 0);
    Veltraxon::String name;
    PControllerValue(74).getControllerName(name);
    const std::u16string brightness = selectTestText(name);
    const struct
    {
        int32 width;
        std::u16string velocity;
        std::u16string controller;
    } cases[] = {
        {50, u"Velo", brightness.substr(0, 4) + u"+"},
        {160, u"Velocity", brightness},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        // Built directly because the width is what varies. The compact flag is set for both
        // widths, so any difference in the shown text comes from the room alone.
        auto* selector = new PMidiControllerSelectView(URect(0, 0, c.width, 60), lane(), 0, 0,
                                                       "TrackEditorCLSelectView", true);
        selectors.push_back(selector);
        auto* menu = static_cast<UOptionMenu*>(templateChildOfClass(selector, "UOptionMenu"));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getFrameRect(), URect(0, 0, c.width, 16)) << "the menu spans the selector";
        auto* label = dynamic_cast<PLaneTypeLabel*>(selector->getTypeLabel());
        ASSERT_NE(label, nullptr) << "the template's label shows what fits";
        // At width 50 the label runs from 3 to 37, which is 34 pixels with 32 for text, so the
        // short form is shown. At width 160 it runs from 3 to 147, which leaves 142 for text and
        // is enough for the whole word.
        EXPECT_EQ(label->getFrameRect(), URect(3, 2, c.width - 13, 14)) << "left of the menu's arrow";
        UTextDisplay* valueDisplay = nullptr;
        for (UView* child : selector->getSubView(0)->subViews())
            if (auto* display = dynamic_cast<UTextDisplay*>(child);
                display && display->getValue() == selector->getMouseValue())
                valueDisplay = display;
        ASSERT_NE(valueDisplay, nullptr);
        EXPECT_EQ(valueDisplay->getFrameRect().right, c.width);
        // The selector's text stays the compact one; the label shows the word
        // wherever it holds it.
        EXPECT_EQ(labelTitle(label), u"Velo");
        // In the wide case the title is still the short text while the label shows the long one,
        // so the label has to know both. Reading the title alone would not reveal what the user
        // sees.
        EXPECT_EQ(std::u16string(label->getShownText()), c.velocity);
        // The label must choose again after a change of content, not just when it is first laid
        // out.
        selector->applyLaneType(PMidiControllerView::kControllerLane, 74);
        EXPECT_EQ(std::u16string(label->getShownText()), c.controller);
        UFont font(label->getFont());
        EXPECT_LE(font.getStringWidth(label->getShownText()), label->getFrameRect().getWidth() - 2);
    }
}

TEST_F(TemplateSelectViewTest, APolyPressureLanesTemplateShowsItsPitchAndAPitchChangeMovesTheLane)
{
    ASSERT_TRUE(useProgramSkin());
    openLane(PMidiControllerView::kPolyPressureLane, 50);
    PMidiControllerSelectView* selector = makeFromTemplate(3, 50, "TrackEditorCLSelectView");
    ASSERT_NE(selector->getPitchValue(), nullptr);
    EXPECT_EQ(selector->getPitchValue()->getValue(), 50) << "made holding the lane's pitch";
    ASSERT_NE(selector->getPitchBox(), nullptr);
    EXPECT_EQ(selector->getPitchBox()->getValue(), selector->getPitchValue());
    EXPECT_TRUE(selector->getPitchBox()->isShown());
    UPolyPressOptionMenu* menu = selector->getPolyPressMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getValue(), selector->getPitchValue());
    EXPECT_TRUE(menu->isShown());
    EXPECT_EQ(labelTitle(selector->getTypeLabel()), u"PPrs");

    // Changed on the value itself, with neither the pop-up nor the box involved. The lane must
    // follow to 62 and stay a poly-pressure lane.
    selector->getPitchValue()->setValue(62);
    selector->getPitchValue()->update();
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kPolyPressureLane);
    EXPECT_EQ(lane()->getLaneNumber(), 62);
}

TEST_F(TemplateSelectViewTest, ATemplateLackingViewsOrMissingLeavesTheFieldsEmptyAndTheLaneItsContent)
{
    // A template of the pop-up alone: nothing to keep, nothing made on its own.
    useOwnSkin("<template name='BareSelector' size='0,0,60,20'>"
               "<optmenu name='selectController' size='0,0,60,16'/></template>");
    openLane(PMidiControllerView::kVelocityLane, 0);
    PMidiControllerSelectView* bare = makeFromTemplate(6, 7, "BareSelector");
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kControllerLane);
    EXPECT_EQ(lane()->getLaneNumber(), 7);
    // The labels, the pitch controls and the values behind them stay null when the template has no
    // view for them, so code using these getters has to expect null. The type menu value exists
    // regardless, as the choice below shows.
    EXPECT_EQ(bare->getTypeLabel(), nullptr);
    EXPECT_EQ(bare->getNumberLabel(), nullptr);
    EXPECT_EQ(bare->getPitchBox(), nullptr);
    EXPECT_EQ(bare->getPolyPressMenu(), nullptr);
    EXPECT_EQ(bare->getPitchValue(), nullptr);
    EXPECT_EQ(bare->getMouseValue(), nullptr);
    choose(bare, 6001);
    EXPECT_EQ(lane()->getLaneNumber(), 1);

    // No such template: an empty selector that still drives its lane.
    PMidiControllerSelectView* none = makeFromTemplate(1, 0, "NoSuchSelector");
    // An unknown template name yields no views, yet the constructor still hands kind and number to
    // the lane.
    EXPECT_EQ(none->countSubViews(), 0);
    EXPECT_EQ(lane()->getLaneKind(), PMidiControllerView::kPitchBendLane);

    // Names the face does not know, and a label under another name.
    EXPECT_EQ(none->getValue("unknown"), nullptr);
    // This is the name that the pop-up in the templates carries; through it the template's menu
    // finds the selector's type menu value.
    EXPECT_EQ(none->queryValue("selectController"), none->getTypeMenuValue());
    FViewNode* node = nullptr;
    EXPECT_EQ(none->createSubView(node), nullptr);
}

TEST_F(TemplateSelectViewTest, TheFaceIsFoundThroughTheObjectAndHoldsItWhileAsked)
{
    openLane(PMidiControllerView::kVelocityLane, 0);
    PMidiControllerSelectView* selector = makeSelector(0, 0);
    IController* face = nullptr;
    ASSERT_EQ(selector->queryInterface(IController::iid, reinterpret_cast<void**>(&face)), Veltraxon::kResultOk);
    ASSERT_EQ(face, static_cast<IController*>(selector));
    // Read while the reference taken by queryInterface() is still held. Releasing the face must
    // lower the object's own count by one, which shows that both share one count; the selector's
    // first reference remains, so it can still be asked afterwards.
    const int32 held = selector->getRefCount();
    face->release();
    EXPECT_EQ(selector->getRefCount(), held - 1);
}

// Takes the MIDI commands fired and writes down their names.
class MidiCommandRecorder : public CmObject
{
public:
    // Registered for the lifetime of the object. As the test keeps it on the stack, the handler is
    // removed even when an assertion leaves the test early.
    MidiCommandRecorder() { GCommandManager::instance().addHandler(this); }
    ~MidiCommandRecorder() override { GCommandManager::instance().removeHandler(this); }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return false;
        auto* action = static_cast<GAction*>(message.getObject("Action"));
        // Commands of other categories are declined and not written down, so the list holds MIDI
        // commands alone and their further handling is left to others.
        if (!action || action->getCategory() != "MIDI") return false;
        fired.push_back(action->getName().text8());
        return GCommandManager::answer(message, 1);
    }
    std::vector<std::string> fired;
};

// Runs without the lane fixture, since this view is built with nothing but a rectangle. Its entry
// fires a command through the command manager, unlike the lane selector, which posts a message to
// its editor.
TEST(ControllerLaneSetupView, ItsContextMenuOffersANewLaneWhichRunsTheMidiCommand)
{
    MidiCommandRecorder recorder;
    auto* view = new PCLSetupView(URect(0, 0, 20, 20));

    auto* menu = new UMenu;
    FMessage context("ContextMenu");
    context.setObject("Menu", menu, 0);
    EXPECT_TRUE(view->notify(context));
    ASSERT_EQ(menu->getItemCount(), 1);
    EXPECT_EQ(selectTestText(menu->getItem(0)->getTitle()), u"Create New Controller Lane");
    EXPECT_EQ(menu->getItem(0)->getTag(), PCLSetupView::kInsertLaneMenuTag);
    menu->releaseRef();

    FMessage other("MenuSelect");
    // 1002 removes a lane in the selector's context menu. This view offers no such entry, so it
    // must refuse the tag and fire nothing.
    other.setInt("Tag", 1002);
    EXPECT_FALSE(view->notify(other));
    EXPECT_TRUE(recorder.fired.empty());
    FMessage select("MenuSelect");
    select.setInt("Tag", 1001);
    EXPECT_TRUE(view->notify(select));
    // Comparing the whole list also rules out a second command, and reading it at once shows that
    // the command is fired within notify().
    EXPECT_EQ(recorder.fired, (std::vector<std::string>{"Insert New ControllerLane"}));
    view->releaseRef();
}

} // namespace
