#pragma once
// The performance window: the audio engine's performance meter. Its whole
// content is the skin's template "PerformanceMeter", built with the audio
// mixer device as controller, so the skin decides what the meter shows and
// its controls find the mixer's load and overload values by name. The mixer
// makes it as its view of kind 1000 (at most one at a time) through the maker
// the start-up record "QEBPerformanceWindow" installs; the studio shows it as
// the device window "Qeb Performance".

#include "gui/views/ubaseview.h"

class IController;

class QEBPerformanceWindow : public UBaseView
{
    CM_DECLARE_CLASS_IDENTITY(QEBPerformanceWindow, UBaseView)

    static constexpr const char8* kTemplate = "PerformanceMeter";
    static constexpr int32 kWindowStyle = 0x420F2;
    // Where the window first shows, and its size before the content's.
    static constexpr int32 kInitialLeft = 100;
    static constexpr int32 kInitialTop = 100;
    static constexpr int32 kInitialSize = 100;

    explicit QEBPerformanceWindow(IController* controller);
    QEBPerformanceWindow(const QEBPerformanceWindow& other);
    QEBPerformanceWindow& operator=(const QEBPerformanceWindow&) = delete;
    ~QEBPerformanceWindow() override;
    CmObject* clone() const override { return new QEBPerformanceWindow(*this); }

    // The mixer's maker of its view of kind 1000.
    static UView* make(IController* controller);
    static void startUp();
};
