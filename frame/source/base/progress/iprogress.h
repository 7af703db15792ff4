#pragma once
// The host's progress display as plug-ins and the host's own long operations
// reach it: through the host classes, by this identifier. Each request makes
// a new display object; releasing its last reference closes what it shows.
// The display itself (a dialog of the GUI layer) registers the host class at
// start-up, so that code below the GUI can ask for it; without the GUI the
// host classes answer none.

#include "base/object/funknown.h"

namespace Veltraxon
{

// Slot order is fixed: plug-ins built against this header call by position.
class IProgress : public FUnknown
{
public:
    // Result codes of the operations.
    static constexpr tresult kDone = 0;
    static constexpr tresult kNotApplicable = 1;
    static constexpr tresult kRefused = 4;
    static constexpr tresult kNoDialog = 5;
    // Kinds of start.
    static constexpr int32 kWithTimeLine = 1;
    static constexpr int32 kMultiStep = 2;
    static constexpr int32 kBusy = 3;

    // The cancel flag stays the caller's (null for none); the dialog clears
    // it when it opens and sets it when the user aborts.
    virtual tresult start(int32 kind, const char16* title, bool* cancelFlag) = 0;
    virtual tresult setMinimum(int32 value) = 0;
    virtual tresult setMaximum(int32 value) = 0;
    virtual tresult setValue(int32 value) = 0;
    virtual tresult setText(const char16* text) = 0;
    virtual tresult setSubMaximum(int32 value) = 0;
    virtual tresult advance(int32 delta) = 0;
    virtual tresult setSubText(const char16* text) = 0;
    virtual tresult show() = 0;
    virtual tresult finish() = 0;

    static const FUID iid;

protected:
    ~IProgress() = default;
};

} // namespace Veltraxon
