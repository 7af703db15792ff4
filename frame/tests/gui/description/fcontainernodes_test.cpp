/*
 * Checks the container nodes: expandable view, frame decor, multi-pane view, scroll view and size
 * handle. Nodes are made from attribute entries, then their fields are compared with expected
 * values, with those of a node made from the attributes they write, or with those of a copy loaded
 * from their record. For the comparisons, helpers join a node's fields into one string, so a
 * single check covers them all and a failure shows which differs. Some tests need more around the
 * node: a description with templates for scroll content, and the default scheme for colours that
 * are looked up late.
 */
#include "gui/description/fcontainernodes.h"

#include "descriptiontesting.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace DescriptionTesting;

// Named, since the test files of a folder are compiled together.
namespace ContainerNodeTests
{

using Entries = std::vector<std::pair<const char*, const char*>>;

// Takes a vector, so that the entries can come from a table row. The element must be one that
// createNode knows, since the new node is used without a null check, and T must be its class,
// since the cast is not checked.
template <class T>
std::unique_ptr<T> make(const char* element, const Entries& entries)
{
    List list(newAttributeList());
    for (const auto& entry : entries)
        setAttribute(*list, entry.first, entry.second);
    std::unique_ptr<T> node(static_cast<T*>(createNode(elementKind(element))));
    node->setAttributes(*list);
    return node;
}

// Goes through attributes only: what the node writes is given to a new node of its class. A field
// that is not written, or is written in a form the reader does not take, then differs from the
// original.
template <class T>
std::unique_ptr<T> rewritten(const T& node)
{
    List list(newAttributeList());
    node.writeAttributes(*list);
    std::unique_ptr<T> again(static_cast<T*>(node.newInstance()));
    again->setAttributes(*list);
    return again;
}

std::string n(int32 value)
{
    return std::to_string(value);
}

// Only red, green and blue are compared. A missing colour gives "none", which no colour can
// produce, so a lost colour is not mistaken for black, "0,0,0".
std::string rgb(const UColor* color)
{
    return color ? n(color->getRed()) + "," + n(color->getGreen()) + "," + n(color->getBlue()) : "none";
}

// The base part of the other field strings. A view named "e" with size 0,0,10,10 starts as
// "e|0,0,10,10|", followed by its attach value.
std::string viewFields(const FViewNode& node)
{
    return node.getName() + "|" + n(node.getX()) + "," + n(node.getY()) + "," + n(node.getWidth()) + "," +
           n(node.getHeight()) + "|" + n(node.getAttach());
}

std::string expandFields(const FExpandViewNode& node)
{
    return viewFields(node) + "|" + n(node.getExpandStyle()) + "|" + node.getExpandTemplate() + "|" +
           node.getExpandId();
}

// Passing false for withName blanks the colour name but keeps its place in the string, for
// comparing with a node loaded from a record. The kept brush is compared by colour, or as "none"
// when there is none.
std::string decorFields(const FFrameDecorNode& node, bool withName = true)
{
    const UBrush* brush = node.getKeptBrush();
    return viewFields(node) + "|" + n(node.getDecorType()) + "|" +
           (withName ? node.getBackgroundColorName() : "") + "|" + rgb(brush ? &brush->getColor() : nullptr) +
           "|" + n(node.getDecorMode());
}

std::string paneFields(const FMultiPaneNode& node)
{
    return viewFields(node) + "|" + n(node.getPaneStyle()) + "|" + n(node.getTabWidth());
}

std::string scrollFields(const FScrollViewNode& node)
{
    return viewFields(node) + "|" + n(node.getScrollStyle()) + "|" + node.getHorizontalValue() + "|" +
           node.getVerticalValue() + "|" + node.getChildTemplate() + "|" + rgb(node.getBackgroundColor());
}

TEST(ContainerNodes, ClassesKindsAndDefaults)
{
    for (auto [element, kind] :
         {std::pair{"expandable", 70}, std::pair{"decor", 75}, std::pair{"multipane", 76},
          std::pair{"scrollview", 86}, std::pair{"sizehandle", 91}})
    {
        std::unique_ptr<FTagNode> node(createNode(elementKind(element)));
        ASSERT_TRUE(node) << element;
        EXPECT_EQ(node->getKind(), kind) << element;
        // Kind tests also match base classes: 45 and 0 hold for all five elements besides their
        // own kind, while 46 holds for none.
        EXPECT_TRUE(node->isKind(45) && node->isKind(0) && node->isKind(kind)) << element;
        EXPECT_FALSE(node->isKind(46)) << element;
        EXPECT_EQ(std::unique_ptr<FTagNode>(node->newInstance())->getKind(), kind) << element;
        EXPECT_TRUE(node->isValid());
    }
    // Construction defaults, before any attribute is read.
    FMultiPaneNode pane;
    // The 2 lasts only until attributes are read: a pane parsed without a style has style 0, as
    // the first row of the pane table further down shows.
    EXPECT_EQ(pane.getPaneStyle(), 2);
    EXPECT_EQ(pane.getTabWidth(), -1);
    FScrollViewNode scroll;
    EXPECT_EQ(scroll.getBackgroundColor(), nullptr);
    FFrameDecorNode decor;
    UBrush brush;
    EXPECT_FALSE(decor.getBrush(brush));
}

TEST(ContainerNodes, DecorTypeIsTheFirstWordOfTheTableAndWrittenAsItsWord)
{
    struct Case
    {
        const char* style;
        int32 type;
        const char* writtenBack;
    };
    // The order of the word table decides, not that of the text: "groupframe dialogframe" gives
    // dialogframe although it comes second. An unknown word and a missing style both give type 0,
    // which is written back as "workarea", so the original text is not kept. Some types are
    // negative, so a type below 0 is no sign of failure.
    const Case cases[] = {
        {"groupframe dialogframe", 2, "dialogframe"},
        {"solidrect", -1, "solidrect"},
        {"solidroundrect", -2, "solidroundrect"}, // not taken for "solidrect", a longer word
        {"separator toptab-inactive", 17, "separator"},
        {"toptab-inactive", 14, "toptab-inactive"},
        {"nothing", 0, "workarea"},
        {nullptr, 0, "workarea"},
    };
    for (const Case& c : cases)
    {
        auto decor = c.style ? make<FFrameDecorNode>("decor", {{"style", c.style}})
                             : make<FFrameDecorNode>("decor", {});
        EXPECT_EQ(decor->getDecorType(), c.type) << (c.style ? c.style : "absent");
        EXPECT_EQ(written(*decor, "style"), c.writtenBack) << (c.style ? c.style : "absent");
    }
}

TEST(ContainerNodes, DecorColourIsKeptAsBrushOrLookedUpAtEveryBuild)
{
    // Without a mode the colour is resolved once, while the attributes are read, and kept as a
    // brush. The default mode is not written back.
    auto red = make<FFrameDecorNode>("decor", {{"bgcolor", "#FF0000"}});
    UBrush brush;
    ASSERT_TRUE(red->getBrush(brush));
    EXPECT_EQ(brush.getColor().getRGB(), 0xFF0000u);
    EXPECT_EQ(written(*red, "bgcolor"), "#FF0000");
    EXPECT_EQ(written(*red, "mode"), "<absent>");

    // A text that names no colour gives no brush, and getBrush reports that with false. The name
    // itself is still kept, so writing the node back does not lose it.
    auto none = make<FFrameDecorNode>("decor", {{"bgcolor", "no colour"}});
    EXPECT_EQ(none->getKeptBrush(), nullptr);
    EXPECT_FALSE(none->getBrush(brush));
    EXPECT_EQ(none->getBackgroundColorName(), "no colour");

    // Parsing again releases the brush made before.
    red->setAttributes(*attributes({{"bgcolor", "nothing"}}));
    EXPECT_EQ(red->getKeptBrush(), nullptr);

    UScheme* scheme = UScheme::getDefault();
    // Slot 0 belongs to the default scheme, which other tests use too, so its colour is saved here
    // and put back once the checks are done.
    const UColor saved = scheme->getColor(0);
    const char* slotName = UScheme::colorName(0);
    ASSERT_NE(slotName, nullptr);
    auto refreshing = make<FFrameDecorNode>("decor", {{"bgcolor", slotName}, {"mode", "refresh-color"}});
    EXPECT_EQ(refreshing->getDecorMode(), FFrameDecorNode::kRefreshColor);
    EXPECT_EQ(written(*refreshing, "mode"), "refresh-color");
    // The slot changes after the node was parsed. With "refresh-color" the brush must follow this
    // change and the next one, which shows that the colour is looked up in each getBrush call and
    // not cached after the first.
    scheme->setSlotColor(0, UColor::fromRgb(0x102030));
    ASSERT_TRUE(refreshing->getBrush(brush));
    EXPECT_EQ(brush.getColor().getRGB(), 0x102030u);
    scheme->setSlotColor(0, UColor::fromRgb(0x405060));
    ASSERT_TRUE(refreshing->getBrush(brush));
    EXPECT_EQ(brush.getColor().getRGB(), 0x405060u);
    scheme->setSlotColor(0, saved);

    // A name the scheme does not know leaves the brush as it was, still true.
    auto unknown = make<FFrameDecorNode>("decor", {{"bgcolor", "nosuchcolour"}, {"mode", "refresh-color"}});
    // The brush starts with a colour of its own, so that a write by getBrush would show. True here
    // does not mean that a colour was found.
    UBrush untouched(UColor::fromRgb(0x010203));
    EXPECT_TRUE(unknown->getBrush(untouched));
    EXPECT_EQ(untouched.getColor().getRGB(), 0x010203u);
}

TEST(ContainerNodes, PaneExpandAndScrollStyles)
{
    struct PaneCase
    {
        Entries entries;
        int32 style, tabWidth;
        bool tabView;
        const char* writtenStyle;
    };
    // The styles are bit sums: hideFrame is 0x8, and tabsTop adds 0x1 to make 0x9. A width without
    // digits falls back to -1, and that -1 is written back like any other width.
    const PaneCase panes[] = {
        {{}, 0, -1, false, ""},
        {{{"style", "hideFrame"}}, 0x8, -1, true, "hideFrame"},
        {{{"style", "tabsTop hideFrame"}, {"tabwidth", "80"}}, 0x9, 80, true, "tabsTop|hideFrame"},
        {{{"tabwidth", "wide"}}, 0, -1, false, ""},
    };
    for (const PaneCase& c : panes)
    {
        auto pane = make<FMultiPaneNode>("multipane", c.entries);
        EXPECT_EQ(pane->getPaneStyle(), c.style);
        EXPECT_EQ(pane->getTabWidth(), c.tabWidth);
        EXPECT_EQ(pane->isTabView(), c.tabView);
        EXPECT_EQ(written(*pane, "style"), c.writtenStyle);
        EXPECT_EQ(written(*pane, "tabwidth"), n(c.tabWidth));
    }

    auto expand = make<FExpandViewNode>(
        "expandable", {{"style", "start-expand title"}, {"expandtemplate", "More"}, {"id", "more"}});
    // Words are written in table order, not in the order they were given, so "start-expand title"
    // comes back as "title|start-expand". The value is 0x5 either way.
    EXPECT_EQ(expand->getExpandStyle(), 0x5);
    EXPECT_EQ(written(*expand, "style"), "title|start-expand");
    EXPECT_EQ(expand->getExpandTemplate(), "More");
    EXPECT_EQ(expand->getExpandId(), "more");

    auto scroll = make<FScrollViewNode>("scrollview", {{"style", "vscroll autohidevertical transparent-ish"},
                                                       {"horizontal-value", "h"},
                                                       {"vertical-value", "v"}});
    // The two known words give 0x10002. "transparent-ish" adds nothing, because the hyphen makes
    // it a longer word, and it is gone from the text written back.
    EXPECT_EQ(scroll->getScrollStyle(), 0x10002);
    EXPECT_EQ(written(*scroll, "style"), "vscroll|autohidevertical");
    EXPECT_EQ(written(*scroll, "bgcolor"), "<absent>");
    auto coloured = make<FScrollViewNode>("scrollview", {{"bgcolor", "#102030"}});
    ASSERT_NE(coloured->getBackgroundColor(), nullptr);
    EXPECT_EQ(coloured->getBackgroundColor()->getRGB(), 0x102030u);
    EXPECT_EQ(written(*coloured, "bgcolor"), "#102030");
}

TEST(ContainerNodes, ScrollContentIsTheNamedTemplateOrTheOwnChildren)
{
    UIDescription* description = new UIDescription;
    FTagNode* templates = description->getRoot()->getTemplates();
    // The unique_ptr gives up the node here because the tree takes it over through addChild.
    // Keeping both owners would delete it twice.
    auto* content = make<FTemplateNode>("template", {{"name", "Content"}}).release();
    templates->addChild(content);
    auto* owner = make<FTemplateNode>("template", {{"name", "Owner"}}).release();
    templates->addChild(owner);

    // Four scroll views cover the choices: a child name that exists, one that does not, no name
    // but a child of its own, and neither. The third is called inline_ because inline is a
    // keyword.
    auto* named = make<FScrollViewNode>("scrollview", {{"child", "Content"}}).release();
    auto* missing = make<FScrollViewNode>("scrollview", {{"child", "Nowhere"}}).release();
    auto* inline_ = make<FScrollViewNode>("scrollview", {}).release();
    auto* empty = make<FScrollViewNode>("scrollview", {}).release();
    for (FTagNode* node : {static_cast<FTagNode*>(named), static_cast<FTagNode*>(missing),
                           static_cast<FTagNode*>(inline_), static_cast<FTagNode*>(empty)})
        owner->addChild(node);
    inline_->addChild(new FViewNode);

    // A child name is enough for a view to be made, even if no template has it. Without a name the
    // node's own children are the content, and findContent returns the node itself. With neither,
    // no view is made.
    EXPECT_TRUE(named->makesView());
    EXPECT_EQ(named->findContent(), content);
    EXPECT_TRUE(missing->makesView());
    EXPECT_EQ(missing->findContent(), nullptr); // an empty content view
    EXPECT_TRUE(inline_->makesView());
    EXPECT_EQ(inline_->findContent(), inline_);
    EXPECT_FALSE(empty->makesView());
    description->release();
}

TEST(ContainerNodes, AttributesWrittenBackReadAsTheSameFields)
{
    // The empty entry list at the end of each table checks that the values a node takes for
    // missing attributes also survive being written and read.
    for (const Entries& entries : {Entries{{"name", "e"},
                                           {"size", "0,0,10,10"},
                                           {"style", "exchange title-expand static-expand"},
                                           {"expandtemplate", "T"},
                                           {"id", "x"}},
                                   Entries{}})
    {
        auto node = make<FExpandViewNode>("expandable", entries);
        EXPECT_EQ(expandFields(*rewritten(*node)), expandFields(*node));
    }
    const char* schemeName = UScheme::colorName(0);
    // The rows cover a hex colour, a scheme slot looked up late, a colour word and no colour. The
    // name is compared as well as the brush, since the name is what the attributes carry.
    for (const Entries& entries :
         {Entries{{"name", "d"}, {"style", "framerect"}, {"bgcolor", "#0A0B0C"}, {"attach", "right"}},
          Entries{{"style", "mousedowntrue"}, {"bgcolor", schemeName}, {"mode", "refresh-color"}},
          Entries{{"bgcolor", "white"}}, Entries{}})
    {
        auto node = make<FFrameDecorNode>("decor", entries);
        EXPECT_EQ(decorFields(*rewritten(*node)), decorFields(*node));
    }
    // A width of -3 lies below the default of -1 and must come back unchanged, neither clamped nor
    // replaced by the default.
    for (const Entries& entries :
         {Entries{{"style", "tabsBottom hideTabs skipResize respectValue"}, {"tabwidth", "-3"}},
          Entries{{"style", "hideFrame"}}, Entries{}})
    {
        auto node = make<FMultiPaneNode>("multipane", entries);
        EXPECT_EQ(paneFields(*rewritten(*node)), paneFields(*node));
    }
    for (const Entries& entries :
         {Entries{{"name", "s"},
                  {"style", "hscroll vscroll border keepeditcontrol adjusttargetheight"},
                  {"horizontal-value", "x"},
                  {"vertical-value", "y"},
                  {"child", "Content"},
                  {"bgcolor", "#FFFFFF"}},
          Entries{}})
    {
        auto node = make<FScrollViewNode>("scrollview", entries);
        EXPECT_EQ(scrollFields(*rewritten(*node)), scrollFields(*node));
    }
}

TEST(ContainerNodes, RecordsAsTheCacheStoresThem)
{
    auto expand =
        make<FExpandViewNode>("expandable", {{"style", "exchange"}, {"expandtemplate", "T"}, {"id", "i"}});
    auto expandCopy = roundTrip(*expand);
    ASSERT_TRUE(expandCopy);
    EXPECT_EQ(expandFields(*expandCopy), expandFields(*expand));

    // The colour name and nothing else is left out of a decor's record.
    auto decor = make<FFrameDecorNode>(
        "decor", {{"style", "groupframe"}, {"bgcolor", "#112233"}, {"mode", "refresh-color"}});
    auto decorCopy = roundTrip(*decor);
    ASSERT_TRUE(decorCopy);
    // The name is left out on both sides. The brush colour is still compared, so the loaded node
    // must get 17,34,51 from the record itself, as it has no name to look up.
    EXPECT_EQ(decorFields(*decorCopy, false), decorFields(*decor, false));
    EXPECT_EQ(decorCopy->getBackgroundColorName(), "");
    // The node made inside the call lives until the end of the full expression, so it is still
    // there while roundTrip saves it. Its negative type, -4, must keep its sign in the record.
    auto plainDecor = roundTrip(*make<FFrameDecorNode>("decor", {{"style", "invisible"}}));
    ASSERT_TRUE(plainDecor);
    EXPECT_EQ(plainDecor->getKeptBrush(), nullptr);
    EXPECT_EQ(plainDecor->getDecorType(), -4);

    auto pane = make<FMultiPaneNode>("multipane", {{"style", "hideFrame"}, {"tabwidth", "60"}});
    auto paneCopy = roundTrip(*pane);
    ASSERT_TRUE(paneCopy);
    EXPECT_EQ(paneFields(*paneCopy), paneFields(*pane));

    auto scroll = make<FScrollViewNode>("scrollview", {{"style", "hscroll"},
                                                       {"horizontal-value", "h"},
                                                       {"vertical-value", "v"},
                                                       {"child", "c"},
                                                       {"bgcolor", "#010203"}});
    auto scrollCopy = roundTrip(*scroll);
    ASSERT_TRUE(scrollCopy);
    EXPECT_EQ(scrollFields(*scrollCopy), scrollFields(*scroll));
    // Without a colour the record still carries one: standard colour 1.
    auto bare = roundTrip(*make<FScrollViewNode>("scrollview", {}));
    ASSERT_TRUE(bare);
    ASSERT_NE(bare->getBackgroundColor(), nullptr);
    const UColor standard(UColor::kWhite);
    EXPECT_EQ(rgb(bare->getBackgroundColor()), rgb(&standard));

    auto handle = roundTrip(*make<FSizeHandleNode>("sizehandle", {{"size", "1,2,3,4"}}));
    ASSERT_TRUE(handle);
    // The record keeps position and size: x 1 plus width 3 gives the right edge 4, and y 2 plus
    // height 4 the bottom edge 6.
    EXPECT_EQ(handle->getRect(), URect(1, 2, 4, 6));

    // Every cut of a record ending in a colour or integer fails to load.
    for (const FViewNode* node :
         {static_cast<const FViewNode*>(decor.get()), static_cast<const FViewNode*>(scroll.get()),
          static_cast<const FViewNode*>(pane.get())})
    {
        Stream whole = saved(*node);
        std::string bytes(size_t(whole->getSize()), '\0');
        whole->readRaw(bytes.data(), whole->getSize());
        // Tries every shorter length, from an empty stream up to one byte less than the whole
        // record. The full length is left out because it has to load, which the round trips above
        // have shown.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
        {
            Stream part(new FMemoryStream);
            part->writeRaw(bytes.data(), int64(cut));
            part->rewind();
            // Each cut gets a fresh node, so fields filled in by an earlier partial load cannot
            // affect the next one.
            std::unique_ptr<FTagNode> copy(node->newInstance());
            EXPECT_FALSE(copy->load(*part)) << node->getKind() << " cut " << cut;
        }
    }
}

} // namespace ContainerNodeTests
