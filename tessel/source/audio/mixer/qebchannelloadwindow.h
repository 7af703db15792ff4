#pragma once
// A diagnostic window: for every audio channel of the mixer, how far its
// playback buffer reaches around the play position, as a bar centred on
// "now" (behind in one colour, ahead in another). Two value boxes set the
// row height and the time zoom. The view only reads what the audio and
// loader threads write (the buffer ranges and the engine position, through
// their atomic fields) and never writes them.

#include "gui/views/uview.h"
#include "gui/windows/udocwindow.h"

class QEBAudioChannel;
class QebProcessRoot;
class UIntValue;

class QebChannelLoadView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(QebChannelLoadView, UView)

    static constexpr double kRowUnits = 2000.0;
    static constexpr int32 kNameWidth = 200;
    static constexpr int64 kRedrawMilliseconds = 40;

    explicit QebChannelLoadView(const Veltraxon::Rect& frame);
    QebChannelLoadView(const QebChannelLoadView& other);
    QebChannelLoadView& operator=(const QebChannelLoadView&) = delete;
    ~QebChannelLoadView() override;
    CmObject* clone() const override { return new QebChannelLoadView(*this); }

    bool draw(const Veltraxon::Rect& update) override;
    // At most 25 repaints a second, shared by every load view.
    void onIdle(int64 now) override;

    double getYScale() const { return yScale; }
    double getXScale() const { return xScale; }
    void setYScale(double scale) { yScale = scale; }
    void setXScale(double scale) { xScale = scale; }
    int32 rowHeight() const;

    // The play position in seconds: the transport's while it plays, else
    // the engine's (of `root`, the program's by default).
    static double nowSeconds(QebProcessRoot* root = nullptr);
    // The seconds the channel's newest buffer record spans at `rate`; false
    // when it holds nothing.
    static bool bufferedRange(QEBAudioChannel& channel, double rate, double& start, double& end);
    // The transport's rate, else the engine's.
    static double sampleRate();
    // The parts of one row at `top`: the bar area, and the filled behind and
    // ahead rectangles (empty when nothing is buffered near now).
    struct Row
    {
        Veltraxon::Rect bar;
        Veltraxon::Rect behind;
        Veltraxon::Rect ahead;
    };
    Row rowOf(double bufferStart, double bufferEnd, double now, int32 top) const;

private:
    void drawRow(class UDrawPort& port, QEBAudioChannel& channel, double now, int32 top);

    double yScale = 1.0;
    double xScale = 8.0;
};

class QebChannelLoadWindow : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(QebChannelLoadWindow, UDocWindow)

    static constexpr int32 kZoomTag = 1000;
    static constexpr int32 kXZoomTag = 1001;
    static constexpr int32 kStartZoom = 25;

    explicit QebChannelLoadWindow(const Veltraxon::Rect& frame);
    QebChannelLoadWindow(const QebChannelLoadWindow&) = delete;
    QebChannelLoadWindow& operator=(const QebChannelLoadWindow&) = delete;
    ~QebChannelLoadWindow() override;
    CmObject* clone() const override { return nullptr; }

    // "zoom" sets the row height, "xzoom" the time zoom.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    QebChannelLoadView* getLoadView() const { return loadView; }
    UIntValue* getZoom() const { return zoom; }
    UIntValue* getXZoom() const { return xzoom; }

private:
    QebChannelLoadView* loadView = nullptr;
    UIntValue* zoom = nullptr;
    UIntValue* xzoom = nullptr;
};
