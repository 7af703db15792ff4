// The character dialog as the character column opens it, the user played by
// the modal runner: the rows of the vocabulary's pairs, what OK writes, what
// Cancel and Escape leave, the yes/no queries of the template, and the
// layout without the template.

#include "browsertesting.h"

#include "media/attributes/attributeregistry.h"
#include "media/browser/characterdialog.h"

#include "audio/media/fcategorytree.h"
#include "audio/media/pattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uradiogroup.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/text/utextdisplay.h"
#include "gui/values/uvaluecontainer.h"
#include "testsupport/skintemplate.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

using WzMedia::UCharacterDialogController;

// The list the column edits in: counts its "editDone".
class CharacterEditContext : public CmObject
{
public:
    // Counts only "editDone", but answers true to whatever message comes, so other notifications
    // pass without a trace. The count starts at zero with each context, and edit() makes a new one
    // per run.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("editDone")) ++editDone;
        return true;
    }
    int editDone = 0;
};

// Drives the dialog without a display loop: edit() installs a modal runner, editCell opens the
// dialog, and the runner hands it to the test's steps, which act through press() and choose(). The
// steps have therefore ended by the time edit() returns, and a test can check the medium and
// editDone straight after.
class CharacterDialogTest : public BrowserTesting::BrowserDialogTest
{
protected:
    void TearDown() override
    {
        // The runner, the template and the vocabulary are held outside the fixture, so they would
        // reach the next test. The runner's steps may also refer to locals of the test that has
        // just ended.
        UModalDialog::setRunner(nullptr);
        QuivraTesting::SkinTemplate::remove(UCharacterDialogController::kTemplate);
        FCharacterTree::destroy();
        BrowserDialogTest::TearDown();
    }
    // The vocabulary's root children, in order.
    static void vocabulary(const std::vector<const char16*>& terms)
    {
        // Starts from a new tree, so a second call within one test replaces the terms instead of
        // adding to them. Order matters: children 2p and 2p + 1 become the left and right side of
        // pair p.
        FCharacterTree::destroy();
        UNode* root = FCharacterTree::instance().getRoot();
        // A term already there would shift each pair after it. The ASSERT leaves only this helper;
        // the test itself goes on.
        ASSERT_EQ(root->countChildren(), 0) << "the tests have no bundle vocabulary";
        for (const char16* term : terms) root->addChild(new UNode(Veltraxon::String(term), root));
    }

    // Runs the dialog the character column opens with the user's steps.
    bool edit(WzMedia::PAttributes& medium, std::function<void(UCharacterDialogController&)> steps)
    {
        // The steps are captured by copy because the runner stays installed after edit() returns,
        // when the parameter is gone.
        UModalDialog::setRunner([&, steps](UModalDialog& shown) {
            auto* dialog = dynamic_cast<UCharacterDialogController*>(&shown);
            EXPECT_NE(dialog, nullptr);
            if (dialog) steps(*dialog);
            // The same 0 is returned whether the steps pressed OK, Cancel or nothing. What is
            // written must follow from the button, not from this number.
            return 0;
        });
        // A new context for each run, so the count copied below belongs to this run alone and a
        // loop over cases can expect exactly 1 each time.
        auto* context = new CharacterEditContext;
        const bool answer = handler("MusicalCharacter")->editCell(&medium, URect(0, 0, 80, 16), context, 0);
        // Read before the reference is given back, since that may be the last one.
        editDone = context->editDone;
        context->releaseRef();
        return answer;
    }
    // Setting the button's value to its maximum stands for the click. A missing button fails here
    // and names the tag, but the caller's remaining steps still run.
    static void press(UCharacterDialogController& dialog, int32 tag)
    {
        UControl* button = dialog.findControlByTag(tag);
        ASSERT_NE(button, nullptr) << tag;
        button->getValue()->editValue(button->getValue()->getMax());
    }
    // Goes by the value's name rather than by a view, so the same step serves both the template's
    // rows and the dialog's own.
    static void choose(UCharacterDialogController& dialog, const char* name)
    {
        UValue* value = dialog.getValue(name);
        ASSERT_NE(value, nullptr) << name;
        value->editValue(1);
        // The row's radio group hears it as the idle cycle delivers.
        FDependencies::instance()->flushDeferred();
    }
    // Writes three characters per pair, left, middle, right, with a dot for a radio that is off
    // and a blank between pairs. With Warm/Cold and Bright/Dark, "L.. ..R" means Warm and Dark are
    // on. The letter is the sixth character of "radioL", "radioM" or "radioR", so renaming these
    // breaks the text.
    static std::string states(UCharacterDialogController& dialog)
    {
        std::string shown;
        for (int32 p = 0; p < dialog.countPairs(); ++p)
        {
            if (p) shown += " ";
            for (const char* side : {"radioL", "radioM", "radioR"})
                shown += dialog.getValue((side + std::to_string(p)).c_str())->getValue() ? side[5] : '.';
        }
        return shown;
    }

    int editDone = 0;
};

TEST_F(CharacterDialogTest, TheRowsShowTheValueAndOkWritesTheChosenTerms)
{
    // Gives the pairs Warm/Cold and Bright/Dark. "Darker" turns on Dark because the term is found
    // inside the value, and OK then writes the vocabulary's "Dark", not the text that was there.
    // Terms are written in pair order, and a pair on its middle radio adds none: "Warm|Dark" with
    // radioM0 chosen becomes "Dark".
    vocabulary({u"Warm", u"Cold", u"Bright", u"Dark"});
    const struct
    {
        const char* what;
        bool useTemplate;
        const char16* value; // null: none
        const char* shown;
        const char* choice; // null: OK as it is
        const char* written;
    } cases[] = {
        {"unchanged, template", true, u"Warm|Dark", "L.. ..R", nullptr, "Warm|Dark"},
        {"unchanged, own rows", false, u"Warm|Dark", "L.. ..R", nullptr, "Warm|Dark"},
        {"a term inside another", false, u"Darker", ".M. ..R", nullptr, "Dark"},
        {"terms not in the vocabulary go", true, u"Soft|Cold", "..R .M.", nullptr, "Cold"},
        {"no value", true, nullptr, ".M. .M.", nullptr, ""},
        {"neither, template", true, u"Warm|Dark", "L.. ..R", "radioM0", "Dark"},
        {"neither, own rows", false, u"Warm|Dark", "L.. ..R", "radioM0", "Dark"},
        {"the other side", true, u"Warm|Dark", "L.. ..R", "radioL1", "Warm|Bright"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        // Set or removed for each case, as the template of the case before would otherwise still
        // be there and the dialog's own rows would go untested. The check of hasTemplateContent
        // proves which layout was built.
        if (each.useTemplate)
            useProgramTemplates({UCharacterDialogController::kTemplate});
        else
            QuivraTesting::SkinTemplate::remove(UCharacterDialogController::kTemplate);
        WzMedia::PAttributes medium;
        if (each.value) medium.setAttribute("MusicalCharacter", Variant(each.value), 0);
        std::string seen;
        bool built = false;
        EXPECT_TRUE(edit(medium, [&](UCharacterDialogController& dialog) {
            built = dialog.hasTemplateContent();
            // Taken before the choice, so it shows what the stored value alone turned on.
            seen = states(dialog);
            if (each.choice) choose(dialog, each.choice);
            press(dialog, UModalDialog::kOkTag);
        }));
        EXPECT_EQ(built, each.useTemplate);
        EXPECT_EQ(seen, each.shown);
        EXPECT_EQ(AttributeTesting::textOf(medium, "MusicalCharacter"), each.written);
        EXPECT_EQ(editDone, 1);
    }
}

TEST_F(CharacterDialogTest, CancelEscapeAndAGivenUpLoopLeaveTheValue)
{
    // The value used below holds the terms only inside longer words. OK would turn "Darker|Warmth"
    // into "Cold|Dark" after radioR0, and into "Warm|Dark" even without a choice, so a write of
    // either kind shows up.
    vocabulary({u"Warm", u"Cold", u"Bright", u"Dark"});
    useProgramTemplates({UCharacterDialogController::kTemplate});
    const struct
    {
        const char* what;
        std::function<void(UCharacterDialogController&)> steps;
    } cases[] = {
        {"Cancel", [](UCharacterDialogController& dialog) {
             choose(dialog, "radioR0");
             press(dialog, UModalDialog::kCancelTag);
             EXPECT_TRUE(dialog.isCancelled());
         }},
        {"Escape", [](UCharacterDialogController& dialog) {
             choose(dialog, "radioR0");
             UKeyCode escape;
             escape.virtualKey = UKeyCode::kEscape;
             // Escape goes to the dialog's key handler directly; no view needs the focus.
             dialog.onKeyDown(escape);
         }},
        {"nothing pressed", [](UCharacterDialogController& dialog) { choose(dialog, "radioR0"); }},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        WzMedia::PAttributes medium;
        medium.setAttribute("MusicalCharacter", Variant(u"Darker|Warmth"), 0);
        EXPECT_TRUE(edit(medium, each.steps));
        EXPECT_EQ(AttributeTesting::textOf(medium, "MusicalCharacter"), "Darker|Warmth");
        EXPECT_EQ(editDone, 1) << "the column is told all the same";
    }
    // Without a list nothing opens.
    WzMedia::PAttributes medium;
    int runs = 0;
    // Replaces the runner edit() left behind with one that only counts, so a dialog opened by
    // mistake would be seen. editCell is called directly because edit() passes a context each
    // time.
    UModalDialog::setRunner([&](UModalDialog&) { return ++runs; });
    EXPECT_FALSE(handler("MusicalCharacter")->editCell(&medium, URect(0, 0, 80, 16), nullptr, 0));
    EXPECT_EQ(runs, 0);
}

TEST_F(CharacterDialogTest, PairsComeTwoChildrenAtATime)
{
    // Five children make two pairs, 5 / 2 rounded down. "Odd" is in the vocabulary but has no
    // partner, so it is dropped from the value just as an unknown term is.
    vocabulary({u"Warm", u"Cold", u"Bright", u"Dark", u"Odd"});
    useProgramTemplates({UCharacterDialogController::kTemplate});
    WzMedia::PAttributes medium;
    medium.setAttribute("MusicalCharacter", Variant(u"Odd|Cold"), 0);
    EXPECT_TRUE(edit(medium, [](UCharacterDialogController& dialog) {
        EXPECT_EQ(dialog.countPairs(), 2);
        EXPECT_TRUE(dialog.hasProperty("hasCharacteristic0"));
        EXPECT_TRUE(dialog.hasProperty("hasCharacteristic1"));
        EXPECT_FALSE(dialog.hasProperty("hasCharacteristic2"));
        // A property name must be the exact prefix followed by a plain index within the pairs: no
        // index, a negative one, trailing characters and another case are all refused, as are
        // names of other kinds.
        for (const char* other : {"hasCharacteristic", "hasCharacteristic-1", "hasCharacteristic1x",
                                  "hascharacteristic0", "title", ""})
            EXPECT_FALSE(dialog.hasProperty(other)) << other;
        EXPECT_EQ(dialog.getValue("characterL2"), nullptr) << "the fifth child has no row";
        EXPECT_EQ(dialog.getValue("nothing"), nullptr);
        // The values as the template binds them, by name and tag.
        const struct
        {
            // Tags go up by two per pair: for pair p the radios are 20 + 2p, 21 + 2p and 100 + 2p,
            // the texts 1000 + 2p and 2000 + 2p. Pair 1 thus has 22, 23, 102, 1002 and 2002.
            const char* name;
            int32 tag;
        } bound[] = {{"title", 0},        {"characterL0", 1000}, {"radioL0", 20},  {"radioR0", 21},
                     {"characterR0", 2000}, {"radioM0", 100},   {"characterL1", 1002}, {"radioL1", 22},
                     {"radioR1", 23},     {"characterR1", 2002}, {"radioM1", 102}};
        for (const auto& each : bound)
        {
            UValue* value = dialog.getValue(each.name);
            ASSERT_NE(value, nullptr) << each.name;
            EXPECT_EQ(value->getTag(), each.tag) << each.name;
        }
        Veltraxon::String text;
        static_cast<UStringValue*>(dialog.getValue("characterR1"))->toString(text);
        EXPECT_EQ(AttributeTesting::utf8(text), "Dark");
        static_cast<UStringValue*>(dialog.getValue("title"))->toString(text);
        EXPECT_EQ(AttributeTesting::utf8(text), "Edit Character");
        EXPECT_STREQ(dialog.className(), "WzMedia::UCharacterDialogController");
        EXPECT_TRUE(dialog.isA("UModalDialog"));
        IController* controller = nullptr;
        ASSERT_EQ(dialog.queryInterface(IController::iid, reinterpret_cast<void**>(&controller)),
                  Veltraxon::kResultOk);
        // The interface must hand out the very same value object, not an equal one, or a change
        // made through it would miss the dialog. The reference from queryInterface is released
        // afterwards.
        EXPECT_EQ(controller->getValue("radioR0"), dialog.getValue("radioR0"));
        controller->release();
        press(dialog, UModalDialog::kOkTag);
    }));
    EXPECT_EQ(AttributeTesting::textOf(medium, "MusicalCharacter"), "Cold") << "the fifth is never written";

    // A vocabulary without pairs: no rows, OK writes the empty text.
    vocabulary({u"Alone"});
    // The medium still holds "Cold" from the run above, so an empty text afterwards proves that OK
    // wrote although there was no row.
    EXPECT_TRUE(edit(medium, [](UCharacterDialogController& dialog) {
        EXPECT_EQ(dialog.countPairs(), 0);
        EXPECT_FALSE(dialog.hasProperty("hasCharacteristic0"));
        press(dialog, UModalDialog::kOkTag);
    }));
    EXPECT_EQ(AttributeTesting::textOf(medium, "MusicalCharacter"), "");
}

TEST_F(CharacterDialogTest, TermsThatHoldEachOtherTurnOnTheRightOneOnly)
{
    // "Darker" contains "Dark", so a plain search would find both sides of this one pair. Only the
    // right radio may come on, and OK must give "Darker" back unchanged, with either layout.
    vocabulary({u"Dark", u"Darker"});
    for (bool useTemplate : {true, false})
    {
        SCOPED_TRACE(useTemplate);
        if (useTemplate)
            useProgramTemplates({UCharacterDialogController::kTemplate});
        else
            QuivraTesting::SkinTemplate::remove(UCharacterDialogController::kTemplate);
        WzMedia::PAttributes medium;
        medium.setAttribute("MusicalCharacter", Variant(u"Darker"), 0);
        std::string seen;
        EXPECT_TRUE(edit(medium, [&](UCharacterDialogController& dialog) {
            seen = states(dialog);
            press(dialog, UModalDialog::kOkTag);
        }));
        EXPECT_EQ(seen, "..R");
        EXPECT_EQ(AttributeTesting::textOf(medium, "MusicalCharacter"), "Darker") << "not both opposites";
    }
}

TEST_F(CharacterDialogTest, WithoutTheTemplateRowsComeEvery22Pixels)
{
    vocabulary({u"Warm", u"Cold", u"Bright", u"Dark", u"Soft", u"Hard"});
    QuivraTesting::SkinTemplate::remove(UCharacterDialogController::kTemplate);
    WzMedia::PAttributes medium;
    medium.setAttribute("MusicalCharacter", Variant(u"Cold|Soft"), 0);
    EXPECT_TRUE(edit(medium, [](UCharacterDialogController& dialog) {
        EXPECT_FALSE(dialog.hasTemplateContent());
        // Filled in the order of the dialog's child views, so comparing them with the expected
        // tops also checks that rows are added from top to bottom.
        std::vector<int32> leftTops, groupTops, rightTops;
        std::vector<int32> selections;
        for (UView* child : dialog.subViews())
        {
            const URect frame = child->getFrameRect();
            if (child->isA("URadioGroup"))
            {
                groupTops.push_back(frame.top);
                EXPECT_EQ(frame.left, 136);
                EXPECT_EQ(frame.right, 220);
                EXPECT_EQ(static_cast<URadioGroup*>(child)->countMembers(), 3);
                selections.push_back(static_cast<URadioGroup*>(child)->getValue()->getValue());
            }
            else if (child->isA("UTextDisplay") && frame.left == 16)
            {
                // The two text columns are told apart by their left edge alone; a text at another
                // position is passed over and shows only as a missing entry in the lists below.
                leftTops.push_back(frame.top);
                EXPECT_EQ(frame.right, 116);
                EXPECT_EQ(static_cast<UTextDisplay*>(child)->getStyle(), 514);
                EXPECT_EQ(static_cast<UTextDisplay*>(child)->getAlignment(), 2) << "right-aligned";
            }
            else if (child->isA("UTextDisplay") && frame.left == 206)
            {
                rightTops.push_back(frame.top);
                EXPECT_EQ(static_cast<UTextDisplay*>(child)->getAlignment(), 1) << "left-aligned";
            }
        }
        // Row p starts at 16 + 22p.
        const std::vector<int32> tops{16, 38, 60};
        EXPECT_EQ(leftTops, tops);
        EXPECT_EQ(groupTops, tops);
        EXPECT_EQ(rightTops, tops);
        // The group's value counts from the left: 0 left, 1 neither, 2 right. "Cold|Soft" gives
        // Cold on the right of pair 0, nothing in Bright/Dark, and Soft on the left of pair 2.
        EXPECT_EQ(selections, (std::vector<int32>{2, 1, 0}));
        // The frame reaches 300 and the last row's frame 3 x 22 + 16; the
        // buttons sit in the 50 pixels below.
        EXPECT_EQ(dialog.getWidth(), 300 + 8);
        EXPECT_EQ(dialog.getHeight(), 3 * 22 + 16 + 50);
        ASSERT_NE(dialog.getButtonRow(), nullptr);
        press(dialog, UModalDialog::kOkTag);
    }));
    EXPECT_EQ(AttributeTesting::textOf(medium, "MusicalCharacter"), "Cold|Soft");
}

} // namespace
