/*
 * Checks frames, templates and the views that arrange their children, through both of their stored
 * forms. make builds a node through the element table from attribute pairs; rewritten then sends
 * it through written attributes, while roundTrip sends it through the binary record, which keeps
 * fewer fields. The functions ending in Fields flatten a node into one text, so two nodes can be
 * compared at once. Frames also take defaults from the shared default scheme, which is why tests
 * set its margin with a guard that puts the old value back. Sizes and spacings that name other
 * views stay text until the owning template is resolved.
 */
#include "gui/description/flayoutnodes.h"

#include "base/strings/fstring.h"
#include "descriptiontesting.h"
#include "gui/graphics/ucolor.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace DescriptionTesting;

// Named, since the test files of a folder are compiled together.
namespace LayoutNodeTests
{

using Entries = std::vector<std::pair<const char*, const char*>>;

// The pairs hold bare pointers, so the texts must outlive the call; the callers pass literals.
List listOf(const Entries& entries)
{
    List list(newAttributeList());
    for (const auto& entry : entries)
        setAttribute(*list, entry.first, entry.second);
    return list;
}

// The element must name a row that has a class, and T must be that class or a base of it: neither
// the pointer nor the static_cast is checked. Using a base is what lets make<FFrameNode> build a
// row or a col as well.
template <class T>
std::unique_ptr<T> make(const char* element, const Entries& entries)
{
    std::unique_ptr<T> node(static_cast<T*>(createNode(elementKind(element))));
    node->setAttributes(*listOf(entries));
    return node;
}

// newInstance picks the dynamic class, so a row passed as FFrameNode comes back as a row. The new
// node starts from its defaults, hence a field that writeAttributes leaves out shows as a
// difference unless it held the default anyway.
template <class T>
std::unique_ptr<T> rewritten(const T& node)
{
    List list(newAttributeList());
    node.writeAttributes(*list);
    std::unique_ptr<T> again(static_cast<T*>(node.newInstance()));
    again->setAttributes(*list);
    return again;
}

// toMultiByte converts in place, which is why a copy is made first. A null text8 becomes an empty
// text, because a std::string must not be built from a null pointer.
std::string narrow(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

std::string n(int32 value)
{
    return std::to_string(value);
}

// Bars part the fields, so a mismatch prints both nodes in full. A field is compared only if it is
// named here; the texts for templates and row columns start with this one.
std::string viewFields(const FViewNode& node)
{
    return node.getName() + "|" + n(node.getX()) + "," + n(node.getY()) + "," + n(node.getWidth()) + "," +
           n(node.getHeight()) + "|" + node.getSizeExpression() + "|" + n(node.getAttach()) + "|" +
           narrow(node.getTitle());
}

// A frame is no view, so viewFields does not apply and the fields they have in common are named
// again.
std::string frameFields(const FFrameNode& node)
{
    return node.getName() + "|" + node.getData() + "|" + n(node.getWidth()) + "," + n(node.getHeight()) +
           "," + n(node.getMargin()) + "," + n(node.getSpacing()) + "|" + n(node.getAttach()) + "|" +
           n(node.getStyle()) + "|" + narrow(node.getTitle());
}

// With withOmitted false the text leaves out the base style, the background and view styles and
// the size limit, which the binary record does not carry. Comparisons by attributes keep the
// default.
std::string templateFields(const FTemplateNode& node, bool withOmitted = true)
{
    std::string text = viewFields(node) + "|" + node.getBackground() + "|" + node.getShape() + "|" +
                       node.getScheme() + "|" + n(node.getButtons()) + "|" + n(node.getWindowStyle()) + "|" +
                       node.getHelp();
    if (withOmitted)
    {
        const URect& limit = node.getSizeLimit();
        text += "|" + n(node.getWindowStyleBase()) + "|" + n(node.getBackgroundStyle()) + "|" +
                n(node.getViewStyle()) + "|" + n(limit.left) + "," + n(limit.top) + "," + n(limit.right) +
                "," + n(limit.bottom);
    }
    return text;
}

// The expression is part of the text, so a spacing still waiting for its resolve is compared as
// well.
std::string rowColumnFields(const FRowColumnNode& node)
{
    return viewFields(node) + "|" + n(node.getLayoutStyle()) + "|" + n(node.getMargins().x) + "," +
           n(node.getMargins().y) + "," + n(node.getSpacings().x) + "," + n(node.getSpacings().y) + "|" +
           n(node.getCellSize()) + "|" + node.getSpacingExpression();
}

// The scheme's margin for one test.
class SchemeMargin
{
public:
    // The default scheme is shared between tests, so the old margin is read before it is replaced.
    // Without that, later tests would parse frames with this test's value.
    explicit SchemeMargin(int32 value)
        : scheme(UScheme::getDefault()), saved(scheme->getMetric(UScheme::kMargin))
    {
        scheme->setMetric(UScheme::kMargin, value);
    }
    // Runs after a failed ASSERT too, since that returns from the test. Guards can be nested: the
    // inner one is destroyed first and restores what the outer one had set.
    ~SchemeMargin() { scheme->setMetric(UScheme::kMargin, saved); }
    // A copy would write the metric back a second time, possibly over a newer value.
    SchemeMargin(const SchemeMargin&) = delete;
    SchemeMargin& operator=(const SchemeMargin&) = delete;

private:
    // Declared before saved, because members are initialised in this order and saved is read
    // through scheme.
    UScheme* scheme;
    int32 saved;
};

TEST(LayoutNodes, ClassesKindsAndBases)
{
    struct Case
    {
        const char* element;
        int32 kind;
        std::vector<int32> alsoKinds;
        bool isView;
    };
    // alsoKinds lists the class and its bases, as in 72, 71, 45 and 0 for rack. The frame classes
    // stop at 34 and do not reach 45.
    const Case cases[] = {
        {"frame", 34, {34, 0}, false},     {"row", 35, {35, 34, 0}, false},
        {"col", 36, {36, 34, 0}, false},   {"template", 46, {46, 45, 0}, true},
        {"align", 48, {48, 45, 0}, true},  {"alternative", 49, {49, 45, 0}, true},
        {"rowcol", 71, {71, 45, 0}, true}, {"rack", 72, {72, 71, 45, 0}, true},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<FTagNode> node(createNode(elementKind(c.element)));
        ASSERT_TRUE(node) << c.element;
        EXPECT_EQ(node->getKind(), c.kind) << c.element;
        for (int32 kind : c.alsoKinds)
            EXPECT_TRUE(node->isKind(kind)) << c.element << " " << kind;
        EXPECT_EQ(node->isKind(45), c.isView) << c.element;
        // For a frame, 34, the next number is a row, and for a rowcol, 71, it is a rack. A base
        // must not pass for a class derived from it.
        EXPECT_FALSE(node->isKind(c.kind + 1)) << c.element;
        std::unique_ptr<FTagNode> fresh(node->newInstance());
        EXPECT_EQ(fresh->getKind(), c.kind) << c.element;
        EXPECT_TRUE(node->isValid());
    }
}

TEST(LayoutNodes, FramesDropTheOrientationAndTakeTheSchemeMarginAtParseTime)
{
    // With 7 in the scheme, a margin or spacing that was not given can be told from a zero.
    SchemeMargin margin(7);
    struct Case
    {
        const char* element;
        Entries entries;
        int32 style, width, height, margin, spacing;
        const char* writtenStyle;
    };
    // Orientation words leave no bit in the style: vertical clip gives 0x20, the same as clip
    // alone. The last row adds up three words, 0x4000 + 0x400 + 0x8 = 0x4408. A negative height
    // such as -4 is an integer and is kept.
    const Case cases[] = {
        {"frame", {{"style", "vertical clip"}}, 0x20, 0, 0, 7, 7, "clip"},
        {"row", {{"style", "vertical clip"}}, 0x20, 0, 0, 7, 7, "clip"},
        {"col", {{"style", "horizontal equalsize"}}, 0x100, 0, 0, 7, 7, "equalsize"},
        {"frame",
         {{"margin", "2"}, {"spacing", "3"}, {"width", "100"}, {"height", "50"}},
         0,
         100,
         50,
         2,
         3,
         ""},
        // A text without an integer counts as no attribute.
        {"frame",
         {{"margin", "wide"}, {"spacing", ""}, {"width", "x1"}, {"height", "-4"}},
         0,
         0,
         -4,
         7,
         7,
         ""},
        {"frame",
         {{"style", "table stretchviews noautosize"}},
         0x4408,
         0,
         0,
         7,
         7,
         "noautosize|table|stretchviews"},
    };
    for (const Case& c : cases)
    {
        auto frame = make<FFrameNode>(c.element, c.entries);
        EXPECT_EQ(frame->getStyle(), c.style) << c.element;
        EXPECT_EQ(frame->getWidth(), c.width) << c.element;
        EXPECT_EQ(frame->getHeight(), c.height) << c.element;
        EXPECT_EQ(frame->getMargin(), c.margin) << c.element;
        EXPECT_EQ(frame->getSpacing(), c.spacing) << c.element;
        EXPECT_EQ(written(*frame, "style"), c.writtenStyle) << c.element;
    }

    // A later scheme does not reach a frame parsed before it.
    auto early = make<FFrameNode>("frame", {});
    // This guard is destroyed before margin, so the scheme goes from 12 back to 7 and then to its
    // first value.
    SchemeMargin later(12);
    // The margin is copied when the attributes are set, so early keeps 7 while the next frame gets
    // 12.
    EXPECT_EQ(early->getMargin(), 7);
    EXPECT_EQ(make<FFrameNode>("frame", {})->getMargin(), 12);
}

TEST(LayoutNodes, AlignAlternativeAndRowColumnStyles)
{
    struct AlignCase
    {
        const char* style;
        int32 expected;
        const char* writtenBack;
    };
    // Without a known word the style falls back to 3, both centres. A known word replaces that
    // default instead of adding to it: right gives 0x4, not 0x7. The last case adds 0x10 + 0x8 =
    // 0x18.
    for (const AlignCase& c : {AlignCase{nullptr, 3, "hcenter|vcenter"}, AlignCase{"right", 0x4, "right"},
                               AlignCase{"unknown", 3, "hcenter|vcenter"},
                               AlignCase{"bottom hideclipped", 0x18, "bottom|hideclipped"}})
    {
        // A null style leaves the attribute out altogether, which is a different input from a text
        // with no known word.
        auto align = c.style ? make<FAlignViewNode>("align", {{"style", c.style}, {"group", "g"}})
                             : make<FAlignViewNode>("align", {{"group", "g"}});
        EXPECT_EQ(align->getAlignStyle(), c.expected) << (c.style ? c.style : "absent");
        EXPECT_EQ(written(*align, "style"), c.writtenBack);
        EXPECT_EQ(align->getGroup(), "g");
    }

    auto alternative = make<FAlternateViewNode>("alternative", {{"style", "limitLast resizeToChild"}});
    // The two words add up to 0x8 + 0x1 = 0x9. They are written in table order, so resizeToChild
    // comes first although it was given last.
    EXPECT_EQ(alternative->getAlternateStyle(), 0x9);
    EXPECT_EQ(written(*alternative, "style"), "resizeToChild|limitLast");
    EXPECT_EQ(make<FAlternateViewNode>("alternative", {})->getAlternateStyle(), 0);

    struct CellCase
    {
        Entries entries;
        int32 style, cellSize;
        const char* writtenName;
    };
    // The vertical bit, 0x2, picks the attribute that gives the cell size: rowheight when it is
    // set, colwidth when it is not. The first two rows give both numbers and end with 18 and 40. A
    // missing number, or a text such as wide, gives -1.
    const CellCase cells[] = {
        {{{"style", "vertical"}, {"rowheight", "18"}, {"colwidth", "40"}}, 0x2, 18, "rowheight"},
        {{{"rowheight", "18"}, {"colwidth", "40"}}, 0, 40, "colwidth"},
        {{{"style", "horizontal"}, {"colwidth", "wide"}}, 0x1, -1, "colwidth"},
        {{{"style", "vertical"}}, 0x2, -1, "rowheight"},
    };
    for (const CellCase& c : cells)
    {
        auto rowcol = make<FRowColumnNode>("rowcol", c.entries);
        EXPECT_EQ(rowcol->getLayoutStyle(), c.style);
        EXPECT_EQ(rowcol->getCellSize(), c.cellSize);
        EXPECT_EQ(written(*rowcol, c.writtenName), n(c.cellSize));
        // The attribute for the other direction was ignored on reading and must not be written,
        // not even as -1.
        EXPECT_EQ(written(*rowcol, (c.style & 0x2) ? "colwidth" : "rowheight"), "<absent>");
    }
}

TEST(LayoutNodes, RowColumnSpacingIsFourNumbersOrAnExpressionResolvedOnce)
{
    // The star is read as the largest int32 and written back as that number, not as a star.
    auto plain = make<FRowColumnNode>("rack", {{"spacing", "1,2,3,*"}});
    EXPECT_EQ(plain->getMargins(), UPoint(1, 2));
    EXPECT_EQ(plain->getSpacings(), UPoint(3, 2147483647));
    EXPECT_EQ(plain->getSpacingExpression(), "");
    EXPECT_EQ(written(*plain, "spacing"), "1,2,3,2147483647");

    FTemplateNode owner;
    // release gives up the pointer because owner takes the node over in addChild. The raw pointers
    // stay usable while owner is in scope.
    auto* anchor = make<FViewNode>("view", {{"name", "anchor"}, {"size", "0,0,40,8"}}).release();
    auto* rowcol = make<FRowColumnNode>("rowcol", {{"spacing", "anchor.height,2,anchor.width/4,1"},
                                                   {"size", "anchor.right,0,10,10"}})
                       .release();
    // Two parts stand where four are needed, so this expression cannot give a spacing.
    auto* broken =
        make<FRowColumnNode>("rowcol", {{"name", "broken"}, {"spacing", "broken.left,0"}}).release();
    owner.addChild(anchor);
    owner.addChild(rowcol);
    owner.addChild(broken);
    EXPECT_EQ(written(*rowcol, "spacing"), "anchor.height,2,anchor.width/4,1"); // pending: kept
    owner.resolve();
    // anchor is 40 wide and 8 high: anchor.height gives 8, and anchor.width/4 gives 10. The first
    // two parts fill the margins and the last two the spacings.
    EXPECT_EQ(rowcol->getMargins(), UPoint(8, 2));
    EXPECT_EQ(rowcol->getSpacings(), UPoint(10, 1));
    // The size is evaluated in the same resolve. anchor.right is 0 + 40, so x is 40 and a width of
    // 10 ends at 50.
    EXPECT_EQ(rowcol->getRect(), URect(40, 0, 50, 10));
    EXPECT_EQ(rowcol->getSpacingExpression(), "");
    // An expression is dropped after one try, evaluated or not.
    EXPECT_EQ(broken->getSpacingExpression(), "");
    EXPECT_EQ(broken->getMargins(), UPoint(0, 0));
}

TEST(LayoutNodes, TemplateStyleTakesTheFirstBaseWordOfTheTable)
{
    struct Case
    {
        const char* style;
        int32 base, windowStyle;
        const char* writtenBack;
    };
    // A base word sets a group of bits and the other words add theirs: dialogstyle is 0x400F2, and
    // sizable makes it 0x400F3. Writing names the base and then the words whose bits are set, so
    // title and menu appear though they were not given. With skinstyle and windowstyle together
    // the table decides, not the order in the text. Without a base word the base stays 0, as in
    // 0x2000 + 0x800 = 0x2800.
    const Case cases[] = {
        {"dialogstyle sizable", 0x400F2, 0x400F3, "dialogstyle|title|menu|sizable"},
        {"skinstyle windowstyle", 0xFF, 0xFF, "windowstyle|title|menu|sizable|minimize|maximize"},
        {"sizegrip rememberpos", 0, 0x2800, "rememberpos|sizegrip"},
        {"panelstyle", 0xD2, 0xD2, "panelstyle|title"},
        {nullptr, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        auto node = c.style ? make<FTemplateNode>("template", {{"style", c.style}})
                            : make<FTemplateNode>("template", {});
        const char* label = c.style ? c.style : "absent";
        EXPECT_EQ(node->getWindowStyleBase(), c.base) << label;
        EXPECT_EQ(node->getWindowStyle(), c.windowStyle) << label;
        EXPECT_EQ(written(*node, "style"), c.writtenBack) << label;
    }

    auto dialog = make<FTemplateNode>("template", {{"buttons", "cancel ok"},
                                                   {"background-style", "hrepeat keepaspect"},
                                                   {"view-style", "focusController"},
                                                   {"sizelimit", "10,20,*,400"}});
    EXPECT_EQ(dialog->getButtons(), 0x3);
    // Two words in one mask, 0x100 + 0x2.
    EXPECT_EQ(dialog->getBackgroundStyle(), 0x102);
    EXPECT_EQ(dialog->getViewStyle(), FTemplateNode::kFocusController);
    // A star opens a single edge, here the right one, and the other three keep their numbers.
    EXPECT_EQ(dialog->getSizeLimit(), URect(10, 20, 2147483647, 400));
    EXPECT_EQ(written(*dialog, "buttons"), "ok|cancel");
    // A size limit that is not four numbers leaves it empty.
    EXPECT_TRUE(make<FTemplateNode>("template", {{"sizelimit", "10,20"}})->getSizeLimit().isEmpty());
}

TEST(LayoutNodes, AttributesWrittenBackReadAsTheSameFields)
{
    // Only the title translation bit is cleared from the defaults, so that titles are compared as
    // given.
    OptionScope untranslated(FTagNode::kDefaultOptions & ~FTagNode::kOptionTranslateTitles);
    // The scheme margin differs from the margin of 0 given below. If a zero were not written,
    // reading it back would give 5 and the texts would differ.
    SchemeMargin margin(5);
    // Full, sparse and empty lists are tried, since defaults have to survive the trip as well as
    // given values.
    for (const char* element : {"frame", "row", "col"})
        for (const Entries& entries : {Entries{{"name", "f"},
                                               {"data", "d"},
                                               {"width", "10"},
                                               {"height", "20"},
                                               {"margin", "0"},
                                               {"spacing", "4"},
                                               {"attach", "all"},
                                               {"style", "vertical wordwrap clipfirst"},
                                               {"title", "Frame & <title>"}},
                                       Entries{{"attach", "left bottom"}}, Entries{}})
        {
            auto frame = make<FFrameNode>(element, entries);
            EXPECT_EQ(frameFields(*rewritten(*frame)), frameFields(*frame)) << element;
        }

    // The markup characters were tried with the frame title above; here the point is to fill the
    // fields that templateFields names, including those the binary record drops.
    for (const Entries& entries : {Entries{{"name", "main"},
                                           {"data", "sub"},
                                           {"size", "0,0,300,200"},
                                           {"title", "Main"},
                                           {"background", "back"},
                                           {"shape", "round"},
                                           {"scheme", "dark"},
                                           {"buttons", "ok"},
                                           {"style", "skinstyle noframe sizegrip"},
                                           {"background-style", "scale tiledmargin"},
                                           {"view-style", "focusController"},
                                           {"sizelimit", "100,100,800,600"},
                                           {"help", "main.html"}},
                                   Entries{{"style", "windowstyle"}}, Entries{}})
    {
        auto node = make<FTemplateNode>("template", entries);
        // The omitted fields are compared here too, because attributes carry them even though the
        // record does not.
        EXPECT_EQ(templateFields(*rewritten(*node)), templateFields(*node));
    }

    // The second list names a view that does not exist. Nothing is resolved in this test, so the
    // expression itself has to come through unchanged.
    for (const char* element : {"rowcol", "rack"})
        for (const Entries& entries : {Entries{{"name", "list"},
                                               {"size", "1,2,3,4"},
                                               {"style", "vertical equalsize"},
                                               {"spacing", "1,2,3,4"},
                                               {"rowheight", "16"}},
                                       Entries{{"spacing", "neighbour.width,0,0,0"}}, Entries{}})
        {
            auto node = make<FRowColumnNode>(element, entries);
            EXPECT_EQ(rowColumnFields(*rewritten(*node)), rowColumnFields(*node)) << element;
        }

    auto align = make<FAlignViewNode>("align", {{"group", "g"}, {"style", "vadjust"}});
    auto alignAgain = rewritten(*align);
    EXPECT_EQ(alignAgain->getGroup(), "g");
    EXPECT_EQ(alignAgain->getAlignStyle(), 0x40);
}

TEST(LayoutNodes, RecordsCarryWhatTheCacheKeepsAndDropTheRest)
{
    // Titles stay untranslated here as well, so the template texts compare what was given.
    OptionScope untranslated(FTagNode::kDefaultOptions & ~FTagNode::kOptionTranslateTitles);
    auto frame = make<FFrameNode>("row", {{"name", "r"},
                                          {"width", "10"},
                                          {"height", "20"},
                                          {"margin", "1"},
                                          {"spacing", "2"},
                                          {"style", "clip"},
                                          {"attach", "all"},
                                          {"title", "lost"}});
    auto frameCopy = roundTrip(*frame);
    ASSERT_TRUE(frameCopy);
    // The copy is still a row and not a plain frame, though both are handled as FFrameNode.
    EXPECT_EQ(frameCopy->getKind(), 35);
    EXPECT_EQ(frameCopy->getWidth(), 10);
    EXPECT_EQ(frameCopy->getHeight(), 20);
    EXPECT_EQ(frameCopy->getMargin(), 1);
    EXPECT_EQ(frameCopy->getSpacing(), 2);
    EXPECT_EQ(frameCopy->getStyle(), 0x20);
    EXPECT_EQ(frameCopy->getAttach(), 0);         // not in the record
    EXPECT_EQ(narrow(frameCopy->getTitle()), ""); // not in the record

    auto dialog = make<FTemplateNode>("template", {{"name", "d"},
                                                   {"background", "b"},
                                                   {"shape", "s"},
                                                   {"scheme", "c"},
                                                   {"buttons", "ok cancel"},
                                                   {"style", "dialogstyle sizable"},
                                                   {"help", "h"},
                                                   {"background-style", "scale"},
                                                   {"view-style", "focusController"},
                                                   {"sizelimit", "1,1,9,9"}});
    auto dialogCopy = roundTrip(*dialog);
    ASSERT_TRUE(dialogCopy);
    // False limits the comparison to the fields that the record holds; the four left out are
    // checked one by one below.
    EXPECT_EQ(templateFields(*dialogCopy, false), templateFields(*dialog, false));
    // The copy keeps the full window style, 0x400F3, but no longer knows that dialogstyle was its
    // base. Code working on loaded templates cannot rely on the base.
    EXPECT_EQ(dialogCopy->getWindowStyleBase(), 0);
    EXPECT_EQ(dialogCopy->getBackgroundStyle(), 0);
    EXPECT_EQ(dialogCopy->getViewStyle(), 0);
    EXPECT_TRUE(dialogCopy->getSizeLimit().isEmpty());

    auto rack =
        make<FRowColumnNode>("rack", {{"style", "vertical"}, {"spacing", "1,2,3,4"}, {"rowheight", "9"}});
    auto rackCopy = roundTrip(*rack);
    ASSERT_TRUE(rackCopy);
    EXPECT_EQ(rackCopy->getKind(), 72);
    // A row column view loses nothing that rowColumnFields names: the layout style, the four
    // spacing numbers and the cell size of 9 are all in the record.
    EXPECT_EQ(rowColumnFields(*rackCopy), rowColumnFields(*rack));

    auto align = make<FAlignViewNode>("align", {{"group", "g"}, {"style", "right"}});
    auto alignCopy = roundTrip(*align);
    ASSERT_TRUE(alignCopy);
    EXPECT_EQ(alignCopy->getGroup(), "g");
    EXPECT_EQ(alignCopy->getAlignStyle(), 0x4);
    auto alternative = make<FAlternateViewNode>("alternative", {{"style", "alwaysActive"}});
    auto alternativeCopy = roundTrip(*alternative);
    ASSERT_TRUE(alternativeCopy);
    EXPECT_EQ(alternativeCopy->getAlternateStyle(), 0x4);

    // Every cut of a record that ends in a text fails to load.
    Stream whole = saved(*dialog);
    std::string bytes(size_t(whole->getSize()), '\0');
    whole->readRaw(bytes.data(), whole->getSize());
    // The cuts run from an empty stream to one byte short of the whole record, so a failed read is
    // tried in the base part as well as in the template's own fields.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        Stream part(new FMemoryStream);
        part->writeRaw(bytes.data(), int64(cut));
        // Writing leaves the position at the end; without the rewind load would fail for that
        // reason and prove nothing.
        part->rewind();
        // A new node for each cut keeps fields from an earlier, partly successful load out of this
        // one.
        FTemplateNode copy;
        EXPECT_FALSE(copy.load(*part)) << cut;
    }
}

TEST(LayoutNodes, TemplatesKeepTheWindowShapeTheBuilderFound)
{
    auto node = make<FTemplateNode>("template", {});
    // The test keeps the reference it gets from new, and the node adds its own. The count goes
    // from 1 to 2, is still 2 after the second call, and drops to 1 when the node is destroyed.
    auto* shape = new UColor(UColor::kRed);
    node->setWindowShape(shape);
    node->setWindowShape(shape); // the same again keeps it alive
    EXPECT_EQ(node->getWindowShape(), shape);
    node.reset();
    // release returns the references that remain, so 0 means the test held the last one. A node
    // that kept its reference would make this 1.
    EXPECT_EQ(shape->release(), 0u) << "the node released its reference";
}

} // namespace LayoutNodeTests
