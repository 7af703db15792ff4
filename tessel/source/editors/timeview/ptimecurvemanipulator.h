#pragma once
// Drawing a curve of values along the time axis: from the click a line whose
// shape an interpolator gives (a straight line, a wave, a parabola) stretches
// to the pointer, snapped to the grid, drawn on the overlay over the view
// while the mouse moves. At the end the manipulator hands itself to the
// viewer as the "CurveManipulation" action; the viewer reads the points, the
// times and the interpolator from it and writes the values into its data. A
// writer given at construction may instead change the data on every move.

#include "gui/editing/gselectmanipulator.h"
#include "transport/time/ttime.h"

#include <vector>

class MInterpolator;
class PTimeScale;
class PTimeView;

class PTimeCurveManipulator : public GLineManipulator
{
    CM_DECLARE_CLASS_IDENTITY(PTimeCurveManipulator, GLineManipulator)

    // Called on every move that changes the end time, with the modifier keys
    // held, the interpolator, the end time, the end time before, the start
    // time and the wave's period.
    using CurveWriter = void (*)(int32 modifiers, MInterpolator* interpolator, const TTime& end,
                                 const TTime& previousEnd, const TTime& start, double period);

    // The click is snapped to the grid behind it; the shape is a copy of
    // `preset`. Unless `plainSnap`, Command snaps to quarters of the grid.
    PTimeCurveManipulator(PTimeView* viewer, const Veltraxon::Point& click, const MInterpolator* preset,
                          CurveWriter writer, bool plainSnap);
    // Every field; the copy holds an interpolator of its own.
    PTimeCurveManipulator(const PTimeCurveManipulator& other);
    PTimeCurveManipulator& operator=(const PTimeCurveManipulator&) = delete;
    ~PTimeCurveManipulator() override;
    CmObject* clone() const override { return new PTimeCurveManipulator(*this); }

    // The drawing drag; true when the button was released, false when the
    // user cancelled (or without a viewer).
    bool track() override;
    // Sends "Edit"/"CurveManipulation" with the object "Manipulator" (this,
    // not held), unless the end is the click point.
    bool finish() override;

    // ----- What the interpreting viewer reads -----
    // The shape; during the action its range is that of the last drawing
    // (x the span in seconds, y the height in pixels).
    MInterpolator* getInterpolator() const { return interpolator; }
    using GLineManipulator::getEndPoint;
    using GManipulator::getStartPoint;
    // The snapped click point and the current point.
    void getStartPoint(Veltraxon::Point& point) const { point = startPoint; }
    void getEndPoint(Veltraxon::Point& point) const { point = getEndPoint(); }
    // In the caller's domain.
    void getStartTime(TTime& time) const { time.setTime(startTime); }
    void getEndTime(TTime& time) const { time.setTime(endTime); }

    const UPoint& getGivenPoint() const { return givenPoint; }
    const UPoint& getRawPoint() const { return rawPoint; }
    double getPeriod() const { return period; }
    bool isPlainSnap() const { return plainSnap; }
    CurveWriter getCurveWriter() const { return curveWriter; }
    PTimeScale* getCurveTimeScale() const { return curveTimeScale; }
    // The points of the feedback last drawn (the two ends of a straight line).
    const std::vector<Veltraxon::Point>& getFeedbackCurve() const { return feedbackCurve; }

private:
    PTimeView* timeView() const;
    TTime timeAt(int32 x) const;
    int32 columnOf(const TTime& time) const;
    void drawCurve(const Veltraxon::Point& end, const TTime& endAt);
    void clearFeedback(const URect& visible);

    UPoint givenPoint;
    UPoint rawPoint;
    CurveWriter curveWriter = nullptr;
    PTimeScale* curveTimeScale = nullptr; // not held
    TTime startTime{TTimeDomain::secondsDomain, 0.0};
    TTime endTime{TTimeDomain::secondsDomain, 0.0};
    double period = 0.0;
    bool plainSnap = true;
    MInterpolator* interpolator = nullptr; // held
    std::vector<Veltraxon::Point> feedbackCurve;
};
