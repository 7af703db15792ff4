#pragma once
// The studio's panel strip window, seen from the window manager: the factory
// that re-creates the strip ("PPanelStrip") when a workspace or window layout
// is restored, and the names of the value tags of a channel strip, which
// strip descriptions and controllers use.
//
// One factory lives for the whole run: the start-up record makes it (the
// window manager takes it into its list) and the end record takes it out.

#include "gui/windows/uwindowfactory.h"

class PPanelStripFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(PPanelStripFactory, UWindowFactory)

    static constexpr const char8* kWindowClass = "PPanelStrip";

    PPanelStripFactory() = default;
    CmObject* clone() const override { return nullptr; }

    // The window class stored with the strip's state.
    const char8* getID() override { return kWindowClass; }
    // Only a window of exactly that class (not a derived one).
    bool ownsWindow(UWindow* window) override;
    bool ownsWindowForContext(UWindow* window, CmObject*) override { return ownsWindow(window); }
    // The open strip; else the studio shows its panels and the open strip is
    // asked again (null when none came). The context is not used.
    UWindow* createWindow(CmObject* context) override;

    // The factory of the run (made by the start-up record); null before it
    // and after the end record.
    static PPanelStripFactory* instance();
    static void install();
    static void remove();
};

// The value name of a channel strip's tag (1024 to 1031, 4000 to 4038); the
// empty text, never null, for any other tag.
const char* getStripValueName(int tag);
