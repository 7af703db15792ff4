/*
 * Draws one named row per audio channel of the mixer, showing how much buffered audio lies behind
 * and ahead of the play position. Idle calls invalidate the view at a limited rate; draw() then
 * fixes one time for the whole pass, and drawRow() fetches the buffered seconds and has rowOf()
 * turn them into rectangles. The window holds the two zoom values and hears their changes in
 * update(), which maps them to the view's scales, so the view has to exist before the values are
 * first applied.
 */
#include "audio/mixer/qebchannelloadwindow.h"

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <atomic>

namespace
{

const UTranslatedString gLoadWindowTitle(u"QEB Channel Load");
// The last repaint of any load view, in milliseconds.
std::atomic<int64> gLoadLastRedraw{0};

constexpr int32 kLoadWindowStyle = 511;
constexpr int32 kLoadValueBoxStyle = 0x98000;
constexpr int32 kLoadPlaying = 2;

} // namespace

// ---------------------------------------------------------------------------
// QebChannelLoadView

QebChannelLoadView::QebChannelLoadView(const Veltraxon::Rect& frame) : UView(frame)
{
    UController::instance().addIdleView(this);
}

QebChannelLoadView::QebChannelLoadView(const QebChannelLoadView& other)
    : UView(other), yScale(other.yScale), xScale(other.xScale)
{
    // Registration goes by object, so a copy needs its own; the destructor removes it either way,
    // or the controller would keep a pointer to a dead view.
    UController::instance().addIdleView(this);
}

QebChannelLoadView::~QebChannelLoadView()
{
    UController::instance().removeIdleView(this);
}

int32 QebChannelLoadView::rowHeight() const
{
    return static_cast<int32>(kRowUnits * yScale);
}

double QebChannelLoadView::nowSeconds(QebProcessRoot* root)
{
    if (TGTransport* transport = TGTransport::getGlobal(); transport && transport->getTransportState() == kLoadPlaying)
        return transport->getPositionSeconds();
    // The `root` argument matters only while the transport is not playing. Without a root, or with
    // a rate of 0, the time is 0 instead of a division by zero.
    if (!root) root = QebProcessRoot::instance();
    const double rate = root ? root->getSharedSampleRate() : 0.0;
    return root && rate > 0.0 ? static_cast<double>(root->getPosition()) / rate : 0.0;
}

double QebChannelLoadView::sampleRate()
{
    if (TGTransport* transport = TGTransport::getGlobal(); transport && transport->getSampleRate() > 0.0)
        return transport->getSampleRate();
    // A result of 0 is possible here and makes bufferedRange() report nothing buffered.
    QebProcessRoot* root = QebProcessRoot::instance();
    return root ? root->getSharedSampleRate() : 0.0;
}

bool QebChannelLoadView::bufferedRange(QEBAudioChannel& channel, double rate, double& a, double& b)
{
    // The loader and the audio thread write the record; it is only read here.
    QEBTimeBuffer* buffer = channel.getTimeBuffer();
    int64 start = 0;
    int64 end = 0;
    if (!buffer || rate <= 0.0 || !buffer->getRange(start, end)) return false;
    a = static_cast<double>(start) / rate;
    b = static_cast<double>(end) / rate;
    return true;
}

QebChannelLoadView::Row QebChannelLoadView::rowOf(double a, double b, double now, int32 top) const
{
    Row row;
    const int32 bottom = static_cast<int32>(top + kRowUnits * yScale);
    row.bar = Veltraxon::Rect(kNameWidth + 1, top + 1, getWidth() - 1, bottom - 1);
    const double half = row.bar.getWidth() / 2.0;
    const double k = 1.0 / xScale;
    if (!(b > now - k && now + k > a)) return row;
    const int32 centre = row.bar.left + static_cast<int32>(half);
    const int32 behind = static_cast<int32>(std::min(half, (now - a) * k * half));
    const int32 ahead = static_cast<int32>(std::min(half, (b - now) * k * half));
    // A start after `now` leaves `behind` at zero or below, and an end before it does the same to
    // `ahead`, so that part stays as Row made it. Small widths leave nothing to fill: `ahead` = 2
    // puts left and right both at centre + 1, which drawRow() skips as empty.
    if (behind > 0) row.behind = Veltraxon::Rect(centre - behind + 1, row.bar.top + 1, centre - 1, row.bar.bottom - 1);
    if (ahead > 0) row.ahead = Veltraxon::Rect(centre + 1, row.bar.top + 1, centre + ahead - 1, row.bar.bottom - 1);
    return row;
}

void QebChannelLoadView::drawRow(UDrawPort& port, QEBAudioChannel& channel, double now, int32 top)
{
    port.setPen(UPen(UColor::kBlack));
    const int32 bottom = static_cast<int32>(top + kRowUnits * yScale);
    Veltraxon::String name(channel.getName());
    name.toWideString();
    port.drawString(name.text16(), Veltraxon::Rect(0, top, kNameWidth, bottom), 0, 0);
    double a = 0.0;
    double b = 0.0;
    const bool buffered = bufferedRange(channel, sampleRate(), a, b);
    const Row row = rowOf(a, b, now, top);
    port.drawRect(row.bar);
    // The bar is drawn for an unbuffered channel too, but `a` and `b` are still 0 then and the two
    // filled parts mean nothing.
    if (!buffered) return;
    if (!row.behind.isEmpty())
    {
        port.setFillColor(17);
        port.fillRect(row.behind);
    }
    if (!row.ahead.isEmpty())
    {
        port.setFillColor(UColor::kGreen);
        port.fillRect(row.ahead);
    }
}

bool QebChannelLoadView::draw(const Veltraxon::Rect& /*update*/)
{
    UDrawPort port(this);
    URect area;
    getLocalRect(area);
    port.setFillColor(UColor::kGray30);
    port.fillRect(area);
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return true;
    const double now = nowSeconds();
    // The rows start one row height down. `y` stays a double so that fractions carry over: at a
    // row height of 30.5 the tops are 30, 61 and 91.
    double y = kRowUnits * yScale;
    for (int32 i = 0; i < mixer->countChannels(); ++i)
    {
        PDeviceNode* node = mixer->getChannel(i);
        // Other nodes take up no row, as `y` moves only after a drawn one; the check also makes
        // the cast below valid.
        if (!node || !node->isA("QEBAudioChannel")) continue;
        drawRow(port, *static_cast<QEBAudioChannel*>(node), now, static_cast<int32>(y));
        y += kRowUnits * yScale;
    }
    return true;
}

void QebChannelLoadView::onIdle(int64 now)
{
    // With the last repaint at 1000, a call at 1040 does nothing and one at 1041 repaints.
    if (now - gLoadLastRedraw.load() <= kRedrawMilliseconds) return;
    gLoadLastRedraw.store(now);
    invalidate();
    if (UWindow* window = getWindow()) window->updateNow(false);
}

// ---------------------------------------------------------------------------
// QebChannelLoadWindow

QebChannelLoadWindow::QebChannelLoadWindow(const Veltraxon::Rect& frame)
    : UDocWindow(frame, kLoadWindowStyle, nullptr)
{
    setTitle(gLoadWindowTitle.getText());
    loadView = new QebChannelLoadView(Veltraxon::Rect(0, 24, frame.getWidth(), frame.getHeight()));
    loadView->setAttachment(static_cast<uint16>(kAttachAll));
    addView(loadView);
    zoom = new UIntValue(0, 100);
    xzoom = new UIntValue(0, 100);
    zoom->setTag(kZoomTag);
    xzoom->setTag(kXZoomTag);
    addView(new UValueBox(URect(0, 0, 20, 16), zoom, kLoadValueBoxStyle));
    addView(new UValueBox(URect(28, 0, 48, 16), xzoom, kLoadValueBoxStyle));
    for (UIntValue* value : {zoom, xzoom})
    {
        value->addDependent(this);
        value->setValue(kStartZoom);
        // Called directly so that the start value reaches the view whether or not setValue()
        // announces it. 25 of 100 gives a y scale of 0.25 * 0.05 + 0.0025 = 0.015, a row height of
        // 30, and an x scale of 2.55.
        update(value, UValue::kChanged);
    }
}

QebChannelLoadWindow::~QebChannelLoadWindow()
{
    for (UIntValue* value : {zoom, xzoom})
    {
        // The window stops being a dependent before it drops its reference, since a value still
        // held elsewhere would go on announcing to a dead window.
        value->removeDependent(this);
        value->releaseRef();
    }
}

void QebChannelLoadWindow::update(CmObject* sender, int32 message)
{
    if (sender && (sender == zoom || sender == xzoom) && loadView)
    {
        const auto* value = static_cast<UValue*>(sender);
        const double normalized = value->getNormalized();
        if (value->getTag() == kZoomTag)
            loadView->setYScale(normalized * 0.05 + 0.0025);
        else
            loadView->setXScale(normalized * 10.0 + 0.05);
        loadView->invalidate();
        return;
    }
    UDocWindow::update(sender, message);
}
