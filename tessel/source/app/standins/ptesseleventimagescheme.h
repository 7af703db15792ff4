#pragma once
// PTesselEventImageScheme, the program's look of events in the time views.
// Until that look is built it draws as the base scheme; the first start-up
// step installs it and the application's end removes it again, so the views
// already run on the scheme the program owns.

#include "editors/timeview/meventimagescheme.h"

class PTesselEventImageScheme : public MEventImageScheme
{
public:
    // Makes the program's scheme the time views' current one.
    static void install() { MEventImageScheme::setDefault(new PTesselEventImageScheme); }
    // Removes the program's scheme from the time views when it is current.
    static void remove()
    {
        if (isInstalled()) MEventImageScheme::setDefault(nullptr);
    }
    static bool isInstalled()
    {
        return dynamic_cast<PTesselEventImageScheme*>(MEventImageScheme::getDefault());
    }
};
