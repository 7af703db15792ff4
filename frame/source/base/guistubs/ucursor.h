#pragma once
// The cursor shown over a view, standing in until the platform cursors exist:
// a shared object per cursor id, and the wait cursor that long operations in
// the framework base show without reaching the view layer.

#include "base/object/ftypes.h"

class UCursor
{
public:
    static constexpr int32 kArrow = 0;
    static constexpr int32 kWait = 1;
    static constexpr int32 kPointingHand = 4;

    // The shared cursor of an id; it lives until exit.
    static UCursor* getCursor(int32 id);
    int32 getId() const { return id; }

private:
    explicit UCursor(int32 id) : id(id) {}
    int32 id;
};

// Shows the wait cursor while it lives (nested ones count).
class UWaitCursor
{
public:
    explicit UWaitCursor(bool on = true);
    ~UWaitCursor();
    UWaitCursor(const UWaitCursor&) = delete;
    UWaitCursor& operator=(const UWaitCursor&) = delete;

    // How many wait cursors are shown now.
    static int32 getDepth();

private:
    bool on;
};
