/*
 * Exercises a scheme's tables of colours, fonts and metrics through their whole life: defaults,
 * filling from the platform theme, overriding by a skin node or colour theme, storing, cloning and
 * resetting. It also covers the controls a scheme makes and the roles of the application and
 * current schemes. Several tests touch state shared by the whole program, such as the theme,
 * language, standard cursors, control maker, current scheme and description, and put it back
 * before they end so that later tests start from the same ground.
 */
#include "gui/schemes/uscheme.h"

#include "frame/tests/gui/schemes/schemetesting.h"

#include "base/object/fseam.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/utextbutton.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/ufonttable.h"
#include "gui/colorsets/ucolortheme.h"
#include "gui/translation/ulanguage.h"

#include <gtest/gtest.h>

using SchemeTesting::ChosenTheme;
using SchemeTesting::ThemeScope;

namespace
{

UColor rgb(uint32 value)
{
    return UColor::fromRgb(value);
}

// Owns the one reference that new or clone() gives and releases it at scope end, even when a
// failed ASSERT leaves the test early. It takes no reference of its own, so don't wrap a borrowed
// pointer such as getDefault(), and don't copy it: both copies would release the same scheme.
struct SchemeRef
{
    explicit SchemeRef(UScheme* s) : scheme(s) {}
    ~SchemeRef() { scheme->release(); }
    UScheme* operator->() const { return scheme; }
    UScheme* scheme;
};

TEST(SchemeTables, NamesAndDefaultsFollowTheTables)
{
    struct Row
    {
        const char* name;
        int32 index;
        // In the colour rows this is the number of a standard colour, so "select" is slot 25 with
        // standard colour 12; in the metric rows it is the default value itself.
        int32 standard;
    };
    const Row colors[] = {{"buttonface", 0, 4},       {"frame", 6, 0},       {"datafieldback", 12, 1},
                          {"windowback", 17, 4},      {"dialogback", 18, 4}, {"select", 25, 12},
                          {"listselect", 30, 5},      {"menuback", 34, 4},   {"hyperlink", 35, 18},
                          {"datafieldledback", 38, 0}};
    for (const Row& row : colors)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UScheme::colorIndexFromName(row.name), row.index);
        EXPECT_STREQ(UScheme::colorName(row.index), row.name);
        EXPECT_EQ(UScheme::standardColorOfSlot(row.index), row.standard);
    }
    EXPECT_EQ(UScheme::fontIndexFromName("message"), 0);
    EXPECT_EQ(UScheme::fontIndexFromName("label"), 1);
    EXPECT_EQ(UScheme::fontIndexFromName("smallsongpos"), 13);
    // Names are matched by exact case, and an unknown or null name gives -1 rather than a usable
    // index.
    EXPECT_EQ(UScheme::fontIndexFromName("Label"), -1);
    EXPECT_EQ(UScheme::colorIndexFromName("Select"), -1);
    EXPECT_EQ(UScheme::metricIndexFromName(nullptr), -1);

    const Row metrics[] = {{"margin", 0, 8},           {"buttonheight", 1, 26},
                           {"datafieldheight", 3, 20}, {"scrollbarwidth", 6, 15},
                           {"listrowheight", 7, 14},   {"checkboxheight", 9, 18},
                           {"tabheight", 12, 23},      {"columnheaderheight", 15, 16}};
    SchemeRef scheme(new UScheme);
    for (const Row& row : metrics)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UScheme::metricIndexFromName(row.name), row.index);
        EXPECT_EQ(scheme->getMetric(row.index), row.standard);
    }
    // A fresh scheme has the fonts' defaults.
    for (int32 i = 0; i < UScheme::kFontCount; ++i)
        EXPECT_EQ(scheme->getFont(i).getSize(), 12);
    // The stand-in's names keep the table's numbers.
    EXPECT_EQ(UScheme::kCheckBoxHeight, UScheme::metricIndexFromName("checkboxheight"));
    EXPECT_EQ(UScheme::kLinkColor, UScheme::colorIndexFromName("hyperlink"));
}

TEST(SchemeColors, TheThemeFillsItsSlotsAndTheHighlightTheTwoSelections)
{
    SchemeRef scheme(new UScheme);
    // updateColors reads the theme in force when it is called, so the scope has to stand before
    // that call.
    ThemeScope painter(Platform::Theme::current());
    scheme->updateColors();
    uint32_t value = 0;
    // The expected colour is asked from the same theme, which keeps the test independent of the
    // platform's palette. ASSERT stops the test if the theme has no answer, as value would then
    // mean nothing.
    ASSERT_TRUE(Platform::Theme::current().getBrushColor(Platform::Theme::kBrushDocumentBackground, value));
    EXPECT_EQ(scheme->getColor(UScheme::kWindowBack), rgb(value));
    EXPECT_EQ(scheme->getPen(UScheme::kWindowBack).getColor(), rgb(value));
    ASSERT_TRUE(Platform::Theme::current().getHighlightColor(value));
    EXPECT_EQ(scheme->getColor(UScheme::kSelect), rgb(value));
    EXPECT_EQ(scheme->getColor(UScheme::kListSelect), rgb(value));
    // A slot without a theme colour keeps its standard colour.
    EXPECT_EQ(scheme->getColor(UScheme::kLinkColor), UColor(UColor::kBlue));

    // The gray scheme keeps "listselect" at standard colour 5.
    SchemeRef gray(new UGrayScheme);
    gray->updateColors();
    // The gray scheme passes over the theme's window background and keeps standard colours 5 and
    // 4, yet its "select" slot still follows the highlight; value holds that highlight since the
    // last query.
    EXPECT_EQ(gray->getColor(UScheme::kListSelect), UColor(5));
    EXPECT_EQ(gray->getColor(UScheme::kWindowBack), UColor(4));
    EXPECT_EQ(gray->getColor(UScheme::kSelect), rgb(value));
}

TEST(SchemeColors, ASilentThemeLeavesEveryStandardColour)
{
    ThemeScope silent(Platform::Theme::silent());
    SchemeRef scheme(new UScheme);
    scheme->updateColors();
    for (int32 i = 0; i < UScheme::kColorCount; ++i)
    {
        SCOPED_TRACE(UScheme::colorName(i));
        EXPECT_EQ(scheme->getColor(i), UColor(UScheme::standardColorOfSlot(i)));
        EXPECT_EQ(scheme->getPen(i).getColor(), UColor(UScheme::standardColorOfSlot(i)));
    }
    SchemeRef gray(new UGrayScheme);
    gray->updateColors();
    // With no highlight to take, the gray scheme's selection ends up red.
    EXPECT_EQ(gray->getColor(UScheme::kSelect), UColor(UColor::kRed));
}

TEST(SchemeFonts, UpdateGivesTheRowsAndTheThemeMetrics)
{
    ChosenTheme theme;
    // 17 and 25 differ from the defaults of 15 and 23, so the checks cannot pass on values the
    // theme never supplied.
    theme.scrollBarWidth = 17;
    theme.tabHeight = 25;
    {
        ThemeScope chosen(theme);
        SchemeRef scheme(new UScheme);
        // Set before updateFonts, to show that the update leaves alone what the theme does not
        // provide.
        scheme->setMetric(UScheme::kMargin, 5);
        scheme->updateFonts();
        EXPECT_EQ(scheme->getMetric(UScheme::kScrollBarWidth), 17);
        EXPECT_EQ(scheme->getMetric(UScheme::kTabHeight), 25);
        EXPECT_EQ(scheme->getMetric(UScheme::kMargin), 5); // not a theme metric
        // A fresh scheme has size 12 in each slot, so 13, 11, 14 and 9 prove that updateFonts
        // filled these rows.
        EXPECT_EQ(scheme->getFont(0).getSize(), 13);
        EXPECT_EQ(scheme->getFont(1).getSize(), 11);
        EXPECT_EQ(scheme->getFont(6).getSize(), 14);
        EXPECT_EQ(scheme->getFont(6).getStyle(), UFont::kBold);
        EXPECT_EQ(scheme->getFont(8).getSize(), 9);
        EXPECT_NE(scheme->getFont(0).getFontID(), 0u);
    }
    // The block above has already ended the chosen theme, so the two scopes do not overlap.
    ThemeScope silent(Platform::Theme::silent());
    SchemeRef scheme(new UScheme);
    // 30 is neither the default 23 nor the chosen theme's 25, so finding it afterwards means the
    // silent update did not write this metric at all.
    scheme->setMetric(UScheme::kTabHeight, 30);
    scheme->updateFonts();
    EXPECT_EQ(scheme->getMetric(UScheme::kScrollBarWidth), 15);
    EXPECT_EQ(scheme->getMetric(UScheme::kTabHeight), 30); // the previous value stays
}

TEST(SchemeFonts, JapaneseTakesOneFaceForEverySlot)
{
    // Looked up before the language changes: if the font is missing, the ASSERT leaves the test
    // with the shared language still untouched.
    UFont* osaka = UFontTable::instance()->findFont(u"Osaka");
    ASSERT_NE(osaka, nullptr);
    ULanguage::instance().setLanguage(ULanguage::kJapanese);
    SchemeRef japanese(new UScheme);
    japanese->updateFonts();
    // The language is shared, so it goes back right after the update and before the checks. The
    // fonts were already chosen by then and keep their face.
    ULanguage::instance().setLanguage(-1);
    for (int32 i = 0; i < UScheme::kFontCount; ++i)
        EXPECT_TRUE(japanese->getFont(i).isSameFace(*osaka)) << i;
    // Only the face is common to the slots; size and style still come from each row, so slot 6
    // stays bold.
    EXPECT_EQ(japanese->getFont(7).getSize(), 12);
    EXPECT_EQ(japanese->getFont(6).getStyle(), UFont::kBold);
}

TEST(SchemeSkins, ASchemeNodeSetsSlotsMetricsFontsAndNamedColours)
{
    SchemeRef scheme(new UScheme);
    scheme->updateColors();
    FTagNode node("scheme");
    auto color = [&node](const char* name, uint32 value)
    {
        auto* child = new FColorNode(name);
        child->getColor() = rgb(value);
        node.appendChild(child);
    };
    // "select" names a slot and lands in slot 25. "rulerback" names none and becomes a named
    // entry, which is why one entry is counted below although three colour nodes are added.
    color("select", 0x112233);
    color("rulerback", 0x445566);
    color("rulerback", 0x778899); // overwrites the entry
    auto* size = new FSizeNode("margin");
    size->setValue(11);
    node.appendChild(size);
    // Placed after "margin" on purpose of order: if names matched by prefix, 99 would overwrite
    // the 11 that is expected below.
    auto* unknownSize = new FSizeNode("marginx");
    unknownSize->setValue(99);
    node.appendChild(unknownSize);
    auto* tab = new FFontNode("tab");
    UFont big(0, 20);
    tab->setFont(big);
    node.appendChild(tab);
    auto* column = new FFontNode("column");
    // "tab" is slot 10 and "column" slot 11, so resolving the reference gives both slots size 20.
    column->setReference("tab"); // a sibling's font
    node.appendChild(column);
    auto* nothing = new FFontNode("list"); // yields no font: the slot keeps its own
    node.appendChild(nothing);
    node.appendChild(new FInfoNode("other", "5"));
    // Read before the node is applied, since an empty font node must leave this slot exactly as it
    // was.
    const int32 listSize = scheme->getFont(9).getSize();

    EXPECT_FALSE(scheme->isSkinned());
    scheme->applySchemeNode(&node);
    EXPECT_TRUE(scheme->isSkinned());
    EXPECT_EQ(scheme->getColor(25), rgb(0x112233));
    EXPECT_EQ(scheme->getPen(25).getColor(), rgb(0x112233));
    EXPECT_EQ(scheme->countColorEntries(), 1);
    UColor found;
    ASSERT_TRUE(scheme->findColor("rulerback", found));
    EXPECT_EQ(found, rgb(0x778899));
    EXPECT_FALSE(scheme->findColor("RulerBack", found));
    EXPECT_FALSE(scheme->findColor("select", found)); // a slot, not an entry
    EXPECT_EQ(scheme->getMetric(UScheme::kMargin), 11);
    EXPECT_EQ(scheme->getFont(10).getSize(), 20);
    EXPECT_EQ(scheme->getFont(11).getSize(), 20);
    EXPECT_EQ(scheme->getFont(9).getSize(), listSize);

    // Back to the theme: no entry is left.
    EXPECT_TRUE(scheme->resetSkin());
    EXPECT_FALSE(scheme->isSkinned());
    EXPECT_FALSE(scheme->findColor("rulerback", found));
    EXPECT_EQ(scheme->countColorEntries(), 0);
}

TEST(SchemeSkins, ACursorNodeReplacesAStandardCursor)
{
    UCursor* replacement = new UCursor(1000, -1);
    FTagNode node("scheme");
    node.appendChild(new FCursorNode("beam", replacement));
    node.appendChild(new FCursorNode("Beam", replacement)); // not a standard name
    // Fetched before the node is applied, because applying it replaces the cursor for the whole
    // program, not just for this scheme. The test releases each cursor it gets from getCursor.
    UCursor* before = UCursor::getCursor(2);
    SchemeRef scheme(new UScheme);
    scheme->applySchemeNode(&node);
    UCursor* now = UCursor::getCursor(2);
    EXPECT_EQ(now, replacement);
    now->release();
    UCursor::setCursor(2, before); // put the standard one back
    before->release();
    replacement->release();
}

TEST(SchemeSkins, StoringWritesTheInverseOfApplying)
{
    SchemeRef source(new UScheme);
    source->updateColors();
    source->updateFonts();
    // One colour and one metric are moved off their defaults, so the copy at the end can only have
    // them from the node.
    source->setSlotColor(3, rgb(0x010203));
    source->setMetric(14, 7);
    FTagNode node("scheme");
    // Storing colours with true first removes the colour nodes already there, so this one must be
    // gone afterwards.
    node.appendChild(new FColorNode("stale"));
    source->storeColors(&node, true);
    source->storeFonts(&node, true);
    source->storeMetrics(&node, false);
    // 39 colours, 14 fonts and 16 metrics make 69 children. The total also shows that storing
    // fonts with true left the colour nodes in place.
    EXPECT_EQ(node.countChildren(), 39 + 14 + 16);
    EXPECT_EQ(node.findChild(FTagNode::kColorKind, "stale"), nullptr);

    // The copy is never refreshed, so its font 6 would still be size 12 without the node. No
    // entries are counted because each stored colour name is found as a slot.
    SchemeRef copy(new UScheme);
    copy->applySchemeNode(&node);
    EXPECT_EQ(copy->getColor(3), rgb(0x010203));
    EXPECT_EQ(copy->getMetric(14), 7);
    EXPECT_EQ(copy->getFont(6).getSize(), 14);
    EXPECT_EQ(copy->countColorEntries(), 0);
}

TEST(SchemeSkins, AColourThemeTakesOnlyItsSchemeNames)
{
    SchemeRef scheme(new UScheme);
    scheme->updateColors();
    const UColor select = scheme->getColor(25);
    const UColor frame = scheme->getColor(6);
    UColorTheme theme(u"T");
    // None of these four may reach a slot: the first lacks the "scheme." prefix, the second
    // differs in case, the third has no name after the prefix and the fourth names no slot. The
    // scheme still counts as skinned afterwards.
    theme.findItem("select", true)->setChannels(0, 1, 0);
    theme.findItem("scheme.Select", true)->setChannels(0, 1, 0);
    theme.findItem("scheme.", true)->setChannels(0, 1, 0);
    theme.findItem("scheme.nosuchcolor", true)->setChannels(0, 1, 0);
    scheme->applyColorTheme(theme);
    EXPECT_TRUE(scheme->isSkinned());
    EXPECT_EQ(scheme->getColor(25), select);

    // Channels are clamped to 0 through 1 and then scaled: 1.5 becomes 255, -0.2 becomes 0 and 0.5
    // * 255 = 127.5 becomes 127, giving 0xFF007F.
    theme.findItem("scheme.frame", true)->setChannels(1.5f, -0.2f, 0.5f); // 0.5 truncates to 127
    EXPECT_TRUE(scheme->applyColorTheme(theme));
    // Makes sure the slot did not have the wanted colour from the start, which would leave the
    // next checks without meaning.
    EXPECT_NE(frame.getRGB(), 0xFF007Fu);
    EXPECT_EQ(scheme->getColor(6).getRGB(), 0xFF007Fu);
    EXPECT_EQ(scheme->getPen(6).getColor().getRGB(), 0xFF007Fu) << "both colour tables";
    EXPECT_EQ(scheme->getBrush(6).getColor().getRGB(), 0xFF007Fu) << "both colour tables";
    EXPECT_EQ(scheme->getColor(25), select);
}

TEST(SchemeSkins, LookupsFallBackAndTheHueGoesToTheDescription)
{
    SchemeRef scheme(new UScheme);
    scheme->updateColors();
    UColor out;
    // The three lookups differ only in the fallback for a missing name: a standard colour, an RGB
    // value or a slot of this scheme. An existing entry wins over the fallback, as "track" shows.
    scheme->lookupColor("none", UColor::kRed, out);
    EXPECT_EQ(out, UColor(UColor::kRed));
    scheme->lookupColorRGB("none", 0x123456, out);
    EXPECT_EQ(out.getRGB(), 0x123456u);
    scheme->lookupColorOrSlot("none", 17, out);
    EXPECT_EQ(out, scheme->getColor(17));
    scheme->setColorEntry("track", rgb(0xFF0000));
    scheme->lookupColor("track", UColor::kBlue, out);
    EXPECT_EQ(out.getRGB(), 0xFF0000u);

    // A missing entry gives the same colour whatever hue is asked for. The first result is copied,
    // so the second is compared with a value of its own.
    const UColor unchanged = UScheme::setColorEntryHue("none", 100, scheme.scheme);
    EXPECT_EQ(UScheme::setColorEntryHue("none", 50, scheme.scheme), unchanged);
    UColor green = rgb(0xFF0000);
    // The expected colour goes through setHue as well, so rounding cannot differ. 85 of 255 is one
    // third, which turns red into green.
    green.setHue(85); // a third of the way round
    const UColor& hued = UScheme::setColorEntryHue("track", 85, scheme.scheme);
    EXPECT_EQ(hued, green);
    EXPECT_GT(hued.getGreen(), 0xF000);
    ASSERT_TRUE(scheme->findColor("track", out));
    EXPECT_EQ(out, green);
    UColor described;
    ASSERT_TRUE(UGuiDescription::getDescription()->getColor("track", described));
    EXPECT_EQ(described, green);
    // The hue change also wrote "track" into the shared description; left there, it could be found
    // by later tests.
    UGuiDescription::getDescription()->removeColor("track");

    // The stand-in's named colours: set and removed.
    scheme->setNamedColor("inputPortColor", &out);
    EXPECT_TRUE(scheme->getColor("inputPortColor", out));
    scheme->setNamedColor("inputPortColor", nullptr);
    EXPECT_FALSE(scheme->getColor("inputPortColor", out));
}

TEST(SchemeColors, TheLedFieldsTextReadsOnItsField)
{
    {
        SchemeRef scheme(new UScheme);
        scheme->updateColors();
        // The default slots give the value text and the LED field both black:
        // the text is white without a skin's gadget colour.
        ASSERT_EQ(scheme->getColor(13).getRGB(), scheme->getBrush(38).getColor().getRGB());
        EXPECT_EQ(scheme->getLedTextColor().getRGB(), 0xFFFFFFu);
    }
    // Value text (slot 13), LED field (slot 38), the skin's gadget colour
    // (none: 0) and the colour the text takes.
    const struct
    {
        // The rows follow one order of choice: the text colour if it reads on the field, else the
        // gadget colour if that reads, else white on a dark field or black on a light one. In the
        // second row black on black fails, 0x303030 on black fails too, and white is left.
        uint32 text, field, gadget, wanted;
        const char* why;
    } cases[] = {
        {0x000000, 0x000000, 0x00FF00, 0x00FF00, "the gadgets' green reads on black"},
        {0x000000, 0x000000, 0x303030, 0xFFFFFF, "the program skin's dark grey gadgets do not"},
        {0x101010, 0x000000, 0x303030, 0xFFFFFF, "a text nearly as dark as the field does not read either"},
        {0xFFCC00, 0x000000, 0x00FF00, 0xFFCC00, "amber text on black keeps its colour"},
        {0xFFCC00, 0xFFCC00, 0x00FF00, 0x000000, "on an amber field neither amber nor green reads"},
        {0xFFFFFF, 0xE0E0E0, 0, 0x000000, "no gadget colour: black on a light field"},
        {0x000000, 0xE0E0E0, 0x303030, 0x000000, "black text reads on a light field"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        SchemeRef scheme(new UScheme);
        scheme->updateColors();
        scheme->setSlotColor(13, rgb(c.text));
        scheme->setSlotColor(38, rgb(c.field));
        // Zero adds no entry at all, which is a different case from a black gadget colour.
        if (c.gadget) scheme->setColorEntry("datafieldledgadget", rgb(c.gadget));
        EXPECT_EQ(scheme->getLedTextColor().getRGB(), c.wanted);
    }
}

TEST(SchemeRoles, TheDefaultStartUpSharesOneSchemeAndTheCurrentOneWins)
{
    UScheme* application = UScheme::getDefault();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(UScheme::getApplicationScheme(), application);
    EXPECT_EQ(UScheme::getDialogScheme(), application);
    EXPECT_EQ(UScheme::getSystemScheme(), application);
    EXPECT_EQ(application->getMetric(UScheme::kScrollBarWidth), 15);

    SchemeRef other(new UScheme);
    // getDefault prefers the current scheme and falls back to the application's when there is
    // none, as the null below shows.
    UScheme::setCurrent(other.scheme);
    EXPECT_EQ(UScheme::getDefault(), other.scheme);
    EXPECT_EQ(UScheme::current(), other.scheme);
    UScheme::setCurrent(nullptr);
    EXPECT_EQ(UScheme::getDefault(), application);
    // Current must not stay on the local scheme, whose reference ends with this test.
    UScheme::setCurrent(application);
}

TEST(SchemeCopies, ACloneCopiesSlotsMetricsAndEntries)
{
    SchemeRef scheme(new UScheme);
    scheme->setSlotColor(5, rgb(0xABCDEF));
    scheme->setMetric(2, 99);
    scheme->setColorEntry("a", rgb(0x010101));
    SchemeRef copy(static_cast<UScheme*>(scheme->clone()));
    EXPECT_EQ(copy->getColor(5), rgb(0xABCDEF));
    EXPECT_EQ(copy->getMetric(2), 99);
    UColor out;
    EXPECT_TRUE(copy->findColor("a", out));
    // Changed after the clone was made, so a shared entry would show the new colour in the copy
    // too.
    scheme->setColorEntry("a", rgb(0x020202));
    copy->findColor("a", out);
    EXPECT_EQ(out, rgb(0x010101)); // an entry of its own
    EXPECT_TRUE(copy->isTypeOf("UScheme"));
}

TEST(SchemeControls, CreateControlMakesTheKindsOfTheTable)
{
    SchemeRef scheme(new UScheme);
    const URect rect(0, 0, 50, 20);
    struct Row
    {
        int32 kind;
        const char* className;
    };
    const Row rows[] = {{0, "UTextButton"},  {1, "UHelpButton"}, {2, "UCheckBox"},
                        {3, "URadioButton"}, {4, "UScrollBar"},  {5, "USlider"}};
    for (const Row& row : rows)
    {
        UView* control = scheme->createControl(row.kind, rect, u"T", 3, nullptr);
        ASSERT_NE(control, nullptr) << row.kind;
        EXPECT_STREQ(control->className(), row.className);
        // A scroll bar takes the scheme's scroll-bar width as its thickness;
        // check and radio boxes fit their width to the box and the title.
        URect expected = rect;
        // The length of 50 stays and the other side becomes the metric, so with the default of 15
        // the frame is (0, 0, 50, 15).
        if (row.kind == 4)
            expected = URect(0, 0, 50, UScheme::getDefault()->getMetric(UScheme::kScrollBarWidth));
        if (row.kind == 2 || row.kind == 3)
        {
            auto* box = static_cast<UCheckBoxBase*>(control);
            UFont font(UScheme::getDefault()->getFont(1));
            // The rectangle starts at 0, so its right edge is also the width.
            expected.right = box->getBoxWidth() + 26 + font.getStringWidth(u"T");
        }
        EXPECT_EQ(control->getFrameRect(), expected) << row.kind;
        // A help button is asked for with its topic: its title is "Help".
        if (row.kind <= 3 && row.kind != 1)
        {
            EXPECT_TRUE(control->getTitle() == u"T") << row.kind;
        }
        if (row.kind == 1)
        {
            EXPECT_TRUE(control->getTitle() == u"Help");
            EXPECT_TRUE(static_cast<UHelpButton*>(control)->getHelpId() == u"T");
        }
        control->release();
    }
    // Kinds run from 0 to 5; one step outside at either end gives null instead of a control.
    EXPECT_EQ(scheme->createControl(6, rect, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(scheme->createControl(-1, rect, nullptr, 0, nullptr), nullptr);

    auto* button = static_cast<UTextButton*>(scheme->createControl(0, rect, u"OK", 7, nullptr));
    EXPECT_EQ(button->getStyle(), 7);
    EXPECT_EQ(button->getTitle(), u"OK");
    button->release();
    auto* help = static_cast<UHelpButton*>(scheme->createControl(1, rect, u"?", 7, nullptr));
    // The button above keeps style 7, but a help button does not take the style it is passed.
    EXPECT_EQ(help->getStyle(), 0);
    help->release();

    // makeControl: a titled check box.
    UView* box = scheme->makeControl(UScheme::kCheckBox, rect, nullptr, u"Use");
    EXPECT_EQ(box->getTitle(), u"Use");
    EXPECT_STREQ(box->className(), "UCheckBox");
    EXPECT_EQ(static_cast<UControl*>(box)->getKind(), UControl::kCheckBox);
    box->release();
}

TEST(SchemeControls, TheControlsInstallTheMakerAndWithoutItTheSchemeMakesNone)
{
    const FSeam* seam = FSeam::find("UScheme::setControlMaker");
    ASSERT_NE(seam, nullptr);
    EXPECT_TRUE(seam->isInstalled()) << "installed when the library loads";
    SchemeRef scheme(new UScheme);
    const URect rect(0, 0, 50, 20);
    // Setting a maker returns the one it replaces, kept here to be put back. The checks up to that
    // point use EXPECT, because an ASSERT leaving early would keep later tests from making
    // controls.
    const UScheme::ControlMaker before = UScheme::setControlMaker(nullptr);
    EXPECT_FALSE(seam->isInstalled());
    EXPECT_EQ(scheme->createControl(UScheme::kCheckBox, rect, u"T", 0, nullptr), nullptr);
    EXPECT_EQ(scheme->makeControl(UScheme::kTextButton, rect, nullptr, u"OK"), nullptr);
    EXPECT_EQ(UScheme::setControlMaker(before), nullptr);
    EXPECT_TRUE(seam->isInstalled());
    UView* box = scheme->createControl(UScheme::kCheckBox, rect, u"T", 0, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->className(), "UCheckBox");
    box->release();
}

} // namespace

namespace
{

TEST(SchemeSkins, LoadingASkinReachesTheApplicationSchemeAndTheDependents)
{
    // Nothing in the test registers this object: constructing it is enough for skin changes to
    // reach it, and one load must notify it once.
    struct Dependent : ISkinDependent
    {
        int changes = 0;
        void skinChanged() override { ++changes; }
    } dependent;
    UScheme* application = UScheme::getDefault();
    // The skin goes to the application scheme, while getDefault would return another scheme if one
    // were current, so the two must agree here.
    ASSERT_EQ(application, UScheme::getApplicationScheme());
    application->setColorEntry("stale", UColor(UColor::kRed));
    FTagNode node("scheme");
    auto* color = new FColorNode("panelback");
    color->getColor() = UColor::fromRgb(0x102030);
    node.appendChild(color);
    UGuiDescription::applySkinScheme(&node);
    EXPECT_EQ(dependent.changes, 1);
    EXPECT_EQ(application->getColor(19).getRGB(), 0x102030u);
    UColor out;
    EXPECT_FALSE(application->findColor("stale", out)); // the skin started from the theme's look
    EXPECT_TRUE(application->isSkinned());
    // The application scheme is shared, so the skin is taken off again, which also checks that
    // slot 19 loses the skin's colour.
    application->resetSkin();
    EXPECT_NE(application->getColor(19).getRGB(), 0x102030u);
}

} // namespace
