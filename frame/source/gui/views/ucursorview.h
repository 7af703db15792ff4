#pragma once
// A view that shows its cursor while the mouse is over it.

#include "gui/views/uview.h"

class UCursor;

class UCursorView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UCursorView, UView)

    // Holds a reference to `cursor` (null: the view shows none of its own).
    UCursorView(const URect& frame, UCursor* cursor, const char16* title = nullptr);
    // Shares the cursor.
    UCursorView(const UCursorView& other);
    UCursorView& operator=(const UCursorView&) = delete;
    ~UCursorView() override;
    CmObject* clone() const override { return new UCursorView(*this); }

    // Asks the controller to show the cursor for this view; its answer,
    // false without a cursor.
    bool onMouseEnter(const Veltraxon::Point& where) override;

    UCursor* getCursor() const { return cursor; }

private:
    UCursor* cursor;
};
