#pragma once
// The tool-tip display, standing in until windows exist: views tell it when
// they go or hide, so that a tip shown for them disappears. Nothing is shown
// yet, so there is nothing to hide.

class UView;

class UToolTipDisplay
{
public:
    static void hideFor(UView*) {}
};
