// The rows whose element chooses its class, built from skin text: each
// element becomes the class its bitmaps, values and flags call for, with the
// frame and value it should have. Classes that have not landed (links and
// custom views) are recording doubles; native controls come from a scheme that records what it was asked.

#include "../support/recordedviews.h"
#include "base/actions/gaction.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "buildtesting.h"
#include "gui/controls/ubitmapknob.h"
#include "gui/controls/ubitmapscrollbar.h"
#include "gui/controls/ubitmapslider.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uiconswitch.h"
#include "gui/presets/ucustomview.h"
#include "gui/script/fscriptengine.h"
#include "gui/script/uiscript.h"
#include "gui/controls/uknob.h"
#include "gui/controls/uradiogroup.h"
#include "gui/controls/uribbonslider.h"
#include "gui/controls/uscrolldisplay.h"
#include "gui/controls/uswitch.h"
#include "gui/controls/utextswitch.h"
#include "gui/controls/utransparentbutton.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/text/utextview.h"
#include "gui/values/umatrixvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utexteditorview.h"
#include "gui/views/uanimation.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uieventcollection.h"
#include "gui/views/uimage.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uscrollview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

using BuildTesting::BuildController;
using GuiTesting::recorded;
using GuiTesting::RecordedView;

// Every class the rows make through class makers.
const std::initializer_list<const char*> kRowClasses = {"ULinkView"};

// Converts a copy, because toMultiByte changes the string it is called on. An empty text returns
// early, so the pointer from text8 is read only for a string with characters. 65001 is the code
// page number of UTF-8.
std::string narrowText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    if (copy.isEmpty()) return std::string();
    copy.toMultiByte(65001);
    return copy.text8();
}

// A scheme with fixed metrics that records the native controls asked of it;
// it makes a switch (kind 7) only when told to.
class RecordingScheme : public UScheme
{
public:
    // One call of createControl as it came in. The title is copied into a std::string and so
    // outlives the caller's text, while value is a bare pointer that is recorded without taking a
    // reference.
    struct Asked
    {
        int32 kind;
        URect rect;
        std::string title;
        int32 style;
        UValue* value;
    };

    // The expected frames in the rows lean on these numbers: a titled switch without a size comes
    // out 80 by 20, and a check box without a size is 14 high. Changing a metric here means
    // changing those rows too.
    RecordingScheme()
    {
        setMetric(0, 4);
        setMetric(1, 20);
        setMetric(2, 80);
        setMetric(9, 14);
    }
    // Records the request first and answers second, so a refused request is recorded as well. Kind
    // 7 gives null unless makeSwitch is set, which forces the element to fall back on a switch of
    // its own. The other kinds go on to UScheme, so the rows get real controls to look at.
    UView* createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                         UValue* value) const override
    {
        // A null title is recorded as an empty one, so a row that expects "" does not tell the two
        // apart.
        Veltraxon::String text(title ? title : u"");
        asked.push_back({kind, rect, narrowText(text), style, value});
        if (kind == 7) return makeSwitch ? new UView(rect, nullptr) : nullptr;
        return UScheme::createControl(kind, rect, title, style, value);
    }

    // Mutable because createControl is const. The record grows with each request, so a test that
    // loads several times has to clear it before it counts.
    mutable std::vector<Asked> asked;
    bool makeSwitch = false;
};

// A skin's bitmaps without files: pixel bitmaps set into their elements, and
// film strips over them.
const char* const kResources = "<bitmap name='face' path='face'/>"
                               "<bitmap name='icon' path='icon'/>"
                               "<bitmap name='handle' path='handle'/>"
                               "<bitmap name='back' path='back'/>"
                               "<bitmap name='frame1' path='frame1'/>"
                               "<bitmap name='frame2' path='frame2'/>"
                               "<bitmap name='frame3' path='frame3'/>"
                               "<bitmap name='strippixels' path='strippixels'/>"
                               "<filmstrip name='strip' path='strippixels' framecount='4'/>"
                               "<collection name='buttons'/>"
                               "<collection name='bar'><bitmap name='bar0' path='bar0'/>"
                               "<bitmap name='bar1' path='bar1'/></collection>"
                               "<animation name='scripted' bitmap='strip' mode='repeat'/>"
                               "<bitmapfont name='digits' bitmap='back' chars='0123456789' columns='10'/>"
                               "<customsettings name='inSkin'/>";

// Builds elements from skin text while the recording scheme is the current one. A test calls
// loadElements first, which puts the description and its bitmaps in place, then builds the
// template "T" and looks at the views. GoogleTest makes a new fixture for each test, so the
// scheme's record starts empty.
class SwitchRowsTest : public BuildTesting::BuildFixture
{
public:
    // The recording scheme is set after the base has set itself up, so it is the current one by
    // the time a test body builds anything.
    void SetUp() override
    {
        BuildFixture::SetUp();
        UScheme::setCurrent(&scheme);
    }
    // The base is torn down first, while the scheme is still current. The scheme is a member of
    // this fixture and is destroyed with it, so the current pointer has to be cleared before that.
    void TearDown() override
    {
        BuildFixture::TearDown();
        UScheme::setCurrent(nullptr);
    }

    // The template "T" holding the elements, over the resources.
    void loadElements(const std::string& elements)
    {
        // Drops the description of the load before. Tests call this in loops with the template
        // name "T" each time, and each round has to see its own elements.
        wizard.setDescription(nullptr);
        load("<template name='T' size='0,0,400,300'>" + elements + "</template>", kResources);
        UIDescription* description = wizard.getDescription();
        // The sizes behind the expected frames. The face is 30 by 20, so one of 4 frames is 20 / 4
        // = 5 high and one of 2 frames is 10 high. The strip's pixels are 24 by 72 with 4 frames,
        // so one frame is 24 by 18.
        const struct
        {
            const char* name;
            int32 width, height;
        } pictures[] = {{"face", 30, 20}, {"icon", 16, 16}, {"handle", 10, 6}, {"back", 60, 12},
                        {"frame1", 8, 8}, {"frame2", 8, 8}, {"frame3", 8, 8},  {"strippixels", 24, 72}};
        for (const auto& picture : pictures)
        {
            auto* bitmap = new UDIBitmap(UPoint(picture.width, picture.height), 32);
            // The node found is used without a check, so a name in the list above must also be a
            // bitmap element in kResources.
            description->findBitmapNode(picture.name)->setBitmap(bitmap);
            // Gives up the reference from new once the node has the bitmap.
            bitmap->release();
        }
        // The collection "bar" holds two bitmaps of its own.
        FTagNode* resources = description->getRoot()->peekSection(FResourcesNode::kKind);
        // The bitmaps of "bar" sit below the collection, so they are reached through it and not by
        // the list of names above.
        FTagNode* bar = resources->findResource("bar", FCollectionNode::kKind);
        // A missing collection ends the loop at once. Otherwise the first child gets a 16 by 16
        // bitmap and the second one a 16 by 8 bitmap.
        for (int32 i = 0; bar && i < bar->countChildren(); ++i)
        {
            auto* bitmap = new UDIBitmap(UPoint(16, i == 0 ? 16 : 8), 32);
            // The cast is not checked. It holds because the children of "bar" in kResources are
            // bitmap elements; another kind of child there would need a test of its kind here.
            static_cast<FBitmapNode*>(bar->getChild(i))->setBitmap(bitmap);
            bitmap->release();
        }
    }
    // The first view the template's root holds.
    UView* buildFirst()
    {
        // A template that fails to build and a root that holds no view both end in null. Callers
        // can pass the result straight to dynamic_cast, which keeps null as null, and check once.
        UView* root = build("T");
        return root ? root->getFirstSubView() : nullptr;
    }
    // The tests compare this result by pointer with what a view holds, so they check that the view
    // uses the skin's bitmap itself and not an equal one.
    UBitmap* bitmapNamed(const char* name) { return wizard.getDescription()->getBitmap(name, true); }
    UIDescription* description() { return wizard.getDescription(); }

    RecordingScheme scheme;
    // Stands in for the link class while the fixture lives. The rows read the arguments a link was
    // made with through recorded(view).
    GuiTesting::RecordedClasses doubles{kRowClasses};
};

// Offers "settings" as custom view settings beside its values.
class RowController : public BuildController
{
public:
    // The reference from new belongs to the controller and lasts until its destructor, so the
    // settings outlive any view that is released before the controller goes.
    RowController() : settings(new UCustomViewSettings("settings", u"Settings")) {}
    ~RowController() override { settings->release(); }
    // Answers "settings" itself, because that object is not among the values added to the base.
    // Other names, and a null name, go on to the base. The pointer is handed out without a further
    // reference.
    CmObject* queryValue(const char8* name) override
    {
        if (name && std::strcmp(name, "settings") == 0) return settings;
        return BuildController::queryValue(name);
    }

    // Public so that a row can tell whether a custom view got these settings or the skin's.
    UCustomViewSettings* settings;
};

// What one element must become.
struct Row
{
    // Describes the expectation and serves as the trace text, so a failure in the loop names its
    // row.
    const char* name;
    // The text is also searched for name='value', with single quotes, to decide whether the loop
    // checks the bound value. A row written with other quotes would skip that check.
    const char* element;
    // The class of the view made, or null for none.
    const char* className;
    // Left, top, right, bottom, while a size in the skin text is left, top, width, height:
    // size='5,6,50,20' becomes (5, 6, 55, 26). It is not looked at when no view is expected, and
    // its right edge is not compared for check boxes.
    URect frame;
    // Further checks of the view; values named "value", "label", "blinker" and
    // "list" are offered by the controller.
    std::function<void(SwitchRowsTest&, UView*, RowController&)> check;
};

// Runs a table of rows. For each row the loop loads the element, builds it with a new controller,
// compares class, frame and bound value, and then runs the row's own check. A new case is a new
// row; the loop needs a change only when a class needs another way of comparing.
TEST_F(SwitchRowsTest, ElementsBecomeTheClassTheirBitmapsValuesAndFlagsCallFor)
{
    // The number -999 marks an argument that was not recorded, so a row can expect its absence
    // with the same EXPECT_EQ it uses for a number.
    auto numberOf = [](UView* view, const char* name)
    {
        const int64* number = recorded(view)->getArguments().number(name);
        return number ? *number : -999;
    };
    auto titleIs = [](UView* view, const char* text)
    { EXPECT_EQ(BuildTesting::BuildFixture::titleOf(view), text); };
    // Makes the check for the font rows, which differ in the size they expect. It asks for the
    // kOwnFont flag as well, because a matching size alone could come from a default font.
    auto ownFontIs = [](int32 size)
    {
        // Copies the size into the check, which runs in the loop below, long after this call has
        // returned.
        return [=](SwitchRowsTest&, UView* view, RowController&)
        {
            auto* box = static_cast<UCheckBoxBase*>(view);
            EXPECT_TRUE(box->getCheckFlags() & UCheckBoxBase::kOwnFont);
            EXPECT_EQ(box->getOwnFont().getSize(), size);
        };
    };

    // The class names are compared with what className() returns. Bitmap and cross boxes both
    // report UCheckBoxBase, so their rows use dynamic_cast to tell them apart.
    const Row rows[] = {
        // Switches with a title.
        {"a titled push of the button height is the scheme's push button",
         "<switch name='value' title='Go' style='push'/>", "UTextButton", URect(0, 0, 80, 20),
         [](SwitchRowsTest& t, UView*, RowController&)
         {
             // The single request shows that the button came from the scheme; the class name alone
             // would not prove it. The push style reaches the scheme as style 0.
             ASSERT_EQ(t.scheme.asked.size(), 1u);
             EXPECT_EQ(t.scheme.asked[0].kind, 0);
             EXPECT_EQ(t.scheme.asked[0].style, 0);
             EXPECT_EQ(t.scheme.asked[0].title, "Go");
         }},
        {"so is a titled button", "<switch name='value' title='Go' style='button' size='5,6,50,20'/>",
         "UTextButton", URect(5, 6, 55, 26), nullptr},
        {"any flag makes a text switch", "<switch name='value' title='Go' style='push|immediate'/>",
         "UTextSwitch", URect(0, 0, 80, 20),
         [=](SwitchRowsTest&, UView* view, RowController&)
         {
             titleIs(view, "Go");
             // The push style adds no bits, so 0x100 is what "immediate" adds. That one flag is
             // enough to pass over the scheme's button, although the size is still 80 by 20.
             EXPECT_EQ(static_cast<USwitch*>(view)->getStyle(), 0x100);
         }},
        {"another height makes a text switch",
         "<switch name='value' title='Go' style='push' size='0,0,80,30'/>", "UTextSwitch",
         URect(0, 0, 80, 30), nullptr},
        {"another mode makes a text switch",
         "<switch name='value' title='Go' style='onoff' bitmap='face' offset='3,4' just='right'/>",
         "UTextSwitch", URect(0, 0, 30, 5),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // The bitmap sets the size even though there is a title: the face is 20 high and
             // on/off needs 4 frames, which gives 30 by 5 and not the button's 80 by 20.
             auto* text = static_cast<UTextSwitch*>(view);
             EXPECT_EQ(text->getBitmap(), t.bitmapNamed("face"));
             EXPECT_EQ(text->getMode(), 1);
             EXPECT_EQ(text->getTextOffset(), UPoint(3, 4));
             EXPECT_EQ(text->getTextFlags(), 2);
             EXPECT_EQ(text->getTextFont().getSize(), UFont().getSize()) << "no font element around it";
             titleIs(view, "Go");
             // An empty record proves that the scheme's push button was not tried first and then
             // thrown away.
             EXPECT_TRUE(t.scheme.asked.empty());
         }},
        {"a text switch takes the font around it",
         "<font face='Helvetica' size='9'><switch name='value' title='Go' style='onoff'/></font>",
         "UTextSwitch", URect(0, 0, 80, 20),
         [=](SwitchRowsTest&, UView* view, RowController&)
         { EXPECT_EQ(static_cast<UTextSwitch*>(view)->getTextFont().getSize(), 9); }},
        {"a title naming a string value binds the text switch to it",
         "<switch name='value' title='label' style='push'/>", "UTextSwitch", URect(0, 0, 80, 20),
         [=](SwitchRowsTest& t, UView* view, RowController& c)
         {
             // The title "label" is also the name of a string value the controller offers, so it
             // is taken as a binding and the view shows that value's text. The style and the 80 by
             // 20 size would otherwise have led to the scheme's push button.
             EXPECT_EQ(static_cast<UTextSwitch*>(view)->getTextValue(), c.getValue("label"));
             titleIs(view, "Caption");
             EXPECT_TRUE(t.scheme.asked.empty()) << "never the push button";
         }},
        {"a titled icon is a transparent button with the title",
         "<switch name='value' title='Go' icon='icon'/>", "UTransparentButton", URect(0, 0, 80, 20),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // A titled icon gets the button's size, 80 by 20, and not the icon's 16 by 16. The
             // untitled transparent buttons below stay empty in size.
             EXPECT_EQ(static_cast<UTransparentButton*>(view)->getBitmap(), t.bitmapNamed("icon"));
             titleIs(view, "Go");
         }},
        // Switches without a title.
        // A bitmap switch takes the size of one frame of its strip: 30 by 20
        // holds 4 frames for on/off, 2 for push.
        {"a bitmap alone is a bitmap switch",
         "<switch name='value' bitmap='face' style='onoff' size='0,0,30,40'/>", "USwitch", URect(0, 0, 30, 5),
         [](SwitchRowsTest& t, UView* view, RowController&)
         {
             // The element asks for 30 by 40, but the frame of the strip wins: 20 / 4 = 5 high.
             auto* sw = static_cast<USwitch*>(view);
             EXPECT_EQ(sw->getBitmap(), t.bitmapNamed("face"));
             EXPECT_EQ(sw->getMode(), 1);
         }},
        {"a bitmap and an icon are an icon switch",
         "<switch name='value' bitmap='face' icon='icon' offset='2,1' style='onoff'/>", "UIconSwitch",
         URect(0, 0, 30, 5),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // The frame is that of the row before. The 16 by 16 icon has no say in the size; it
             // is drawn at its own offset within the switch.
             auto* sw = static_cast<UIconSwitch*>(view);
             EXPECT_EQ(sw->getBitmap(), t.bitmapNamed("face"));
             EXPECT_EQ(sw->getIcon(), t.bitmapNamed("icon"));
             EXPECT_EQ(sw->getIconOffset(), UPoint(2, 1));
             EXPECT_EQ(sw->getMode(), 1);
         }},
        {"a bitmap with a blink value blinks",
         "<switch name='value' bitmap='face' icon='icon' blink='blinker'/>", "UBlinkSwitch",
         URect(0, 0, 30, 5),
         [=](SwitchRowsTest& t, UView* view, RowController& c)
         {
             // No style is written here, and the frame is still 5 high, a quarter of the face. The
             // blink value decides the class even though an icon is given as well.
             auto* sw = static_cast<UBlinkSwitch*>(view);
             EXPECT_EQ(sw->getBlinkValue(), c.getValue("blinker"));
             EXPECT_EQ(sw->getBitmap(), t.bitmapNamed("face"));
             EXPECT_EQ(sw->getStyle(), UBlinkSwitch::kBlinkStyle) << "its own style, not the element's";
         }},
        {"a blink value without a bitmap is a transparent button",
         "<switch name='value' icon='icon' blink='blinker' style='onoff'/>", "UTransparentButton", URect(),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // Without a bitmap there is no strip to blink with, so the blink value does not
             // choose the class. The on/off style still reaches the button as mode 1.
             EXPECT_EQ(static_cast<UTransparentButton*>(view)->getBitmap(), t.bitmapNamed("icon"));
             EXPECT_EQ(static_cast<UTransparentButton*>(view)->getMode(), 1);
         }},
        {"a blink name the controller does not know counts as absent",
         "<switch name='value' bitmap='face' blink='unknown'/>", "USwitch", URect(0, 0, 30, 5), nullptr},
        {"a missing bitmap counts as absent", "<switch name='value' bitmap='nowhere' icon='icon'/>",
         "UTransparentButton", URect(), nullptr},
        {"a style negative in 16 bits asks the scheme's switch first",
         "<switch name='value' bitmap='face' style='push|scheme'/>", "USwitch", URect(0, 0, 30, 10),
         [](SwitchRowsTest& t, UView*, RowController&)
         {
             // The "scheme" flag is 0x8000, the sign bit of a 16-bit number, hence the negative
             // style. The recording scheme answers kind 7 with null, so the bitmap switch is built
             // after all. Push needs 2 frames, so its height is 20 / 2 = 10.
             ASSERT_EQ(t.scheme.asked.size(), 1u);
             EXPECT_EQ(t.scheme.asked[0].kind, 7);
             EXPECT_EQ(t.scheme.asked[0].style, 0x8000);
             EXPECT_EQ(t.scheme.asked[0].title, "");
         }},
        // Check boxes.
        {"a plain check box is the scheme's", "<checkbox name='value' title='Check'/>", "UCheckBox",
         URect(0, 0, 14, 14),
         [](SwitchRowsTest& t, UView*, RowController&)
         {
             // The title travels with the request here. For the slider further down it arrives
             // empty and is set on the view later.
             ASSERT_EQ(t.scheme.asked.size(), 1u);
             EXPECT_EQ(t.scheme.asked[0].kind, 2);
             EXPECT_EQ(t.scheme.asked[0].title, "Check");
         }},
        {"a check box bitmap makes a bitmap check box",
         "<checkbox name='value' title='Check' bitmap='face' style='radio'/>", "UCheckBoxBase",
         URect(0, 0, 14, 14),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // The class name in the row would fit a cross box too, so this cast is the real test
             // of which box was made.
             auto* box = dynamic_cast<UBitmapCheckBox*>(view);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->getBitmap(), t.bitmapNamed("face"));
             // The mask leaves the two bits that set the box's behaviour. "radio" must give
             // kStaysOn and must not bring kMomentary with it.
             EXPECT_EQ(box->getCheckFlags() & (UCheckBoxBase::kStaysOn | UCheckBoxBase::kMomentary),
                       UCheckBoxBase::kStaysOn);
             titleIs(view, "Check");
         }},
        {"a cross makes a cross box", "<checkbox name='value' style='cross|push' size='1,2,20,20'/>",
         "UCheckBoxBase", URect(1, 2, 21, 22),
         [=](SwitchRowsTest&, UView* view, RowController&)
         {
             // The row gives 20 by 20 at (1, 2), so the bottom edge is 2 + 20 = 22 and not the 14
             // a box without a size gets.
             auto* box = dynamic_cast<UCrossBox*>(view);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->getCheckFlags() & (UCheckBoxBase::kStaysOn | UCheckBoxBase::kMomentary),
                       UCheckBoxBase::kMomentary);
         }},
        {"the scheme's check box takes the radio and push looks",
         "<checkbox name='value' title='Check' style='radio|push'/>", "UCheckBox", URect(0, 0, 14, 14),
         [=](SwitchRowsTest&, UView* view, RowController&)
         {
             // The two looks are separate bits, so asking for both has to set both and not let the
             // later word replace the earlier one.
             EXPECT_EQ(static_cast<UCheckBoxBase*>(view)->getCheckFlags() &
                           (UCheckBoxBase::kStaysOn | UCheckBoxBase::kMomentary),
                       UCheckBoxBase::kStaysOn | UCheckBoxBase::kMomentary);
         }},
        // The font around a check box reaches every kind of box, with or
        // without "usefont".
        {"usefont takes the font around the box",
         "<font face='Helvetica' size='9'><checkbox name='value' style='cross|usefont'/></font>",
         "UCheckBoxBase", URect(0, 0, 14, 14), ownFontIs(9)},
        {"a cross box takes the font around it without usefont",
         "<font face='Helvetica' size='9'><checkbox name='value' style='cross'/></font>", "UCheckBoxBase",
         URect(0, 0, 14, 14), ownFontIs(9)},
        {"a bitmap check box takes the font around it",
         "<font face='Helvetica' size='11'><checkbox name='value' bitmap='face'/></font>", "UCheckBoxBase",
         URect(0, 0, 14, 14), ownFontIs(11)},
        {"the scheme's check box takes the font around it",
         "<font face='Helvetica' size='10'><checkbox name='value' title='Check'/></font>", "UCheckBox",
         URect(0, 0, 14, 14), ownFontIs(10)},
        {"a check box without a font around it keeps the scheme's",
         "<checkbox name='value' style='cross|usefont'/>", "UCheckBoxBase", URect(0, 0, 14, 14),
         [=](SwitchRowsTest&, UView* view, RowController&)
         { EXPECT_FALSE(static_cast<UCheckBoxBase*>(view)->getCheckFlags() & UCheckBoxBase::kOwnFont); }},
        // Sliders.
        {"a film strip alone is a ribbon slider of its frame size",
         "<slider name='value' bitmap='strip' size='5,5,0,0' rotary-multiplier='8'/>", "URibbonSlider",
         URect(5, 5, 29, 23),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // The zero width and height are filled from one frame of the strip, 24 by 72 / 4 =
             // 18. From the origin (5, 5) this gives a right edge of 29 and a bottom edge of 23.
             auto* ribbon = static_cast<URibbonSlider*>(view);
             EXPECT_EQ(static_cast<UBitmap*>(ribbon->getRibbon()), t.bitmapNamed("strip"));
             EXPECT_EQ(ribbon->getRepeatCount(), 8);
             EXPECT_EQ(ribbon->getOverlay(), nullptr);
         }},
        {"a film strip with a handle is a bitmap slider",
         "<slider name='value' bitmap='strip' handle='handle' style='vertical'/>", "UBitmapSlider", URect(),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // Once there is a handle, the strip no longer makes a ribbon slider. It is not taken
             // as the background either, which is why the background is expected to be null.
             auto* slider = static_cast<UBitmapSlider*>(view);
             EXPECT_EQ(slider->getHandleBitmap(), t.bitmapNamed("handle"));
             EXPECT_EQ(slider->getBackgroundBitmap(), nullptr);
             // The row adds 0x4000 for the missing background; the slider
             // takes that bit as its immediate-track-only bit and drops it.
             EXPECT_EQ(slider->getStyle(), 1);
         }},
        {"a handle on a background keeps the style",
         "<slider name='value' handle='handle' background='back' style='vertical' offset='1,2' "
         "stripcolor='#FF0000'/>",
         "UBitmapSlider", URect(),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // With a background nothing is added to the style, so 1 is the vertical bit alone.
             // The row before reaches the same number by another way.
             auto* slider = static_cast<UBitmapSlider*>(view);
             EXPECT_EQ(slider->getStyle(), 1);
             EXPECT_EQ(slider->getBackgroundBitmap(), t.bitmapNamed("back"));
             EXPECT_EQ(slider->getBackgroundOffset().y, 2);
             // The mask drops the top byte, so the check compares the colour and leaves the alpha
             // open.
             EXPECT_EQ(slider->getLightstripColor().getRGB() & 0xFFFFFF, 0xFF0000u);
         }},
        {"a slider without bitmaps is the scheme's", "<slider name='value' title='Level' size='0,0,100,16'/>",
         "USlider", URect(0, 0, 100, 16),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // The title is missing from the request but present on the view, so it has to be set
             // after the scheme has made the slider.
             ASSERT_EQ(t.scheme.asked.size(), 1u);
             EXPECT_EQ(t.scheme.asked[0].kind, 5);
             EXPECT_EQ(t.scheme.asked[0].title, "") << "no title to the constructor";
             titleIs(view, "Level");
         }},
        // Scroll bars.
        // A short collection: the bitmaps it lacks count as size 0.
        {"a scroll bar over a named collection is the bitmap bar",
         "<scrollbar name='value' bitmaps='bar' style='vertical' size='0,0,16,100'/>", "UBitmapScrollBar",
         URect(0, 0, 16, 100),
         [=](SwitchRowsTest&, UView* view, RowController&)
         { EXPECT_EQ(static_cast<UBitmapScrollBar*>(view)->getStyle() & 0x1, 1); }},
        // The scheme's bar narrows itself to the theme's bar width.
        {"an empty collection is none: the scheme's bar",
         "<scrollbar name='value' bitmaps='buttons' style='vertical' size='0,0,16,100'/>", "UScrollBar",
         URect(0, 0, 15, 100), nullptr},
        // Knobs.
        {"a film strip knob takes the frame size", "<knob name='value' bitmap='strip'/>", "UAnimatedKnob",
         URect(0, 0, 24, 18),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // Both sides must be the same object. The strip is cast to UBitmap because the lookup
             // by name returns that type.
             EXPECT_EQ(static_cast<UBitmap*>(static_cast<UAnimatedKnob*>(view)->getFilmStrip()),
                       t.bitmapNamed("strip"));
         }},
        {"a background makes a bitmap knob",
         "<knob name='value' handle='handle' background='back' style='rotate-handle'/>", "UBitmapKnob",
         URect(),
         [=](SwitchRowsTest& t, UView* view, RowController&)
         {
             // Unlike the film strip knob above, this knob takes no size from its pictures:
             // without a size in the element its frame stays empty.
             auto* knob = static_cast<UBitmapKnob*>(view);
             EXPECT_EQ(knob->getBackgroundBitmap(), t.bitmapNamed("back"));
             EXPECT_EQ(knob->getHandleBitmap(), t.bitmapNamed("handle"));
             EXPECT_EQ(knob->getStyle(), 0x1000);
         }},
        {"without a native knob a plain knob", "<knob name='value' size='0,0,30,30' title='Pan'/>", "UKnob",
         URect(0, 0, 30, 30),
         [=](SwitchRowsTest&, UView* view, RowController& c)
         {
             // The plain knob has to get the bound value and the title just as a native one would.
             EXPECT_EQ(static_cast<UControl*>(view)->getValue(), c.getValue("value"));
             titleIs(view, "Pan");
         }},
        // Links.
        {"a link titled %url shows its address", "<a title='%url' href='https://example.org/'/>", "ULinkView",
         URect(),
         [=](SwitchRowsTest&, UView* view, RowController&)
         {
             // The placeholder %url is replaced by the href, so the title is the address itself.
             // This titled link records "factory" as 1, while the untitled link below must record
             // no such argument.
             titleIs(view, "https://example.org/");
             EXPECT_EQ(numberOf(view, "factory"), 1);
         }},
        {"a link's value writes its address", "<a name='label' title='Home' href='https://example.org/'/>",
         "ULinkView", URect(),
         [=](SwitchRowsTest&, UView* view, RowController&)
         {
             titleIs(view, "Home");
             // The text of the bound value takes the place of the href as the address. The title
             // stays as written, so the value is not used for both.
             EXPECT_EQ(*recorded(view)->getArguments().text("address"), "Caption");
         }},
        {"an untitled link is a plain link", "<a href='https://example.org/'/>", "ULinkView", URect(),
         [=](SwitchRowsTest&, UView* view, RowController&) { EXPECT_EQ(numberOf(view, "factory"), -999); }},
        // Custom views.
        {"custom settings of the controller", "<customview name='settings' spacing='1,2,3,4'/>",
         "UCustomView", URect(),
         [=](SwitchRowsTest&, UView* view, RowController& offering)
         {
             // The spacing holds four numbers in order. The first, 1, is the horizontal margin and
             // the last, 4, is the vertical spacing, so the two checks cover both ends of the
             // list.
             auto* custom = static_cast<UCustomView*>(view);
             EXPECT_EQ(custom->getSettings(), offering.settings);
             EXPECT_EQ(custom->getMarginH(), 1);
             EXPECT_EQ(custom->getSpacingV(), 4);
         }},
        {"custom settings of the skin", "<customview name='inSkin'/>", "UCustomView", URect(),
         [=](SwitchRowsTest&, UView* view, RowController& offering)
         {
             // The controller offers nothing under this name, so the settings come from the
             // customsettings element in kResources. They must be a different object from the
             // controller's.
             UCustomViewSettings* settings = static_cast<UCustomView*>(view)->getSettings();
             ASSERT_NE(settings, nullptr);
             EXPECT_NE(settings, offering.settings);
             EXPECT_EQ(utf8Of(settings->getName()), "inSkin");
         }},
        {"no custom settings, no view", "<customview name='nowhere'/>", nullptr, URect(), nullptr},
        // Scroll displays.
        {"a scroll display without a bitmap font",
         "<scrolldisplay name='value' title='News' step='2' rate='90'/>", "UScrollDisplay", URect(),
         [=](SwitchRowsTest&, UView* view, RowController&)
         {
             auto* display = static_cast<UScrollDisplay*>(view);
             // Both kinds of scroll display have the same class name, so the definition is what
             // tells them apart.
             EXPECT_FALSE(display->getDefinition()->isA("UBitmapScrollDisplayDef"));
             // The mask compares the low 16 bits and leaves any higher style bits of the scroll
             // view out of the check.
             EXPECT_EQ(display->getScrollView()->getStyle() & 0xFFFF,
                       UScrollDisplay::kScrollViewBits | 0x400);
             EXPECT_EQ(display->getScrollStep(), 2);
             EXPECT_EQ(display->getInterval(), 90);
             EXPECT_EQ(display->getGap(), 0);
             EXPECT_TRUE(display->isRunning());
             titleIs(view, "News");
         }},
        {"a scroll display over a bitmap font whose picture is there",
         "<scrolldisplay name='value' bitmapfont='digits' modeval='blinker'/>", "UScrollDisplay", URect(),
         [=](SwitchRowsTest& t, UView* view, RowController& c)
         {
             auto* display = static_cast<UScrollDisplay*>(view);
             // An ASSERT, because the next step casts the definition without a check. The font's
             // picture is "back", which loadElements has filled with pixels.
             ASSERT_TRUE(display->getDefinition()->isA("UBitmapScrollDisplayDef"));
             EXPECT_EQ(static_cast<UBitmapScrollDisplayDef*>(display->getDefinition())->getBitmapFont(),
                       t.description()->getBitmapFont("digits"));
             EXPECT_EQ(display->getModeValue(), c.getValue("blinker"));
             EXPECT_EQ(display->getTextView()->className(), std::string("UBitmapTextDisplay"));
         }},
        // Text views.
        {"a text view shows the value it is bound to, aligned by just",
         "<textview name='label' title='Ignored' just='right' size='0,0,120,20'/>", "UTextView",
         URect(0, 0, 120, 20),
         [=](SwitchRowsTest&, UView* view, RowController& c)
         {
             // "right" gives 2, and the next row, without just, gives 1. The bound value's text
             // wins over the title in the element.
             auto* textView = static_cast<UTextView*>(view);
             EXPECT_EQ(textView->getStyle(), 0x2);
             EXPECT_EQ(textView->getValue(), c.getValue("label"));
             titleIs(view, "Caption");
         }},
        {"a text view without just is left aligned and takes the font around it",
         "<font face='Helvetica' size='9'><textview title='Note' size='0,0,80,16'/></font>", "UTextView",
         URect(0, 0, 80, 16),
         [=](SwitchRowsTest&, UView* view, RowController&)
         {
             auto* textView = static_cast<UTextView*>(view);
             EXPECT_EQ(textView->getStyle(), 0x1);
             EXPECT_EQ(textView->getFont().getSize(), 9);
             // The element has no name, so nothing is bound and the title is the text shown.
             EXPECT_EQ(textView->getValue(), nullptr);
             titleIs(view, "Note");
         }},
        {"a text editor is made for its element, bound to the value",
         "<texteditor name='value' size='0,0,120,60'/>", "UTextEditorView", URect(0, 0, 120, 60),
         [=](SwitchRowsTest&, UView* view, RowController& c)
         {
             // The editor is expected to be made and bound even though the value is a plain one
             // and brings no text with it.
             auto* editor = static_cast<UTextEditorView*>(view);
             EXPECT_EQ(editor->getValue(), c.getValue("value"));
             EXPECT_EQ(editor->getBuffer(), nullptr) << "a plain value has no buffer";
         }},
        // Matrices.
        {"a matrix of a plain value builds nothing", "<matrix name='value'><view name='inside'/></matrix>",
         nullptr, URect(), nullptr},
    };

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Without this the requests of earlier rows would stay in the record, and the rows that
        // expect exactly one would fail.
        scheme.asked.clear();
        loadElements(row.element);
        // Made anew for each row and destroyed at the end of the loop body, after the root has
        // been released, so the views do not outlive the controller they were built with.
        RowController offering;
        UValue* value = offering.addValue("value", new UValue);
        offering.addValue("label", new UStringValue(u"Caption"));
        offering.addValue("blinker", new UValue);
        // Goes to the wizard directly, so that the names in the element are looked up in this
        // row's controller.
        UView* root = wizard.createView("T", &offering, nullptr);
        ASSERT_NE(root, nullptr);
        UView* view = root->getFirstSubView();
        // A row without a class name expects that nothing is built. Its frame and its check are
        // not used.
        if (!row.className)
            EXPECT_EQ(view, nullptr);
        else if (view)
        {
            EXPECT_STREQ(view->className(), row.className);
            // A check box fits its width to its box and title (font metrics).
            if (view->isA("UCheckBoxBase"))
            {
                EXPECT_EQ(view->getFrameRect().left, row.frame.left);
                EXPECT_EQ(view->getFrameRect().top, row.frame.top);
                EXPECT_EQ(view->getFrameRect().bottom, row.frame.bottom);
            }
            else
                EXPECT_EQ(view->getFrameRect(), row.frame);
            // Rows that name something else, such as "label" or "settings", skip this part and
            // check the binding themselves where it matters.
            if (std::strstr(row.element, "name='value'"))
            {
                // A recording double is asked first. A real view is asked only when it is a
                // UControl; for other classes no value is compared.
                if (RecordedView* made = recorded(view))
                {
                    EXPECT_EQ(made->getValue(), value);
                }
                else if (auto* control = dynamic_cast<UControl*>(view))
                {
                    EXPECT_EQ(control->getValue(), value);
                }
            }
            if (row.check) row.check(*this, view, offering);
        }
        else
            ADD_FAILURE() << "no view";
        root->releaseRef();
    }
}

// Shows two rules side by side: titles get the loop variable replaced, but the lookup of a string
// value uses the title before that.
TEST_F(SwitchRowsTest, TitlesAreSubstitutedButASwitchLooksItsStringValueUpByTheTitleAsWritten)
{
    // The name contains "$i" literally. If the switch looked for the replaced title it would ask
    // for "label1" and "label2", which do not exist, and would not be bound.
    controller.addValue("label$i", new UStringValue(u"Caption"));
    // The loop runs for 1 and 2 with three elements per round, which makes the 6 sub-views
    // expected below.
    loadElements("<for variable='$i' range='1,2'>"
                 "<switch name='value' title='Go $i' style='onoff'/><slider name='value' title='Level $i'/>"
                 "<switch name='value' title='label$i' style='onoff'/></for>");
    UView* root = build("T");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->countSubViews(), 6);
    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i + 1);
        // Sub-view 3 * i + k is element k of round i: in round 1 the titled switch is sub-view 3,
        // the slider 4 and the bound switch 5.
        EXPECT_EQ(titleOf(root->getSubView(3 * i)), "Go " + n);
        EXPECT_EQ(titleOf(root->getSubView(3 * i + 1)), "Level " + n);
        auto* bound = dynamic_cast<UTextSwitch*>(root->getSubView(3 * i + 2));
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(bound->getTextValue(), controller.getValue("label$i"));
    }
}

// Handlers are asked for by event number. Going by the attributes below, 0 is mouse over, 1 mouse
// out, 2 mouse down, 3 mouse up, 4 switch on and 5 switch off. Animations bind when the switch
// draws a bitmap they can draw into.
TEST_F(SwitchRowsTest, EventTextsBindAnimationsOnlyOverAnAnimatedBitmapAndScriptsNothing)
{
    // The first switch has a bitmap and a text for all six events. The other two carry a valid
    // animation name but have no bitmap, so only the missing picture can keep them from binding.
    loadElements("<switch name='value' bitmap='face' onMouseover='script:blend' onMouseout='inline:blend' "
                 "onMousedown='blend' onMouseup='rotate' onSwitchon='nowhere' onSwitchoff='scripted'/>"
                 "<switch name='value' title='Go' style='onoff' onMousedown='blend'/>"
                 "<switch name='value' onMousedown='blend'/>");
    UView* root = build("T");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->countSubViews(), 3);
    auto* animatedSwitch = static_cast<USwitch*>(root->getSubView(0));
    UView* titled = root->getSubView(1);
    UView* pictureless = root->getSubView(2);

    // The switch draws a wrapper that animations draw into.
    UBitmap* drawn = animatedSwitch->getBitmap();
    ASSERT_TRUE(drawn && drawn->isA("UAnimatedBitmap"));
    auto* animated = static_cast<UAnimatedBitmap*>(drawn);
    // The skin's bitmap stays as it is behind the wrapper, so other views that use the face are
    // not animated along with this switch.
    EXPECT_EQ(animated->getDelegate(), bitmapNamed("face"));

    // "script:" and "inline:" bind nothing without a GUI script context, and a
    // name that is no animation binds nothing; "scripted" is an animation.
    for (int32 event : {0, 1, 4})
        EXPECT_EQ(UIEventCollection::instance().getHandler(animatedSwitch, event), nullptr) << event;
    // The names "blend" and "rotate" are not declared in kResources and still bind. "scripted" is
    // declared there over the film strip, which is why it gives a film strip animation.
    const struct
    {
        int32 event;
        const char* animationClass;
    } bound[] = {{2, "UBlendAnimation"}, {3, "URotateAnimation"}, {5, "UFilmStripAnimation"}};
    for (const auto& b : bound)
    {
        SCOPED_TRACE(b.event);
        auto* executor =
            dynamic_cast<UAnimationExecutor*>(UIEventCollection::instance().getHandler(animatedSwitch, b.event));
        // Stops on null, which stands both for no handler and for a handler of another kind.
        ASSERT_NE(executor, nullptr);
        EXPECT_TRUE(executor->getAnimation()->isA(b.animationClass));
        EXPECT_EQ(executor->getBitmap(), animated);
        EXPECT_EQ(executor->getAnimation()->getReceiver(), animatedSwitch);
    }
    // Asks for more than a null handler: the view must have no entry in the collection at all.
    EXPECT_FALSE(UIEventCollection::instance().hasEntry(titled)) << "a text switch has no animated bitmap";
    EXPECT_FALSE(UIEventCollection::instance().hasEntry(pictureless)) << "nothing to animate";

    // The mouse-down event starts the blend in the bitmap's place.
    UIEventCollection::instance().getEntry(animatedSwitch)->switchTo(2);
    auto* blend = static_cast<UAnimationExecutor*>(UIEventCollection::instance().getHandler(animatedSwitch, 2))
                      ->getAnimation();
    EXPECT_EQ(animated->getAnimation(), blend);
    EXPECT_TRUE(blend->isRunning());
    EXPECT_EQ(animated->getRefCount(), 4)
        << "the switch and the three executors hold the wrapper; the builder let go";
    EXPECT_EQ(UIEventCollection::instance().getEntry(animatedSwitch)->getRunning(),
              UIEventCollection::instance().getHandler(animatedSwitch, 2));

    // The executors go with the switch.
    animated->retain();
    // The reference taken just before keeps the wrapper alive, so that it can be looked at after
    // the switch is gone. The count goes from 4 to 5 and, once the switch and its three executors
    // let go, down to 1.
    root->removeView(animatedSwitch);
    animatedSwitch->releaseRef();
    EXPECT_EQ(animated->getRefCount(), 1);
    // The blend was still running when the switch went, so the wrapper must have been cleared of
    // it and not keep a pointer to it.
    EXPECT_EQ(animated->getAnimation(), nullptr);
    animated->release();
}

// The counterpart of the test before: with a script context in place the same kinds of text do
// bind, unless the script is missing or does not compile.
TEST_F(SwitchRowsTest, ScriptEventTextsBindScriptExecutorsOnceAScriptContextExists)
{
    // The engine is registered before the context is created, and both come before the build,
    // because the event texts are turned into handlers while the view is built.
    FScriptEngineComponent::registerEngine();
    ASSERT_TRUE(UIScriptContext::create());
    loadElements("<switch name='value' bitmap='face' onSwitchon='script:count' onSwitchoff='inline:var off = 1;' "
                 "onMouseover='script:missing' onMouseout='inline:function (' onMousedown='blend'/>");
    // The named script is added after the description is loaded and before the template is built.
    // Later would be too late for "script:count" to find it.
    auto* count = new FScriptNode;
    count->setName("count");
    // The typeof test lets the first run start from 0 instead of an undefined value, so two runs
    // give 0 + 1 = 1 and 1 + 1 = 2.
    count->setText("var counted = (typeof counted === 'number' ? counted : 0) + 1;");
    description()->getRoot()->getScripts()->addChild(count);
    UView* root = build("T");
    ASSERT_NE(root, nullptr);
    UView* view = root->getSubView(0);
    UIEventCollection& events = UIEventCollection::instance();
    auto* on = dynamic_cast<UIScriptExecutor*>(events.getHandler(view, 4));
    ASSERT_NE(on, nullptr);
    // The same pointer means that the script is compiled once in the description and shared, not
    // compiled again for this view.
    EXPECT_EQ(on->getScript(), count->getCompiled()) << "the description's cached script";
    EXPECT_EQ(on->getView(), view);
    EXPECT_NE(dynamic_cast<UIScriptExecutor*>(events.getHandler(view, 5)), nullptr);
    EXPECT_EQ(events.getHandler(view, 0), nullptr) << "no such script";
    EXPECT_EQ(events.getHandler(view, 1), nullptr) << "a text that does not compile";
    // Animation names keep working beside script texts on the same switch.
    EXPECT_NE(dynamic_cast<UAnimationExecutor*>(events.getHandler(view, 2)), nullptr);
    events.trigger(view, 4);
    events.trigger(view, 4);
    // Reads the counter through a script, since it exists as a variable in the script context. The
    // script throws unless the counter is the number 2, so a successful run proves that both
    // triggers ran and shared one variable.
    UIScript* check = UIScript::compile(nullptr, "if (counted !== 2) throw counted;");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->FScript::run());
    check->releaseRef();
    UIScriptContext::destroyGlobals(); // the views keep the scripts and their context until they go
}

// The property is split at its first bar: "Edit|Copy|Special" gives the category "Edit" and the
// command "Copy|Special", with the later bar kept. An empty category or a text without a bar gives
// no action.
TEST_F(SwitchRowsTest, AnActionSwitchTakesItsCommandFromTheActionProperty)
{
    const struct
    {
        const char* action;
        const char* category;
        const char* command;
    } cases[] = {{"Edit|Copy|Special", "Edit", "Copy|Special"},
                 {"|Copy", nullptr, nullptr},
                 {"Copy", nullptr, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.action);
        // The second switch has a well formed action but lacks the flag. It is built in every
        // round, so the flag is tested against the same kind of element.
        loadElements(
            std::string(
                "<switch name='value' bitmap='face' style='push|action'><property name='action' value='") +
            c.action +
            "'/></switch><switch name='value' bitmap='face' style='push'><property name='action' "
            "value='Edit|Copy'/></switch>");
        UView* root = build("T");
        ASSERT_NE(root, nullptr);
        auto* withFlag = static_cast<USwitch*>(root->getSubView(0));
        auto* withoutFlag = static_cast<USwitch*>(root->getSubView(1));
        // A null category in the table marks the cases that must end without an action.
        if (c.category)
        {
            ASSERT_NE(withFlag->getAction(), nullptr);
            EXPECT_TRUE(withFlag->getAction()->getCategory() == c.category);
            EXPECT_TRUE(withFlag->getAction()->getName() == c.command);
        }
        else
            EXPECT_EQ(withFlag->getAction(), nullptr);
        EXPECT_EQ(withoutFlag->getAction(), nullptr) << "without the flag the property means nothing";
    }
}

// Goes through three forms of the element: a group that places its children itself, a group that
// collects the controls among its sub-views, and a control that takes its place when the value is
// a string list.
TEST_F(SwitchRowsTest, RadioGroupsStackOrCollectTheirButtons)
{
    controller.addValue("choice", new UValue);
    auto* list = new UStringListValue;
    controller.addValue("list", list);

    // Children anywhere in the element, a failing and an empty variant among them.
    const char* children =
        "<view size='7,9,30,10'/><variant condition='NOPE'><view size='0,0,30,50'/></variant>"
        "<variant><view size='0,0,30,50'/></variant><font face='DejaVu Sans' size='9'><view "
        "size='3,3,20,12'/></font>"
        "<radiobutton size='0,0,25,14'/>";
    // The untitled radio button fits its width to its box: 15.
    const struct
    {
        const char* align;
        // Expected frames in child order, with a spacing of 4. Stacked vertically the tops are 0,
        // 0 + 10 + 4 = 14 and 14 + 12 + 4 = 30, with left at 0. Horizontally the lefts are 0, 0 +
        // 30 + 4 = 34 and 34 + 20 + 4 = 58, with top at 0. An empty align keeps the positions
        // written in the elements.
        std::vector<URect> frames;
    } stacks[] = {
        {"vert", {URect(0, 0, 30, 10), URect(0, 14, 20, 26), URect(0, 30, 15, 44)}},
        {"horiz", {URect(0, 0, 30, 10), URect(34, 0, 54, 12), URect(58, 0, 73, 14)}},
        {"", {URect(7, 9, 37, 19), URect(3, 3, 23, 15), URect(0, 0, 15, 14)}},
    };
    for (const auto& stack : stacks)
    {
        SCOPED_TRACE(stack.align);
        loadElements(std::string("<radiogroup name='choice' spacing='4' style='respectValue' align='") +
                     stack.align + "' size='0,0,100,100'>" + children + "</radiogroup>");
        auto* group = dynamic_cast<URadioGroup*>(buildFirst());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->getValue(), controller.getValue("choice"));
        EXPECT_EQ(group->getStyle(), URadioGroup::kRespectValue);
        // Five child elements give three views: the plain view, the one inside the font element
        // and the radio button. Neither variant adds a view here, not even the one without a
        // condition.
        ASSERT_EQ(group->countSubViews(), 3) << "the walk builds nothing more into a radio group";
        for (int32 i = 0; i < 3; ++i)
            EXPECT_EQ(group->getSubView(i)->getFrameRect(), stack.frames[size_t(i)]) << i;
        // Only the radio button is a control: the views are placed, not members.
        ASSERT_EQ(group->countMembers(), 1);
        // The group's members are values, not views, so the button is recognised by the value it
        // holds.
        EXPECT_EQ(group->getMember(0), static_cast<UControl*>(group->getSubView(2))->getValue());
    }

    // By sub-view: the walk builds the children, and every control among them
    // (deep) becomes a button.
    loadElements(
        std::string("<radiogroup name='choice' align='bySubView' size='0,0,100,100'>") +
        "<view size='0,0,60,60'><radiobutton size='0,0,25,14'/></view><radiobutton size='0,20,25,34'/>"
        "<variant><view size='0,40,10,50'/></variant></radiogroup>");
    auto* bySubView = dynamic_cast<URadioGroup*>(buildFirst());
    ASSERT_NE(bySubView, nullptr);
    // The three are the outer view, the direct radio button and the view inside the variant. This
    // differs from the stacked forms above, which leave that variant out.
    EXPECT_EQ(bySubView->countSubViews(), 3) << "an empty variant is built by the walk";
    ASSERT_EQ(bySubView->countMembers(), 2) << "the nested radio button joins too";
    // The nested button is one level down, inside the first sub-view, and it comes first in the
    // skin text. It is still the second member.
    auto* nested = static_cast<UControl*>(bySubView->getSubView(0)->getFirstSubView());
    auto* direct = static_cast<UControl*>(bySubView->getSubView(1));
    // The group takes a child control as a member when it is added, before
    // the deep search reaches the nested one.
    EXPECT_EQ(bySubView->getMember(0), direct->getValue());
    EXPECT_EQ(bySubView->getMember(1), nested->getValue());

    // A string list value makes a radio group control, which is no radio
    // group: the walk builds its children into it.
    for (const char* align : {"horiz", "vert"})
    {
        SCOPED_TRACE(align);
        loadElements(std::string("<radiogroup name='list' bitmaps='buttons' align='") + align + "'>" +
                     children + "</radiogroup>");
        auto* control = dynamic_cast<URadioGroupControl*>(buildFirst());
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->className(), "URadioGroupControl");
        // The alignment ends up as one of two style bits, 512 for horizontal and 256 for vertical.
        EXPECT_EQ(control->getStyle(), std::string(align) == "horiz" ? 512 : 256);
        EXPECT_EQ(control->getValue(), list);
        // The collection "buttons" has no bitmaps in it and is still handed over, while the scroll
        // bar row above treats the same collection as none.
        EXPECT_EQ(control->getBitmaps(), wizard.getDescription()->getCollection("buttons"));
        // The same children gave three views in a stacked group. The fourth is the view in the
        // variant without a condition; the one with the failing condition stays out.
        EXPECT_EQ(control->countSubViews(), 4) << "the walk builds the empty variant too";
    }
}

TEST_F(SwitchRowsTest, AnImageTakesItsBitmapPropertiesAsFramesInOrderAndTheValueThatPicksOne)
{
    auto* selector = new UValue;
    controller.addValue("picture", selector);
    loadElements("<image name='picture' bitmap='face'><property name='bitmap' value='frame2'/>"
                 "<property name='bitmap' value='nowhere'/><property name='bitmap' value='frame1'/>"
                 "<property name='bitmap' value='frame3'/></image>"
                 "<image name='picture' bitmap='back' size='0,30,60,12' title='Plain'/>");
    UView* root = build("T");
    ASSERT_NE(root, nullptr);
    auto* image = static_cast<UImage*>(root->getSubView(0));
    ASSERT_TRUE(image->isA("UImage"));
    // The frames are numbered without gaps: "nowhere" names no bitmap, so "frame1", written after
    // it, becomes frame 2 and "frame3" becomes frame 3.
    ASSERT_EQ(image->countPictures(), 4) << "the bitmap and three further frames; a missing one is left out";
    EXPECT_EQ(image->getCurrent(), bitmapNamed("face"));
    // Makes the value tell the image at once, so that the new frame can be checked right after
    // setValue.
    selector->setImmediateNotify(true);
    selector->setValue(1);
    EXPECT_EQ(image->getCurrent(), bitmapNamed("frame2")) << "the value picks the frame";
    // The order of the properties in the element, not the order of the names, with the element's
    // own bitmap in front.
    const char* const order[] = {"face", "frame2", "frame1", "frame3"};
    for (int32 i = 0; i < 4; ++i)
    {
        // Picks the frame directly and not through the value, which shows the whole list in order.
        image->selectPicture(int16(i));
        EXPECT_EQ(image->getCurrent(), bitmapNamed(order[i])) << i;
    }

    auto* plain = static_cast<UImage*>(root->getSubView(1));
    // Bound to the same value as the first image, but without bitmap properties it holds its own
    // bitmap and nothing more.
    EXPECT_EQ(plain->countPictures(), 1);
    EXPECT_EQ(titleOf(plain), "Plain");
}

// The controller offers "run" but nothing called "unbound", so the two images differ in whether
// they have a value to run by.
TEST_F(SwitchRowsTest, AnAnimatedImageRunsByItsValueAndTakesTheDirectionOfItsAnimationMode)
{
    controller.addValue("run", new UValue);
    loadElements("<image name='run' bitmap='strip' style='animate'>"
                 "<property name='animation-mode' value='backward|interrupt'/></image>"
                 "<image name='unbound' bitmap='strip' style='animate'>"
                 "<property name='animation-mode' value='once'/></image>");
    UView* root = build("T");
    ASSERT_NE(root, nullptr);
    auto* byValue = dynamic_cast<UAnimatedImage*>(root->getSubView(0));
    auto* byShowing = dynamic_cast<UAnimatedImage*>(root->getSubView(1));
    ASSERT_TRUE(byValue && byShowing);
    ASSERT_TRUE(byValue->getAnimation() && byShowing->getAnimation());

    // Bits 4 to 7 replaced; the repeat bits the image gave stay.
    EXPECT_EQ(byValue->getAnimation()->getFlags() & 0xFF, 0x61);
    EXPECT_EQ(byShowing->getAnimation()->getFlags() & 0xFF, 0x01) << "a mode of 0 changes nothing";

    // With a value the value runs the animation, not showing the image.
    byValue->hide();
    byShowing->hide();
    // Both were hidden first, so that showing them is a real change. The value "run" is not
    // touched, so the bound image has to stay still while the other one starts.
    byValue->show();
    byShowing->show();
    EXPECT_FALSE(byValue->getAnimation()->isRunning());
    EXPECT_TRUE(byShowing->getAnimation()->isRunning());
    byShowing->hide();
}

// The columns are described in two places: the view's column list gets widths, tips and what the
// user may move, and the value's definition gets names, kinds and options. The test checks both
// for the same two columns.
TEST_F(SwitchRowsTest, AMatrixNeedsAMatrixValueAndDescribesItsColumnsToIt)
{
    auto* matrixValue = new UMatrixValue;
    controller.addValue("rows", matrixValue);
    loadElements("<matrix name='rows' size='0,0,200,100'><columns style='move size'>"
                 "<column name='title' title='Title' width='120' minwidth='40' style='text edit' just='right'"
                 " tip='Of the row' disable='move'/>"
                 "<column name='state' title='' width='16' style='bitmap' data='icon'/>"
                 "</columns></matrix>");
    auto* matrix = dynamic_cast<UMatrixView*>(buildFirst());
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->getFrameRect(), URect(0, 0, 200, 100));
    EXPECT_EQ(matrix->getDefinition(), matrixValue->getDefinition()) << "the value's own definition";
    EXPECT_EQ(matrix->getRowHeight(), 16);
    ASSERT_NE(matrix->getColumnList(), nullptr);
    UColumnList* columns = matrix->getColumnList();
    // The words "move size" on the columns element turn into these two flags and nothing else.
    EXPECT_EQ(columns->getFlags(), UColumnList::columnsMovable | UColumnList::columnsResizable);
    ASSERT_EQ(columns->countColumns(), 2);
    const UColumn* first = columns->columnAt(0);
    EXPECT_EQ(first->getWidth(), 120);
    EXPECT_EQ(first->getMinWidth(), 40);
    EXPECT_TRUE(first->getTip() == u"Of the row");
    EXPECT_FALSE(first->isMovable()) << "the column refuses what the list offers";
    EXPECT_TRUE(columns->columnAt(1)->isMovable());
    // Columns are numbered from 0 in the order in which they are written.
    EXPECT_EQ(columns->columnAt(1)->getNumber(), 1);
    const UPlugMatrixDef* definition = matrixValue->getDefinition();
    ASSERT_EQ(definition->countColumns(), 2);
    EXPECT_EQ(std::string(definition->getColumn(0)->name.text8()), "title");
    // The style "text edit" is taken apart: "text" gives the column's kind, and "edit" becomes the
    // option checked next.
    EXPECT_EQ(definition->getColumn(0)->kind, UPlugColDef::kText);
    EXPECT_EQ(definition->getColumn(0)->options, UPlugColDef::kEditable);
    // This column names no bitmap, so the pointer must be null and not left over or shared with
    // the other column.
    EXPECT_EQ(definition->getColumn(0)->bitmap, nullptr);
    EXPECT_EQ(std::string(definition->getColumn(1)->name.text8()), "state");
    EXPECT_EQ(definition->getColumn(1)->kind, UPlugColDef::kBitmap);
    EXPECT_EQ(definition->getColumn(1)->bitmap, bitmapNamed("icon")) << "a bitmap column's data names its bitmap";
    // The link goes both ways: the matrix uses the value's definition, and the definition knows
    // the view it is shown in.
    EXPECT_EQ(definition->getView(), matrix);
}

} // namespace
