#pragma once
// PAudioEventImage, the arranger's image of audio events, as far as the
// program's start-up reaches it: the switch that hides the handle layer.
// The image itself grows here with the audio event views.

class PAudioEventImage
{
public:
    static void setHandleLayerHidden(bool state) { handleLayerHidden = state; }
    static bool isHandleLayerHidden() { return handleLayerHidden; }

private:
    static inline bool handleLayerHidden = false;
};
