/*
 * Edits three numbers in place, through pointers into the caller's data, inside a modal window.
 * The constructor makes one value per number, lays out the rows on those values and adds the
 * buttons; from then on each edit lands in update, which writes the number at once. Cancel undoes
 * nothing, so the old numbers have to survive with the caller. run wraps all this for a
 * PStretchSetup, and a static initializer registers it as the setup's parameter dialog.
 */
#include "audio/warp/pstretchparameterdialog.h"

#include "audio/warp/pstretchsetup.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uvaluebox.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/uframe.h"

#include <algorithm>

namespace
{

const UTranslatedString kStretchDialogTitle(u"Advanced Warp Settings");
const UTranslatedString kGrainsizeText(u"Grainsize");
const UTranslatedString kOverlapText(u"Overlap");
const UTranslatedString kVarianceText(u"Variance");

// Row geometry: label, value box and unit.
constexpr int32 kStretchRowHeight = 20;
constexpr int32 kStretchLabelWidth = 90;
constexpr int32 kStretchBoxWidth = 70;
constexpr int32 kStretchUnitWidth = 20;

// A fraction shown in percent, truncated toward zero.
int32 stretchDialogPercent(double fraction)
{
    // The 32-bit 0.2 widened to double is about 0.200000003, which gives 20.0000003 and shows as
    // 20; 0.148 shows as 14.
    return static_cast<int32>(fraction * 100.0);
}

void installStretchParameterDialog()
{
    PStretchParameterDialog::install();
}

FInitializer gStretchParameterDialogStart(&installStretchParameterDialog, "PStretchParameterDialog");

} // namespace

PStretchParameterDialog::PStretchParameterDialog(int32* grainSize, double* overlap, double* variance)
    : UModalDialog(Veltraxon::Rect(0, 0, 260, 150), 0, kStretchDialogTitle.getText()), grainSize(grainSize),
      overlap(overlap), variance(variance)
{
    // A null pointer starts its value at the lower limit (222, 5 or 0), and update then skips the
    // write. The values must exist before addRows, which builds the boxes on them.
    grainSizeValue = makeValue(222, 7500, grainSize ? *grainSize : 222, kGrainSizeTag);
    overlapValue = makeValue(5, 50, overlap ? stretchDialogPercent(*overlap) : 5, kOverlapTag);
    varianceValue = makeValue(0, 100, variance ? stretchDialogPercent(*variance) : 0, kVarianceTag);
    addRows();
    addButtons(kOkTag, kCancelTag);
}

void PStretchParameterDialog::addRows()
{
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 margin = scheme ? scheme->getMetric(UScheme::kMargin) : 4;
    struct Row
    {
        const UTranslatedString& label;
        UIntValue* value;
        const char16* unit;
    };
    const Row rows[] = {
        {kGrainsizeText, grainSizeValue, nullptr},
        {kOverlapText, overlapValue, u"%"},
        {kVarianceText, varianceValue, u"%"},
    };
    // Starts without a size, since the height is known only once the rows are placed.
    auto* frame = new UFrame(URect(0, 0, 0, 0), 3, nullptr);
    int32 top = margin;
    for (const Row& row : rows)
    {
        int32 x = margin;
        frame->addView(
            new ULabel(URect(x, top, x + kStretchLabelWidth, top + kStretchRowHeight), row.label.getText()));
        x += kStretchLabelWidth;
        frame->addView(new UValueBox(URect(x, top, x + kStretchBoxWidth, top + kStretchRowHeight), row.value,
                                     UValueBox::kFramed));
        x += kStretchBoxWidth + margin;
        if (row.unit)
            frame->addView(
                new ULabel(URect(x, top, x + kStretchUnitWidth, top + kStretchRowHeight), row.unit));
        // With a margin of 4 the rows start at 4, 28 and 52, and `top` ends at 76, which already
        // includes the margin below the last row.
        top += kStretchRowHeight + margin;
    }
    // With a margin of 4 this is 8 + 90 + 70 + 20 + 4 = 192; room for the unit is kept even in the
    // row that has none.
    const int32 width = 2 * margin + kStretchLabelWidth + kStretchBoxWidth + kStretchUnitWidth + margin;
    frame->setContentSize(URect(0, 0, width, top), false);
    // Read back after the content size is set, because the frame's own rectangle need not equal
    // its content.
    const URect size = frame->getFrameRect();
    frame->setFrameRect(URect(margin, margin, margin + size.getWidth(), margin + size.getHeight()), false);
    addView(frame);
    rowFrame = frame;
    const int32 buttonHeight = scheme ? scheme->getMetric(UScheme::kButtonHeight) : 20;
    URect window = getFrameRect();
    // The width only grows from the 260 given at construction, while the height is replaced: with
    // a margin of 4 and buttons 20 high, a frame of 76 makes a window of 116.
    window.right = window.left + std::max(window.getWidth(), size.getWidth() + 2 * margin);
    window.bottom = window.top + margin + size.getHeight() + margin + buttonHeight + 3 * margin;
    setFrameRect(window, false);
}

PStretchParameterDialog::~PStretchParameterDialog()
{
    for (UIntValue* value : {grainSizeValue, overlapValue, varianceValue})
    {
        // Cleared before the release, so that a value someone else still holds cannot call into a
        // destroyed dialog.
        value->setController(nullptr, value->getTag(), false);
        value->releaseRef();
    }
}

UIntValue* PStretchParameterDialog::makeValue(int32 minimum, int32 maximum, int32 initial, int32 tag)
{
    auto* value = new UIntValue(minimum, maximum);
    // Set before the controller is attached, so the starting number does not come back through
    // update. There a fraction of 0.148, shown as 14, would be written back as 0.14.
    value->setValue(initial);
    value->setController(this, tag, false);
    return value;
}

void PStretchParameterDialog::update(CmObject* sender, int32 message)
{
    if (!sender || !sender->isA("UValue"))
    {
        UModalDialog::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    switch (value->getTag())
    {
    case kGrainSizeTag:
        if (grainSize) *grainSize = value->getValue();
        break;
    case kOverlapTag:
        // Percent back to a fraction: the limits 5 and 50 become 0.05 and 0.5.
        if (overlap) *overlap = value->getValue() * 0.01;
        break;
    case kVarianceTag:
        if (variance) *variance = value->getValue() * 0.01;
        break;
    case kOkTag:
    case kCancelTag:
        // A button's press arrives both as its edit and as its change.
        if (closing) break;
        // Set before close, so that a second arrival during closing is ignored as well.
        closing = true;
        if (value->getTag() == kCancelTag) cancelled = true;
        setModalAnswer(value->getTag());
        close();
        break;
    default:
        break;
    }
}

bool PStretchParameterDialog::run(PStretchSetup& setup)
{
    auto* dialog = new PStretchParameterDialog(&setup.grainSize, &setup.overlap, &setup.variance);
    dialog->runModal();
    // Must be read before the release, which may destroy the dialog. The dialog writes into
    // `setup` throughout runModal, so `setup` has to outlive that call.
    const bool confirmed = !dialog->isCancelled();
    dialog->release();
    return confirmed;
}

void PStretchParameterDialog::install()
{
    PStretchSetup::setParameterDialog(&PStretchParameterDialog::run);
}
