#pragma once
// A scroll view, standing in until the window layer builds it: a view class
// that answers "is a" "UScrollView", for the views that look for the scroll
// view around them.

#include "gui/views/uview.h"

class UScrollView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UScrollView, UView)

    using UView::UView;
    CmObject* clone() const override { return new UScrollView(*this); }
};
