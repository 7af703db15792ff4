#pragma once
// The drags of audio events in the event views: the volume of one or more
// events, the fade-in or fade-out lengths of the selection, and a crossfade
// moved along its pair or pulled off it.
//
// The volume and fade drags change the model live (no undo entries) and
// leave one undo step at the release; cancelling gives every event its
// starting values back and records nothing. The crossfade drag only shows
// rubber bands: the image's interpret turns the finished drag into one
// "Move Crossfade" or "Remove Crossfade".

#include "base/containers/cmarray.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/urect.h"

#include <vector>

class MAudioEvent;
class MContext;
class MTimeView;
class URubberBand;

// dB of a linear gain: -1000 for 0 and below.
double audioManipGainToDb(double gain);
double audioManipDbToGain(double db);

class PVolumeManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(PVolumeManipulator, GManipulator)

    // The range a dragged volume stays in.
    static constexpr double kMaximumDb = 24.0;
    static constexpr double kMinimumDb = -1000.0;

    // Shows the event's volume beside the pointer and edits the event.
    PVolumeManipulator(MTimeView* view, MContext* context, MAudioEvent* event);
    PVolumeManipulator(const PVolumeManipulator& other) = default;
    CmObject* clone() const override { return new PVolumeManipulator(*this); }

    // False when the view gives no rectangle for the first event.
    bool track() override;

    // Edited along with the first event, from its own volume.
    void addEvent(MAudioEvent* event);
    int32 countEvents() const { return static_cast<int32>(events.size()); }
    MAudioEvent* getEvent(int32 index) const { return events[static_cast<size_t>(index)]; }

private:
    void applyDelta(double delta);

    MContext* context = nullptr;      // not held
    std::vector<MAudioEvent*> events; // not held
    std::vector<float> startingVolumes;
};

// "%s dB  (%s: %s dB)": the volume and its difference to the start, both as
// the -60..+24 dB fader shows them.
class PVolumeStringFeedback : public IStringFeedback
{
public:
    explicit PVolumeStringFeedback(MAudioEvent* event);
    bool getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text) override;

private:
    MAudioEvent* event = nullptr;
    double startDb = 0.0;
};

class PFadeManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(PFadeManipulator, GManipulator)

    struct PFadeManipCandidate
    {
        MAudioEvent* event = nullptr; // not held
        MContext* context = nullptr;  // not held
        double fadeIn = 0.0;
        double fadeOut = 0.0;
    };

    // The grabbed event first, then every other selected, unlocked audio
    // event whose edge is no crossfade; the room is the tightest of them.
    PFadeManipulator(MTimeView* view, const Veltraxon::Point& point, bool fadeOut, MAudioEvent* event,
                     MContext* context);
    PFadeManipulator(const PFadeManipulator& other) = default;
    CmObject* clone() const override { return new PFadeManipulator(*this); }

    // False when cancelled.
    bool track() override;

    bool editsFadeOut() const { return fadeOut; }
    int32 countCandidates() const { return static_cast<int32>(candidates.size()); }
    const PFadeManipCandidate& getCandidate(int32 index) const
    {
        return candidates[static_cast<size_t>(index)];
    }
    double getRoomLeft() const { return roomLeft; }
    double getRoomRight() const { return roomRight; }

private:
    void addCandidate(MAudioEvent* event, MContext* context);
    void apply(double delta);
    void restore();

    std::vector<PFadeManipCandidate> candidates;
    bool fadeOut = false;
    double roomLeft = 0.0;
    double roomRight = 0.0;
};

// "%s (%s: %s)": the time at the pointer and the fade's current length, in a
// time view only. Without a context given, the view's context of the event
// is asked for (and kept); without either, the time alone.
class PFadeStringFeedback : public IStringFeedback
{
public:
    PFadeStringFeedback(MAudioEvent* event, MContext* context, bool fadeOut)
        : event(event), context(context), fadeOut(fadeOut)
    {
    }
    bool getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text) override;

private:
    MAudioEvent* event = nullptr; // not held
    MContext* context = nullptr;  // not held
    bool fadeOut = false;
};

class GCFMoveManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(GCFMoveManipulator, GManipulator)

    // `crossfade` is the overlap in pixels, `bounds` the room its edges have
    // (the later start's earliest, the earlier end's latest), `keep` the
    // pair from the earlier start to the later end.
    GCFMoveManipulator(MTimeView* view, const Veltraxon::Point& point, MAudioEvent* earlier,
                       const Veltraxon::Rect& crossfade, const Veltraxon::Rect& bounds,
                       const Veltraxon::Rect& keep);
    GCFMoveManipulator(const GCFMoveManipulator& other) = default;
    CmObject* clone() const override { return new GCFMoveManipulator(*this); }

    bool track() override;

    // Moved (or removed) with the first by the same pixels.
    void addCrossfade(MAudioEvent* event, MTimeView* view, const Veltraxon::Rect& rect);

    MAudioEvent* getEarlierEvent() const { return earlier; }
    // False once the release was outside the pair.
    bool isMove() const { return move; }
    const UPoint& getCurrentPoint() const { return current; }
    const URect& getCrossfadeRect() const { return crossfade; }
    int32 countCrossfades() const { return static_cast<int32>(further.size()); }
    MAudioEvent* getCrossfade(int32 index) const { return further[static_cast<size_t>(index)].event; }
    MTimeView* getCrossfadeView(int32 index) const { return further[static_cast<size_t>(index)].view; }

private:
    struct Further
    {
        MAudioEvent* event; // not held
        MTimeView* view;    // not held
        URect rect;
    };

    UPoint current;
    MAudioEvent* earlier = nullptr; // not held
    URect crossfade;
    URect bounds;
    URect keep;
    bool move = true;
    std::vector<Further> further;
};

// While the content of an audio event slips in edit mode with the transport
// stopped, the project cursor follows the event's snap point.
class PAESlipEditModeHook : public GManipulationHook
{
    CM_DECLARE_CLASS_NO_RECORD(PAESlipEditModeHook, GManipulationHook)

    PAESlipEditModeHook(MContext* context, MAudioEvent* event) : event(event), context(context) {}
    PAESlipEditModeHook(const PAESlipEditModeHook& other) = default;

    void onManipulation(GManipulator* manipulator, const Veltraxon::Point& point) override;

    double getLastPosition() const { return lastPosition; }

private:
    MAudioEvent* event = nullptr; // not held
    MContext* context = nullptr;  // not held
    double lastPosition = -1.0;
};
