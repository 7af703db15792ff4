/*
 * Drives the table that turns skin elements into views, from both ends: directly, by registering,
 * finding and overriding rows and class makers, and through the wizard, by loading short skin
 * texts and inspecting the view tree that comes out. Size fields in those texts are left, top,
 * width and height, while the expected URects hold left, top, right and bottom, so '1,2,30,40' is
 * expected as 1,2,31,42. Rows, class makers and the current scheme are program-wide state, so
 * replacements sit in scope objects that undo them. Values and schemes have to be in place before
 * the build call, because elements read them while they are being made.
 */
#include "gui/skin/uiconstructiontable.h"

#include "../support/recordedviews.h"
#include "buildtesting.h"
#include "gui/controls/ubitmapdisplay.h"
#include "gui/controls/ubitmapscale.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uhoverpad.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/unativeprogressbar.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utextbutton.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/ftextnodes.h"
#include "gui/layout/uexpandview.h"
#include "gui/layout/umultipane.h"
#include "gui/layout/utabview.h"
#include "gui/text/utextdisplay.h"
#include "skintesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace BuildTesting;
using GuiTesting::recorded;
using GuiTesting::RecordedClasses;

namespace
{

// Makes a bare view over exactly the rectangle in the context. Its frame therefore shows the size
// that was settled before the creator ran, with no control class adjusting it afterwards.
UView* plainCreator(UIBuildContext& context)
{
    return new UView(context.rect);
}

// Serves as a second address to compare against. The tests look at which creator a row holds and
// do not build anything through this one, so the null result is never used.
UView* otherCreator(UIBuildContext&)
{
    return nullptr;
}

// A scheme whose metric n is 10 + n, so a wrong index shows.
class MetricScheme
{
public:
    // The new scheme's first reference belongs to this holder and is given back in the destructor.
    // Declare the holder before building, since element sizes are read from the scheme that is
    // current at that moment.
    MetricScheme() : scheme(new UScheme)
    {
        // Sixteen different values, 10 to 25, let an expected size be read backwards: a width of
        // 19 can only be metric 9. With equal values a row using the wrong index would go
        // unnoticed.
        for (int32 i = 0; i < 16; ++i)
            scheme->setMetric(i, 10 + i);
        UScheme::setCurrent(scheme);
    }
    ~MetricScheme()
    {
        // Stops the scheme from being current before the holder drops its reference, so later
        // tests do not start with this one's metrics.
        UScheme::setCurrent(nullptr);
        scheme->releaseRef();
    }
    // A copy would release the same single reference a second time, so copying is ruled out.
    MetricScheme(const MetricScheme&) = delete;
    MetricScheme& operator=(const MetricScheme&) = delete;

private:
    UScheme* scheme;
};

} // namespace

TEST(UIConstructionTable, RowsRegisterOncePerKindInsideTheTable)
{
    // Kinds outside the table and rows without a creator are refused.
    EXPECT_FALSE(UIConstructionTable::registerRow({-1, &plainCreator}));
    // kKinds is the first number past the end of the table, as -1 is the last one before it.
    // Together they pin both borders of the accepted range.
    EXPECT_FALSE(UIConstructionTable::registerRow({UIConstructionTable::kKinds, &plainCreator}));
    // The kind is valid here, so the refusal can only come from the null creator.
    EXPECT_FALSE(UIConstructionTable::registerRow({FViewNode::kView, nullptr}));
    EXPECT_EQ(UIConstructionTable::findRow(UIConstructionTable::kKinds), nullptr);

    // The program's own rows are there from the start, and the first holds.
    const UIConstructionRow* text = UIConstructionTable::findRow(FTextDisplayNode::kKind);
    ASSERT_NE(text, nullptr);
    // Registering a kind that already has a row returns false and leaves the first creator in
    // place. Replacing one on purpose takes a RowOverride, as below.
    EXPECT_FALSE(UIConstructionTable::registerRow({FTextDisplayNode::kKind, &otherCreator}));
    EXPECT_NE(UIConstructionTable::findRow(FTextDisplayNode::kKind)->create, &otherCreator);

    {
        // Unlike registerRow, the override succeeds on a filled row. It lasts until the closing
        // brace, where its destructor puts the former creator back.
        UIConstructionTable::RowOverride override(FTextDisplayNode::kKind, &otherCreator);
        EXPECT_EQ(UIConstructionTable::findRow(FTextDisplayNode::kKind)->create, &otherCreator);
    }
    EXPECT_EQ(UIConstructionTable::findRow(FTextDisplayNode::kKind)->create, text->create);
}

TEST(UIConstructionTable, ClassMakersAreFoundByNameAndPutBack)
{
    UIClassArguments arguments;
    // The same arguments go to all three makeClass calls. Only the installed makers differ between
    // them, so a changed result comes from the scope object alone.
    arguments.className = "UProgressBar";
    arguments.rect = URect(1, 2, 3, 4);
    // The program installs none for classes not landed: no view.
    EXPECT_EQ(UIConstructionTable::makeClass(arguments), nullptr);
    {
        // For the length of this block the name is answered by a maker whose views remember the
        // class and the arguments they were asked for. recorded() gets at that record.
        RecordedClasses scope({"UProgressBar"});
        UView* made = UIConstructionTable::makeClass(arguments);
        ASSERT_NE(recorded(made), nullptr);
        EXPECT_EQ(recorded(made)->getRecordedClass(), "UProgressBar");
        EXPECT_TRUE(made->isA("UProgressBar"));
        EXPECT_EQ(rectOf(made->getFrameRect()), rectOf(URect(1, 2, 3, 4)));
        // No parent has taken this view, so the test holds its reference and has to release it.
        made->releaseRef();
    }
    EXPECT_EQ(UIConstructionTable::makeClass(arguments), nullptr);
}

class ConstructionTable : public BuildFixture
{
protected:
    RecordedClasses standIns;
};

// Every element without a size takes the metrics of its row from the current
// scheme (metric n is 10 + n here).
TEST_F(ConstructionTable, ElementsWithoutSizeTakeTheirRowsMetrics)
{
    // Needed before the first build: with no scheme of known metrics current, the sizes in the
    // table below would mean nothing.
    MetricScheme scheme;
    // The check box's creator is another file's: the table's size holds for
    // it. The radio buttons take the table's height; their class fits the
    // width to the box (14) and the title (none).
    UIConstructionTable::RowOverride checkbox(FCheckBoxNode::kKind, &plainCreator);
    // Expected size of an element whose width and height are both 0. Taking 10 off gives the
    // metric index: "button" with 12 and 11 uses metric 2 for its width and metric 1 for its
    // height. The width of the radio buttons is the exception, as their class works it out.
    struct Case
    {
        const char* element;
        int32 width;
        int32 height;
    };
    const Case cases[] = {
        {"button", 12, 11},     {"radiobutton", 15, 18}, {"bitmapradiobutton", 15, 18},
        {"checkbox", 19, 19},   {"text", 14, 13},        {"edit", 14, 13},
        {"valuebox", 14, 13},   {"optmenu", 14, 13},     {"opttoggle", 14, 13},
        {"bitmaptext", 14, 13}, {"label", 14, 13},       {"updownbox", 11, 11},
        {"scrollbar", 16, 16},  {"rationalbox", 12, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        const std::string name = std::string("Sized_") + c.element;
        // Each element gets a template name of its own, such as "Sized_button", so build cannot
        // pick up the template of an earlier pass. The place 5,6 is given and must survive while
        // the two zeros are filled in: the button is expected at 5,6,17,17.
        load("<template name='" + name + "' size='0,0,300,300'><" + c.element +
             " size='5,6,0,0'/></template>");
        UView* root = build(name.c_str());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->countSubViews(), 1);
        const URect frame = root->getSubView(0)->getFrameRect();
        EXPECT_EQ(rectOf(frame), rectOf(URect(5, 6, 5 + c.width, 6 + c.height)));
    }
    // A given width or height stays.
    load("<template name='Given' size='0,0,300,300'><button size='0,0,70,0'/></template>");
    UView* root = build("Given");
    ASSERT_EQ(root->countSubViews(), 1);
    // Width and height are filled in separately. The given 70 is kept, and the height of 0 becomes
    // metric 1, which is 11.
    EXPECT_EQ(rectOf(root->getSubView(0)->getFrameRect()), rectOf(URect(0, 0, 70, 11)));
}

TEST_F(ConstructionTable, DisplayWidthMinusOneReachesOnlyTheTextDisplay)
{
    load("<template name='Widths' size='0,0,300,300'>"
         "<text size='0,0,80,20'/><edit size='0,30,80,20'/><text size='0,60,80,20' displaywidth='25'/>"
         "</template>");
    UView* root = build("Widths");
    ASSERT_EQ(root->countSubViews(), 3);
    // Both elements produce the same view class, so the field width is what tells them apart. The
    // class is checked ahead of the static_cast, which would not notice a wrong one itself.
    auto widthOf = [&](int32 index)
    {
        UView* view = root->getSubView(index);
        EXPECT_TRUE(view->isA("UTextDisplay"));
        return static_cast<UTextDisplay*>(view)->getFieldWidth();
    };
    // Without the attribute a "text" element passes on -1 while an "edit" element leaves 0. An
    // explicit displaywidth, 25 in the third element, takes the place of the -1.
    EXPECT_EQ(widthOf(0), -1);
    EXPECT_EQ(widthOf(1), 0);
    EXPECT_EQ(widthOf(2), 25);
}

TEST_F(ConstructionTable, MultiPaneWithHideFrameIsATabView)
{
    load("<template name='Panes' size='0,0,300,300'>"
         "<multipane size='0,0,100,100' style='hideFrame'/><multipane size='0,0,100,100'/></template>");
    UView* root = build("Panes");
    ASSERT_EQ(root->countSubViews(), 2);
    // The style alone decides the class: both elements have the same tag and size, and the one
    // without hideFrame stays a plain multi-pane.
    EXPECT_TRUE(root->getSubView(0)->isA("UTabView"));
    EXPECT_FALSE(root->getSubView(1)->isA("UTabView"));
    EXPECT_TRUE(root->getSubView(1)->isA("UMultiPane"));
}

TEST_F(ConstructionTable, ElementsMissingWhatTheyNeedMakeNoView)
{
    // Put in before the build because the extensible elements look their value up by name while
    // they are made.
    controller.addValue("level", new UIntValue(0, 10));
    // Five of the six elements lack one thing they depend on: a bitmap, a script, a value or the
    // base template. The last has both its value and its base. No template called 'Ext' is
    // defined, so an extension that cannot be found does not stop the view from being made.
    load("<template name='Missing' size='0,0,300,300'>"
         "<bitmapscale size='0,0,10,10' bitmap='absent' background='absent'/>"
         "<bitmapdisplay size='0,0,10,10' bitmap='absent'/>"
         "<graphics size='0,0,10,10' script='absent'/>"
         "<extensible size='0,0,10,10' base='Base' extension='Ext' style='right'/>"
         "<extensible name='level' size='0,0,10,10' base='Absent' extension='Ext' style='right'/>"
         "<extensible name='level' size='0,0,10,10' base='Base' extension='Ext' style='right'/>"
         "</template>"
         "<template name='Base' size='0,0,40,40'/>");
    UView* root = build("Missing");
    // Only the extensible view with both its value and its base template.
    ASSERT_EQ(root->countSubViews(), 1);
    EXPECT_TRUE(root->getSubView(0)->isA("UExtensibleView"));
}

TEST_F(ConstructionTable, BitmapScalesAndDisplaysNeedTheirBitmapsLoaded)
{
    SkinTesting::SkinFolder skin("constructiontable");
    // Writes the one picture that exists. The skin below also declares 'lost', but no file is made
    // for it, so that name is known and yet has no image behind it.
    skin.picture("scale.png", 8, 40);
    skin.write("skin.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin><resources>"
                           "<bitmap name='scale' path='scale.png'/><bitmap name='lost' path='lost.png'/>"
                           "</resources><templates><template name='Scales' size='0,0,300,300'>"
                           "<bitmapscale size='0,0,10,10' bitmap='scale' background='lost'/>"
                           "<bitmapscale size='0,0,10,10' bitmap='lost' background='scale'/>"
                           "<bitmapscale size='0,0,10,10' bitmap='scale' background='scale' segmentsize='3'/>"
                           "<bitmapdisplay size='0,0,10,10' bitmap='lost'/>"
                           "<bitmapdisplay size='0,0,10,10' bitmap='scale'/>"
                           "</template></templates></skin>");
    FNPath* path = new FNPath(SkinTesting::wideText(skin.root()).c_str(), FPath::kFolder);
    // The skin comes from a folder here because bitmaps have to be read from files, which the text
    // given to load does not supply.
    ASSERT_TRUE(wizard.loadSkin(path));
    path->release();
    UView* root = build("Scales");
    // A bitmap whose file is missing counts as absent.
    ASSERT_EQ(root->countSubViews(), 2);
    // Index 0 is the third bitmapscale. The first two each miss one of their pair, and either gap
    // is enough to leave the element out.
    ASSERT_TRUE(root->getSubView(0)->isA("UBitmapScale"));
    auto* scale = static_cast<UBitmapScale*>(root->getSubView(0));
    // Fetched from the description so that the pointers can be compared: scale, background and
    // display must share this very bitmap and not hold equal copies.
    UBitmap* bitmap = wizard.getDescription()->getBitmap("scale", true);
    EXPECT_EQ(scale->getBitmap(), bitmap);
    EXPECT_EQ(scale->getBackground(), bitmap);
    EXPECT_EQ(scale->getSegmentSize(), 3);
    ASSERT_TRUE(root->getSubView(1)->isA("UBitmapDisplay"));
    EXPECT_EQ(static_cast<UBitmapDisplay*>(root->getSubView(1))->getBitmap(), bitmap);
}

TEST_F(ConstructionTable, CodeMadeViewNodesOfOtherKindsMakeNoView)
{
    // A plain view node that only says it is a text element.
    FTemplateNode root;
    root.setName("CodeMade");
    root.setSize(0, 0, 100, 100);
    // The kind number says text while the C++ class is the general view node. Text parsed from a
    // skin does not give this mix, so the tree is put together by hand. The row must refuse it, as
    // the fields of FTextDisplayNode are not there.
    root.appendChild(new FViewNode(FTextDisplayNode::kKind, "t", "", URect(0, 0, 10, 10)));
    auto* text = new FTextDisplayNode;
    text->setSize(0, 0, 10, 10);
    root.appendChild(text);
    UView* view = wizard.buildTemplate(&root, &controller, nullptr);
    // The view did not come from the fixture's build, so it is added to the list of roots by hand.
    roots.push_back(view);
    ASSERT_EQ(view->countSubViews(), 1);
    EXPECT_TRUE(view->getSubView(0)->isA("UTextDisplay"));
}

TEST_F(ConstructionTable, TitlesInsideLoopsAreSubstituted)
{
    load("<template name='Titles' size='0,0,300,300'><for variable='$i' range='1,2' offset='0,20'>"
         "<button title='Ch $i' size='0,0,40,16'/><progressbar title='P$i' "
         "size='50,0,40,16'/></for></template>");
    UView* root = build("Titles");
    // Two passes of two elements, in the order button 1, bar 1, button 2, bar 2. Buttons are
    // therefore at 0 and 2, and index 3 is the bar of the second pass, moved down once by the
    // loop's offset to top 20.
    ASSERT_EQ(root->countSubViews(), 4);
    EXPECT_EQ(titleOf(root->getSubView(0)), "Ch 1");
    EXPECT_EQ(titleOf(root->getSubView(2)), "Ch 2");
    ASSERT_TRUE(root->getSubView(3)->isA("UProgressBar"));
    EXPECT_EQ(narrow(static_cast<UProgressBar*>(root->getSubView(3))->getText()), "P2");
    EXPECT_EQ(root->getSubView(3)->getFrameRect().top, 20);
}

TEST_F(ConstructionTable, LabelTakesItsValuesTextOverItsTitle)
{
    // The value is found through the element's name, "caption". The second label has no name and
    // hence no value, so its title is what remains to be shown.
    UStringValue* text = new UStringValue(u"from value");
    controller.addValue("caption", text);
    load("<template name='Labels' size='0,0,300,300'>"
         "<label name='caption' title='title' size='0,0,80,20'/><label title='only title' size='0,0,80,20'/>"
         "</template>");
    UView* root = build("Labels");
    ASSERT_EQ(root->countSubViews(), 2);
    ASSERT_TRUE(root->getSubView(0)->isA("ULabel"));
    EXPECT_EQ(narrow(static_cast<ULabel*>(root->getSubView(0))->getText()), "from value");
    EXPECT_EQ(narrow(static_cast<ULabel*>(root->getSubView(1))->getText()), "only title");
}

TEST_F(ConstructionTable, StandInClassesGetWhatTheirElementPasses)
{
    UValue* value = controller.addValue("pad", new UIntValue(0, 1));
    load("<template name='Stand' size='0,0,300,300'>"
         "<align size='1,2,30,40' style='right' group='g1'/>"
         "<hoverpad name='pad' size='0,0,20,20' style='modified'/>"
         "<pathselector size='0,0,20,20' title='Folder'/>"
         "</template>");
    UView* root = build("Stand");
    ASSERT_EQ(root->countSubViews(), 3);
    auto* align = recorded(root->getSubView(0));
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(align->getRecordedClass(), "UAlignView");
    // The style word reaches the class maker already turned into flag bits, not as text.
    EXPECT_EQ(align->getArguments().style, 4);
    // text() gives a pointer that is null for an argument that was not passed, so it is checked
    // before it is followed.
    ASSERT_NE(align->getArguments().text("group"), nullptr);
    EXPECT_EQ(*align->getArguments().text("group"), "g1");
    EXPECT_EQ(align->getValue(), nullptr);
    EXPECT_EQ(rectOf(align->getFrameRect()), rectOf(URect(1, 2, 31, 42)));

    // This element yields the real control class, so its own getters are asked instead of the
    // record.
    ASSERT_TRUE(root->getSubView(1)->isA("UHoverPad"));
    auto* pad = static_cast<UHoverPad*>(root->getSubView(1));
    EXPECT_EQ(pad->getStyle(), UHoverPad::kModified);
    EXPECT_EQ(pad->getValue(), value);
    EXPECT_EQ(rectOf(pad->getFrameRect()), rectOf(URect(0, 0, 20, 20)));

    auto* selector = recorded(root->getSubView(2));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->getRecordedClass(), "UPathSelectorView");
    ASSERT_NE(selector->getArguments().text("button"), nullptr);
    // The element does not mention this wording: the row adds it as the "button" argument. The
    // element's title travels separately and ends up as the title of the view.
    EXPECT_EQ(*selector->getArguments().text("button"), "Browse...");
    EXPECT_EQ(titleOf(selector), "Folder");
}

// What the help button, the option menu and the expandable view are given
// beyond their constructor's arguments, and what an element without it leaves.
TEST_F(ConstructionTable, RowsHandOverLocatorPopupRectangleAndId)
{
    load("<template name='Given' size='0,0,300,300'>"
         "<helpbutton size='0,0,40,20' title='?' locator='mixer/strip'/>"
         "<optmenu size='0,30,80,20' popup-size='3,4,120,200'/>"
         "<expandable size='0,60,100,20' id='sends' expandtemplate='Sends'/>"
         "<helpbutton size='0,90,40,20'/><optmenu size='0,120,80,20'/><expandable size='0,150,100,20'/>"
         "</template>"
         "<template name='Sends' size='0,0,100,50'/>");
    UView* root = build("Given");
    ASSERT_EQ(root->countSubViews(), 6);
    // The six elements form two groups of three in the same order, the first with the extra
    // attributes and the second without. 0 and 3 are where the groups start.
    for (int32 plain : {0, 3})
    {
        SCOPED_TRACE(plain);
        ASSERT_TRUE(root->getSubView(plain)->isA("UHelpButton"));
        ASSERT_TRUE(root->getSubView(plain + 1)->isA("UOptionMenu"));
        ASSERT_TRUE(root->getSubView(plain + 2)->isA("UExpandView"));
    }
    auto* help = static_cast<UHelpButton*>(root->getSubView(0));
    EXPECT_EQ(narrow(help->getHelpId()), "mixer/strip");
    EXPECT_EQ(titleOf(help), "?");
    // The attribute is written as place and size, so 3,4,120,200 arrives as the rectangle
    // 3,4,123,204.
    EXPECT_EQ(rectOf(static_cast<UOptionMenu*>(root->getSubView(1))->getPopupRect()),
              rectOf(URect(3, 4, 123, 204)));
    EXPECT_EQ(narrow(static_cast<UExpandView*>(root->getSubView(2))->getStateName()), "sends");

    // Missing attributes must leave an empty help id, an empty rectangle and an empty state name,
    // with nothing carried over from the first group.
    EXPECT_TRUE(static_cast<UHelpButton*>(root->getSubView(3))->getHelpId().isEmpty());
    EXPECT_EQ(rectOf(static_cast<UOptionMenu*>(root->getSubView(4))->getPopupRect()), rectOf(URect()));
    EXPECT_TRUE(static_cast<UExpandView*>(root->getSubView(5))->getStateName().isEmpty());
}

// The font around a radio button reaches it like a check box's.
TEST_F(ConstructionTable, RadioButtonsTakeTheFontAroundThem)
{
    load("<template name='Radios' size='0,0,300,300'><font face='Helvetica' size='9'>"
         "<radiobutton size='0,0,60,16' title='A'/><bitmapradiobutton size='0,20,60,16' title='B'/>"
         "</font><radiobutton size='0,40,60,16' title='C'/></template>");
    UView* root = build("Radios");
    ASSERT_EQ(root->countSubViews(), 3);
    for (int32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(root->getSubView(i)->isA("UCheckBoxBase"));
        auto* button = static_cast<UCheckBoxBase*>(root->getSubView(i));
        // The first two buttons stand inside the font element and the third after it, so the flag
        // must be set for indexes 0 and 1 and clear for 2. The font is read only where the flag
        // says there is one.
        EXPECT_EQ((button->getCheckFlags() & UCheckBoxBase::kOwnFont) != 0, i < 2);
        if (i < 2)
        {
            EXPECT_EQ(button->getOwnFont().getSize(), 9);
        }
    }
}
