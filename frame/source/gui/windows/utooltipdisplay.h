#pragma once
// A tool-tip display that publishes the description of the view under the
// mouse as the text value "tipValue", so that a text view bound to it (a
// status or info line) shows it live. With a filter it follows only tips in
// that window.

#include "gui/values/fcontroller.h"
#include "gui/windows/utooltipcollection.h"

class UStringValue;

class UToolTipDisplay : public FController, public IToolTipDisplay
{
    CM_DECLARE_CLASS_IDENTITY(UToolTipDisplay, FController)

    explicit UToolTipDisplay(UView* filter = nullptr);
    UToolTipDisplay(const UToolTipDisplay&) = delete;
    UToolTipDisplay& operator=(const UToolTipDisplay&) = delete;
    ~UToolTipDisplay() override;
    CmObject* clone() const override { return nullptr; }

    // The followed view went (message 2): stop following it.
    void update(CmObject* sender, int32 code) override;
    UValue* findValue(const char8* name) override;
    void showTip(UWindow* window, const Veltraxon::Point& where, UView* view) override;
    void hide();
    // `where` in the view's coordinates.
    void updateText(const Veltraxon::Point& where);
    // "Idle": follows the mouse over the view.
    bool notify(FMessage& message) override;

    UView* getView() const { return view; }
    UStringValue* getTipValue() const { return value; }

private:
    UView* filter;
    UStringValue* value;
    UView* view = nullptr;
    UPoint position;
    bool idle = false;
};
