// The routing view's reading of the processing graph (the operator chains and
// their labels) and its layout: wires into groups, the device headers' place,
// and the zoom's scale.

#include "app/mixer/qebroutingwindow.h"
#include "audio/engine/qeboperator.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/operators/qebopdelay.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "model/devices/channels/pmixerchannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace RoutingWindowTest
{

// Both ends of a connection made by link() name this one speaker property.
const ASpeakerProperty kRoutingMono(0);

// Turns layout and label text into a std::string, so that the tests can search it and print it in
// failure messages. The text passes through c_str(), so a null character inside it would end it
// early.
std::string routingUtf8(const std::u16string& text)
{
    return utf8Of(Veltraxon::String(text.c_str()));
}

// Plain operators with a given number of mono output pins.
class RoutingOperators : public ::testing::Test
{
protected:
    // Zero outputs is a real request here and makes an operator that can lead nowhere; only a
    // negative count means "leave as built" in keep().
    QebOperator* add(int32 outputs, const char16* name = u"op")
    {
        return keep(std::make_unique<QebOperator>(name), outputs);
    }
    // The fixture takes ownership and hands back the concrete type, so a caller can still use
    // calls such as setDelay(). A negative count keeps the outputs the operator's own constructor
    // made, which the delay and the splitter tests rely on.
    template <class Op>
    Op* keep(std::unique_ptr<Op> made, int32 outputs)
    {
        ASpeakerArrangement mono(ASpeakerArrangement::kMono);
        // Two inputs, so that a graph can lead back into one.
        made->setInputCount(2);
        made->setInputArrangement(0, mono);
        made->setInputArrangement(1, mono);
        if (outputs >= 0) made->setOutputCount(outputs);
        // The count is read back from the operator instead of taken from the argument, so pins
        // that the constructor made are set to mono too.
        for (int32 pin = 0; pin < made->getOutputCount(); ++pin)
            made->setOutputArrangement(pin, mono);
        // Taken before the move empties the unique_ptr. It stays valid while ops grows, since the
        // vector moves only the owning pointers and not the operators.
        Op* raw = made.get();
        ops.push_back(std::move(made));
        return raw;
    }
    static void link(QebOperator* from, int32 pin, QebOperator* to, int32 toPin = 0)
    {
        from->connectOutput(pin, kRoutingMono, to, toPin, kRoutingMono);
    }
    void TearDown() override
    {
        // Every connection is cut before any operator is destroyed. One loop doing both would
        // delete operators that others are still connected to, and in a graph that leads back no
        // order of deletion avoids that.
        for (auto& op : ops)
            for (int32 pin = 0; pin < op->getOutputCount(); ++pin)
                op->disconnectAllOutputs(pin);
        ops.clear();
    }
    std::vector<std::unique_ptr<QebOperator>> ops;
};

TEST_F(RoutingOperators, TheChainFollowsEachLastOutputAndEndsWhereItIsUnconnected)
{
    // a's last output leads on; b's last output is open although its first
    // one is connected, so the chain ends at b and c is not drawn.
    QebOperator* a = add(2, u"a");
    QebOperator* b = add(2, u"b");
    QebOperator* c = add(1, u"c");
    QebOperator* aside = add(0, u"aside");
    // The last pin is linked before pin 0, so a chain that followed the most recent connection
    // would go to "aside" and fail.
    link(a, 1, b);
    link(a, 0, aside);
    link(b, 0, c);
    EXPECT_EQ(QebRoutingGraph::chainFrom(a), (std::vector<QebOperator*>{a, b}));
    const QebRoutingGraph::Operator shown = QebRoutingGraph::describe(b);
    EXPECT_EQ(shown.outputs, (std::vector<bool>{true, false})) << "the earlier output keeps its line and mark";
    // An operator without outputs ends the chain too.
    EXPECT_EQ(QebRoutingGraph::chainFrom(aside), (std::vector<QebOperator*>{aside}));
    EXPECT_TRUE(QebRoutingGraph::chainFrom(nullptr).empty());
}

TEST_F(RoutingOperators, AGraphRoutedBackEndsTheChainAtTheFirstOperatorSeenAgain)
{
    QebOperator* a = add(1, u"a");
    QebOperator* b = add(1, u"b");
    QebOperator* c = add(1, u"c");
    link(a, 0, b);
    link(b, 0, c);
    // This uses b's second input, as a already feeds the first. A walk that did not remember the
    // operators it had visited would circle between b and c for ever.
    link(c, 0, b, 1);
    EXPECT_EQ(QebRoutingGraph::chainFrom(a), (std::vector<QebOperator*>{a, b, c}));
}

TEST_F(RoutingOperators, LabelsNameTheDelayTheSplittersEightPairsOrTheClass)
{
    auto* delay = keep(std::make_unique<QebOpDelay>(), -1);
    delay->setDelay(441);
    EXPECT_EQ(routingUtf8(QebRoutingGraph::describe(delay).label), "delay: 441");

    // Eight pairs whether the splitter has fewer sends or more.
    for (int32 sends : {0, 2, 10})
    {
        auto* splitter = keep(std::make_unique<QebOpChannelSplitter>(u"split", sends), -1);
        const std::string label = routingUtf8(QebRoutingGraph::describe(splitter).label);
        EXPECT_EQ(std::count(label.begin(), label.end(), ':'), 8) << label;
        // rfind with position 0 only tests the start of the label: it gives 0 when the label
        // begins with "0:0 " and npos otherwise. Without sends the first pair must read 0:0; with
        // 2 or 10 sends it must not.
        EXPECT_EQ(label.rfind("0:0 ", 0), sends > 0 ? std::string::npos : 0u) << label;
        EXPECT_NE(label.find("7:"), std::string::npos) << label;
        // The pairs are numbered 0 to 7, so even ten sends must not bring up a pair 8.
        EXPECT_EQ(label.find("8:"), std::string::npos) << label;
    }
    // The label is the class name, not the name "op" that add() gave the operator.
    EXPECT_EQ(routingUtf8(QebRoutingGraph::describe(add(1)).label), "QebOperator");
}

// The graph of a mixer with two devices, an input and an output bus, a track
// channel and a group, both routed.
QebRoutingGraph routingGraph()
{
    QebRoutingGraph graph;
    graph.devices = {u"First", u"Second"};
    // The last list has one entry for each channel of the bus, and each entry makes one device
    // wire in the layout: 2 + 1 here and 2 for the output bus.
    graph.inputBuses = {{u"In 1", 10, 2, {0, 1}}, {u"In 2", 10, 1, {1}}};
    graph.outputBuses = {{u"Out 1", 11, 2, {0, 0}}};
    // The last list holds indices into graph.channels: 2 is the group and 3 the output. Reordering
    // the channels below would therefore change the routing.
    QebRoutingGraph::Channel track{u"Audio 01", PMixerChannel::kDisk, true, 2, 2, {}, {2}};
    QebRoutingGraph::Channel second{u"Audio 02", PMixerChannel::kDisk, true, 1, 1, {}, {2}};
    QebRoutingGraph::Channel group{u"Group 1", PMixerChannel::kSubmixer, true, 2, 2, {}, {3}};
    QebRoutingGraph::Channel out{u"Stereo Out", PMixerChannel::kOutput, true, 2, 2, {}, {}};
    graph.channels = {track, second, group, out};
    return graph;
}

bool routingOverlap(const QebRoutingScene::Column& a, const QebRoutingScene::Column& b)
{
    // The comparisons are strict, so columns that only share an edge, such as 0 to 10 and 10 to
    // 20, do not overlap.
    return a.left < b.right && b.left < a.right;
}

TEST(RoutingLayout, AChannelRoutedToAGroupShowsAWireIntoTheGroupsColumn)
{
    const QebRoutingScene scene = QebRoutingScene::layOut(routingGraph());
    const QebRoutingScene::Column* track = scene.find(QebRoutingScene::kChannel, 0);
    const QebRoutingScene::Column* second = scene.find(QebRoutingScene::kChannel, 1);
    const QebRoutingScene::Column* group = scene.find(QebRoutingScene::kChannel, 2);
    const QebRoutingScene::Column* out = scene.find(QebRoutingScene::kChannel, 3);
    ASSERT_TRUE(track && second && group && out);
    const double bottom = QebRoutingScene::kTop + QebRoutingScene::kHeight;
    // Counts wires that leave the bottom edge of one column and arrive at the top edge of the
    // other. The heights are compared exactly, so the layout has to use these very values for the
    // ends.
    auto wiresBetween = [&](const QebRoutingScene::Column& from, const QebRoutingScene::Column& into)
    {
        int32 count = 0;
        for (const QebRoutingScene::Wire& wire : scene.wires)
            if (wire.front().y == bottom && wire.front().x > from.left && wire.front().x < from.right &&
                wire.back().y == QebRoutingScene::kTop && wire.back().x > into.left && wire.back().x < into.right)
                ++count;
        return count;
    };
    EXPECT_EQ(wiresBetween(*track, *group), 2) << "one wire per channel of the track's output";
    EXPECT_EQ(wiresBetween(*group, *out), 2);
    // The second source drops onto the first one's run, marked by a dot.
    EXPECT_EQ(wiresBetween(*second, *group), 0);
    ASSERT_EQ(scene.dots.size(), 1u);
    EXPECT_EQ(scene.dots[0].x, second->left + QebRoutingScene::kStep);
    // The group's band lies below the first destination's: the depth grew.
    double lowestIntoGroup = 0, lowestIntoOut = 0;
    // In a wire of six points, wire[1] is its first turn, and a larger y lies lower. The wire's
    // end decides the maximum it counts for: left of the output's column is the group, anything
    // else the output.
    for (const QebRoutingScene::Wire& wire : scene.wires)
        if (wire.size() == 6)
            (wire.back().x < out->left ? lowestIntoGroup : lowestIntoOut) =
                std::max(wire.back().x < out->left ? lowestIntoGroup : lowestIntoOut, wire[1].y);
    EXPECT_GT(lowestIntoOut, lowestIntoGroup);

    // Routed to a track channel instead, no wire: only groups and outputs
    // take them.
    QebRoutingGraph toTrack = routingGraph();
    // Index 1 is "Audio 02", a disk channel. The other feeds are emptied so that no permitted wire
    // into a channel column remains.
    toTrack.channels[0].feeds = {1};
    toTrack.channels[1].feeds = {};
    toTrack.channels[2].feeds = {};
    const QebRoutingScene routed = QebRoutingScene::layOut(toTrack);
    for (const QebRoutingScene::Wire& wire : routed.wires)
        for (const QebRoutingScene::Column& column : routed.columns)
            if (column.role == QebRoutingScene::kChannel)
                EXPECT_FALSE(wire.back().x > column.left && wire.back().x < column.right)
                    << "a wire into " << routingUtf8(column.name);
    EXPECT_TRUE(routed.dots.empty());
}

TEST(RoutingLayout, DeviceHeadersStayInTheDrawingAreaAndOverlapNothing)
{
    for (const bool withInputBuses : {true, false})
    {
        QebRoutingGraph graph = routingGraph();
        if (!withInputBuses) graph.inputBuses.clear();
        const QebRoutingScene scene = QebRoutingScene::layOut(graph);
        const double scale = QebRoutingWindow::scaleOfZoom(QebRoutingWindow::kStartZoom);
        for (size_t i = 0; i < scene.columns.size(); ++i)
        {
            const QebRoutingScene::Column& column = scene.columns[i];
            EXPECT_GE(column.left, 0) << routingUtf8(column.name);
            // Only the right edge is scaled, because kWidth is in pixels while columns are in
            // layout units.
            EXPECT_LE(column.right * scale, QebRoutingView::kWidth) << routingUtf8(column.name);
            for (size_t j = i + 1; j < scene.columns.size(); ++j)
                EXPECT_FALSE(routingOverlap(column, scene.columns[j]))
                    << routingUtf8(column.name) << " and " << routingUtf8(scene.columns[j].name);
        }
        // Every device wire leaves a header and ends on a bus of its side.
        int32 deviceWires = 0;
        // Channel wires start at the columns' bottom, so a start at kTop singles out the device
        // wires, which must first rise above the columns.
        for (const QebRoutingScene::Wire& wire : scene.wires)
            if (wire.front().y == QebRoutingScene::kTop)
            {
                ++deviceWires;
                EXPECT_LT(wire[1].y, QebRoutingScene::kTop);
            }
        EXPECT_EQ(deviceWires, withInputBuses ? 5 : 2);
        // The output side starts after the last channel.
        EXPECT_EQ(scene.columnOrigin, scene.find(QebRoutingScene::kChannel, 3)->right + QebRoutingScene::kStep);
    }
}

TEST(RoutingLayout, OperatorBoxesStandBelowTheNameBandAndStopAtTheColumnsBottom)
{
    QebRoutingGraph graph = routingGraph();
    // Forty boxes are more than the column's height can hold, so the layout has to leave some out.
    // The second channel's single operator checks that boxes are told apart by their channel.
    graph.channels[0].chain.assign(40, QebRoutingGraph::Operator{u"op", {true}});
    graph.channels[1].chain = {QebRoutingGraph::Operator{u"only", {false}}};
    const QebRoutingScene scene = QebRoutingScene::layOut(graph);
    const QebRoutingScene::Column* track = scene.find(QebRoutingScene::kChannel, 0);
    std::vector<const QebRoutingScene::Box*> boxes;
    for (const QebRoutingScene::Box& box : scene.boxes)
        if (box.channel == 0) boxes.push_back(&box);
    ASSERT_FALSE(boxes.empty());
    EXPECT_LT(boxes.size(), 40u);
    EXPECT_EQ(boxes[0]->top, QebRoutingScene::kTop + 26000);
    EXPECT_EQ(boxes[0]->left, track->left + 6000);
    EXPECT_EQ(boxes[1]->top - boxes[0]->top, QebRoutingScene::kBoxPitch);
    EXPECT_LE(boxes.back()->bottom, QebRoutingScene::kTop + QebRoutingScene::kHeight);
}

TEST(RoutingWindowScale, TheZoomSetsPixelsPerLayoutUnit)
{
    // The values follow (zoom + 1) * 0.00005: zoom 12 gives 13 * 0.00005 = 0.00065. Zoom 0 thus
    // still has a scale above zero, and the tolerance is far smaller than one zoom step.
    const struct
    {
        int32 zoom;
        double scale;
    } cases[] = {{0, 0.00005}, {12, 0.00065}, {50, 0.00255}, {100, 0.00505}};
    for (const auto& each : cases)
        EXPECT_NEAR(QebRoutingWindow::scaleOfZoom(each.zoom), each.scale, 1e-9) << each.zoom;
}

} // namespace RoutingWindowTest
