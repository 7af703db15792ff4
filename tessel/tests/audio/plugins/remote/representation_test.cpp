/*
 * Builds representation trees in memory and checks their pages, cells, layers, displays, curves,
 * links and views; no XML document is read or written here. A tree comes either from
 * buildFromParameters, which walks the device's units and parameters, or from nodes added by hand,
 * and the checks then go down from the root through childAt. Trees and devices are counted
 * objects: a test releases the root first and the device after it, and a view or window made from
 * a tree is released on its own. A parameter's tag is its ID plus 4201, so the ID -1 of a node
 * without a parameter gives 4200.
 */
#include "audio/plugins/remote/representation.h"

#include "gui/controls/ulabel.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "remotetesting.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace remotetesting;
using Veltraxon::String;
using Veltraxon::Qeb::ParameterInfo;

namespace
{

// The first child is taken as a layer without a check of its class, so pass cells here and no
// other nodes. A missing or empty cell gives null.
RepresentationLayer* layerOf(RepresentationNode* cell)
{
    if (!cell || cell->childCount() == 0) return nullptr;
    return static_cast<RepresentationLayer*>(cell->childAt(0));
}

// A missing display gives an empty list, the same as a display without names; where the difference
// matters, a test has to look at the pointer itself.
std::vector<std::u16string> namesOf(RepresentationDisplay* display)
{
    std::vector<std::u16string> names;
    for (int32 i = 0; display && i < display->nameCount(); ++i)
        names.emplace_back(display->nameString(i).text16());
    return names;
}

// Every label text of a view tree, in order.
void collectTexts(UView* view, std::vector<std::u16string>& texts)
{
    if (!view) return;
    // A label's text goes in before the texts of its subviews, so the list follows the tree from
    // the top. The view test relies on this when it expects the page title first.
    if (view->isA("ULabel")) texts.emplace_back(static_cast<ULabel*>(view)->getText().text16());
    for (int32 i = 0; i < view->countSubViews(); ++i)
        collectTexts(view->getSubView(i), texts);
}

} // namespace

TEST(RepresentationBuild, TwentyParametersFillThreePagesAndDeniedTagsSkipAnIndex)
{
    auto* device = new UnitDevice;
    // The IDs run from 0 to 19, so an ID is also the parameter's position. At 8 cells a page the
    // parameters take 8 + 8 + 4 cells, and the third page is filled up with empty cells.
    for (int32 i = 0; i < 20; ++i)
        device->add(i == 0 ? u"Cutoff" : u"Mix", i);
    RepresentationRoot* root = makeRoot(device, 8);
    root->buildFromParameters();

    ASSERT_EQ(root->childCount(), 3);
    for (int32 p = 0; p < 3; ++p)
    {
        EXPECT_EQ(nameOf(root->childAt(p)), u"Synth");
        EXPECT_EQ(root->childAt(p)->childCount(), 8);
    }
    EXPECT_EQ(nameOf(root->childAt(1)->childAt(0)), u"Cell9");
    RepresentationNode* last = root->childAt(2);
    // The number in a cell's name follows an index, not the place on the page. It moves on by one
    // for each parameter, but by two for each cell left over once the parameters are used up: 20,
    // then 22, 24, 26, 28.
    const std::u16string expected[] = {u"Cell17", u"Cell18", u"Cell19", u"Cell20",
                                       u"Cell22", u"Cell24", u"Cell26", u"Cell28"};
    for (int32 c = 0; c < 8; ++c)
    {
        EXPECT_EQ(nameOf(last->childAt(c)), expected[c]);
        EXPECT_EQ(last->childAt(c)->childCount(), c < 4 ? 1 : 0) << c;
    }
    // Place 3 on the third page is 2 * 8 + 3 = 19, the last parameter, with the tag 4220.
    RepresentationLayer* layer = layerOf(last->childAt(3));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getParameterId(), 19);
    EXPECT_EQ(layer->parameterTag(), 19 + 4201);
    EXPECT_EQ(layer->layerType(), RepresentationLayer::kKnob);
    root->release();
    device->release();
}

TEST(RepresentationBuild, LayerKindsTitlesAndUnits)
{
    auto* device = new UnitDevice;
    // The parameter's traits pick the layer kind: a step count of 1 makes a switch, the read-only
    // flag an LED, and the others here become knobs.
    device->add(u"Cutoff", 10);
    device->add(u"Mix", 11);
    device->add(u"Hold", 12, 1);
    device->add(u"Meter", 13, 0, ParameterInfo::kIsReadOnly);
    // A program-change parameter is no plug-in parameter: its cell takes the next one.
    device->add(u"Program", 14, 3, ParameterInfo::kIsProgramChange);
    device->add(u"Drive", 15);
    // The child unit has the identity 2, which `add` copies into the parameter's unitId. Its
    // parameter therefore goes to a page of that unit although the root unit's page still has free
    // cells.
    auto* child = new QebUnitNode("2", u"Filter", 2, device, device->rootUnit);
    device->add(u"Resonance", 20, 0, ParameterInfo::kCanAutomate, child);
    RepresentationRoot* root = makeRoot(device, 8);
    root->buildFromParameters();

    ASSERT_EQ(root->childCount(), 2);
    RepresentationNode* page = root->childAt(0);
    // The last row is Cell6 at place 4: Program comes fifth, uses up the number 5 and gets no
    // cell, so Drive moves up under the next number. A title longer than four characters brings a
    // second name made of its first four; Hold has just four and keeps one name.
    struct Row
    {
        const char16* cell;
        int32 type;
        int32 id;
        std::vector<std::u16string> names;
    } rows[] = {
        {u"Cell1", RepresentationLayer::kKnob, 10, {u"Cutoff", u"Cuto"}},
        {u"Cell2", RepresentationLayer::kKnob, 11, {u"Mix"}},
        {u"Cell3", RepresentationLayer::kSwitch, 12, {u"Hold"}},
        {u"Cell4", RepresentationLayer::kLed, 13, {u"Meter", u"Mete"}},
        {u"Cell6", RepresentationLayer::kKnob, 15, {u"Drive", u"Driv"}},
    };
    for (int32 i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(nameOf(page->childAt(i)), rows[i].cell);
        RepresentationLayer* layer = layerOf(page->childAt(i));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(nameOf(layer), u"Layer");
        EXPECT_EQ(layer->getType(), rows[i].type);
        EXPECT_EQ(layer->getParameterId(), rows[i].id);
        EXPECT_EQ(namesOf(layer->getTitleDisplay()), rows[i].names);
        // The parameter ID sits on the layer; the display made for its title carries none, and the
        // builder makes no value display.
        EXPECT_EQ(layer->getTitleDisplay()->getParameterId(), -1);
        EXPECT_EQ(layer->getValueDisplay(), nullptr);
        // An absent attribute gives a null pointer, which EXPECT_STREQ does not take as equal to
        // "", so null is mapped first.
        const char8* style = layer->getAttributes().getStringPtr("switchStyle");
        EXPECT_STREQ(style ? style : "", rows[i].type == RepresentationLayer::kSwitch ? "pushIncLooped" : "");
    }
    EXPECT_EQ(layerOf(page->childAt(6)), nullptr);
    // The child unit gets pages of its own.
    EXPECT_EQ(nameOf(root->childAt(1)), u"Filter");
    EXPECT_EQ(layerOf(root->childAt(1)->childAt(0))->getParameterId(), 20);
    // The root answers the parameter's value object through the device.
    EXPECT_EQ(layerOf(page->childAt(0))->parameterValue(10), device->getValueByTag(4211));
    root->release();
    device->release();
}

TEST(RepresentationBuild, WithoutDeviceOrCellsNothingIsBuilt)
{
    // Without a device there are no units to walk, and the value lookup, which goes through the
    // device, answers null.
    RepresentationRoot* root = makeRoot(nullptr, 8);
    root->buildFromParameters();
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(root->parameterValue(0), nullptr);
    root->release();

    auto* device = new UnitDevice;
    device->add(u"Cutoff", 0);
    // A page of zero cells could hold no parameter, so the root stays without pages although the
    // device has a parameter to show.
    root = makeRoot(device, 0);
    root->buildFromParameters();
    EXPECT_EQ(root->childCount(), 0);
    root->release();
    device->release();
}

TEST(RepresentationDisplay, NamesForWidthsAndIndexes)
{
    RepresentationDisplay display;
    // The lengths are 6, 0, 4 and 5, so the choice cannot rest on the order of adding:
    // nameForWidth takes the longest name that fits. Width 5 gives Cut5x and width 40 gives
    // Cutoff. The empty name would fit the widths 2 and 0 but is no match, so the result there is
    // 1 with an empty text.
    display.addName(u"Cutoff");
    display.addName(u"");
    display.addName(u"Cuto");
    display.addName(u"Cut5x");
    struct Case
    {
        int32 width;
        int32 result;
        const char16* name;
    } cases[] = {{4, 0, u"Cuto"},    {5, 0, u"Cut5x"}, {6, 0, u"Cutoff"},
                 {40, 0, u"Cutoff"}, {2, 1, u""},      {0, 1, u""}};
    for (const Case& c : cases)
    {
        char16 text[Veltraxon::QebPlugDevice::IDisplay::kNameLength] = {};
        EXPECT_EQ(display.nameForWidth(text, c.width), c.result) << c.width;
        EXPECT_EQ(std::u16string(text), c.name) << c.width;
    }
    // Of two names with the same length the one added first is kept.
    RepresentationDisplay ties;
    ties.addName(u"Abcd");
    ties.addName(u"Wxyz");
    char16 text[64] = {};
    EXPECT_EQ(ties.nameForWidth(text, 4), 0);
    EXPECT_EQ(std::u16string(text), u"Abcd");

    EXPECT_EQ(display.nameAt(0, text), 0);
    EXPECT_EQ(std::u16string(text), u"Cutoff");
    // Four names have the indexes 0 to 3; both sides of that range answer 1.
    EXPECT_EQ(display.nameAt(4, text), 1);
    EXPECT_EQ(display.nameAt(-1, text), 1);
    // A long name is cut to what the buffer holds, terminated.
    display.addName(std::u16string(100, u'x').c_str());
    // The buffer is one character longer than the 64 that nameAt may fill, and the last one is a
    // guard. Of the 100 characters 63 arrive, plus the terminator. That the long name has index 4
    // also shows that the empty name kept its place in the list.
    char16 guarded[65];
    guarded[64] = u'#';
    EXPECT_EQ(display.nameAt(4, guarded), 0);
    EXPECT_EQ(std::u16string(guarded).size(), 63u);
    EXPECT_EQ(guarded[64], u'#');
    EXPECT_EQ(display.parameterTag(), 4200);
}

TEST(RepresentationCurve, SegmentsGiveTheTable)
{
    RepresentationLayer layer(u"Layer", RepresentationLayer::kKnob, 3);
    float values[5] = {-1, -1, -1, -1, -1};
    // Without a curve nothing is written.
    EXPECT_EQ(layer.curveTable(values, 5), 1);
    EXPECT_EQ(values[2], -1.0f);

    RepresentationCurve* curve = layer.newCurve();
    // Attributes come as name and value in turn, closed by a null pointer. Without points the
    // segment runs from 0;0 to 1;1, so the value is x raised to the order: 0.5 squared is 0.25.
    const char8* square[] = {"order", "2", nullptr};
    curve->addSegment(square);
    EXPECT_DOUBLE_EQ(curve->valueAt(0.5), 0.25);
    // The result is 1 here just as it was without a curve, so the array alone tells whether a
    // table was written. The five entries sample x at 0, 0.25, 0.5, 0.75 and 1, both ends
    // included.
    EXPECT_EQ(layer.curveTable(values, 5), 1);
    const float expected[] = {0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f};
    for (int32 i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(values[i], expected[i]) << i;

    // Two segments: the first that holds x wins; outside every segment 0.
    RepresentationCurve* two = layer.newCurve();
    // A segment maps its own x span onto its y span. For `low`, 0.25 lies halfway, which gives
    // 0.1; for `high`, 0.625 lies halfway between 0.5 and 0.75, which gives 0.8 + 0.5 * 0.2 = 0.9.
    // Both hold x = 0.5, and `low`, added first, answers 0.2 rather than 0.8.
    const char8* low[] = {"order", "1", "startPoint", "0;0", "endPoint", "0.5;0.2", nullptr};
    const char8* high[] = {"startPoint", "0.5;0.8", "endPoint", "0.75;1", nullptr};
    two->addSegment(low);
    two->addSegment(high);
    EXPECT_EQ(two->segmentAt(1)->index, 1);
    EXPECT_NEAR(two->valueAt(0.25), 0.1, 1e-6);
    EXPECT_NEAR(two->valueAt(0.5), 0.2, 1e-6);
    EXPECT_NEAR(two->valueAt(0.625), 0.9, 1e-6);
    EXPECT_DOUBLE_EQ(two->valueAt(0.9), 0.0);
    // Defaults of a segment read without attributes.
    const RepresentationSegment* plain = two->addSegment(nullptr);
    EXPECT_EQ(plain->order, 1.0);
    EXPECT_EQ(plain->endX, 1.0);
    EXPECT_EQ(plain->endY, 1.0);
}

TEST(RepresentationLinks, LinksResolveOnceAndShowTheirTarget)
{
    RepresentationRoot* root = makeRoot(nullptr, 8);
    auto* main = new RepresentationPage(u"Main");
    auto* mixer = new RepresentationPage(u"Mixer");
    root->addNode(main);
    root->addNode(mixer);
    auto* cell = new RepresentationCell(u"Cell1");
    main->addNode(cell);
    RepresentationLayer* layers[3];
    const char8* targets[] = {"Mixer", "Nowhere", "Main"};
    for (int32 i = 0; i < 3; ++i)
    {
        layers[i] = new RepresentationLayer(u"Layer", RepresentationLayer::kLink);
        const char8* attributes[] = {"type", "link", "linkedTo", targets[i], nullptr};
        // Reading keeps the target as a text attribute; the page itself is looked up by
        // resolveLinks, once the tree is complete.
        layers[i]->readXmlAttributes(attributes);
        cell->addNode(layers[i]);
    }
    // A knob that names a page is no link.
    auto* knob = new RepresentationLayer;
    const char8* knobAttributes[] = {"linkedTo", "Mixer", nullptr};
    knob->readXmlAttributes(knobAttributes);
    cell->addNode(knob);

    // For a link layer the stored name is replaced by a page pointer. The name is dropped even
    // when no page was found, so a second call would have nothing left to look up. Layers of
    // another type keep the attribute untouched.
    root->resolveLinks();
    EXPECT_EQ(layers[0]->getLinkedPage(), mixer);
    // The interface method returns a base of the page, whose address may differ from the page's
    // own, hence the cast before comparing.
    EXPECT_EQ(layers[0]->linkedPage(), static_cast<Veltraxon::QebPlugDevice::INode*>(mixer));
    EXPECT_EQ(layers[1]->getLinkedPage(), nullptr);
    EXPECT_EQ(layers[2]->getLinkedPage(), nullptr); // its own page
    for (RepresentationLayer* layer : layers)
        EXPECT_FALSE(layer->getAttributes().hasAttribute("linkedTo"));
    EXPECT_TRUE(knob->getAttributes().hasAttribute("linkedTo"));
    EXPECT_EQ(root->findPage(u"Mixer"), mixer);
    EXPECT_EQ(root->findPage(u"mixer"), nullptr);

    std::vector<std::u16string> texts;
    UView* view = cell->createView();
    collectTexts(view, texts);
    view->release();
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Linked to Mixer"), texts.end());
    // The unknown page and the link to its own page look the same to the user, so the text appears
    // twice.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), u"Link Not Found!"), 2);
    root->release();
}

TEST(RepresentationView, PagesCellsAndLayersBecomeViews)
{
    auto* device = new UnitDevice;
    device->add(u"Cutoff", 0);
    RepresentationRoot* root = makeRoot(device, 2);
    // A root without pages has neither view nor preview; the tree has to be built first.
    EXPECT_EQ(root->createView(), nullptr);
    EXPECT_EQ(root->showPreview(), nullptr);
    root->buildFromParameters();

    UView* view = root->createView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isA("UScrollView"));
    auto* scroll = static_cast<UScrollView*>(view);
    UView* stack = scroll->getContentView();
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->countSubViews(), 1);
    const int32 pageHeight = stack->getSubView(0)->getHeight();
    // The view is sized for four pages even though the stack holds one, and a scroll step moves by
    // one page.
    EXPECT_EQ(view->getHeight(), 4 * pageHeight);
    EXPECT_EQ(scroll->getStep(true), pageHeight);
    std::vector<std::u16string> texts;
    collectTexts(stack, texts);
    EXPECT_EQ(texts.front(), u"Synth");
    // A layer's title names are joined by a slash. One parameter on a page of two cells leaves the
    // second cell to show "Empty".
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Cutoff/Cuto"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Empty"), texts.end());
    view->release();

    // The preview: a 150 x 150 window around the root's view, kept open by the desktop.
    CmObject* preview = root->showPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isA("UWindow"));
    auto* window = static_cast<UWindow*>(preview);
    EXPECT_EQ(window->getFrameRect().getWidth(), 150);
    EXPECT_EQ(window->getFrameRect().getHeight(), 150);
    ASSERT_EQ(window->countSubViews(), 1);
    EXPECT_TRUE(window->getSubView(0)->isA("UScrollView"));
    // The window leaves the desktop before it is closed, and the reference that came from
    // showPreview is given back last. Otherwise the window would stay on the desktop for later
    // tests.
    if (UDesktop::getPlane(window) >= 0) UDesktop::removeWindow(window);
    window->close();
    window->release();
    root->release();
    device->release();
}

TEST(RepresentationInterfaces, NodesAnswerTheirInterfaces)
{
    auto* layer = new RepresentationLayer(u"Layer", RepresentationLayer::kFader, 5);
    void* object = nullptr;
    ASSERT_EQ(layer->queryInterface(Veltraxon::QebPlugDevice::ILayer::iid.toTUID(), &object),
              Veltraxon::kResultOk);
    // The void pointer holds the address of the ILayer base, so it has to be cast to that type and
    // not to the class. The reference that queryInterface added is given back through the same
    // pointer.
    auto* face = static_cast<Veltraxon::QebPlugDevice::ILayer*>(object);
    EXPECT_EQ(face->layerType(), RepresentationLayer::kFader);
    EXPECT_EQ(face->parameterTag(), 5 + 4201);
    // Through the interface an empty attribute list is null, not an empty object, and a display is
    // null until displayFor makes it.
    EXPECT_EQ(face->attributes(), nullptr);
    EXPECT_EQ(face->titleDisplay(), nullptr);
    face->release();
    layer->getAttributes().setString("style", "big");
    EXPECT_NE(layer->attributes(), nullptr);
    layer->displayFor(false)->addName(u"Value");
    ASSERT_NE(layer->valueDisplay(), nullptr);
    EXPECT_FALSE(layer->getValueDisplay()->isTitle());

    ASSERT_EQ(layer->queryInterface(Veltraxon::QebPlugDevice::INode::iid.toTUID(), &object),
              Veltraxon::kResultOk);
    auto* node = static_cast<Veltraxon::QebPlugDevice::INode*>(object);
    EXPECT_EQ(std::u16string(node->nodeName()), u"Layer");
    EXPECT_EQ(node->childCount(), 0);
    EXPECT_EQ(node->childAt(0), nullptr);
    node->release();

    // The class registry makes every node class by name.
    for (const char* name : {"RepresentationNode", "RepresentationPage", "RepresentationCell",
                             "RepresentationLayer", "RepresentationDisplay"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isA(name));
        made->release();
    }
    layer->release();
}
