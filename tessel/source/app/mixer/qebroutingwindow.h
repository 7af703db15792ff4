#pragma once
// The routing window: a read-only picture of the signal flow the audio mixer
// built, for checking routing and latency. The running graph is read into a
// plain description (QebRoutingGraph), laid out in layout units
// (QebRoutingScene) and drawn at the zoom's scale. Left to right: the audio
// devices, the input buses, every channel with the chain of operators it
// runs, the output buses and the devices again, with the wires between them.
//
// The window's model is the mixer device, so that the mixer finds it by
// class and model when a channel's output routing changes and invalidates
// it, and closes it when it goes; the mixer opens it through the maker the start-up record
// "QebRoutingWindow" installs, which also answers ("Devices", "Routing").

#include "base/strings/vstring.h"
#include "gui/graphics/ucolor.h"
#include "gui/views/uview.h"
#include "gui/windows/udocwindow.h"

#include <string>
#include <vector>

class QEBMixerDevice;
class QebOperator;
class UDrawPort;
class UIntValue;
class UScrollView;
class UValueBox;

// What the routing view shows, read from the mixer once per drawing.
struct QebRoutingGraph
{
    struct Operator
    {
        std::u16string label;
        // One entry per output pin: whether it is connected to an operator.
        std::vector<bool> outputs;
    };
    struct Bus
    {
        std::u16string name;
        int32 kind = 0;
        int32 channels = 0;
        // Per pin, the index of the device its port belongs to; -1 for none.
        std::vector<int32> pinDevices;
    };
    struct Channel
    {
        std::u16string name;
        int32 kind = 0;
        bool hasUnit = false;
        // Audio channels of the unit, and of its output.
        int32 channels = 0;
        int32 outputChannels = 0;
        std::vector<Operator> chain;
        // The channels (indexes into `channels`) whose units this one feeds.
        std::vector<int32> feeds;
        // The channel's kind colour (QEBChannel::kindColor), its column's fill.
        UColor colour{UColor::kWhite};
    };

    std::vector<std::u16string> devices;
    std::vector<Bus> inputBuses;
    std::vector<Bus> outputBuses;
    std::vector<Channel> channels;

    // The running graph; empty without mixer.
    static QebRoutingGraph ofMixer(QEBMixerDevice* mixer);
    // The operators drawn for a unit: each the one the last output of the one
    // before is connected to. It ends at an operator without outputs, whose
    // last output is unconnected, or one already in the chain (a graph
    // routed back must not loop the drawing).
    static std::vector<QebOperator*> chainFrom(QebOperator* first);
    static Operator describe(QebOperator* op);
};

// The layout of a graph in layout units; the view multiplies by its scale.
struct QebRoutingScene
{
    static constexpr double kColumnWidth = 80000;
    static constexpr double kTop = 44000;
    static constexpr double kHeight = 500000;
    static constexpr double kStep = 6000;
    static constexpr double kNameBand = 20000;
    static constexpr double kBoxHeight = 20000;
    static constexpr double kBoxPitch = 32000;

    enum Role : int32
    {
        kInputDevice,
        kInputBus,
        kChannel,
        kOutputBus,
        kOutputDevice,
    };
    struct Column
    {
        Role role = kChannel;
        double left = 0;
        double right = 0;
        std::u16string name;
        // The index into the graph's list of its role.
        int32 index = 0;
        // A channel column's fill, its channel's kind colour.
        UColor fill{UColor::kWhite};
    };
    struct Box
    {
        double left = 0, top = 0, right = 0, bottom = 0;
        std::u16string label;
        std::vector<bool> outputs;
        int32 channel = 0;
    };
    struct Point
    {
        double x = 0, y = 0;
    };
    using Wire = std::vector<Point>;

    std::vector<Column> columns;
    std::vector<Box> boxes;
    std::vector<Wire> wires;
    // Where a further source's drop meets a destination's run.
    std::vector<Point> dots;
    // The left edge at which the output buses start.
    double columnOrigin = 0;

    static QebRoutingScene layOut(const QebRoutingGraph& graph);
    const Column* find(Role role, int32 index) const;
};

class QebRoutingView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(QebRoutingView, UView)

    static constexpr int32 kWidth = 10000;
    static constexpr int32 kHeight = 8000;

    QebRoutingView();
    QebRoutingView(const QebRoutingView& other);
    QebRoutingView& operator=(const QebRoutingView&) = delete;
    CmObject* clone() const override { return new QebRoutingView(*this); }

    bool draw(const Veltraxon::Rect& update) override;

    double getScale() const { return scale; }
    void setScale(double value) { scale = value; }
    // The mixer the view shows: its window's model.
    QEBMixerDevice* getMixer();

    // The scene drawn into a port at a scale: the view's drawing, and the
    // benchmark's.
    static void drawScene(UDrawPort& port, const QebRoutingScene& scene, double scale,
                          const Veltraxon::Rect& update);

private:
    double scale = 0.001;
};

class QebRoutingWindow : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(QebRoutingWindow, UDocWindow)

    static constexpr int32 kStyle = 511;
    static constexpr int32 kZoomTag = 1000;
    static constexpr int32 kStartZoom = 12;
    static constexpr int32 kZoomBoxWidth = 40;

    QebRoutingWindow(const URect& frame, QEBMixerDevice* mixer);
    QebRoutingWindow(const QebRoutingWindow&) = delete;
    QebRoutingWindow& operator=(const QebRoutingWindow&) = delete;
    ~QebRoutingWindow() override;

    // The zoom's notice sets the view's scale.
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;

    // Pixels per layout unit at a zoom of 0 to 100.
    static double scaleOfZoom(int32 zoom);

    QebRoutingView* getView() const { return view; }
    UIntValue* getZoom() const { return zoom; }

    // The mixer's maker: a new window on the desktop.
    static UWindow* make(QEBMixerDevice* mixer);
    static void startUp();
    static void shutDown();

private:
    QebRoutingView* view = nullptr;
    UScrollView* scroller = nullptr;
    UValueBox* zoomBox = nullptr;
    UIntValue* zoom = nullptr;
};
