/*
 * Keeps an event and its context referenced for as long as a target naming them, or a copy of it,
 * exists; either may be null.
 */
#include "audio/editing/mfadeeditortarget.h"

#include "audio/events/maudioevent.h"
#include "model/contexts/mcontext.h"

MFadeEditorTarget::MFadeEditorTarget(MAudioEvent* event, MContext* context, int32 kind)
    : event(event), context(context), kind(kind)
{
    if (event) event->retain();
    if (context) context->retain();
}

MFadeEditorTarget::MFadeEditorTarget(const MFadeEditorTarget& other)
    : CmObject(other), event(other.event), context(other.context), kind(other.kind)
{
    // The copy needs its own references, because its destructor releases them too.
    if (event) event->retain();
    if (context) context->retain();
}

MFadeEditorTarget::~MFadeEditorTarget()
{
    if (context) context->releaseRef();
    if (event) event->releaseRef();
}
