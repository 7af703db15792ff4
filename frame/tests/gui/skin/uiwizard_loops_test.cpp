// The builder's structural elements: loops and variables, "set" and
// "mutable", row and column frames, scroll views and separators.

#include "../support/recordedviews.h"
#include "buildtesting.h"
#include "gui/controls/ulabel.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/uidescription.h"
#include "gui/layout/urowcolumn.h"
#include "gui/layout/useparatorview.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/views/uscrollview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace BuildTesting;

namespace
{

// These tests turn small pieces of skin markup into view trees and check the resulting labels,
// positions, styles and leftover variables. A test usually passes its markup to buildBody(), which
// wraps it in a template of its own, loads it and builds it; labelsOf() and topsOf() then flatten
// the root's direct children into vectors that can be compared in one step. Conditions, values and
// hooks set on the controller, and names or variables pushed on the wizard, must be in place
// before the build that reads them. They stay in force for later builds in the same test.
class BuilderLoops : public BuildFixture
{
protected:
    // The texts of the labels directly inside the view, in order.
    static std::vector<std::string> labelsOf(UView* view)
    {
        // Children of other classes are skipped without a trace, so an unexpected view that is no
        // label does not show up here. Tests that care about it count the subviews as well. Labels
        // nested deeper are not found either.
        std::vector<std::string> texts;
        for (int32 i = 0; i < view->countSubViews(); ++i)
            if (view->getSubView(i)->isA("ULabel"))
                texts.push_back(narrow(static_cast<ULabel*>(view->getSubView(i))->getText()));
        return texts;
    }
    static std::vector<int32> topsOf(UView* view)
    {
        // Unlike labelsOf(), this takes every direct child whatever its class, so the length of
        // the result is also the number of views built.
        std::vector<int32> tops;
        for (int32 i = 0; i < view->countSubViews(); ++i)
            tops.push_back(view->getSubView(i)->getFrameRect().top);
        return tops;
    }
    UView* buildBody(const std::string& body)
    {
        // Counting up gives each call its own template name, "Body1", then "Body2", so a test that
        // builds in a loop never loads two bodies under one name.
        const std::string name = "Body" + std::to_string(++count);
        load("<template name='" + name + "' size='0,0,400,400'>" + body + "</template>");
        return build(name.c_str());
    }
    // The framework makes a new fixture object for each test, so the numbering starts again at 1
    // every time.
    int32 count = 0;
};

} // namespace

TEST_F(BuilderLoops, RangesStepsAndTheirCounts)
{
    struct Case
    {
        const char* attributes;
        std::vector<std::string> values;
    };
    // Both ends of a range belong to it, and a first number above the second counts down. With
    // '1,4' and a step of 2 the loop takes 1 and 3; the next value, 5, lies past the end, so 4
    // itself is never reached.
    const Case cases[] = {
        {"range='1,3'", {"1", "2", "3"}},
        {"range='3,1'", {"3", "2", "1"}},
        {"range='1,4' step='2'", {"1", "3"}},
        {"range='5,5'", {"5"}},
        {"range='-2,0'", {"-2", "-1", "0"}},
        // A step of 0 or below builds nothing rather than dividing by zero.
        {"range='1,3' step='0'", {}},
        {"range='1,3' step='-1'", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // The attributes are spliced into the opening tag, and the label's title is the variable
        // itself, so the texts read back are the values the loop ran through, in order.
        UView* root = buildBody(std::string("<for variable='$i' ") + c.attributes +
                                "><label title='$i' size='0,0,10,10'/></for>");
        EXPECT_EQ(labelsOf(root), c.values);
    }
}

TEST_F(BuilderLoops, OffsetMovesEveryIterationButTheFirst)
{
    // The offset is added once per finished iteration to everything the body makes: the tops 5 and
    // 6 become 25 and 26 in the second round and 45 and 46 in the third, which is 5 + 2 * 20 and 6
    // + 2 * 20. Two labels per round show that the offset does not grow from label to label.
    UView* root = buildBody("<for variable='$i' range='1,3' offset='0,20'>"
                            "<label title='$i' size='0,5,10,10'/><label title='b' size='0,6,10,10'/></for>");
    EXPECT_EQ(topsOf(root), (std::vector<int32>{5, 6, 25, 26, 45, 46}));
}

TEST_F(BuilderLoops, FailingIterationsLeaveAGapSkipOrEndTheLoop)
{
    // Iterations 1 and 3 hold, 2 fails.
    controller.addCondition("ok1");
    // "ok2" is never added, and that is what makes the second iteration fail once 'ok$i' has its
    // number filled in.
    controller.addCondition("ok3");
    struct Case
    {
        const char* style;
        std::vector<int32> tops;
    };
    // With "failspace" the failed round still uses up its offset, so the third label lands at 2 *
    // 10 = 20. With "failskip" it uses none and the third label moves up to 10. Without either
    // style the first failure ends the loop, and the third iteration is not tried although its
    // condition holds.
    const Case cases[] = {
        {"failspace", {0, 20}},
        {"failskip", {0, 10}},
        {"", {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        UView* root =
            buildBody(std::string("<for variable='$i' range='1,3' offset='0,10' condition='ok$i' style='") +
                      c.style + "'><label title='$i' size='0,0,10,10'/></for>");
        EXPECT_EQ(topsOf(root), c.tops);
    }
}

TEST_F(BuilderLoops, InnerVariablesOfASharedPrefixComeFirst)
{
    // "$i" is a prefix of "$ii": substituting the outer first would give "1i-1".
    UView* root = buildBody("<for variable='$i' range='1,1'><for variable='$ii' range='2,2'>"
                            "<label title='$ii-$i' size='0,0,10,10'/></for></for>");
    EXPECT_EQ(labelsOf(root), (std::vector<std::string>{"2-1"}));
}

TEST_F(BuilderLoops, MutableVariablesAndTheirValues)
{
    struct Case
    {
        const char* attributes;
        const char* title;
        const char* expected;
    };
    // Names and settings are both split at "|" and paired by position, and blanks around each part
    // are trimmed. The last case uses the variables in reverse order to show that the pairing
    // follows the lists and not the title.
    const Case cases[] = {
        // A value holding its own variable's name is not replaced again.
        {"variable='$v' setting='a$vb'", "$v", "a$vb"},
        {"variable='$a|$b' setting='x|y'", "$a$b", "xy"},
        // Variables beyond the settings are empty.
        {"variable='$a|$b' setting='x'", "[$a$b]", "[x]"},
        {"variable=' $a | $b ' setting=' x | y '", "$b$a", "yx"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        UView* root = buildBody(std::string("<mutable ") + c.attributes + "><label title='" + c.title +
                                "' size='0,0,10,10'/></mutable>");
        EXPECT_EQ(labelsOf(root), (std::vector<std::string>{c.expected}));
        // A variable left behind would leak into whatever is built next, so the stack has to be
        // empty again as soon as the build returns.
        EXPECT_EQ(wizard.countVariables(), 0);
    }
}

// The replacement label builder below captures nothing, so it reports through a variable outside
// the test. The value -1 means that no label was built, which a count of 0 could not express.
int32 variablesSeen = -1;

TEST_F(BuilderLoops, SubstitutionStopsGrowingAtItsLimit)
{
    // Each variable's value names the one below it twice: 2^40 characters
    // if nothing stopped it.
    auto name = [](int32 i) { return "{" + std::to_string(i) + "}"; };
    // The closing brace keeps one name from being the prefix of another: "{1}" does not occur
    // inside "{10}", as a bare "$1" would inside "$10".
    wizard.pushVariable(name(0), "x");
    for (int32 i = 1; i <= 40; ++i)
        wizard.pushVariable(name(i), name(i - 1) + name(i - 1));
    // Three doublings of "x" make 2^3 = 8 characters, far below the limit, so this result must be
    // complete.
    EXPECT_EQ(wizard.substitute("{3}"), "xxxxxxxx");
    const std::string text = wizard.substitute("{40}");
    EXPECT_LE(text.size(), UIWizard::kMaxSubstitutedLength);
    // The lower bound makes sure that the text did grow and was stopped near the limit; a
    // substitution that gave up at once or returned nothing would pass the upper bound alone.
    EXPECT_GT(text.size(), UIWizard::kMaxSubstitutedLength / 4);
    // This loop starts at 0 and so pops 41 times, matching the single push of "{0}" plus the 40
    // from the loop above. With the stack empty, "{40}" is plain text again.
    for (int32 i = 0; i <= 40; ++i)
        wizard.popVariable();
    EXPECT_EQ(wizard.countVariables(), 0);
    EXPECT_EQ(wizard.substitute("{40}"), "{40}");
}

TEST_F(BuilderLoops, LoopWithoutVariablePushesNone)
{
    UIConstructionTable::RowOverride label(68,
                                           [](UIBuildContext& context) -> UView*
                                           {
                                               variablesSeen = context.wizard->countVariables();
                                               return new UView(context.rect);
                                           });
    // The variable outlives the test, so it is reset here in case the test runs more than once in
    // a process.
    variablesSeen = -1;
    UView* root = buildBody("<for range='1,2'><label title='plain' size='0,0,10,10'/></for>");
    EXPECT_EQ(root->countSubViews(), 2);
    // Each label overwrites the number, so this is the count seen in the second iteration, while
    // the loop was still running.
    EXPECT_EQ(variablesSeen, 0);
}

TEST_F(BuilderLoops, MutableChildBuildsTheTemplatesChildrenIntoANewView)
{
    load("<template name='Part' size='0,0,99,99' title='not built'>"
         "<label title='one' size='0,0,30,10'/><label title='two' size='0,10,40,10'/></template>");
    UView* root = buildBody("<mutable child='Part'/><mutable child='Absent'/>");
    ASSERT_EQ(root->countSubViews(), 2);
    UView* holder = root->getSubView(0);
    EXPECT_STREQ(holder->className(), "UView");
    EXPECT_EQ(labelsOf(holder), (std::vector<std::string>{"one", "two"}));
    // The new view is sized to its content and not to the template's 99 by 99: the second label
    // reaches 40 to the right and 10 + 10 = 20 down. An unknown child name still yields a view,
    // only an empty one.
    EXPECT_EQ(rectOf(holder->getFrameRect()), rectOf(URect(0, 0, 40, 20)));
    EXPECT_EQ(root->getSubView(1)->countSubViews(), 0);
}

TEST_F(BuilderLoops, SetAndImposedNamesAreUndefinedAfterTheirElement)
{
    // Defined ahead of the build so that the test can tell removing a name from restoring its
    // former state: the set takes it away although it was there before.
    wizard.defineName("early");
    UView* root =
        buildBody("<set condition='early|late'>"
                  "<variant condition='early AND late'><label title='set' size='0,0,5,5'/></variant></set>"
                  "<mutable impose='early'>"
                  "<variant condition='early'><label title='imposed' size='0,0,5,5'/></variant></mutable>"
                  "<variant condition='early OR late'><label title='after' size='0,0,5,5'/></variant>");
    // The set took "early" away again, the mutable imposed it anew.
    EXPECT_EQ(labelsOf(root), (std::vector<std::string>{"set", "imposed"}));
    // The last variant asks for either name and builds nothing, so both were already gone while
    // the template was still being built, and not only after it.
    EXPECT_FALSE(wizard.isDefined("early"));
    EXPECT_FALSE(wizard.isDefined("late"));
}

TEST_F(BuilderLoops, RowsAndColumnsLayOutTheirChildren)
{
    uint32 seen = 0;
    // The replacement builder cannot capture the local "seen", but it can reach a static pointer
    // to it. The pointer is set anew on each run because "seen" is a new variable each time.
    static uint32* styleSeen = nullptr;
    styleSeen = &seen;
    UIConstructionTable::RowOverride label(68,
                                           [](UIBuildContext& context) -> UView*
                                           {
                                               if (context.parent && context.parent->isA("URowColumn"))
                                                   *styleSeen =
                                                       static_cast<URowColumn*>(context.parent)->getStyle();
                                               return new UView(context.rect);
                                           });
    struct Case
    {
        const char* element;
        uint32 style;
    };
    // ("frame" may not stand in a skin's template; it is built from code below.)
    for (const Case& c : {Case{"row", 1u}, Case{"col", 2u}})
    {
        SCOPED_TRACE(c.element);
        // Cleared for each case, so that a style recorded for the row cannot stand in for a
        // missing one from the column.
        seen = 0;
        UView* root = buildBody(std::string("<") + c.element + " margin='3' spacing='2' title='F'>" +
                                "<label size='0,0,20,10'/><label size='0,0,20,10'/></" + c.element + ">");
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->countSubViews(), 1);
        ASSERT_TRUE(root->getSubView(0)->isA("URowColumn"));
        // The parent's style is sampled while a label is being built and compared with the style
        // after the build. For the row that is 1 | 8 = 9 during and 1 afterwards, for the column
        // 10 and then 2.
        auto* layout = static_cast<URowColumn*>(root->getSubView(0));
        // "noautosize" only while its children come.
        EXPECT_EQ(seen, c.style | 8u);
        EXPECT_EQ(layout->getStyle(), c.style);
        EXPECT_EQ(titleOf(layout), "F");
        EXPECT_EQ(layout->countSubViews(), 2);
    }
    // A "frame" lays out vertically like "col".
    FTemplateNode code;
    code.setName("FrameByCode");
    code.setSize(0, 0, 100, 100);
    auto* frame = new FFrameNode;
    frame->appendChild(new FViewNode(FViewNode::kView, "a", "", URect(0, 0, 10, 10)));
    code.appendChild(frame);
    UView* built = wizard.buildTemplate(&code, &controller, nullptr);
    ASSERT_NE(built, nullptr);
    // This view comes straight from the wizard and not through build(), so the test enters it in
    // the fixture's list of roots itself.
    roots.push_back(built);
    ASSERT_EQ(built->countSubViews(), 1);
    ASSERT_TRUE(built->getSubView(0)->isA("URowColumn"));
    EXPECT_EQ(static_cast<URowColumn*>(built->getSubView(0))->getStyle(), 2u);

    // A frame that asks for noautosize keeps it.
    UView* root = buildBody("<row style='noautosize'><label size='0,0,20,10'/></row>");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->countSubViews(), 1);
    // 9 is the row's 1 plus the 8 of noautosize. The bit set for the time of building may only be
    // cleared again if the element did not ask for it.
    EXPECT_EQ(static_cast<URowColumn*>(root->getSubView(0))->getStyle(), 9u);
    // A width larger than the content widens the frame.
    root = buildBody("<col width='200'><label size='0,0,20,10'/></col>");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->countSubViews(), 1);
    EXPECT_EQ(root->getSubView(0)->getFrameRect().getWidth(), 200);
}

TEST_F(BuilderLoops, ScrollViewsTakeOneChildAsTheirClient)
{
    load(
        "<template name='Two' size='0,0,9,9'><label size='0,0,10,10'/><label size='0,20,10,10'/></template>");
    UView* root = buildBody("<scrollview size='0,0,50,50'><label title='only' size='0,0,80,90'/></scrollview>"
                            "<scrollview size='0,0,50,50'/>"
                            "<scrollview size='0,0,50,50' child='Two'/>"
                            "<scrollview size='0,0,50,50' child='Absent'/>");
    // The one without child and children makes no view at all.
    ASSERT_EQ(root->countSubViews(), 3);
    ASSERT_TRUE(root->getSubView(0)->isA("UScrollView"));
    // A single child becomes the content view directly, with no plain view around it.
    UView* single = static_cast<UScrollView*>(root->getSubView(0))->getContentView();
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->isA("ULabel"));
    // Index 1 is the third element of the markup, since the second made no view. Its template has
    // two children, so a plain view holds them, and that view spans both: 10 wide and 20 + 10 = 30
    // high.
    UView* wrapper = static_cast<UScrollView*>(root->getSubView(1))->getContentView();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(wrapper->className(), "UView");
    EXPECT_EQ(wrapper->countSubViews(), 2);
    EXPECT_EQ(rectOf(wrapper->getFrameRect()), rectOf(URect(0, 0, 10, 30)));
}

TEST_F(BuilderLoops, SeparatorsStandBetweenEachPairOfNewChildren)
{
    // Records the class of each view the controller is shown, which proves further down that
    // separators pass through the same hook as views from the markup.
    std::vector<std::string> handed;
    controller.viewCreated = [&](UView* view, FViewNode*) -> UView*
    {
        handed.push_back(view->className());
        return view;
    };
    UView* root =
        buildBody("<label size='0,0,5,5'/>"
                  "<separated><label size='0,0,5,5'/><label size='10,0,5,5'/><label size='20,0,5,5'/>"
                  "</separated>");
    // The label before the element gets none.
    ASSERT_EQ(root->countSubViews(), 6);
    int32 separators = 0;
    for (int32 i = 0; i < root->countSubViews(); ++i)
        if (root->getSubView(i)->isA("USeparatorView")) ++separators;
    EXPECT_EQ(separators, 2);
    // The separators are added after all the new children: index 0 is the label outside, 1 to 3
    // are the separated ones, 4 and 5 the separators. The first one links the views at 1 and 2.
    auto* first = static_cast<USeparatorView*>(root->getSubView(4));
    ASSERT_TRUE(root->getSubView(4)->isA("USeparatorView"));
    EXPECT_EQ(first->getBeforeView(0), root->getSubView(1));
    EXPECT_EQ(first->getAfterView(0), root->getSubView(2));
    EXPECT_EQ(std::count(handed.begin(), handed.end(), "USeparatorView"), 2);

    // A separator the controller drops is not added.
    controller.viewCreated = [](UView* view, FViewNode*) -> UView*
    { return view->isA("USeparatorView") ? nullptr : view; };
    root = buildBody("<separated><label size='0,0,5,5'/><label size='10,0,5,5'/></separated>");
    // Only the two labels remain; refusing the separator does not disturb the views it would have
    // stood between.
    EXPECT_EQ(root->countSubViews(), 2);
}

TEST_F(BuilderLoops, ChildCollectionGoesDepthFirstAndLeavesOutEmptyVariants)
{
    controller.addCondition("yes");
    load("<template name='Group' size='0,0,100,100'><radiogroup name='g' size='0,0,50,50'>"
         "<view name='a' size='0,0,5,5'><view name='a1' size='0,0,2,2'/></view>"
         "<variant condition=''><view name='empty' size='0,0,5,5'/></variant>"
         "<variant condition='no'><view name='false' size='0,0,5,5'/></variant>"
         "<variant condition='yes'><view name='true' size='0,0,5,5'/></variant>"
         "<view name='b' size='0,0,5,5'/></radiogroup></template>");
    // The lookup takes the radio group itself, the template's only child, because the nodes are
    // collected below the node that is passed in.
    FTagNode* group = wizard.getDescription()->findTemplate("Group")->getChild(0);
    std::vector<FTagNode*> list;
    EXPECT_TRUE(wizard.collectChildNodes(group, &controller, list));
    std::vector<std::string> names;
    for (FTagNode* node : list)
        names.push_back(node->getKind() == FVariantNode::kKind ? "variant" : node->getName());
    // A variant whose condition holds is listed itself and followed by its children. One with an
    // empty or failing condition is left out together with all it contains, so neither "empty" nor
    // "false" appears.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a1", "variant", "true", "b"}));
    std::vector<FTagNode*> none;
    // Child 4 is "b", counting the three variants after "a" as 1 to 3. It has no children, and the
    // result is false when nothing was collected.
    EXPECT_FALSE(wizard.collectChildNodes(group->getChild(4), &controller, none));
}

TEST_F(BuilderLoops, ScrollViewsBindTheirScrollValuesByName)
{
    // The names end in the digit the loop puts in for "$n", so 'h$n' finds "h1" only if the
    // variable is replaced before the value is looked up.
    UValue* horizontal = controller.addValue("h1", new UIntValue(0, 100));
    UValue* vertical = controller.addValue("v1", new UIntValue(0, 100));
    UView* root =
        buildBody("<for variable='$n' range='1,1'><scrollview size='0,0,50,50' horizontal-value='h$n'"
                  " vertical-value='v$n'><label size='0,0,80,90'/></scrollview></for>");
    ASSERT_EQ(root->countSubViews(), 1);
    auto* scroll = static_cast<UScrollView*>(root->getSubView(0));
    // Pointers are compared, so the scroll view must use the controller's own value objects and
    // not others that happen to hold the same number. The argument picks the direction: false is
    // horizontal, true vertical.
    EXPECT_EQ(scroll->getScrollValue(false), horizontal);
    EXPECT_EQ(scroll->getScrollValue(true), vertical);
}
