#pragma once
// The event editor framework's time edit controller until it exists: a
// PTimeEditController with a main-editor flag, a parent controller, the
// undo history it works on and the time domain of its project, recording
// its set-up and refresh calls. Its "Show Part Border" value is its own.
//
// MEditorConstructor names the editor kind for an event ("audio" for audio
// parts and events, "midi" for MIDI parts, none otherwise), turns edit
// contexts into the contexts the editor shows (the same ones) and builds the
// edit unit controller for them.

#include "editors/timeedit/ptimeeditcontroller.h"

#include <vector>

class GActionProcessor;
class IController;
class MEditContext;
class MEditUnitController;
class MEvent;
class MSignatureTrackEvent;
class MTempoTrackEvent;
class UValue;

class MTimeEditController : public PTimeEditController
{
    CM_DECLARE_CLASS_IDENTITY(MTimeEditController, PTimeEditController)

    MTimeEditController();
    MTimeEditController(const MTimeEditController&) = delete;
    MTimeEditController& operator=(const MTimeEditController&) = delete;
    ~MTimeEditController() override;

    UValue* findValue(const char8* name) override;

    void setMainEditor(bool state) { mainEditor = state; }
    bool isMainEditor() const { return mainEditor; }
    // Not held: the parent outlives the editor.
    void setParentController(IController* parent) { parentController = parent; }
    IController* getParentController() const { return parentController; }

    // The undo history the editor works on: its action processor (held),
    // which answers Edit/Undo and Redo.
    void setUndoHistory(GActionProcessor* history);
    GActionProcessor* getUndoHistory();
    // The project's tempo and signature tracks as the time domain (not held).
    void setTimeDomain(MTempoTrackEvent* tempo, MSignatureTrackEvent* signature);
    MTempoTrackEvent* getTempoTrack() const { return tempoTrack; }
    MSignatureTrackEvent* getSignatureTrack() const { return signatureTrack; }
    // The controller's own set-up after the domain is known; counted.
    void setUp() { ++setUpCount; }
    int32 getSetUpCount() const { return setUpCount; }
    // Refreshes the editor's views; counted.
    void refresh();
    int32 getRefreshCount() const { return refreshCount; }

    // "Show Part Border", made on first use.
    UValue* getShowPartBorderValue();

private:
    IController* parentController = nullptr;
    MTempoTrackEvent* tempoTrack = nullptr;
    MSignatureTrackEvent* signatureTrack = nullptr;
    UValue* showPartBorder = nullptr;
    int32 setUpCount = 0;
    int32 refreshCount = 0;
    bool mainEditor = false;
};

class MEditorConstructor
{
public:
    // The constructor for the event's kind; null when no editor shows it.
    static MEditorConstructor* forEvent(MEvent* event);

    // "audio" or "midi".
    const char8* getEditorKind() const { return kind; }
    // The contexts the editor shows: those it is given.
    void prepareContexts(std::vector<MEditContext*>& contexts) const { (void)contexts; }
    // A new edit unit controller (one reference) working in the contexts.
    MEditUnitController* createUnitController(const std::vector<MEditContext*>& contexts) const;

private:
    explicit MEditorConstructor(const char8* kind) : kind(kind) {}
    const char8* kind;
};
