#pragma once
// What other modules hook into the keyboard and the focus order.

#include "base/object/funknown.h"

#include <cstdint>

class UKeyCode;
class UView;

// Sees every key before the windows do; true consumes it.
class IKeyboardHook : public Veltraxon::FUnknown
{
public:
    virtual bool onKeyDown(const UKeyCode& key) = 0;
    virtual bool onKeyUp(const UKeyCode& key) = 0;

protected:
    ~IKeyboardHook() = default;
};

// A container that decides where the focus goes from one of its views (the
// track control list). Answers null for no opinion, noFocus() for "no view
// shall have the focus", else the view to focus.
class IFocusNavigator : public Veltraxon::FUnknown
{
public:
    virtual UView* getNextFocus(UView* current, bool forward) = 0;

    // The marker answer: compared, never dereferenced.
    static UView* noFocus() { return reinterpret_cast<UView*>(~std::uintptr_t{0}); }

protected:
    ~IFocusNavigator() = default;
};
