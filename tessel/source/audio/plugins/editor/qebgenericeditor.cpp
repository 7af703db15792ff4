/*
 * Builds a parameter editor out of skin templates and measures such templates. build stacks
 * header, separator and scrolled content from top to bottom; sizeTemplate makes a view by the same
 * helper just to read its size. Both measure through genericEditorExtent, which takes in the
 * subviews, because a QebGenericParameterList sets its own height from its rows.
 */
#include "audio/plugins/editor/qebgenericeditor.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "base/controller/icontroller.h"
#include "gui/graphics/upen.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uimage.h"
#include "gui/views/uscrollview.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <algorithm>

using namespace Veltraxon;

namespace
{

// A row's parts: the title takes what the box and the unit leave.
constexpr int32 kGenericBoxWidth = 80;
constexpr int32 kGenericUnitWidth = 40;
constexpr int32 kGenericGap = 4;

// A parameter's box shows the plug-in's text for the value ("-6.0 dB"), not
// the host's number behind it.
class QebGenericParameterBox : public UValueBox
{
public:
    using UValueBox::UValueBox;
    // The copy has to be of this class, or it would lose the getText below.
    CmObject* clone() const override { return new QebGenericParameterBox(*this); }
    void getText(String& out) override
    {
        // Without a value, out stays as the caller passed it.
        if (UValue* value = getValue()) value->getDisplayString(out);
    }
};

// A successful query adds a reference, which the caller has to release. Null when the device does
// not offer the interface.
IController* genericEditorController(QebCtrlEffect& device)
{
    IController* face = nullptr;
    if (device.queryInterface(IController::iid, reinterpret_cast<void**>(&face)) != kResultOk) return nullptr;
    return face;
}

UView* genericEditorTemplate(const char8* name, QebCtrlEffect& device)
{
    // The skin's templates, or one registered by name.
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    // Either source is enough: the template may be in the wizard's description or registered by
    // name. Only when both lack it does the caller get null, before anything is created.
    if (!(description && description->findTemplate(name)) && !UGuiDescription::hasTemplate(name)) return nullptr;
    IController* face = genericEditorController(device);
    UView* view = UGuiDescription::createView(name, face);
    // Gives back the reference from genericEditorController, whether or not a view was made.
    if (face) face->release();
    return view;
}

// The template's own size grown to its subviews: a parameter list is as
// high as its rows, whatever height the template gave it.
void genericEditorExtent(UView& view, int32& width, int32& height)
{
    width = view.getFrameRect().getWidth();
    height = view.getFrameRect().getHeight();
    for (int32 i = 0; i < view.countSubViews(); ++i)
        if (UView* child = view.getSubView(i))
        {
            // Right and bottom edges already include the child's offset: a child at top 60 and 400
            // high makes the height at least 460. Only direct subviews are looked at.
            width = std::max(width, static_cast<int32>(child->getFrameRect().right));
            height = std::max(height, static_cast<int32>(child->getFrameRect().bottom));
        }
}

} // namespace

QebGenericParameterList::QebGenericParameterList(const URect& frame, QebCtrlInternalEffect& device)
    : UView(frame)
{
    QebUnitNode* root = device.getRootUnit();
    // A device without a root unit gives an empty list.
    const int32 count = root ? root->totalParameterCount() : 0;
    const int32 width = frame.getWidth();
    // In a frame 300 wide the box starts at 300 - 40 - 4 - 80 = 176 and the unit at 260, so the
    // title runs from 4 to 172, the box to 256 and the unit to 296. In a very narrow frame the box
    // stops at 0.
    const int32 boxLeft = std::max(0, width - kGenericUnitWidth - kGenericGap - kGenericBoxWidth);
    const int32 unitLeft = boxLeft + kGenericBoxWidth + kGenericGap;
    for (int32 i = 0; i < count; ++i)
    {
        QebParamValue* parameter = root->parameterAtGlobalIndex(i);
        if (!parameter) continue;
        // Placed by rows and not by i, so a skipped null parameter leaves no gap. Row 0 runs from
        // 1 to 19 and row 1 from 21 to 39, which keeps a pixel free above and below.
        const int32 top = rows * kRowHeight + 1;
        const int32 bottom = top + kRowHeight - 2;
        addView(new ULabel(URect(kGenericGap, top, boxLeft - kGenericGap, bottom), parameter->getTitle().text16()));
        addView(new QebGenericParameterBox(URect(boxLeft, top, unitLeft - kGenericGap, bottom), parameter,
                                            UValueBox::kFramed));
        addView(new ULabel(URect(unitLeft, top, width - kGenericGap, bottom), parameter->getUnits().text16()));
        ++rows;
    }
    // The height comes from the rows made, not from the frame's bottom: 3 rows give 60, none gives
    // 0.
    setFrameRect(URect(frame.left, frame.top, frame.right, frame.top + rows * kRowHeight), false);
}

namespace QebGenericEditor
{

bool sizeTemplate(const char8* name, QebCtrlEffect& device, int32& width, int32& height)
{
    UView* view = genericEditorTemplate(name, device);
    if (!view) return false;
    genericEditorExtent(*view, width, height);
    // The view was made only to be measured.
    view->release();
    return true;
}

UView* createParameterView(FViewNode* node, QebCtrlInternalEffect& device)
{
    if (!node || node->getName() != "parameters") return nullptr;
    return new QebGenericParameterList(node->getRect(), device);
}

UView* build(QebCtrlEffect& device, const QebEditorFrame& frame)
{
    // A narrower frame is widened here, and the parts below all use this width.
    const int32 width = std::max(frame.width, QebEditorFrame::kGenericMinWidth);
    auto* editor = new UBaseView(URect(0, 0, width, frame.totalHeight()), static_cast<int32>(frame.windowStyle));
    UColor back;
    if (UIDescription* description = UGuiDescription::getDescription();
        description && description->getColor("deviceWindowBack", back))
        editor->setBackgroundBrush(UBrush(back));
    // The y position where the next part starts. A header 50 high and the 8-pixel line put the
    // scroll view at 58; a part that is switched off, or a header without a template, takes no
    // room.
    int32 top = 0;
    if (frame.header)
        if (UView* header = genericEditorTemplate("QEBFxHeader", device))
        {
            const int32 height = header->getFrameRect().getHeight();
            if (UBitmap* bitmap = UGuiDescription::getBitmap("QEBHeaderBackground"))
            {
                auto* image = new UScaledImage(URect(0, 0, width, height), bitmap, 0);
                image->setAttachment(UView::kAttachLeft | UView::kAttachRight);
                // Added before the header, so that it lies behind it.
                editor->addView(image);
            }
            header->setFrameRect(URect(0, 0, width, height), false);
            header->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
            editor->addView(header);
            top = height;
        }
    if (frame.separator)
    {
        auto* line = new UBaseView(URect(0, top, width, top + QebEditorFrame::kSeparatorHeight));
        if (UScheme* scheme = UScheme::getDefault()) line->setBackgroundBrush(UBrush(scheme->getColor(6)));
        line->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
        editor->addView(line);
        top += QebEditorFrame::kSeparatorHeight;
    }
    UView* content = genericEditorTemplate("plugGenericEditor", device);
    // The content takes the editor's width but keeps its full measured height, which may exceed
    // visibleHeight; the scroll view shows the part that fits. Without the template an empty view
    // of height 0 stands in, so the scroll view has content in either case.
    if (content)
    {
        int32 contentWidth = 0, contentHeight = 0;
        genericEditorExtent(*content, contentWidth, contentHeight);
        content->setFrameRect(URect(0, 0, width, contentHeight), false);
    }
    else
        content = new UView(URect(0, 0, width, 0));
    const uint64 bars = frame.scrollBar ? UScrollView::kVerticalBar : 0;
    auto* scroll = new UScrollView(URect(0, top, width, top + frame.visibleHeight), content, bars, 0);
    // Attached on all sides, so this part follows a change of the editor's height, while header
    // and line stay at the top.
    scroll->setAttachment(UView::kAttachAll);
    editor->addView(scroll);
    // Replaces the height from totalHeight with that of the parts really placed, which is less
    // when the header template is absent.
    editor->setFrameRect(URect(0, 0, width, top + frame.visibleHeight), false);
    return editor;
}

} // namespace QebGenericEditor
