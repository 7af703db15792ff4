#pragma once
// PVelocityManipulator changes note velocities by a vertical drag: with the
// select tool and the "Edit Velocity" keys of the "Select Tool" group held, a
// press on a note raises (upwards) or lowers its velocity, or that of every
// selected note when the pressed one is selected, by one for every two
// pixels. Small boxes beside the notes show the velocities while the mouse
// moves (only the pressed note's beyond ten notes), the pressed note sounds
// at its new velocity, and the release records one "Edit Velocity" action,
// also when the mouse did not move.
//
// It works on any event viewer through the viewer's velocity face. GUI
// thread only; the feedback windows exist only while the drag runs.

#include "gui/editing/gmanipulator.h"

#include <vector>

class GTool;
class IVelocityManipulation;
class MContext;
class MEditUnit;
class MEvent;
class MEventViewer;
class MMacroCommand;
class UCursor;
class UIntValue;
class UPopupWindow;

class VelocityCandidate : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(VelocityCandidate, CmObject)

    VelocityCandidate(MEvent* event, MContext* context, int32 startVelocity)
        : event(event), context(context), startVelocity(startVelocity)
    {
    }
    VelocityCandidate(const VelocityCandidate& other) = default;

    MEvent* event;
    MContext* context;
    int32 startVelocity;
    // Shown while the drag runs; null otherwise.
    UPopupWindow* feedbackWindow = nullptr;
    UIntValue* feedbackValue = nullptr;
};

class PVelocityManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(PVelocityManipulator, GManipulator)

    static constexpr int32 kVelocityCursor = 18;
    // More candidates than this: only the pressed note shows its velocity.
    static constexpr int32 kMaxFeedbackWindows = 10;
    static constexpr int32 kFeedbackSize = 20;
    static constexpr int32 kFeedbackStyle = 0x8000;
    static constexpr const char16* kActionTitle = u"Edit Velocity";

    // Whether a press with the tool at the point edits velocities: a select
    // tool, exactly the "Edit Velocity" keys held, and an event of exactly
    // the class under the point.
    static bool canEditVelocity(MEventViewer* viewer, GTool* tool, const char* className,
                                const Veltraxon::Point& where);
    static UCursor* getVelocityCursor();

    // None of the pointers is owned; the class name outlives the drag.
    PVelocityManipulator(MEventViewer* viewer, MEditUnit* editUnit, IVelocityManipulation* velocities,
                         const char* className, const Veltraxon::Point& where);
    // The same pointers with copies of the candidates (no feedback).
    PVelocityManipulator(const PVelocityManipulator& other);
    PVelocityManipulator& operator=(const PVelocityManipulator&) = delete;
    ~PVelocityManipulator() override;
    CmObject* clone() const override { return new PVelocityManipulator(*this); }

    // The drag: manipulate.
    bool track() override { return manipulate(); }
    // True when a drag took place; false when nothing could be changed.
    bool manipulate();

    // The steps of a drag.
    void collectCandidates();
    void createCommands(MMacroCommand& macro);
    void openFeedback();
    // Every candidate at its start velocity plus delta, within 0..127.
    void applyDelta(int32 delta);
    void updateFeedback();
    void closeFeedback();
    void commit(MMacroCommand& macro);

    const std::vector<VelocityCandidate*>& getCandidates() const { return candidates; }

private:
    MEventViewer* eventViewer;
    MEditUnit* editUnit;
    IVelocityManipulation* velocities;
    const char* eventClass;
    std::vector<VelocityCandidate*> candidates;
};
