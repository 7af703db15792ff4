#include "audio/warp/pstretchparameterdialog.h"

#include "audio/warp/pstretchsetup.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"

namespace
{

const UTranslatedString kStretchDialogTitle(u"Advanced Warp Settings");

// A fraction shown in percent, truncated toward zero.
int32 stretchDialogPercent(double fraction)
{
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
    grainSizeValue = makeValue(222, 7500, grainSize ? *grainSize : 222, kGrainSizeTag);
    overlapValue = makeValue(5, 50, overlap ? stretchDialogPercent(*overlap) : 5, kOverlapTag);
    varianceValue = makeValue(0, 100, variance ? stretchDialogPercent(*variance) : 0, kVarianceTag);
    addButtons(kOkTag, kCancelTag);
}

PStretchParameterDialog::~PStretchParameterDialog()
{
    for (UIntValue* value : {grainSizeValue, overlapValue, varianceValue})
    {
        value->setController(nullptr, value->getTag(), false);
        value->releaseRef();
    }
}

UIntValue* PStretchParameterDialog::makeValue(int32 minimum, int32 maximum, int32 initial, int32 tag)
{
    auto* value = new UIntValue(minimum, maximum);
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
        if (overlap) *overlap = value->getValue() * 0.01;
        break;
    case kVarianceTag:
        if (variance) *variance = value->getValue() * 0.01;
        break;
    case kOkTag:
    case kCancelTag:
        // A button's press arrives both as its edit and as its change.
        if (closing) break;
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
    const bool confirmed = !dialog->isCancelled();
    dialog->release();
    return confirmed;
}

void PStretchParameterDialog::install()
{
    PStretchSetup::setParameterDialog(&PStretchParameterDialog::run);
}
