/*
 * Opens the skin's arpeggiator template as a dialog's content, with the effect as its controller.
 * Each dialog, copied ones included, takes one reference and one dependency on the effect, and its
 * destructor gives both back.
 */
#include "editors/midieffects/parpeggiatordialog.h"

#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/description/uguidescription.h"
#include "gui/schemes/uscheme.h"
#include "midi/effects/base/pmidieffectbase.h"

using namespace Veltraxon;

namespace
{
const UTranslatedString gArpeggiatorDialogTitle(u"Arpeggiator");
const UTranslatedString gArpeggiatorDialogName(u"Sporvin 5");
} // namespace

PArpeggiatorDialog::PArpeggiatorDialog(PMidiEffectBase* edited)
    : UBaseView(Rect(80, 80, 492, 242), kViewFlags, gArpeggiatorDialogTitle.getText()), effect(edited)
{
    if (UScheme* scheme = UScheme::getDefault()) setBackgroundBrush(scheme->getBrush(kBackgroundBrush));
    if (!effect) return;
    effect->retain();
    effect->addDependent(this);
    if (UView* content = UGuiDescription::createView(kTemplate, static_cast<IController*>(effect)))
        addView(content);
}

PArpeggiatorDialog::PArpeggiatorDialog(const PArpeggiatorDialog& other)
    : UBaseView(other), effect(other.effect)
{
    // The copy registers for itself, because its destructor will release and unregister
    // independently of the original's.
    if (!effect) return;
    effect->retain();
    effect->addDependent(this);
}

PArpeggiatorDialog::~PArpeggiatorDialog()
{
    if (!effect) return;
    // Unregistering comes first: the release may drop the last reference, after which the effect
    // must not be touched.
    effect->removeDependent(this);
    effect->release();
    effect = nullptr;
}

const char16* PArpeggiatorDialog::getName()
{
    return gArpeggiatorDialogName.getText();
}
