#pragma once
// PMidiTrackPortView: where a MIDI track takes its input from, or where its
// channel's output stage plays to, as an option menu over a port value that
// observes the port (so it shows the port's connection and follows it when
// it changes elsewhere). A pick connects the track through its own
// operations (MMidiTrack::connectInput, MMidiTrack::setOutput), which also
// remember the routing. The view holds the channel; the track is found
// through the channel each time.

#include "gui/views/uview.h"

class PMidiChannel;
class PPortValue;
class MMidiTrack;

class PMidiTrackPortView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PMidiTrackPortView, UView)

    // Null when the channel has no MIDI track (or, for the output, no
    // output port).
    static PMidiTrackPortView* create(PMidiChannel* channel, bool input, const Veltraxon::Rect& frame);
    PMidiTrackPortView(const PMidiTrackPortView&) = delete;
    ~PMidiTrackPortView() override;
    // Not copied: the menu's value observes the shown port.
    CmObject* clone() const override { return nullptr; }

    bool isInput() const { return input; }
    PPortValue* getPortValue() const { return value; }
    // A pick in the menu.
    void update(CmObject* sender, int32 code) override;
    using UView::update;

    // The MIDI track of the channel; null when it has none.
    static MMidiTrack* trackOf(PMidiChannel* channel);

private:
    PMidiTrackPortView(PMidiChannel* channel, bool input, const Veltraxon::Rect& frame, PPortValue* value);

    PMidiChannel* channel;
    bool input;
    PPortValue* value;
};
