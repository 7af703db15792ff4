#pragma once
// The windows browser, standing in until the window layer builds it: a
// document window listing every window ("GWindowsBrowserWindow") and the same
// list as a modal dialog. Until then opening one is only counted.

#include "base/object/ftypes.h"

class GWindowsBrowserWindow
{
public:
    static void open() { opened()++; }
    static int32& opened()
    {
        static int32 count = 0;
        return count;
    }
};

class GWindowsBrowserDialog
{
public:
    static void run() { runs()++; }
    static int32& runs()
    {
        static int32 count = 0;
        return count;
    }
};
