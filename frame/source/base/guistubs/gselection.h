#pragma once
// GSelection: what an editor has selected, handed to the converters when a
// selection is dragged or copied: its kind (1 events, 2 a range) and its
// elements in order, one reference each. A stand-in until the editing layer's
// selection exists; a range selection answers its range in seconds.

#include "base/containers/cmarray.h"

class GSelection : public CmObject
{
    CM_DECLARE_CLASS(GSelection, CmObject)

    enum Kind : int32
    {
        kEvents = 1,
        kRange = 2,
    };

    explicit GSelection(int32 kind = kEvents);
    GSelection(const GSelection& other);
    GSelection& operator=(const GSelection&) = delete;

    int32 getKind() const { return kind; }
    // Takes a reference of its own; null is refused.
    bool add(CmObject* element);
    int32 count() const { return elements.count(); }
    // No reference added; null outside the range.
    CmObject* at(int32 index) const;
    // The selected range in seconds; false for a selection of events.
    virtual bool getRange(double& start, double& end) const;
    // Makes a range selection of it.
    void setRange(double start, double end);

private:
    CmArray elements;
    int32 kind;
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
};
