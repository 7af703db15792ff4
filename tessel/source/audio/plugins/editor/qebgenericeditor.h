#pragma once
// The editor of a plug-in without a view of its own. The program's skin
// gives its parts as templates with the device as controller: "QEBFxHeader"
// over the bitmap "QEBHeaderBackground", an 8-pixel line, and
// "plugGenericEditor" in a scroll view, whose "parameters" view lists the
// plug-in's parameters, one row each (title, value box, unit).

#include "gui/views/uview.h"

class FViewNode;
class QebCtrlEffect;
class QebCtrlInternalEffect;
class QebEditorFrame;

class QebGenericParameterList : public UView
{
    CM_DECLARE_CLASS_IDENTITY(QebGenericParameterList, UView)

public:
    static constexpr int32 kRowHeight = 20;

    // As wide as `frame`, one row a parameter high.
    QebGenericParameterList(const URect& frame, QebCtrlInternalEffect& device);
    QebGenericParameterList(const QebGenericParameterList&) = delete;
    QebGenericParameterList& operator=(const QebGenericParameterList&) = delete;
    CmObject* clone() const override { return nullptr; }

    int32 countRows() const { return rows; }

private:
    int32 rows = 0;
};

namespace QebGenericEditor
{

// The template sizer of plug-in hosting: the size of the template's view
// with the device as controller, grown to hold its subviews. False when the
// program's skin has no template of that name.
bool sizeTemplate(const char8* name, QebCtrlEffect& device, int32& width, int32& height);
// The view of a template's "parameters" element; null for other elements.
UView* createParameterView(FViewNode* node, QebCtrlInternalEffect& device);
// The whole editor for a generic frame record: header, line and content.
UView* build(QebCtrlEffect& device, const QebEditorFrame& frame);

} // namespace QebGenericEditor
