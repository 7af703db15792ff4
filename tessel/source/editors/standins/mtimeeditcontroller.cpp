/*
 * Supplies the editor's undo history, time domain and one lazily made value, and picks the
 * constructor that builds an edit unit for an event. The tempo and signature tracks are plain
 * pointers, so they must outlive their use here. The border value is owned and released in the
 * destructor.
 */
#include "editors/standins/mtimeeditcontroller.h"

#include "base/actions/gactionprocessor.h"
#include "base/values/uvalue.h"
#include "editors/standins/meditunitcontroller.h"
#include "model/events/mevent.h"

#include <cstring>

MTimeEditController::MTimeEditController() = default;

MTimeEditController::~MTimeEditController()
{
    if (showPartBorder) showPartBorder->releaseRef();
}

UValue* MTimeEditController::findValue(const char8* name)
{
    if (name && std::strcmp(name, "Show Part Border") == 0) return getShowPartBorderValue();
    return PTimeEditController::findValue(name);
}

void MTimeEditController::setUndoHistory(GActionProcessor* history)
{
    // The processor takes over a reference.
    if (history) history->retain();
    setActionProcessor(history);
}

GActionProcessor* MTimeEditController::getUndoHistory()
{
    // Null when no action processor is set or when it is of another class.
    return dynamic_cast<GActionProcessor*>(getActionProcessor());
}

void MTimeEditController::setTimeDomain(MTempoTrackEvent* tempo, MSignatureTrackEvent* signature)
{
    tempoTrack = tempo;
    signatureTrack = signature;
}

void MTimeEditController::refresh()
{
    ++refreshCount;
    refreshViews(true);
}

UValue* MTimeEditController::getShowPartBorderValue()
{
    // Made on the first request, by name through findValue or directly; later requests get the
    // same object, which stays owned by the controller.
    if (!showPartBorder) showPartBorder = new UValue;
    return showPartBorder;
}

MEditorConstructor* MEditorConstructor::forEvent(MEvent* event)
{
    static MEditorConstructor audio("audio");
    static MEditorConstructor midi("midi");
    if (!event) return nullptr;
    // Tested before MPartEvent, so a MIDI part that also counts as a part gets "midi". Both
    // constructors are shared statics, so callers must not delete the result.
    if (event->isA("MMidiPartEvent")) return &midi;
    if (event->isA("MAudioEvent") || event->isA("MPartEvent")) return &audio;
    return nullptr;
}

MEditUnitController* MEditorConstructor::createUnitController(const std::vector<MEditContext*>& contexts) const
{
    auto* unit = new MEditUnitController;
    // Null entries are skipped by addEditContext, and the order is kept, so the first usable
    // context becomes the one getFirstRoot asks.
    for (MEditContext* context : contexts) unit->addEditContext(context);
    return unit;
}
