/*
 * Checks the lookup from element name to kind number and from kind number to a new node, and the
 * class chain that isKind answers. Several tests walk the kinds from 0 to kElementCount - 1, so a
 * new row is covered by them at once, but the exceptions, counts and class boundaries are written
 * out as numbers and have to follow such a change. createNode and newInstance hand over nodes that
 * the tests keep in unique_ptr. The record test ties the classes together: a derived record starts
 * with the bytes of the plain base node.
 */
#include "gui/description/felementtable.h"

#include "descriptiontesting.h"
#include "gui/description/fcontainernodes.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/fdisplaynodes.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/frangenodes.h"
#include "gui/description/ftagnode.h"
#include "gui/description/ftextnodes.h"
#include "gui/description/fviewnode.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <typeinfo>
#include <vector>

using namespace DescriptionTesting;

namespace
{

// The dynamic class of a node; through a reference, since typeid of an
// expression that calls (a smart pointer's operator*) is evaluated.
const std::type_info& classOfNode(const FTagNode& node)
{
    return typeid(node);
}

} // namespace

// Looking a name up must lead back to the same row, so two rows cannot share a name: the lookup
// would return one kind for both, and one of them would fail here.
TEST(ElementTable, EveryRowNamesItsKindAndMakesANodeThatAnswersIt)
{
    int32 withFactory = 0;
    for (int32 kind = 0; kind < kElementCount; ++kind)
    {
        const char* name = elementName(kind);
        ASSERT_NE(name, nullptr) << kind;
        EXPECT_EQ(elementKind(name), kind) << name;
        std::unique_ptr<FTagNode> node(createNode(kind));
        // These rows have a name but no class, so createNode gives null and the node checks below
        // must be skipped.
        const bool none = kind == 16 || kind == 24 || kind == 25;
        if (none)
        {
            EXPECT_EQ(node, nullptr) << name;
            continue;
        }
        ASSERT_NE(node, nullptr) << name;
        ++withFactory;
        EXPECT_EQ(node->getKind(), kind) << name;
        EXPECT_TRUE(node->isKind(kind)) << name;
        EXPECT_TRUE(node->isKind(0)) << name;
        // Views start at kind 45, with exceptions on both sides: 88 and 89 are no views, while 40,
        // which the separated element answers, is one.
        EXPECT_EQ(node->isKind(45), (kind >= 45 && kind != 88 && kind != 89) || kind == 40) << name;
        EXPECT_EQ(node->getParent(), nullptr);
        EXPECT_EQ(node->countChildren(), 0);
        std::unique_ptr<FTagNode> again(node->newInstance());
        EXPECT_EQ(classOfNode(*again), classOfNode(*node)) << name;
    }
    // 93 rows less the three without a class.
    EXPECT_EQ(withFactory, 90);
    EXPECT_EQ(elementName(-1), nullptr);
    EXPECT_EQ(elementName(kElementCount), nullptr);
    EXPECT_EQ(createNode(kElementCount), nullptr);
}

TEST(ElementTable, NamesAreExactAndTheLastRowsKeepTheirOwnKinds)
{
    struct Case
    {
        const char* name;
        int32 kind;
    };
    // unknown is a real row with kind 0, which differs from -1 for a name that is not found. The
    // lookup does not fold case or trim, so Bitmap and view with a trailing space both fail.
    for (const Case& c : {Case{"unknown", 0}, Case{"Bitmap", -1}, Case{"bitmap", 8}, Case{"sizehandle", 91},
                          Case{"hoverpad", 92}, Case{"a", 81}, Case{"", -1}, Case{"view ", -1}})
        EXPECT_EQ(elementKind(c.name), c.kind) << c.name;
    EXPECT_EQ(elementKind(nullptr), -1);
    std::unique_ptr<FTagNode> plain(createNode(elementKind("unknown")));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getKind(), 0);
    // Null is a normal result here, so a caller must test the pointer before using the node.
    EXPECT_EQ(createNode(elementKind("brush")), nullptr);
    EXPECT_EQ(createNode(elementKind("pen")), nullptr);
    EXPECT_EQ(createNode(elementKind("fontresource")), nullptr);
}

TEST(ElementTable, KindsFollowTheBaseClassChain)
{
    struct Case
    {
        const char* element;
        std::vector<int32> kinds;
        std::vector<int32> notKinds;
    };
    // The first list runs from the class up its bases: a matrix is 87, then 77, 45 and 0. The
    // second holds kinds it must refuse, so a cursor is a 7 but not an 8, the kind of bitmap.
    const Case cases[] = {
        {"matrix", {87, 77, 45, 0}, {47, 59}},
        {"translations", {26, 5, 0}, {4}},
        {"section", {13, 8, 7, 0}, {9, 12}},
        {"filmstrip", {9, 8, 7}, {13}},
        {"cursor", {14, 7}, {8}},
        {"preset", {20, 7}, {8}},
        {"rack", {72, 71, 45}, {70}},
        {"edit", {60, 59, 45}, {61}},
        {"row", {35, 34}, {45}},
        {"separated", {40, 45}, {46}},
        {"columns", {88}, {45}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<FTagNode> node(createNode(elementKind(c.element)));
        ASSERT_NE(node, nullptr) << c.element;
        for (int32 kind : c.kinds)
            EXPECT_TRUE(node->isKind(kind)) << c.element << " " << kind;
        for (int32 kind : c.notKinds)
            EXPECT_FALSE(node->isKind(kind)) << c.element << " " << kind;
    }
}

TEST(NodeRecords, EveryClassWritesTheBaseRecordFirstAndReadsItsOwnRecordBack)
{
    // The nodes in the loop get the same name and data, since the records are compared byte for
    // byte.
    FTagNode base("n");
    base.setData("d");
    Stream baseRecord = saved(base);
    const int64 baseSize = baseRecord->getSize();
    std::vector<uint8> baseBytes(static_cast<size_t>(baseSize));
    // Read without a rewind, because saved returns the stream at its start.
    baseRecord->readRaw(baseBytes.data(), baseSize);

    for (int32 kind = 0; kind < kElementCount; ++kind)
    {
        std::unique_ptr<FTagNode> node(createNode(kind));
        if (!node) continue;
        node->setName("n");
        node->setData("d");
        Stream record = saved(*node);
        const int64 size = record->getSize();
        ASSERT_GE(size, baseSize) << elementName(kind);
        std::vector<uint8> bytes(static_cast<size_t>(size));
        record->readRaw(bytes.data(), size);
        // A derived class has to save the base part first and unchanged, before its own fields.
        EXPECT_EQ(std::vector<uint8>(bytes.begin(), bytes.begin() + baseSize), baseBytes)
            << elementName(kind);

        std::unique_ptr<FTagNode> copy(node->newInstance());
        // readRaw left the position at the end, so load would find nothing without this.
        record->rewind();
        ASSERT_TRUE(copy->load(*record)) << elementName(kind);
        EXPECT_EQ(copy->getName(), "n");
        EXPECT_EQ(copy->getData(), "d");
        EXPECT_EQ(saved(*copy)->getSize(), size) << elementName(kind);

        Stream shortened(new FMemoryStream);
        // One missing byte at the end hits the last field a class reads, so a load that ignores
        // the result of that read fails this check.
        shortened->writeRaw(bytes.data(), size - 1);
        shortened->rewind();
        std::unique_ptr<FTagNode> target(node->newInstance());
        EXPECT_FALSE(target->load(*shortened)) << elementName(kind);
    }
}

TEST(ElementTable, KindsOutsideTheTableAndRowsWithoutAClassMakeNoNode)
{
    EXPECT_EQ(kElementCount, 93);
    // 93 is the first kind past the end. Values far out on both sides catch a bounds check that
    // handles only one of them.
    for (int32 kind : {16, 24, 25, 93, 94, 1000, -1, -93, INT32_MIN, INT32_MAX})
        EXPECT_EQ(createNode(kind), nullptr) << kind;
}

TEST(ElementTable, TheLastTwoRowsAnswerTheirOwnKinds)
{
    std::unique_ptr<FTagNode> hover(createNode(92));
    std::unique_ptr<FTagNode> handle(createNode(91));
    ASSERT_NE(hover, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(elementKind("hoverpad"), 92);
    EXPECT_EQ(elementKind("sizehandle"), 91);
    EXPECT_EQ(hover->getKind(), 92);
    EXPECT_TRUE(hover->isKind(92));
    EXPECT_FALSE(hover->isKind(91));
    EXPECT_EQ(handle->getKind(), 91);
    EXPECT_FALSE(handle->isKind(92));
    EXPECT_EQ(classOfNode(*hover), typeid(FHoverPadNode));
    EXPECT_EQ(classOfNode(*handle), typeid(FSizeHandleNode));
}

TEST(ElementTable, OnlyViewClassesAreViews)
{
    // Layout frames such as row and col are among these, so a child inside a template need not be
    // a view.
    for (const char* element : {"frame", "row", "col", "font", "variant", "controller", "property", "for",
                                "set", "mutable", "res", "columns", "column"})
    {
        std::unique_ptr<FTagNode> node(createNode(elementKind(element)));
        ASSERT_NE(node, nullptr) << element;
        EXPECT_FALSE(node->isKind(45)) << element;
        EXPECT_TRUE(node->isKind(0)) << element;
    }
    std::unique_ptr<FTagNode> theme(createNode(elementKind("themebitmap")));
    EXPECT_EQ(theme->getKind(), 11);
    EXPECT_TRUE(theme->isKind(8));
    std::unique_ptr<FTagNode> res(createNode(elementKind("res")));
    EXPECT_FALSE(res->isKind(8));
    std::unique_ptr<FTagNode> condition(createNode(elementKind("set")));
    EXPECT_EQ(classOfNode(*condition), typeid(FConditionNode));
    std::unique_ptr<FTagNode> link(createNode(elementKind("a")));
    EXPECT_EQ(classOfNode(*link), typeid(FLinkViewNode));
}

TEST(ElementTable, NewInstanceIsAFreshNodeOfTheSameClassWithItsDefaults)
{
    auto menu =
        DescriptionTesting::parsed<FOptionMenuNode>("optmenu", {{"name", "m"}, {"displaywidth", "80"}});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getDisplayWidth(), 80);
    // The child and the width of 80 are there to be lost: newInstance repeats the class, not the
    // contents.
    menu->addChild(new FPropertyNode);
    std::unique_ptr<FTagNode> fresh(menu->newInstance());
    ASSERT_EQ(classOfNode(*fresh), typeid(FOptionMenuNode));
    auto* display = static_cast<FTextDisplayNode*>(fresh.get());
    // -1 is the width of a node that was given none, as the loop below confirms for the other text
    // elements.
    EXPECT_EQ(display->getDisplayWidth(), -1);
    EXPECT_EQ(display->countChildren(), 0);
    EXPECT_EQ(display->getName(), "");
    EXPECT_TRUE(display->isMenu());
    for (const char* element : {"text", "edit", "valuebox", "rationalbox", "opttoggle", "bitmaptext"})
    {
        auto node = DescriptionTesting::parsed<FTextDisplayNode>(element, {});
        ASSERT_NE(node, nullptr) << element;
        EXPECT_EQ(node->getDisplayWidth(), -1) << element;
        EXPECT_FALSE(node->isMenu()) << element;
    }
}

TEST(ElementTable, AViewAnswersItsNearestTemplate)
{
    FTemplateNode outer;
    auto* view = new FViewNode;
    auto* row = new FFrameRowNode;
    auto* deep = new FButtonNode;
    // The search climbs through parents that are no views: the button sits in a row, and the row
    // in a view. A template answers with itself, and a view without a parent gives null.
    outer.addChild(view);
    view->addChild(row);
    row->addChild(deep);
    EXPECT_EQ(deep->getTemplate(), &outer);
    EXPECT_EQ(view->getTemplate(), &outer);
    EXPECT_EQ(outer.getTemplate(), &outer);
    FViewNode alone;
    EXPECT_EQ(alone.getTemplate(), nullptr);
}

TEST(ElementTable, OnlyScriptsKeepText)
{
    for (int32 kind = 0; kind < kElementCount; ++kind)
    {
        std::unique_ptr<FTagNode> node(createNode(kind));
        if (!node) continue;
        node->setText("text");
        // Kind 28 alone stores the text. The others ignore setText, and their getText stays null
        // rather than empty.
        if (kind == 28)
            EXPECT_STREQ(node->getText(), "text");
        else
            EXPECT_EQ(node->getText(), nullptr) << elementName(kind);
    }
}
