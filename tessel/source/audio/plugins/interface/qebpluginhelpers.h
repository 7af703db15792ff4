#pragma once
// The classes plug-ins are written on: a reference-counted base with the host
// context and one connected peer (`ComponentBase`), the processing side
// (`Component` with its four bus lists, `AudioEffect` with its set-up), the
// controller side (`EditController` with its parameters) and the records
// they keep. They use nothing but the interface header, so that a plug-in
// module can be built from them without the host's libraries; the built-in
// plug-ins and the test plug-ins share them. Each object answers its
// interfaces through the forwarder tables multiple inheritance gives it.

#include "audio/plugins/interface/qebinterfaces.h"

#include <atomic>
#include <new>
#include <vector>

namespace Veltraxon
{
namespace Qeb
{

// Owns its elements. The growth step is at least 1, since resizing divides by it.
template <class T>
class CArray
{
public:
    explicit CArray(int32 step = 10) : step(step < 1 ? 1 : step) {}
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    ~CArray() { removeAll(); }

    int32 count() const { return used; }
    int32 capacity() const { return room; }
    T* at(int32 index) const { return index >= 0 && index < used ? items[index] : nullptr; }

    bool add(T* element)
    {
        if (used + 1 > room && !resize(used + 1)) return false;
        items[used++] = element;
        return true;
    }
    // n > 0: room for step x (n / step + 1) elements, always above n; n <= 0
    // frees the storage.
    bool resize(int32 n)
    {
        if (n <= 0)
        {
            delete[] items;
            items = nullptr;
            used = room = 0;
            return true;
        }
        const int32 wanted = step * (n / step + 1);
        T** grown = new (std::nothrow) T*[static_cast<size_t>(wanted)];
        if (!grown) return false;
        for (int32 i = 0; i < used && i < wanted; ++i)
            grown[i] = items[i];
        delete[] items;
        items = grown;
        room = wanted;
        if (used > room) used = room;
        return true;
    }
    bool removeAt(int32 index)
    {
        if (index < 0 || index >= used) return false;
        delete items[index];
        for (int32 i = index; i + 1 < used; ++i)
            items[i] = items[i + 1];
        --used;
        return true;
    }
    void removeAll()
    {
        for (int32 i = 0; i < used; ++i)
            delete items[i];
        used = 0;
        resize(0);
    }

private:
    int32 room = 0;
    int32 used = 0;
    int32 step;
    T** items = nullptr;
};

class CListElement
{
public:
    virtual ~CListElement() = default;
    CListElement* next = nullptr;
};

// A singly linked list that owns its elements, in the order added.
template <class T>
class CLinkedList
{
public:
    CLinkedList() = default;
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;
    ~CLinkedList() { removeAll(); }

    int32 count() const { return size; }
    void append(T* element)
    {
        CListElement** link = &head;
        while (*link)
            link = &(*link)->next;
        *link = element;
        ++size;
    }
    T* at(int32 index) const
    {
        if (index < 0) return nullptr;
        CListElement* element = head;
        for (; element && index > 0; --index)
            element = element->next;
        return static_cast<T*>(element);
    }
    void removeAll()
    {
        while (head)
        {
            CListElement* next = head->next;
            delete head;
            head = next;
        }
        size = 0;
    }

private:
    CListElement* head = nullptr;
    int32 size = 0;
};

// Copies at most `capacity` units including the terminator.
void copyText(char16* target, int32 capacity, const char16* source);

class Bus : public CListElement
{
public:
    Bus(const char16* busName, int32 type, uint32 busFlags);

    virtual bool getInfo(BusInfo& info) const;
    int32 mediaType = kAudio;
    int32 direction = kInput;
    String128 name;
    int32 busType;
    uint32 flags;
    TBool active = 0;
};

class AudioBus : public Bus
{
public:
    AudioBus(const char16* busName, SpeakerArrangement speakers, int32 type, uint32 busFlags)
        : Bus(busName, type, busFlags), arrangement(speakers)
    {
    }
    // The channel count is the number of speakers.
    bool getInfo(BusInfo& info) const override;
    SpeakerArrangement arrangement;
};

class EventBus : public Bus
{
public:
    EventBus(const char16* busName, int32 channels, int32 type, uint32 busFlags)
        : Bus(busName, type, busFlags), channelCount(channels)
    {
    }
    bool getInfo(BusInfo& info) const override;
    int32 channelCount;
};

using BusList = CLinkedList<Bus>;

class Parameter
{
public:
    explicit Parameter(const ParameterInfo& record) : info(record), value(record.defaultNormalizedValue) {}
    virtual ~Parameter() = default;

    // "On"/"Off" for a switch, else "%.4lf".
    virtual void valueToText(ParamValue normalized, String128 text) const;
    // False only when the text cannot be converted at all.
    virtual bool textToValue(const char16* text, ParamValue& normalized) const;
    virtual ParamValue toPlain(ParamValue normalized) const { return normalized; }
    virtual ParamValue toNormalized(ParamValue plain) const { return plain; }
    // Clamped to 0..1; whether the value changed.
    bool setValue(ParamValue normalized);

    ParameterInfo info;
    ParamValue value;
};

class ComponentBase : public IPluginBase, public IConnectionPoint
{
public:
    ComponentBase() = default;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;
    virtual ~ComponentBase();

    virtual tresult onTextMessage(const char16* text);
    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    tresult notify(IMessage* message) override;

    // A new message from the host context, or null.
    IMessage* allocateMessage();
    // Sends a "TextMessage" with the attribute "Text" to the peer.
    tresult sendText(const char16* text);

    FUnknown* getHostContext() const { return hostContext; }
    IConnectionPoint* getPeer() const { return peer; }

protected:
    std::atomic<uint32> refCount{1};
    FUnknown* hostContext = nullptr;
    IConnectionPoint* peer = nullptr;
};

// The root operations of a class that adds an interface to a base: this
// overrides them on both paths.
#define QEB_FORWARD_COMPONENT_BASE(Base)                                                                     \
    uint32 addRef() override                                                                                 \
    {                                                                                                        \
        return Base::addRef();                                                                               \
    }                                                                                                        \
    uint32 release() override                                                                                \
    {                                                                                                        \
        return Base::release();                                                                              \
    }                                                                                                        \
    tresult initialize(FUnknown* context) override                                                           \
    {                                                                                                        \
        return Base::initialize(context);                                                                    \
    }

class Component : public ComponentBase, public IComponent
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    QEB_FORWARD_COMPONENT_BASE(ComponentBase)
    // Removes the buses first.
    tresult terminate() override;

    tresult getControllerClass(TUID classId) override;
    tresult setInputOutputMode(int32) override { return kNotImplemented; }
    int32 countBuses(int32 mediaType, int32 direction) override;
    tresult describeBus(int32 mediaType, int32 direction, int32 index, BusInfo& info) override;
    tresult describeRouting(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult setBusActive(int32 mediaType, int32 direction, int32 index, TBool state) override;
    tresult setActive(TBool) override { return kResultOk; }
    tresult loadState(IBStream*) override { return kNotImplemented; }
    tresult saveState(IBStream*) override { return kNotImplemented; }

    AudioBus* addAudioInput(const char16* name, SpeakerArrangement arrangement, int32 busType = kMain,
                            uint32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const char16* name, SpeakerArrangement arrangement, int32 busType = kMain,
                             uint32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const char16* name, int32 channels = 16, int32 busType = kMain,
                            uint32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const char16* name, int32 channels = 16, int32 busType = kMain,
                             uint32 flags = BusInfo::kDefaultActive);
    void removeAudioBuses();
    void removeEventBuses();

    // Zero until a subclass names its controller class.
    void setControllerClass(const FUID& classId) { std::memcpy(controllerClass, classId.toTUID(), 16); }

protected:
    BusList* listOf(int32 mediaType, int32 direction);

    // Raw bytes: a plug-in module has no FUID assignment of its own.
    TUID controllerClass{};
    BusList audioInputs;
    BusList audioOutputs;
    BusList eventInputs;
    BusList eventOutputs;
};

class AudioEffect : public Component, public IAudioProcessor
{
public:
    AudioEffect();

    tresult queryInterface(const TUID iid, void** obj) override;
    QEB_FORWARD_COMPONENT_BASE(Component)
    tresult terminate() override { return Component::terminate(); }

    tresult setSpeakerLayouts(SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
                              int32 outputCount) override;
    tresult getSpeakerLayout(int32 direction, int32 index, SpeakerArrangement& arrangement) override;
    tresult supportsSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    uint32 latencyInSamples() override { return 0; }
    tresult prepareProcessing(ProcessSetup& setup) override;
    tresult setProcessingRunning(TBool) QUIVRA_NONBLOCKING override { return kNotImplemented; }
    tresult process(ProcessData&) QUIVRA_NONBLOCKING override { return kNotImplemented; }
    uint32 tailInSamples() override { return 0; }

    const ProcessSetup& getSetup() const { return setup; }

protected:
    ProcessSetup setup;
};

class EditController : public ComponentBase, public IEditController
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    QEB_FORWARD_COMPONENT_BASE(ComponentBase)
    // Deletes the parameters and lets go of the handler first.
    tresult terminate() override;
    ~EditController() override;

    tresult syncFromComponentState(IBStream*) override { return kNotImplemented; }
    tresult loadControllerState(IBStream*) override { return kNotImplemented; }
    tresult saveControllerState(IBStream*) override { return kNotImplemented; }
    int32 countParameters() override { return parameters.count(); }
    tresult describeParameter(int32 index, ParameterInfo& info) override;
    tresult formatParameter(ParamID id, ParamValue normalized, String128 text) override;
    tresult parseParameter(ParamID id, const char16* text, ParamValue& normalized) override;
    ParamValue toPlainValue(ParamID id, ParamValue normalized) override;
    ParamValue toNormalizedValue(ParamID id, ParamValue plain) override;
    ParamValue getParameterValue(ParamID id) override;
    tresult setParameterValue(ParamID id, ParamValue normalized) override;
    tresult setEditHandler(IComponentHandler* handler) override;
    IPlugView* createEditorView(const char8*) override { return nullptr; }

    tresult startEdit(ParamID id);
    tresult applyEdit(ParamID id, ParamValue normalized);
    tresult finishEdit(ParamID id);

    // A negative id takes the current parameter count.
    Parameter* addParameter(const char16* title, const char16* units, int32 stepCount,
                            ParamValue defaultValue, int32 flags, int32 id = -1, int32 unitId = 0);
    Parameter* addParameter(const ParameterInfo& info);
    Parameter* getParameter(ParamID id) const;

protected:
    IComponentHandler* handler = nullptr;
    CArray<Parameter> parameters{10};
};

class Unit
{
public:
    explicit Unit(const UnitInfo& record) : info(record) {}
    virtual ~Unit() = default;
    UnitInfo info;
};

// A controller with units; program lists and pitch names are left to
// subclasses (none here).
class EditControllerEx1 : public EditController, public IUnitInfo
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    QEB_FORWARD_COMPONENT_BASE(EditController)
    tresult terminate() override { return EditController::terminate(); }

    int32 countUnits() override { return units.count(); }
    tresult describeUnit(int32 index, UnitInfo& info) override;
    int32 countProgramLists() override { return 0; }
    tresult describeProgramList(int32, ProgramListInfo&) override { return kResultFalse; }
    tresult getProgramTitle(int32, int32, String128) override { return kResultFalse; }
    tresult getProgramAttribute(int32, int32, const char8*, String128) override { return kResultFalse; }
    tresult hasPitchNames(int32, int32) override { return kResultFalse; }
    tresult getPitchName(int32, int32, int16, String128) override { return kResultFalse; }
    int32 getCurrentUnit() override { return selectedUnit; }
    tresult setCurrentUnit(int32 id) override
    {
        selectedUnit = id;
        return kResultOk;
    }
    tresult findUnitOfBus(int32, int32, int32, int32, int32&) override { return kResultFalse; }
    tresult loadUnitProgram(int32, int32, IBStream*) override { return kResultFalse; }

    Unit* addUnit(const UnitInfo& info);

protected:
    CArray<Unit> units{10};
    int32 selectedUnit = 0;
};

} // namespace Qeb
} // namespace Veltraxon

// The host's process data helper: the bus buffer records of a component,
// sized from its bus information. The sample memory is the caller's.
class QebProcessDataBuffers
{
public:
    QebProcessDataBuffers() { initialize(); }
    QebProcessDataBuffers(const QebProcessDataBuffers&) = delete;
    QebProcessDataBuffers& operator=(const QebProcessDataBuffers&) = delete;
    ~QebProcessDataBuffers() { unprepare(); }

    // A zeroed record with 32-bit samples.
    void initialize();
    // One bus buffers record per audio bus of the component; false when an
    // array cannot be made.
    bool prepare(Veltraxon::Qeb::IComponent* component);
    void unprepare();

    Veltraxon::Qeb::ProcessData data;

private:
    // The arrays again, at aligned places: the packed record keeps its
    // pointers where a leak checker scanning for pointers cannot see them.
    std::vector<void*> arrays;
};
