#pragma once
// FProgressScope shows the host's progress display for as long as it lives:
// code that runs a long operation makes one on its stack. It asks the host
// classes for the progress interface, so it works wherever the GUI has
// registered that host class and shows nothing where none is (tools, tests
// of lower layers).

#include "base/object/ftypes.h"

namespace Veltraxon
{
class IProgress;
}

class FProgressScope
{
public:
    // `title` null: the display's own default title. `mode` as IProgress::start.
    FProgressScope(const char16* title, int32 mode);
    // Releases the display object, which closes what it shows.
    ~FProgressScope();

    FProgressScope(const FProgressScope&) = delete;
    FProgressScope& operator=(const FProgressScope&) = delete;

    // The display, or null when the host offers none.
    Veltraxon::IProgress* getProgress() const { return progress; }

private:
    Veltraxon::IProgress* progress = nullptr;
};
