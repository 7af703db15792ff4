#pragma once
// The info line of a range selection: start, end and length as time boxes
// and, for a view with rows, the first and last row as numbers counted from
// 1. It listens to its selection and shows every change; what the user types
// goes back into the selection (a new start moves the span and keeps its
// length, a typed row ends full vertical). The times shown are the
// selection's plus the project's display offset, in the time scale's domain.

#include "gui/views/uview.h"

class PRangeSelection;
class PTimeScale;
class TTime;
class TDiffTimeValue;
class TTimeValue;
class UInverseIntValue;
class UValue;

class PRangeSelectionView : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(PRangeSelectionView, UView)

    // The values' tags.
    static constexpr int32 kStartTag = 1;
    static constexpr int32 kEndTag = 2;
    static constexpr int32 kLengthTag = 3;
    static constexpr int32 kFirstRowTag = 4;
    static constexpr int32 kLastRowTag = 5;

    // The selection is held (a reference of the view's own).
    PRangeSelectionView(const Veltraxon::Rect& size, PRangeSelection* selection, double displayOffset);
    // Shares the values and the selection; the controls stay with the
    // original.
    PRangeSelectionView(const PRangeSelectionView& other);
    PRangeSelectionView& operator=(const PRangeSelectionView&) = delete;
    ~PRangeSelectionView() override;
    static PRangeSelectionView* create(PRangeSelection* selection, const Veltraxon::Rect& size,
                                       double displayOffset);
    // The info line an editor's info view hosts for a shown object: a range
    // selection's line over `frame` with `time` as the display offset; null
    // for any other object.
    static UView* createForObject(CmObject* object, const URect& frame, const TTime& time);

    // A dependent of the owner view's time scale while attached.
    bool attached(UView* parent) override;
    bool removed(UView* parent) override;
    // The selection's changes, the time scale's domain and what was typed.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // The labels above the time boxes, then the boxes.
    bool draw(const Veltraxon::Rect& update) override;

    PRangeSelection* getSelection() const { return selection; }
    TTimeValue* getStartValue() const { return startValue; }
    TTimeValue* getEndValue() const { return endValue; }
    TDiffTimeValue* getLengthValue() const { return lengthValue; }
    // Null without rows.
    UInverseIntValue* getFirstRowValue() const { return firstRowValue; }
    UInverseIntValue* getLastRowValue() const { return lastRowValue; }
    double getDisplayOffset() const { return displayOffset; }

private:
    void build();
    void showSelection();
    void takeDomain(PTimeScale* scale);
    void typed(CmObject* value);
    bool changesSelection(CmObject* value) const;
    void bindValue(UValue* value, int32 tag);
    PTimeScale* ownerScale() const;

    TTimeValue* startValue = nullptr;
    TTimeValue* endValue = nullptr;
    TDiffTimeValue* lengthValue = nullptr;
    double displayOffset = 0.0;
    UInverseIntValue* firstRowValue = nullptr;
    UInverseIntValue* lastRowValue = nullptr;
    PRangeSelection* selection = nullptr;
    // The time scale the view depends on while attached.
    PTimeScale* watchedScale = nullptr;
    // Set while the view writes its own values.
    bool refreshing = false;
};
