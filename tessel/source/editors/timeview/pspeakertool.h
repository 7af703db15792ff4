#pragma once
// The listening tools of the time views. A press of the scrub tool plays the
// audio under the pointer while the mouse moves it back and forth; a press
// of the speaker tool plays on from the clicked time while the button is
// held. The speaker tool's mode 1 scrubs as the scrub tool does, so the
// views ask `isScrubTool` rather than the class. Both size event edges as
// the images answer them (the edge is heard while it moves).

#include "gui/tools/gtool.h"

class PScrubTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(PScrubTool, GTool)

    explicit PScrubTool(GViewer* viewer = nullptr);
    PScrubTool(const PScrubTool& other) = default;
};

class PSpeakerTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(PSpeakerTool, GTool)

    // Mode 0 plays from the click, mode 1 scrubs.
    explicit PSpeakerTool(GViewer* viewer = nullptr, int32 mode = 0);
    PSpeakerTool(const PSpeakerTool& other) = default;

    int32 getMode() const { return mode; }
    void setMode(int32 value) { mode = value; }

private:
    int32 mode;
};

// A scrub tool, or a speaker tool in mode 1.
bool isScrubTool(const GTool* tool);
