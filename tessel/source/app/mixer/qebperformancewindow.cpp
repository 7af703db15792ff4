/*
 * Wraps a view built from the skin template in a window of matching size and hands the mixer
 * device a function that makes such windows. Registration runs through a static initializer, after
 * which the mixer reaches the constructor by way of the maker. The frame is set twice, because the
 * content's size is known only once the template has been built.
 */
#include "app/mixer/qebperformancewindow.h"

#include "audio/mixer/qebmixerdevice.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/description/uguidescription.h"

namespace
{

const UTranslatedString kPerformanceWindowTitle(u"Qeb Performance");

FInitializer gPerformanceWindowStart(&QEBPerformanceWindow::startUp, "QEBPerformanceWindow");

// The size a view has that nothing sized.
URect emptyViewFrame()
{
    // A throwaway view is made just to read its default size, then released.
    auto* empty = new UView;
    const URect frame{0, 0, empty->getWidth(), empty->getHeight()};
    empty->releaseRef();
    return frame;
}

} // namespace

QEBPerformanceWindow::QEBPerformanceWindow(IController* controller)
    : UBaseView(URect{kInitialLeft, kInitialTop, kInitialLeft + kInitialSize, kInitialTop + kInitialSize},
                kWindowStyle)
{
    setController(controller);
    UView* content = UGuiDescription::createView(kTemplate, controller);
    const URect size = content ? URect{0, 0, content->getWidth(), content->getHeight()} : emptyViewFrame();
    if (content) addView(content);
    // Content of 300 by 200 gives the frame 100, 100, 400, 300.
    setFrameRect(
        URect{kInitialLeft, kInitialTop, kInitialLeft + size.getWidth(), kInitialTop + size.getHeight()},
        false);
    setTitle(kPerformanceWindowTitle.getText());
    show();
}

QEBPerformanceWindow::QEBPerformanceWindow(const QEBPerformanceWindow& other) : UBaseView(other) {}

QEBPerformanceWindow::~QEBPerformanceWindow() = default;

UView* QEBPerformanceWindow::make(IController* controller)
{
    return new QEBPerformanceWindow(controller);
}

void QEBPerformanceWindow::startUp()
{
    QEBMixerDevice::setPerformanceWindowMaker(&QEBPerformanceWindow::make);
}
