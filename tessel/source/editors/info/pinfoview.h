#pragma once
// PInfoView, the frame of an editor's info line: it shows one object (a
// range selection) or the selection of events, in the time domain the
// editor displays. The base only remembers what it shows; the selection
// info line (pselectioninfoview.h) hosts the views that show it.

#include "gui/windows/uframe.h"
#include "transport/time/ttime.h"

class MEditUnit;
class MEventSelection;

class PInfoView : public UFrame
{
    CM_DECLARE_CLASS_IDENTITY(PInfoView, UFrame)

    // The frame's kind, the scheme's info line frame.
    static constexpr int32 kFrameKind = 0;

    explicit PInfoView(const URect& frame);
    PInfoView(const PInfoView& other) = default;
    PInfoView& operator=(const PInfoView&) = delete;
    CmObject* clone() const override { return new PInfoView(*this); }

    // Operations new here, in slot order.
    virtual void setTimeDomain(const TTimeDomain& domain) { timeDomain = domain; }
    // The same object without `force` changes nothing; otherwise it becomes
    // the shown object and the shown selection is forgotten.
    virtual bool showObject(CmObject* object, const TTime& time, bool force);
    // The editor's event selection and the edit unit that gives each
    // selected event its context; the shown object is forgotten.
    virtual void showSelection(MEventSelection* selection, MEditUnit* context);
    virtual void clearInfo();

    const TTimeDomain& getTimeDomain() const { return timeDomain; }
    CmObject* getShownObject() const { return shownObject; }
    CmObject* getShownSelection() const { return shownSelection; }
    // The content area, where the hosted views lie: inset 2 at the left and
    // top, 1 at the right and 2 at the bottom of the frame; in the view's
    // own coordinates.
    URect getContentRect() const;
    URect& updateSizeRect(URect& out) override;

protected:
    TTimeDomain timeDomain{TTimeDomain::secondsDomain};
    // Neither is held: the editor keeps them while it shows them.
    CmObject* shownObject = nullptr;
    CmObject* shownSelection = nullptr;
};
