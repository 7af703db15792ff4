#include "gui/description/fviewnode.h"

#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "descriptiontesting.h"
#include "gui/description/flayoutnodes.h"
#include "gui/graphics/urect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace DescriptionTesting;

// Named, since the test files of a folder are compiled together.
namespace ViewNodeTests
{

std::string narrow(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// Every field of the view node base, for comparing nodes.
std::string fields(const FViewNode& node)
{
    return node.getName() + "|" + node.getData() + "|" + std::to_string(node.getX()) + "," +
           std::to_string(node.getY()) + "," + std::to_string(node.getWidth()) + "," +
           std::to_string(node.getHeight()) + "|" + node.getSizeExpression() + "|" +
           std::to_string(node.getAttach()) + "|" + narrow(node.getTitle()) + "|" +
           narrow(node.getTooltip()) + "|" + node.getCursorName() + "|" +
           (node.getNoFocus() ? "nofocus" : "focus");
}

using Entries = std::vector<std::pair<const char*, const char*>>;

std::unique_ptr<FViewNode> view(const Entries& entries)
{
    List list(newAttributeList());
    for (const auto& entry : entries)
        setAttribute(*list, entry.first, entry.second);
    auto node = std::make_unique<FViewNode>();
    node->setAttributes(*list);
    return node;
}

std::unique_ptr<FViewNode> rewritten(const FViewNode& node)
{
    List list(newAttributeList());
    node.writeAttributes(*list);
    std::unique_ptr<FViewNode> again(static_cast<FViewNode*>(node.newInstance()));
    again->setAttributes(*list);
    return again;
}

TEST(ViewNode, SizeTakesFourNumbersThenRectAndKeepsAnythingElseAsExpression)
{
    struct Case
    {
        const char* size;
        const char* rect;
        int32 x, y, width, height;
        const char* expression;
    };
    const Case cases[] = {
        {"10,20,*,30", nullptr, 10, 20, 2147483647, 30, ""},
        {"other.width,2,3,4", "1,2,11,12", 1, 2, 10, 10, ""},
        {"10,20", nullptr, 0, 0, 0, 0, "10,20"},
        {"1,2,3,4", "9,9,99,99", 1, 2, 3, 4, ""},
        {nullptr, "5,6,7,9", 5, 6, 2, 3, ""},
        {nullptr, "0,0,*,*", 0, 0, 2147483647, 2147483647, ""},
        {nullptr, "1,2,3", 0, 0, 0, 0, ""},
        {nullptr, nullptr, 0, 0, 0, 0, ""},
        {"right+4,top,width,20", "garbage", 0, 0, 0, 0, "right+4,top,width,20"},
    };
    for (const Case& c : cases)
    {
        List list(newAttributeList());
        if (c.size) setAttribute(*list, "size", c.size);
        if (c.rect) setAttribute(*list, "rect", c.rect);
        FViewNode node;
        node.setAttributes(*list);
        const std::string label = std::string(c.size ? c.size : "-") + " / " + (c.rect ? c.rect : "-");
        EXPECT_EQ(node.getX(), c.x) << label;
        EXPECT_EQ(node.getY(), c.y) << label;
        EXPECT_EQ(node.getWidth(), c.width) << label;
        EXPECT_EQ(node.getHeight(), c.height) << label;
        EXPECT_EQ(node.getSizeExpression(), c.expression) << label;
    }

    // The unbounded width does not wrap the right edge around.
    EXPECT_EQ(view({{"size", "10,20,*,30"}})->getRect(), URect(10, 20, INT32_MAX, 50));
    // Parsing again replaces an expression read before.
    FViewNode node;
    node.setAttributes(*attributes({{"size", "a,b"}}));
    node.setAttributes(*attributes({{"size", "1,1,1,1"}}));
    EXPECT_EQ(node.getSizeExpression(), "");
}

TEST(ViewNode, AttachFocusAndTextsAreReadAndWrittenBack)
{
    struct Case
    {
        const char* attach;
        int32 flags;
        const char* writtenBack;
    };
    for (const Case& c : {Case{"left right", 0x500, "left|right"}, Case{"all", 0xF00, "all"},
                          Case{"left top right bottom", 0xF00, "all"}, Case{"left-top", 0, ""},
                          Case{"bottom|top", 0xA00, "top|bottom"}, Case{"All", 0, ""}, Case{nullptr, 0, ""}})
    {
        auto node = c.attach ? view({{"attach", c.attach}}) : view({});
        EXPECT_EQ(node->getAttach(), c.flags) << (c.attach ? c.attach : "absent");
        EXPECT_EQ(written(*node, "attach"), c.writtenBack) << (c.attach ? c.attach : "absent");
    }

    struct FocusCase
    {
        const char* focus;
        bool noFocus;
        const char* writtenBack;
    };
    for (const FocusCase& c :
         {FocusCase{"none", true, "no"}, FocusCase{"no", true, "no"}, FocusCase{"yes", false, "<absent>"},
          FocusCase{"", false, "<absent>"}, FocusCase{nullptr, false, "<absent>"}})
    {
        auto node = c.focus ? view({{"focus", c.focus}}) : view({});
        EXPECT_EQ(node->getNoFocus(), c.noFocus) << (c.focus ? c.focus : "absent");
        EXPECT_EQ(written(*node, "focus"), c.writtenBack) << (c.focus ? c.focus : "absent");
    }

    OptionScope untranslated(FTagNode::kDefaultOptions & ~FTagNode::kOptionTranslateTitles);
    auto node = view({{"name", "gain"}, {"title", "Gain"}, {"tip", "Level"}, {"cursor", "hand"}});
    EXPECT_TRUE(node->getTitle().isWide());
    EXPECT_EQ(narrow(node->getTitle()), "Gain");
    EXPECT_EQ(narrow(node->getTooltip()), "Level");
    EXPECT_EQ(node->getCursorName(), "hand");
    // Empty texts are written too, so that the writer's mode decides.
    auto bare = view({});
    EXPECT_EQ(written(*bare, "title"), "");
    EXPECT_EQ(written(*bare, "tip"), "");
    EXPECT_EQ(written(*bare, "cursor"), "");
}

TEST(ViewNode, SizeIsWrittenAsFourNumbersEmptyWhenAllZeroAndPendingExpressionsAsRead)
{
    EXPECT_EQ(written(*view({{"size", "1,2,3,4"}}), "size"), "1,2,3,4");
    EXPECT_EQ(written(*view({{"size", "0,0,0,0"}}), "size"), "");
    EXPECT_EQ(written(*view({}), "size"), "");
    EXPECT_EQ(written(*view({{"rect", "0,0,*,*"}}), "size"), "0,0,2147483647,2147483647");
    // Not evaluated yet: writing it back must not lose the size.
    EXPECT_EQ(written(*view({{"size", "other.right,0,10,10"}}), "size"), "other.right,0,10,10");
}

TEST(ViewNode, AttributesWrittenBackReadAsTheSameFields)
{
    OptionScope untranslated(FTagNode::kDefaultOptions & ~FTagNode::kOptionTranslateTitles);
    const Entries fixtures[] = {
        {{"name", "fader"},
         {"data", "ctrl:gain"},
         {"size", "1,2,30,40"},
         {"attach", "left bottom"},
         {"title", "A & <b>"},
         {"tip", "\"quoted\""},
         {"cursor", "resize"},
         {"focus", "no"}},
        {{"rect", "-5,-6,*,10"}, {"attach", "all"}},
        {{"size", "neighbour.right+4,top,width,20"}},
        {},
    };
    for (const auto& fixture : fixtures)
    {
        auto node = view(fixture);
        EXPECT_EQ(fields(*rewritten(*node)), fields(*node));
    }
}

TEST(ViewNode, RecordCarriesEverythingButNoFocusAndAPendingExpression)
{
    OptionScope untranslated(FTagNode::kDefaultOptions & ~FTagNode::kOptionTranslateTitles);
    // The parser hands text beyond ASCII as 16-bit text.
    List list(newAttributeList());
    for (auto [key, value] : Entries{{"name", "fader"},
                                     {"data", "d"},
                                     {"size", "1,2,30,40"},
                                     {"attach", "left top"},
                                     {"tip", "tip"},
                                     {"cursor", "hand"}})
        setAttribute(*list, key, value);
    setAttribute16(*list, "title", Veltraxon::String(u"T\u00E9"));
    auto node = std::make_unique<FViewNode>();
    node->setAttributes(*list);
    auto copy = roundTrip(*node);
    ASSERT_TRUE(copy);
    EXPECT_EQ(fields(*copy), fields(*node));
    EXPECT_TRUE(copy->getTitle().isWide());

    // Left out on purpose: the cache is a stored format.
    auto lossy = view({{"size", "a.right,0,1,1"}, {"focus", "none"}});
    auto restored = roundTrip(*lossy);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->getSizeExpression(), "");
    EXPECT_FALSE(restored->getNoFocus());

    // The record's layout: base texts, five integers, two 16-bit texts, the cursor.
    Stream stream = saved(*node);
    std::string text;
    ASSERT_TRUE(FTagNode::readText(*stream, text));
    EXPECT_EQ(text, "fader");
    ASSERT_TRUE(FTagNode::readText(*stream, text));
    EXPECT_EQ(text, "d");
    int32 numbers[5] = {};
    ASSERT_TRUE(stream->readInt32Array(numbers, 5));
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 2);
    EXPECT_EQ(numbers[2], 30);
    EXPECT_EQ(numbers[3], 40);
    EXPECT_EQ(numbers[4], 0x300);
    Veltraxon::String title;
    ASSERT_TRUE(FViewNode::readText16(*stream, title));
    EXPECT_EQ(narrow(title), "T\xC3\xA9");
    ASSERT_TRUE(FViewNode::readText16(*stream, title));
    ASSERT_TRUE(FTagNode::readText(*stream, text));
    EXPECT_EQ(text, "hand");
    EXPECT_EQ(stream->tell(), stream->getSize());
}

TEST(ViewNode, EveryCutRecordFailsToLoad)
{
    auto node = view({{"name", "n"}, {"size", "1,2,3,4"}, {"title", "t"}, {"tip", "p"}, {"cursor", "c"}});
    Stream whole = saved(*node);
    const int64 size = whole->getSize();
    std::string bytes(size_t(size), '\0');
    whole->readRaw(bytes.data(), size);
    // The last text ends the record, so a cut anywhere leaves a text unread.
    for (int64 cut = 0; cut < size; ++cut)
    {
        Stream part(new FMemoryStream);
        part->writeRaw(bytes.data(), cut);
        part->rewind();
        FViewNode copy;
        EXPECT_FALSE(copy.load(*part)) << cut;
    }
}

// Expressions resolve inside the template, each view before the views that
// refer to it.
TEST(ViewNode, ResolveEvaluatesExpressionsOnceAndLeavesCirclesAlone)
{
    FTemplateNode owner;
    auto add = [&](const char* name, const char* size)
    {
        auto node = parsed<FViewNode>("view", {{"name", name}, {"size", size}});
        FViewNode* raw = node.release();
        owner.addChild(raw);
        return raw;
    };
    FViewNode* plain = add("plain", "10,20");
    FViewNode* first = add("first", "second.left,5,5,5");
    FViewNode* second = add("second", "first.right,5,5,5");
    FViewNode* anchor = add("anchor", "3,4,10,10");
    FViewNode* follower = add("follower", "anchor.right+4,anchor.top,width,20");
    owner.resolve();

    EXPECT_EQ(plain->getRect(), URect(10, 20, 10, 20));
    EXPECT_EQ(plain->getSizeExpression(), "");
    EXPECT_EQ(follower->getRect(), URect(17, 4, 17, 24));
    EXPECT_EQ(follower->getSizeExpression(), "");
    EXPECT_EQ(anchor->getRect(), URect(3, 4, 13, 14));
    for (FViewNode* circular : {first, second})
    {
        EXPECT_NE(circular->getSizeExpression(), "");
        EXPECT_EQ(circular->getRect(), URect(0, 0, 0, 0));
    }
    // A later resolve tries them again, and still ends.
    owner.resolve();
    EXPECT_NE(first->getSizeExpression(), "");
}

TEST(ViewNode, GetTemplateIsTheEnclosingTemplateOnly)
{
    FTemplateNode owner;
    auto* direct = new FViewNode;
    auto* frame = createNode(elementKind("frame"));
    auto* deep = new FViewNode;
    owner.addChild(direct);
    owner.addChild(frame);
    frame->addChild(deep);
    EXPECT_EQ(direct->getTemplate(), &owner);
    EXPECT_EQ(deep->getTemplate(), &owner);
    EXPECT_EQ(owner.getTemplate(), &owner);

    FViewNode outside;
    EXPECT_EQ(outside.getTemplate(), nullptr);
    auto skin = parsed<FTagNode>("skin", {});
    auto* loose = new FViewNode;
    skin->addChild(loose);
    EXPECT_EQ(loose->getTemplate(), nullptr);
}

TEST(ViewNode, CodeMadeNodesKeepTheirClassStyleAndAttributes)
{
    FViewNode control(FViewNode::kControl, "Presets", "PresetChoice", URect(1, 2, 31, 42), 7);
    EXPECT_EQ(control.getKind(), FViewNode::kControl);
    EXPECT_TRUE(control.isKind(FViewNode::kView));
    EXPECT_EQ(control.getClassName(), "PresetChoice");
    EXPECT_EQ(control.getStyle(), 7);
    EXPECT_EQ(control.getRect(), URect(1, 2, 31, 42));
    control.setAttribute("options", "3");
    EXPECT_STREQ(control.getAttribute("options"), "3");
    EXPECT_EQ(control.getAttribute("missing"), nullptr);

    // A parsed control names its class through the kept attribute list.
    auto parsedControl = parsed<FViewNode>("control", {{"class", "Meter"}, {"size", "0,0,5,5"}});
    EXPECT_EQ(parsedControl->getClassName(), "Meter");
    EXPECT_EQ(parsedControl->getWidth(), 5);
}

} // namespace ViewNodeTests
