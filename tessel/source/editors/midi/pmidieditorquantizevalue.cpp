/*
 * Switches a value proxy between two values it owns, according to whether the time scale's domain
 * is musical. The choice is made at construction and again at each message from the scale.
 */
#include "editors/midi/pmidieditorquantizevalue.h"

#include "base/strings/utranslator.h"
#include "editors/timescale/ptimescale.h"
#include "midi/quantize/mquantizevalues.h"

CM_IMPLEMENT_ABSTRACT_CLASS(PMidiEditorQuantizeValue, UValueProxy, 1);

namespace
{

const char16* quantizeValueTranslated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

} // namespace

PMidiEditorQuantizeValue::PMidiEditorQuantizeValue(PTimeScale* scale)
    : quantizeSelection(new MQuantizePresetValue),
      gridText(new UStringValue(quantizeValueTranslated(u"Grid")))
{
    gridText->setEnabled(false);
    if (!scale) return;
    timeScale = scale;
    timeScale->addRef();
    chooseTarget();
    timeScale->addDependent(this);
}

PMidiEditorQuantizeValue::~PMidiEditorQuantizeValue()
{
    if (timeScale)
    {
        timeScale->removeDependent(this);
        timeScale->release();
    }
    // The proxy must let go of its target before the two values are released, or it would point at
    // a value that may be gone.
    setTarget(nullptr);
    gridText->release();
    quantizeSelection->release();
}

void PMidiEditorQuantizeValue::update(CmObject* sender, int32 code)
{
    // Messages from the scale end here; those from other senders go to the base class.
    if (sender && sender == timeScale)
    {
        chooseTarget();
        return;
    }
    UValueProxy::update(sender, code);
}

void PMidiEditorQuantizeValue::chooseTarget()
{
    const bool musical = timeScale->getDomain().isMusical();
    UValue* wanted = musical ? static_cast<UValue*>(quantizeSelection) : static_cast<UValue*>(gridText);
    if (getTarget() != wanted) setTarget(wanted);
    setEnabled(musical);
}
