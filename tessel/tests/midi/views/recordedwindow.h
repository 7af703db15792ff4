#pragma once
// A shown window on the headless display whose drawing is recorded: the
// texts the views under test paint, from the last clear or update on.

#include "base/notify/fdependencies.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"

#include <string>
#include <vector>

namespace MidiViewTesting
{

class RecordedWindow
{
public:
    explicit RecordedWindow(const Veltraxon::Rect& frame = Veltraxon::Rect(0, 0, 400, 300))
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(frame, u"recorded");
        window->show();
        screen = new UScreen(window, &recording);
    }
    ~RecordedWindow()
    {
        window->hide();
        window->releaseRef();
        screen->release();
        UPlatformDisplay::set(nullptr);
    }
    RecordedWindow(const RecordedWindow&) = delete;
    RecordedWindow& operator=(const RecordedWindow&) = delete;

    // Adds the view (the window takes over the reference).
    template <typename View>
    View* show(View* view)
    {
        window->addView(view);
        return view;
    }
    // Delivers the deferred change notices and draws what is invalid now,
    // adding to what was recorded (views that redraw at once are recorded
    // as they draw).
    void flush()
    {
        FDependencies::instance()->flushDeferred(nullptr);
        window->updateNow(true);
    }
    // The same, recording only this update.
    void update()
    {
        FDependencies::instance()->flushDeferred(nullptr);
        recording.clear();
        window->updateNow(true);
    }
    // Draws the whole window.
    void redrawAll()
    {
        window->invalidate();
        update();
    }
    // The texts the last update painted, in order.
    std::vector<std::string> paintedTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& call : recording.getCalls())
        {
            if (call.name != "paint") continue;
            const std::size_t open = call.text.find('"');
            const std::size_t close = call.text.rfind('"');
            if (open != std::string::npos && close > open)
                texts.push_back(call.text.substr(open + 1, close - open - 1));
        }
        return texts;
    }
    bool painted(const std::string& text) const
    {
        for (const std::string& each : paintedTexts())
            if (each == text) return true;
        return false;
    }

    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
};

} // namespace MidiViewTesting
