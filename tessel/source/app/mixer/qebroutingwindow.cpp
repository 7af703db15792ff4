/*
 * Draws the mixer's signal routing as a zoomable diagram. Each redraw runs three steps: the mixer
 * is read into a plain graph of devices, buses and channels, the graph is laid out as columns,
 * boxes, wires and dots in abstract units, and the scene is painted with those units scaled to
 * pixels. Graph and scene refer to things by vector index, so the order in which the vectors are
 * filled must stay the same across the steps. The window supplies the mixer as its model and turns
 * its zoom value into the view's scale.
 */
#include "app/mixer/qebroutingwindow.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/operators/qebopdelay.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace
{

const UTranslatedString kRoutingWindowTitle(u"Qeb Routing");

FInitializer gRoutingWindowStart(&QebRoutingWindow::startUp, "QebRoutingWindow");
FTerminator gRoutingWindowEnd(&QebRoutingWindow::shutDown, "QebRoutingWindow");

const UColor kRoutingInputRed(65280, 25600, 25600);
const UColor kRoutingInputLight(61440, 46080, 46080);
const UColor kRoutingOutputGreen(25600, 65280, 25600);
const UColor kRoutingOutputLight(46080, 61440, 46080);

// Each byte becomes one UTF-16 unit without any decoding, so the text has to be ASCII.
std::u16string routingText(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

std::u16string routingName(const Veltraxon::String& name)
{
    return utf16Of(name);
}

// A missing arrangement counts as zero speakers, so the layout reserves no steps for it and draws
// no lines from it.
int32 routingSpeakers(const ASpeakerArrangement* arrangement)
{
    return arrangement ? arrangement->getSpeakerCount() : 0;
}

// The index of the device among `devices` that the port's owner belongs to.
int32 routingDeviceOf(PPort* pin, const std::vector<PDevice*>& devices)
{
    // Only the port's first connection is looked at. From the port at its other end the search
    // climbs the parents until it meets a listed device; -1 means unconnected or owned by
    // something outside the list.
    if (!pin || pin->getConnectionCount() == 0) return -1;
    PPort* other = pin->getConnection(0);
    for (FNode* node = other ? other->getOwner() : nullptr; node; node = node->getParent())
        for (size_t d = 0; d < devices.size(); ++d)
            if (static_cast<FNode*>(devices[d]) == node) return static_cast<int32>(d);
    return -1;
}

QebRoutingGraph::Bus routingBus(QebOpBus* bus, const std::vector<PDevice*>& devices)
{
    QebRoutingGraph::Bus out;
    out.name = routingName(bus->getName());
    out.kind = bus->getBusKind();
    // The width of the bus is taken from its first output alone.
    out.channels = routingSpeakers(bus->getOutputArrangement(0));
    if (bus->isA("QebOpDroskBus"))
    {
        // Every pin adds an entry, even -1 for one without a device, because the layout uses the
        // entry's position as the pin number when it places the wire.
        auto* driver = static_cast<QebOpDroskBus*>(bus);
        for (int32 p = 0; p < driver->pinCount(); ++p)
            out.pinDevices.push_back(routingDeviceOf(driver->pinAt(p), devices));
    }
    return out;
}

// The operator the first connected channel of the pin leads to.
QebOperator* routingPeerOf(QebOperator* op, int32 pin)
{
    // Channels without a peer are passed over: if channel 0 is open and channel 1 leads to an
    // operator, that operator is the answer. Should later channels lead elsewhere, that does not
    // show.
    QebConnectionArrangement* arrangement = op->getOutput(pin);
    if (!arrangement) return nullptr;
    for (int32 c = 0; c < arrangement->getChannelCount(); ++c)
        if (QebSpeakerConnection* connection = arrangement->connectionAt(c); connection && connection->peer)
            return connection->peer;
    return nullptr;
}

QebOperator* routingFirstOperator(QebProcessUnit* unit)
{
    // The loop condition also tests the unit, so a null unit yields no operator, and chainFrom
    // then returns an empty chain.
    for (int32 i = 0; unit && i < unit->getChildCount(); ++i)
        if (QebProcessNode* child = unit->getChild(i); child && child->isA("QebOperator"))
            return static_cast<QebOperator*>(child);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The graph

std::vector<QebOperator*> QebRoutingGraph::chainFrom(QebOperator* first)
{
    std::vector<QebOperator*> chain;
    std::set<QebOperator*> seen;
    // An operator already visited ends the walk, so a loop A, B, A gives the chain A, B instead of
    // running forever.
    for (QebOperator* op = first; op && seen.insert(op).second;)
    {
        chain.push_back(op);
        const int32 outputs = op->getOutputCount();
        // With several outputs only the last one is followed: an operator with three continues at
        // pin 2. What hangs on the other pins stays out of the chain, though describe still
        // records whether they are connected.
        op = outputs > 0 ? routingPeerOf(op, outputs - 1) : nullptr;
    }
    return chain;
}

QebRoutingGraph::Operator QebRoutingGraph::describe(QebOperator* op)
{
    // The label depends on the class: a delay shows its length, a splitter its send table, a track
    // bus its tag. Anything else, including a bus of another kind, shows its class name.
    Operator out;
    char text[160];
    if (op->isA("QebOpDelay"))
    {
        std::snprintf(text, sizeof text, "delay: %d", static_cast<QebOpDelay*>(op)->getDelay());
        out.label = routingText(text);
    }
    else if (op->isA("QebOpChannelSplitter"))
    {
        // Index i stands for send i; its entry is the output pin that carries
        // it, 0 (the thru output) for a send the splitter does not have.
        auto* splitter = static_cast<QebOpChannelSplitter*>(op);
        std::string pairs;
        for (int32 i = 0; i < 8; ++i)
        {
            // A splitter with two sends reads "0:1 1:2 2:0 3:0" and so on up to "7:0". The table
            // has eight entries whatever the send count, so a ninth send would not appear.
            std::snprintf(text, sizeof text, "%d:%d ", i, i < splitter->getSendCount() ? i + 1 : 0);
            pairs += text;
        }
        out.label = routingText(pairs.c_str());
    }
    else if (op->isA("QebOpBus") && static_cast<QebOpBus*>(op)->getBusKind() == QebOpBus::kTrack)
    {
        std::snprintf(text, sizeof text, "pre: %d", static_cast<QebOpBus*>(op)->getBusTag());
        out.label = routingText(text);
    }
    else
        out.label = routingText(op->className());
    // One flag per output pin, in pin order, since drawScene derives the pin's horizontal place
    // from the index.
    for (int32 pin = 0; pin < op->getOutputCount(); ++pin)
        out.outputs.push_back(routingPeerOf(op, pin) != nullptr);
    return out;
}

QebRoutingGraph QebRoutingGraph::ofMixer(QEBMixerDevice* mixer)
{
    QebRoutingGraph graph;
    // A view whose window has no mixer model passes null here and gets an empty graph, which draws
    // as bare background.
    if (!mixer) return graph;
    // Our driver layer runs one device at a time.
    std::vector<PDevice*> devices;
    if (PDroskManager* manager = PDroskManager::instance())
        if (PDevice* device = manager->getCurrentDevice()) devices.push_back(device);
    // The names go in the same order as the device pointers, because the pin entries made by
    // routingBus are indexes that the layout applies to the names.
    for (PDevice* device : devices)
        graph.devices.push_back(routingName(device->getTitleString()));

    QebMixerBusList& buses = mixer->getBusList();
    // A null bus is skipped, so an index in the graph can be lower than the bus's index in the
    // mixer. The layout uses the graph's index only.
    for (int32 i = 0; i < buses.countBuses(QebMixerBusList::kDriverInputMask); ++i)
        if (QebOpBus* bus = buses.getBus(QebMixerBusList::kDriverInputMask, i))
            graph.inputBuses.push_back(routingBus(bus, devices));
    for (int32 i = 0; i < buses.countBuses(QebMixerBusList::kDriverOutputMask); ++i)
        if (QebOpBus* bus = buses.getBus(QebMixerBusList::kDriverOutputMask, i))
            graph.outputBuses.push_back(routingBus(bus, devices));

    std::vector<QEBChannel*> channels;
    // The first null channel ends the list; no count is asked for.
    for (int32 i = 0; QEBChannel* channel = mixer->getChannelAtIndex(i); ++i)
        channels.push_back(channel);
    std::vector<QebProcessUnit*> units;
    for (QEBChannel* channel : channels)
    {
        Channel entry;
        entry.name = routingName(channel->getTitleString());
        entry.kind = channel->getKind();
        entry.colour = channel->kindColor();
        QebProcessChannel* unit = channel->getProcessChannel();
        entry.hasUnit = unit != nullptr;
        entry.channels = routingSpeakers(channel->getArrangement());
        entry.outputChannels = routingSpeakers(channel->getOutputArrangement());
        // A channel without a processing unit keeps an empty chain but still gets its entry, and
        // so its column.
        if (unit)
            for (QebOperator* op : chainFrom(routingFirstOperator(unit)))
                entry.chain.push_back(describe(op));
        // Null units are pushed too, so that units[i] and graph.channels[i] stay the same channel;
        // the search for feeds below relies on this.
        units.push_back(unit);
        graph.channels.push_back(std::move(entry));
    }
    // Feeds need a second pass, since a channel may lead to one that comes later in the list. If
    // channel 0's unit outputs to the unit of channel 3, channel 0 gets the feed 3. Targets that
    // belong to no listed channel are dropped, as is a channel's own unit.
    for (size_t s = 0; s < units.size(); ++s)
        for (int32 o = 0; units[s] && o < units[s]->outputUnitCount(); ++o)
        {
            QebProcessUnit* target = units[s]->outputUnitAt(o);
            for (size_t d = 0; target && d < units.size(); ++d)
                if (d != s && units[d] == target) graph.channels[s].feeds.push_back(static_cast<int32>(d));
        }
    return graph;
}

// ---------------------------------------------------------------------------
// The layout

const QebRoutingScene::Column* QebRoutingScene::find(Role role, int32 index) const
{
    // The result points into the columns vector, and adding a column may move its storage. That is
    // why layOut calls this only after the last column has been placed.
    for (const Column& column : columns)
        if (column.role == role && column.index == index) return &column;
    return nullptr;
}

QebRoutingScene QebRoutingScene::layOut(const QebRoutingGraph& graph)
{
    QebRoutingScene scene;
    const double devices = static_cast<double>(graph.devices.size());
    // Adds a column and returns its right edge, from which the callers place what comes next.
    auto addColumn = [&scene](Role role, double left, const std::u16string& name, int32 index)
    {
        scene.columns.push_back(Column{role, left, left + kColumnWidth, name, index});
        return left + kColumnWidth;
    };
    // The input headers share the room left of the first input bus, one
    // every 86000 units, so that none leaves the area or meets a bus.
    for (size_t d = 0; d < graph.devices.size(); ++d)
        addColumn(kInputDevice, 6000 + 86000 * static_cast<double>(d), graph.devices[d],
                  static_cast<int32>(d));

    auto placeBuses = [&](const std::vector<QebRoutingGraph::Bus>& buses, Role role, double x)
    {
        for (size_t j = 0; j < buses.size(); ++j)
        {
            // The gap before a bus grows with its channels: a stereo bus starts two steps plus
            // 12000 units right of the previous edge, a mono bus one step plus 12000.
            x += kStep * buses[j].channels + 12000;
            x = addColumn(role, x, buses[j].name, static_cast<int32>(j));
        }
        return x;
    };
    const double inputEnd = placeBuses(graph.inputBuses, kInputBus, 86000 * devices + 6000);

    // One device and no input buses put the starting point at 86000; with input buses it lies
    // 86000 right of the last one.
    double x = graph.inputBuses.empty() ? 86000 * devices : inputEnd + 86000;
    double lastChannelRight = x;
    std::vector<const Column*> channelColumns(graph.channels.size(), nullptr);
    for (size_t j = 0; j < graph.channels.size(); ++j)
    {
        const QebRoutingGraph::Channel& channel = graph.channels[j];
        // Leaves one step more than the channel has speakers, which is where wires climb on their
        // way into a destination. For a stereo channel that is three steps, and the second line of
        // a stereo source climbs exactly three steps left of the column.
        if (channel.hasUnit) x += kStep * channel.channels + kStep;
        lastChannelRight = addColumn(kChannel, x, channel.name, static_cast<int32>(j));
        // This colours the column just added, so it has to follow addColumn directly.
        scene.columns.back().fill = channel.colour;
        x += 92000;
    }
    // The output area begins one step right of the last channel, or of the starting point when
    // there are no channels.
    scene.columnOrigin = lastChannelRight + kStep;
    const double outputEnd = placeBuses(graph.outputBuses, kOutputBus, scene.columnOrigin);
    for (size_t d = 0; d < graph.devices.size(); ++d)
        addColumn(kOutputDevice, outputEnd + kStep + 86000 * static_cast<double>(d), graph.devices[d],
                  static_cast<int32>(d));

    const double bottom = kTop + kHeight;
    // The operators of each channel, boxes one below the other.
    for (size_t j = 0; j < graph.channels.size(); ++j)
    {
        const Column* column = scene.find(kChannel, static_cast<int32>(j));
        // The first box starts below the column's 3000 border, the name band and a further gap of
        // 3000.
        double top = kTop + 3000 + kNameBand + 3000;
        for (const QebRoutingGraph::Operator& op : graph.channels[j].chain)
        {
            // What would lie below the column is not drawn.
            if (top + kBoxHeight > bottom - 3000) break;
            scene.boxes.push_back(Box{column->left + 6000, top, column->right - 6000, top + kBoxHeight,
                                      op.label, op.outputs, static_cast<int32>(j)});
            top += kBoxPitch;
        }
    }

    // Devices to their buses: every wire one level higher than the one before.
    auto deviceWires = [&](const std::vector<QebRoutingGraph::Bus>& buses, Role busRole, Role deviceRole)
    {
        // Vertical positions grow downwards, so subtracting a step raises the next wire. The level
        // starts afresh for the inputs and for the outputs.
        double level = kTop - kStep;
        for (size_t d = 0; d < graph.devices.size(); ++d)
        {
            const Column* header = scene.find(deviceRole, static_cast<int32>(d));
            for (size_t b = 0; b < buses.size(); ++b)
            {
                const Column* bus = scene.find(busRole, static_cast<int32>(b));
                for (size_t p = 0; p < buses[b].pinDevices.size(); ++p)
                {
                    // Device indexes start at 0, so a pin marked -1 matches none and gets no wire.
                    if (buses[b].pinDevices[p] != static_cast<int32>(d)) continue;
                    // All wires of one device leave its header at the same place, while at the bus
                    // end pin p has its own place p + 1 steps from the left edge.
                    const double from = header->left + kStep * static_cast<double>(d + 1);
                    const double to = bus->left + kStep * static_cast<double>(p + 1);
                    // Up from the header, across at this wire's own level, and down onto the top
                    // of the bus.
                    scene.wires.push_back(Wire{{from, kTop}, {from, level}, {to, level}, {to, kTop}});
                    level -= kStep;
                }
            }
        }
    };
    deviceWires(graph.inputBuses, kInputBus, kInputDevice);
    deviceWires(graph.outputBuses, kOutputBus, kOutputDevice);

    // Into groups and outputs: a band below the columns per destination.
    double depth = 0;
    for (size_t d = 0; d < graph.channels.size(); ++d)
    {
        const QebRoutingGraph::Channel& destination = graph.channels[d];
        // Only submixers and outputs are drawn as destinations; a feed into a channel of another
        // kind stays in the graph without a wire.
        if (destination.kind != PMixerChannel::kSubmixer && destination.kind != PMixerChannel::kOutput)
            continue;
        const Column* into = scene.find(kChannel, static_cast<int32>(d));
        bool first = true;
        for (size_t s = 0; s < graph.channels.size(); ++s)
        {
            const QebRoutingGraph::Channel& source = graph.channels[s];
            if (std::find(source.feeds.begin(), source.feeds.end(), static_cast<int32>(d)) ==
                source.feeds.end())
                continue;
            const Column* from = scene.find(kChannel, static_cast<int32>(s));
            for (int32 i = 0; i < source.outputChannels; ++i)
            {
                const double step = kStep * (i + 1);
                const double dropX = from->left + step;
                // Each speaker of the source runs at its own height within the destination's band,
                // and depth moves the band below those of earlier destinations.
                const double runY = bottom + step + depth;
                // The first source draws the whole path: down, across beneath the columns, up
                // beside the destination, over its top edge and in. Later sources add just a drop
                // and a dot at the same heights. With two stereo sources, the first gives two
                // wires of six points and the second two short drops with two dots.
                if (first)
                {
                    const double aside = into->left - kStep * (i + 2);
                    const double above = kTop - step;
                    scene.wires.push_back(Wire{{dropX, bottom},
                                               {dropX, runY},
                                               {aside, runY},
                                               {aside, above},
                                               {into->left + step, above},
                                               {into->left + step, kTop}});
                }
                else
                {
                    scene.wires.push_back(Wire{{dropX, bottom}, {dropX, runY}});
                    scene.dots.push_back(Point{dropX, runY});
                }
            }
            first = false;
        }
        // A stereo destination uses up three steps: its lines lie one and two steps below the
        // columns, and those of the next destination begin at four. The band is used up even if
        // nothing feeds the destination.
        depth += kStep * destination.channels + kStep;
    }
    return scene;
}

// ---------------------------------------------------------------------------
// The view

QebRoutingView::QebRoutingView() : UView(URect(0, 0, kWidth, kHeight)) {}

QebRoutingView::QebRoutingView(const QebRoutingView& other) : UView(other), scale(other.scale) {}

// The mixer is looked up through the window on each call and not stored here. Outside a window, or
// with a model of another class, the result is null.
QEBMixerDevice* QebRoutingView::getMixer()
{
    UWindow* window = getWindow();
    CmObject* model = window ? window->getModel() : nullptr;
    return model && model->isA("QEBMixerDevice") ? static_cast<QEBMixerDevice*>(model) : nullptr;
}

namespace
{

int32 routingPixels(double units, double scale)
{
    // Rounds towards zero, so 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int32>(std::trunc(units * scale));
}

URect routingRect(double left, double top, double right, double bottom, double scale)
{
    return URect(routingPixels(left, scale), routingPixels(top, scale), routingPixels(right, scale),
                 routingPixels(bottom, scale));
}

void routingPen(UDrawPort& port, const UColor& colour, double units, double scale)
{
    UPen pen(colour);
    // At the smallest zoom 2000 units come to 0.1 pixel, so without the lower bound of 1 the width
    // would be 0.
    pen.setWidth(std::max(1, routingPixels(units, scale)));
    port.setPen(pen);
}

void routingFill(UDrawPort& port, const URect& r, const UColor& colour)
{
    port.setBrush(UBrush(colour));
    port.fillRect(r);
}

// Centred when it fits; else from the left, so that its start shows.
void routingLabel(UDrawPort& port, const std::u16string& text, const URect& r)
{
    const int32 align = port.getStringWidth(text.c_str()) > r.getWidth() ? UDrawDevice::kAlignLeft : 0;
    port.drawString(text.c_str(), r, align, 0);
}

// A header or bus column: framed, filled inset, its name at the top.
void routingColumn(UDrawPort& port, const QebRoutingScene::Column& column, const UColor& fill, double scale)
{
    using Scene = QebRoutingScene;
    const URect outer =
        routingRect(column.left, Scene::kTop, column.right, Scene::kTop + Scene::kHeight, scale);
    // The clip is narrowed to the part of the column inside the current one, which keeps a long
    // name from spilling out. The old clip has to be put back at the end, or whatever is drawn
    // next would be cut to this column.
    URect clip;
    port.getClipRect(clip);
    URect inside = outer;
    inside.bound(clip);
    port.setClipRect(inside);
    routingPen(port, UColor(0), 2000, scale);
    port.drawRect(outer);
    // The fill is inset by 3000 on each side so that it leaves the frame drawn before it visible.
    routingFill(port,
                routingRect(column.left + 3000, Scene::kTop + 3000, column.right - 3000,
                            Scene::kTop + Scene::kHeight - 3000, scale),
                fill);
    port.setPenColor(0);
    routingLabel(port, column.name,
                 routingRect(column.left + 3000, Scene::kTop + 3000, column.right - 3000,
                             Scene::kTop + 3000 + Scene::kNameBand, scale));
    port.setClipRect(clip);
}

} // namespace

void QebRoutingView::drawScene(UDrawPort& port, const QebRoutingScene& scene, double scale,
                               const Veltraxon::Rect& update)
{
    // The order of drawing decides what covers what: background, columns, operator boxes, wires,
    // then dots on top.
    port.setFillColor(4);
    port.fillRect(update);
    for (const QebRoutingScene::Column& column : scene.columns)
    {
        switch (column.role)
        {
        case QebRoutingScene::kInputDevice:
            routingColumn(port, column, kRoutingInputRed, scale);
            break;
        case QebRoutingScene::kInputBus:
            routingColumn(port, column, kRoutingInputLight, scale);
            break;
        case QebRoutingScene::kChannel:
            routingColumn(port, column, column.fill, scale);
            break;
        case QebRoutingScene::kOutputBus:
            routingColumn(port, column, kRoutingOutputLight, scale);
            break;
        case QebRoutingScene::kOutputDevice:
            routingColumn(port, column, kRoutingOutputGreen, scale);
            break;
        }
    }
    URect clip;
    port.getClipRect(clip);
    for (const QebRoutingScene::Box& box : scene.boxes)
    {
        const URect r = routingRect(box.left, box.top, box.right, box.bottom, scale);
        port.setFillColor(4);
        port.fillRect(r);
        routingPen(port, UColor(0), 2000, scale);
        port.drawRect(r);
        for (size_t i = 0; i < box.outputs.size(); ++i)
        {
            const double x = box.left + QebRoutingScene::kStep * static_cast<double>(i + 1);
            routingFill(port, routingRect(x - 2000, box.bottom, x + 2000, box.bottom + 4000, scale),
                        UColor(0));
            // An open output shows only the short stub under the box. A connected one also gets a
            // second mark lower down and a line of 32000 units towards the next box.
            if (!box.outputs[i]) continue;
            routingFill(port, routingRect(x - 2000, box.bottom + 8000, x + 2000, box.bottom + 12000, scale),
                        UColor(0));
            routingPen(port, UColor(12), 2000, scale);
            port.moveTo(Veltraxon::Point(routingPixels(x, scale), routingPixels(box.bottom, scale)));
            port.lineTo(Veltraxon::Point(routingPixels(x, scale), routingPixels(box.bottom + 32000, scale)));
        }
        // The clip is narrowed for the label alone, because the pin marks and lines above lie
        // outside the box and would be cut off.
        URect inside = r;
        inside.bound(clip);
        port.setClipRect(inside);
        port.setPenColor(12);
        routingLabel(port, box.label, r);
        port.setClipRect(clip);
    }
    routingPen(port, UColor(0), 3000, scale);
    // A wire of six points gives five segments. Comparing i + 1 with the size also covers an empty
    // wire, where size() - 1 would wrap around.
    for (const QebRoutingScene::Wire& wire : scene.wires)
        for (size_t i = 0; i + 1 < wire.size(); ++i)
        {
            port.moveTo(Veltraxon::Point(routingPixels(wire[i].x, scale), routingPixels(wire[i].y, scale)));
            port.lineTo(
                Veltraxon::Point(routingPixels(wire[i + 1].x, scale), routingPixels(wire[i + 1].y, scale)));
        }
    for (const QebRoutingScene::Point& dot : scene.dots)
        routingFill(port, routingRect(dot.x - 4000, dot.y - 4000, dot.x + 4000, dot.y + 4000, scale),
                    UColor(0));
}

bool QebRoutingView::draw(const Veltraxon::Rect& update)
{
    UDrawPort port(this);
    // Graph and scene are built anew from the mixer for each draw and nothing is cached, so a
    // redraw is enough to show changed routing.
    drawScene(port, QebRoutingScene::layOut(QebRoutingGraph::ofMixer(getMixer())), scale, update);
    return UView::draw(update);
}

// ---------------------------------------------------------------------------
// The window

QebRoutingWindow::QebRoutingWindow(const URect& frame, QEBMixerDevice* mixer)
    : UDocWindow(frame, kStyle, kRoutingWindowTitle.getText())
{
    // This is the model that QebRoutingView::getMixer reads back through the window.
    setModel(mixer);
    view = new QebRoutingView;
    scroller = new UScrollView(URect(4, 20, getWidth() - 4, getHeight() - 4), view,
                               UScrollView::kHorizontalBar | UScrollView::kVerticalBar | UScrollView::kFrame);
    scroller->setAttachment(UView::kAttachAll);
    addView(scroller);
    zoom = new UIntValue(0, 100);
    // Makes the window the value's controller, so a change of zoom arrives in update with the
    // value as subject.
    zoom->setController(this, kZoomTag, false);
    // Wide enough for three digits beside the box's arrows.
    zoomBox = new UValueBox(URect(4, 2, 4 + kZoomBoxWidth, 18), zoom);
    addView(zoomBox);
    zoom->setValue(kStartZoom);
    // The scale is set directly as well, so the view starts at the right size without depending on
    // a notice from the value.
    view->setScale(scaleOfZoom(zoom->getValue()));
}

QebRoutingWindow::~QebRoutingWindow()
{
    if (zoom)
    {
        // The window withdraws as controller before giving up its reference. The zoom box was
        // given the same value, so the value may live on, and it must not notify a window that is
        // gone.
        zoom->setController(nullptr, kZoomTag, false);
        zoom->releaseRef();
    }
}

double QebRoutingWindow::scaleOfZoom(int32 zoom)
{
    const float normalized = static_cast<float>(zoom) / 100.0f;
    // Zoom 0 gives 0.00005 pixels per unit, 50 gives 0.00255 and 100 gives 0.00505. The added
    // constant keeps the scale above zero at the bottom of the range, so the diagram never
    // collapses to a point.
    return normalized * 0.005 + 0.00005;
}

void QebRoutingWindow::update(CmObject* subject, int32 message)
{
    // The test for null keeps a notice without a subject from matching a zoom that is itself null.
    // Zoom changes are dealt with here and not passed on to the base class.
    if (subject && subject == zoom)
    {
        if (view)
        {
            view->setScale(scaleOfZoom(zoom->getValue()));
            view->invalidate();
        }
        return;
    }
    UDocWindow::update(subject, message);
}

UWindow* QebRoutingWindow::make(QEBMixerDevice* mixer)
{
    auto* window = new QebRoutingWindow(URect(60, 60, 960, 660), mixer);
    // The desktop holds it from here on; closing it lets it go.
    window->attachToDesktop();
    // Gives up the reference from new, which must come after attaching: until the desktop holds
    // the window, this is the reference that keeps it alive.
    window->releaseRef();
    window->show();
    return window;
}

void QebRoutingWindow::startUp()
{
    QEBMixerDevice::setRoutingWindowMaker(&QebRoutingWindow::make);
}

void QebRoutingWindow::shutDown()
{
    // Clears the maker at termination, so that the mixer device no longer holds a pointer to this
    // class's function.
    QEBMixerDevice::setRoutingWindowMaker(nullptr);
}
