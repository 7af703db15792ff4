#pragma once
// The host's two instances of one loaded plug-in: `QebAudioComponent` wraps
// the processing component and its processor, `QebEditController` the edit
// controller (an object of its own, or the component object itself when it
// offers both). They turn the plug-in's result codes into booleans, negotiate
// buses and speaker arrangements, and own the process data record through
// which the operator runs the component on the audio thread. Every operation
// whose interface the plug-in does not offer answers false, 0 or nothing.

#include "audio/plugins/host/pluginstance.h"
#include "audio/plugins/interface/qebpluginhelpers.h"
#include "platform/threads/nonblocking.h"

class ASpeakerArrangement;
class CmArray;
class FComponentDescription;

namespace Veltraxon
{
class String;
}

// What the operator hands to the component for one block.
struct QebEffectBlock
{
    int32 sampleCount = 0;
    Veltraxon::Qeb::ProcessContext* context = nullptr;
    Veltraxon::Qeb::IParameterChanges* inputChanges = nullptr;
    Veltraxon::Qeb::IParameterChanges* outputChanges = nullptr;
    Veltraxon::Qeb::IEventList* inputEvents = nullptr;
    Veltraxon::Qeb::IEventList* outputEvents = nullptr;
    // Bit n: bus n is silent; -1 all.
    uint32 inputSilence = 0;
    uint32 outputSilence = 0;
};

// The offline call: one input and one output bus, given directly.
struct QebSimpleBlock
{
    int32 inputChannels = 0;
    uint64 inputSilence = 0;
    float** inputs = nullptr;
    int32 outputChannels = 0;
    uint64 outputSilence = 0;
    float** outputs = nullptr;
    int32 sampleCount = 0;
    Veltraxon::Qeb::ProcessContext* context = nullptr;
    Veltraxon::Qeb::IParameterChanges* inputChanges = nullptr;
    Veltraxon::Qeb::IParameterChanges* outputChanges = nullptr;
    Veltraxon::Qeb::IEventList* inputEvents = nullptr;
    Veltraxon::Qeb::IEventList* outputEvents = nullptr;
};

// The speaker mask an arrangement crosses the interface as, and back.
uint64 qebSpeakerMask(const ASpeakerArrangement& arrangement);
void qebArrangementFromMask(uint64 mask, ASpeakerArrangement& arrangement);

class QebEditController;

class QebAudioComponent : public PlugInstance
{
    CM_DECLARE_CLASS_IDENTITY(QebAudioComponent, PlugInstance)
    CmObject* clone() const override { return nullptr; }

    QebAudioComponent(Veltraxon::FUnknown* plugin, FComponentDescription* description);
    ~QebAudioComponent() override;

    bool isValid() const override;

    // Creates the plug-in object of the class, wraps and initialises it; null
    // when it cannot be made or refuses to initialise.
    static QebAudioComponent* create(const Veltraxon::FUID& classId);
    // The controller instance: wrapped around this object when it offers the
    // controller itself, else made from the class it names. Null when none.
    QebEditController* createController();

    bool controllerClassId(Veltraxon::FUID& classId);
    int32 busCount(int32 mediaType, int32 direction);
    bool busInfo(int32 mediaType, int32 direction, int32 index, Veltraxon::Qeb::BusInfo& info);
    bool activateBus(int32 mediaType, int32 direction, int32 index, bool state);
    bool setupProcessing(Veltraxon::Qeb::ProcessSetup& setup);
    void setProcessing(bool state) QUIVRA_NONBLOCKING;
    // Only a change reaches the component; every call forgets the latency.
    void setActive(bool state);
    bool isActive() const { return active; }
    int32 latencySamples();
    int32 tailSamples();
    bool inputArrangement(int32 bus, ASpeakerArrangement& arrangement);
    bool outputArrangement(int32 bus, ASpeakerArrangement& arrangement);
    // Containers of ASpeakerArrangement, one per bus.
    bool setBusArrangements(CmArray* inputs, CmArray* outputs);
    bool setBusArrangements(const ASpeakerArrangement& input, const ASpeakerArrangement& output);
    // Containers of QebConnectionArrangement, one per bus; the buffers one
    // array of channel pointers per bus.
    bool prepareBuffers(CmArray* inputs, float*** inBuffers, CmArray* outputs, float*** outBuffers);
    // Containers of CmString; only the missing-plug-in placeholder takes them.
    void setBusNames(CmArray* inputNames, CmArray* outputNames);
    bool programDataSupported(int32 listId);
    bool getProgramData(int32 listId, int32 index, Veltraxon::IBStream* stream);
    bool setProgramData(int32 listId, int32 index, Veltraxon::IBStream* stream);
    // Not implemented counts as success, and so does a missing stream.
    bool setState(Veltraxon::IBStream* stream);
    bool getState(Veltraxon::IBStream* stream);
    bool offersControllerEventInput();
    bool isSuspendable();

    bool processBlock(QebEffectBlock& block) QUIVRA_NONBLOCKING;
    bool processParametersOnly(QebEffectBlock& block) QUIVRA_NONBLOCKING;
    bool processSimple(QebSimpleBlock& block) QUIVRA_NONBLOCKING;

    Veltraxon::Qeb::IComponent* getComponent() const { return component; }
    Veltraxon::Qeb::IAudioProcessor* getProcessor() const { return processor; }
    Veltraxon::Qeb::IConnectionPoint* getConnectionPoint() const { return connection; }
    bool isProcessingSetUp() const { return processingSetUp; }
    const Veltraxon::Qeb::ProcessData& getProcessData() const { return buffers.data; }

private:
    Veltraxon::Qeb::IComponent* component = nullptr;
    Veltraxon::Qeb::IConnectionPoint* connection = nullptr;
    Veltraxon::Qeb::IAudioProcessor* processor = nullptr;
    Veltraxon::Qeb::IProgramDataAccess* programData = nullptr;
    QebProcessDataBuffers buffers;
    Veltraxon::Qeb::ProcessContext context;
    int32 latency = -1;
    uint32 appliedSilence = 0;
    bool processingSetUp = false;
    bool active = false;
};

class QebEditController : public PlugInstance
{
    CM_DECLARE_CLASS_IDENTITY(QebEditController, PlugInstance)
    CmObject* clone() const override { return nullptr; }

    // The controller is an object of its own.
    QebEditController(Veltraxon::FUnknown* plugin, FComponentDescription* description);
    // The component object is also the controller: this instance holds no
    // plug-in object, never initialises or terminates it and is not valid.
    QebEditController(Veltraxon::Qeb::IEditController* controller, FComponentDescription* description);
    ~QebEditController() override;

    bool isValid() const override;

    bool offersKnobModeInterface();
    bool setComponentHandler(Veltraxon::Qeb::IComponentHandler* handler);
    // Insists on a plain 0.
    bool setComponentState(Veltraxon::IBStream* stream);
    bool setState(Veltraxon::IBStream* stream);
    bool getState(Veltraxon::IBStream* stream);
    // Asked once; a count of 0 is asked again.
    int32 parameterCount();
    bool parameterInfo(int32 index, Veltraxon::Qeb::ParameterInfo& info);
    bool valueToText(uint32 id, float normalized, Veltraxon::String& text);
    // Clamped to 0..1; false for empty text.
    bool textToValue(uint32 id, const char16* text, float& value);
    float normalizedValue(uint32 id);
    bool setNormalizedValue(uint32 id, float value);
    bool midiControllerAssignment(int32 bus, int16 channel, int16 controller, uint32& id);
    // The older text conversions of the value-lookup extension; false
    // without it. Values are clamped to 0..1.
    bool lookupText(uint32 id, Veltraxon::String& text);
    bool lookupValue(uint32 id, const char16* text, float& value);
    bool offersProgramExtension() const { return extra != nullptr; }
    // The list identifier, then `b` and `a`, to the controller's further
    // interface; true when it answers 0.
    bool callProgramExtension(int32 listId, int32 a, int32 b);
    // The view the controller makes under `name` (the caller's reference),
    // after telling a knob-mode controller the global knob mode; null when
    // it makes none.
    Veltraxon::FUnknown* createEditorView(const char8* name);
    // The knob controls' 16-bit mode setting, as the GUI keeps it.
    static int32& globalKnobMode();

    Veltraxon::Qeb::IEditController* getController() const { return controller; }
    Veltraxon::Qeb::IConnectionPoint* getConnectionPoint() const { return connection; }
    Veltraxon::Qeb::IUnitInfo* getUnitInfo() const { return unitInfo; }

private:
    void queryExtras(Veltraxon::FUnknown* source);

    Veltraxon::Qeb::IEditController* controller = nullptr;
    Veltraxon::Qeb::IValueLookup* valueLookup = nullptr;
    Veltraxon::Qeb::IConnectionPoint* connection = nullptr;
    Veltraxon::Qeb::IUnitInfo* unitInfo = nullptr;
    Veltraxon::Qeb::IControllerExtra* extra = nullptr;
    int32 parameters = 0;
};
