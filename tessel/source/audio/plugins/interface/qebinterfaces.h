#pragma once
// The binary interface between the host and third-generation Qeb plug-ins.
//
// Host and plug-in modules are built apart, so everything here is fixed:
// the records are packed at 4 bytes on x86-64 with 8-byte pointers, texts are
// `char16` arrays (never wchar_t), and each interface's virtual functions are
// declared in their published slot order after the three root operations.
// The operations the host calls on the audio thread are marked nonblocking.
// Identifiers are inline constants, so a plug-in module needs no symbol of
// the host's libraries. Records that carry pointers are wider than their
// 32-bit forms: bus buffers 20 bytes (pointer at 12), process data 76 bytes
// (seven pointers from offset 20 on).

#include "base/object/funknown.h"
#include "base/object/iids.h"
#include "base/services/ipluginbase.h"
#include "base/streams/fstreamer.h"
#include "gui/pluginhost/iplugviewobsolete.h"
#include "platform/threads/nonblocking.h"

#include <cstddef>
#include <cstring>

namespace Veltraxon
{

// The interface's own result codes beside those of ftypes.h.
constexpr tresult kNotImplemented = 3;
constexpr tresult kOutOfMemory = 6;

namespace Qeb
{

using TBool = uint8;
using String128 = char16[128];
using ParamID = uint32;
using ParamValue = double;
// One bit per speaker; bit 19 is the mono speaker.
using SpeakerArrangement = uint64;
constexpr SpeakerArrangement kSpeakerMono = 0x80000;

inline bool sameIid(const void* a, const void* b)
{
    return std::memcmp(a, b, 16) == 0;
}

// The identifiers of the base interfaces, usable without the host's libraries.
inline constexpr FUID kFUnknownIid = FUID::fromHex("0000000000000000C000000000000046");
inline constexpr FUID kPluginBaseIid = FUID::fromHex("22888DDB156E45AE8358B34808190625");
inline constexpr FUID kBStreamIid = FUID::fromHex("C3BF6EA2309947529B6BF9901EE33E9B");

enum MediaTypes : int32
{
    kAudio = 0,
    kEvent = 1
};
enum BusDirections : int32
{
    kInput = 0,
    kOutput = 1
};
enum BusTypes : int32
{
    kMain = 0,
    kAux = 1
};
enum ProcessModes : int32
{
    kRealtime = 0,
    kPrefetch = 1,
    kOffline = 2
};
enum SymbolicSampleSizes : int32
{
    kSample32 = 0,
    kSample64 = 1
};

#pragma pack(push, 4)

struct ParameterInfo
{
    static constexpr int32 kCanAutomate = 1;
    static constexpr int32 kIsReadOnly = 2;
    static constexpr int32 kIsProgramChange = 0x8000;
    static constexpr int32 kIsBypass = 0x10000;

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // 0 continuous, 1 on/off, else the number of steps.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    int32 unitId;
    int32 flags;
};

struct UnitInfo
{
    int32 id;
    int32 parentUnitId;
    String128 name;
    int32 programListId;
};

struct ProgramListInfo
{
    int32 id;
    String128 name;
    int32 programCount;
};

struct BusInfo
{
    static constexpr uint32 kDefaultActive = 1;

    int32 mediaType;
    int32 direction;
    int32 channelCount;
    String128 name;
    int32 busType;
    uint32 flags;
};

struct RoutingInfo
{
    int32 mediaType;
    int32 busIndex;
    int32 channel;
};

struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    // Bit n: channel n is silent.
    uint64 silenceFlags;
    float** channelBuffers32;
};

// The musical and transport situation of a block.
struct ProcessContext
{
    static constexpr uint32 kPlaying = 2;
    static constexpr uint32 kCycleActive = 4;
    static constexpr uint32 kRecording = 8;
    // System time, musical position, tempo and cycle present.
    static constexpr uint32 kBasicFields = 0x1700;
    // ... and bar start and signature as well.
    static constexpr uint32 kSignatureFields = 0x3F00;
    // Time code and clock present.
    static constexpr uint32 kTimeCodeFields = 0xC000;
    static constexpr uint32 kPullDownRate = 1;
    static constexpr uint32 kDropFrame = 2;

    uint32 state;
    double sampleRate;
    int64 projectTimeSamples;
    int64 systemTime;
    int64 continuousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    uint8 chord[4];
    int32 smpteOffsetSubframes;
    uint32 frameRate;
    uint32 frameRateFlags;
    int32 samplesToNextClock;
};

// One event of a block; the host copies it whole.
struct Event
{
    static constexpr uint16 kNoteOn = 0;
    static constexpr uint16 kNoteOff = 1;

    int32 busIndex;
    int32 sampleOffset;
    double ppqPosition;
    uint16 flags;
    uint16 type;
    uint8 data[20];
};

class IParameterChanges;
class IEventList;

struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8, "the records are laid out for 8-byte pointers");
static_assert(sizeof(ParameterInfo) == 792);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268);
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);
static_assert(sizeof(ProcessSetup) == 20);
static_assert(offsetof(ProcessSetup, sampleRate) == 12);
static_assert(sizeof(AudioBusBuffers) == 20);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 4);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 12);
static_assert(sizeof(ProcessContext) == 104);
static_assert(offsetof(ProcessContext, sampleRate) == 4);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 12);
static_assert(offsetof(ProcessContext, systemTime) == 20);
static_assert(offsetof(ProcessContext, continuousTimeSamples) == 28);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 36);
static_assert(offsetof(ProcessContext, barPositionMusic) == 44);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 52);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 60);
static_assert(offsetof(ProcessContext, tempo) == 68);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 76);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 80);
static_assert(offsetof(ProcessContext, chord) == 84);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 88);
static_assert(offsetof(ProcessContext, frameRate) == 92);
static_assert(offsetof(ProcessContext, frameRateFlags) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 100);
static_assert(sizeof(Event) == 40);
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, data) == 20);
static_assert(sizeof(ProcessData) == 76);
static_assert(offsetof(ProcessData, inputs) == 20);
static_assert(offsetof(ProcessData, outputs) == 28);
static_assert(offsetof(ProcessData, inputParameterChanges) == 36);
static_assert(offsetof(ProcessData, outputParameterChanges) == 44);
static_assert(offsetof(ProcessData, inputEvents) == 52);
static_assert(offsetof(ProcessData, outputEvents) == 60);
static_assert(offsetof(ProcessData, processContext) == 68);

class IAttributeList : public FUnknown
{
public:
    // Keys are zero-terminated 8-bit texts.
    virtual tresult putInt64(const char8* id, int64 value) = 0;
    virtual tresult getInt64(const char8* id, int64& value) = 0;
    virtual tresult putDouble(const char8* id, double value) = 0;
    virtual tresult getDouble(const char8* id, double& value) = 0;
    virtual tresult putText(const char8* id, const char16* text) = 0;
    virtual tresult getText(const char8* id, char16* buffer, uint32 sizeInBytes) = 0;
    virtual tresult putBlock(const char8* id, const void* data, uint32 size) = 0;
    virtual tresult getBlock(const char8* id, const void*& data, uint32& size) = 0;

    static constexpr FUID iid = FUID::fromHex("D7BE323C441B4048B5CC7A98A2ED96C1");

protected:
    ~IAttributeList() = default;
};

class IMessage : public FUnknown
{
public:
    virtual const char8* messageId() = 0;
    virtual void setMessageId(const char8* id) = 0;
    // Valid while the message lives; no reference added.
    virtual IAttributeList* attributes() = 0;

    static constexpr FUID iid = FUID::fromHex("C75C19AD4EF845448590431EE130FFA4");

protected:
    ~IMessage() = default;
};

class IConnectionPoint : public FUnknown
{
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

    static constexpr FUID iid = FUID::fromHex("70A4156F6E6E4026989148BFAA60D8D1");

protected:
    ~IConnectionPoint() = default;
};

class IHostApplication : public FUnknown
{
public:
    virtual tresult hostName(String128 name) = 0;
    // The one host class is the message: `classId` and `iid` both IMessage::iid.
    virtual tresult createHostObject(const TUID classId, const TUID iid, void** obj) = 0;

    static constexpr FUID iid = FUID::fromHex("FCDA57577E31416BB9D1DE1B80B526FD");

protected:
    ~IHostApplication() = default;
};

class IStreamAttributes : public FUnknown
{
public:
    virtual tresult sourceName(String128 name) = 0;
    virtual IAttributeList* streamAttributes() = 0;

    static constexpr FUID iid = FUID::fromHex("B9112895BDDD47DF91D9F3EBA4CE9BDA");

protected:
    ~IStreamAttributes() = default;
};

class IComponent : public IPluginBase
{
public:
    virtual tresult getControllerClass(TUID classId) = 0;
    virtual tresult setInputOutputMode(int32 mode) = 0;
    virtual int32 countBuses(int32 mediaType, int32 direction) = 0;
    virtual tresult describeBus(int32 mediaType, int32 direction, int32 index, BusInfo& info) = 0;
    virtual tresult describeRouting(RoutingInfo& input, RoutingInfo& output) = 0;
    virtual tresult setBusActive(int32 mediaType, int32 direction, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult loadState(IBStream* stream) = 0;
    virtual tresult saveState(IBStream* stream) = 0;

    static constexpr FUID iid = FUID::fromHex("E831FF31F2D54301928EBBEE25697802");

protected:
    ~IComponent() = default;
};

class IAudioProcessor : public FUnknown
{
public:
    virtual tresult setSpeakerLayouts(SpeakerArrangement* inputs, int32 inputCount,
                                      SpeakerArrangement* outputs, int32 outputCount) = 0;
    virtual tresult getSpeakerLayout(int32 direction, int32 index, SpeakerArrangement& arrangement) = 0;
    virtual tresult supportsSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 latencyInSamples() = 0;
    virtual tresult prepareProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessingRunning(TBool state) QUIVRA_NONBLOCKING = 0;
    virtual tresult process(ProcessData& data) QUIVRA_NONBLOCKING = 0;
    virtual uint32 tailInSamples() = 0;

    static constexpr FUID iid = FUID::fromHex("42043F99B7DA453CA569E79D9AAEC33D");

protected:
    ~IAudioProcessor() = default;
};

class IComponentHandler : public FUnknown
{
public:
    virtual tresult startEdit(ParamID id) = 0;
    virtual tresult applyEdit(ParamID id, ParamValue normalized) = 0;
    virtual tresult finishEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;

    static constexpr FUID iid = FUID::fromHex("A14A80E65AAA4DDA9E484555D19BEB75");

protected:
    ~IComponentHandler() = default;
};

// A plug-in editor's rectangle (`ViewRect`) comes with the older editor
// interfaces, which share it.

// The kind of parent an editor is attached to on this platform: `attachTo`
// receives the X window id of a child window that the host made for the
// editor, as an integer in the pointer, and the editor creates its own X
// window inside it.
inline constexpr const char8* kPlatformTypeX11Window = "X11Window";

class IPlugFrame;

// A plug-in's editor, embedded by the host in one of its windows. Keys pass
// the 16-bit character (sign-extended), the virtual key code and the
// modifier bits as three integers.
class IPlugView : public FUnknown
{
public:
    // 0 when the editor can attach to a parent of that kind.
    virtual tresult supportsPlatformType(const char8* type) = 0;
    virtual tresult attachTo(void* parent, const char8* type) = 0;
    virtual tresult detach() = 0;
    // 0: handled.
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(int32 character, int32 keyCode, int32 modifiers) = 0;
    virtual tresult onKeyUp(int32 character, int32 keyCode, int32 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    // Null takes the frame away.
    virtual tresult setPlugFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult constrainSize(ViewRect* rect) = 0;

    static constexpr FUID iid = FUID::fromHex("5BC32507D06049EAA6151B522B755B29");

protected:
    ~IPlugView() = default;
};

// What the host gives an editor to ask for a new size.
class IPlugFrame : public FUnknown
{
public:
    virtual tresult requestResize(IPlugView* view, ViewRect* newSize) = 0;

    static constexpr FUID iid = kIPlugFrameIid;

protected:
    ~IPlugFrame() = default;
};

class IEditController : public IPluginBase
{
public:
    virtual tresult syncFromComponentState(IBStream* state) = 0;
    virtual tresult loadControllerState(IBStream* state) = 0;
    virtual tresult saveControllerState(IBStream* state) = 0;
    virtual int32 countParameters() = 0;
    virtual tresult describeParameter(int32 index, ParameterInfo& info) = 0;
    virtual tresult formatParameter(ParamID id, ParamValue normalized, String128 text) = 0;
    virtual tresult parseParameter(ParamID id, const char16* text, ParamValue& normalized) = 0;
    virtual ParamValue toPlainValue(ParamID id, ParamValue normalized) = 0;
    virtual ParamValue toNormalizedValue(ParamID id, ParamValue plain) = 0;
    virtual ParamValue getParameterValue(ParamID id) = 0;
    virtual tresult setParameterValue(ParamID id, ParamValue normalized) = 0;
    virtual tresult setEditHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createEditorView(const char8* name) = 0;

    static constexpr FUID iid = FUID::fromHex("DCD7BBE37742448DA874AACC979C759E");

protected:
    ~IEditController() = default;
};

class IUnitInfo : public FUnknown
{
public:
    virtual int32 countUnits() = 0;
    virtual tresult describeUnit(int32 index, UnitInfo& info) = 0;
    virtual int32 countProgramLists() = 0;
    virtual tresult describeProgramList(int32 index, ProgramListInfo& info) = 0;
    virtual tresult getProgramTitle(int32 listId, int32 index, String128 name) = 0;
    virtual tresult getProgramAttribute(int32 listId, int32 index, const char8* attribute,
                                        String128 value) = 0;
    virtual tresult hasPitchNames(int32 listId, int32 index) = 0;
    virtual tresult getPitchName(int32 listId, int32 index, int16 pitch, String128 name) = 0;
    virtual int32 getCurrentUnit() = 0;
    virtual tresult setCurrentUnit(int32 id) = 0;
    virtual tresult findUnitOfBus(int32 mediaType, int32 direction, int32 busIndex, int32 channel,
                                  int32& unitId) = 0;
    virtual tresult loadUnitProgram(int32 listId, int32 programIndex, IBStream* data) = 0;

    static constexpr FUID iid = FUID::fromHex("3D4BD6B5913A4FD2A886E768A5EB92C1");

protected:
    ~IUnitInfo() = default;
};

class IProgramDataAccess : public FUnknown
{
public:
    virtual tresult programDataSupported(int32 listId) = 0;
    virtual tresult getProgramData(int32 listId, int32 index, IBStream* data) = 0;
    virtual tresult setProgramData(int32 listId, int32 index, IBStream* data) = 0;

    static constexpr FUID iid = FUID::fromHex("316E8F95F5BB4C76B127CE979B0AAED0");

protected:
    ~IProgramDataAccess() = default;
};

class IMidiControllerMap : public FUnknown
{
public:
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, int16 controller,
                                                ParamID& id) = 0;

    static constexpr FUID iid = FUID::fromHex("24F864B83FA84EEF812DD6EF4EBB31F4");

protected:
    ~IMidiControllerMap() = default;
};

// Offered by the internal plug-ins that may be suspended with their channel.
class ISuspendable : public FUnknown
{
public:
    static constexpr FUID iid = FUID::fromHex("74F74DFAD1E14E4AB4C55E3170CA9F39");

protected:
    ~ISuspendable() = default;
};

// The missing-plug-in placeholder's bus names.
class IMissingSetup : public FUnknown
{
public:
    virtual tresult setBusNames(int32 inputCount, const String128* inputNames, int32 outputCount,
                                const String128* outputNames) = 0;

    static constexpr FUID iid = FUID(0xC21577FC, 0xFDA748C6, 0x82192862, 0x2198ED8A);

protected:
    ~IMissingSetup() = default;
};

class IParamValueQueue : public FUnknown
{
public:
    virtual ParamID parameterId() QUIVRA_NONBLOCKING = 0;
    virtual int32 pointCount() QUIVRA_NONBLOCKING = 0;
    virtual tresult pointAt(int32 index, int32& sampleOffset, ParamValue& value) QUIVRA_NONBLOCKING = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) QUIVRA_NONBLOCKING = 0;

    static constexpr FUID iid = FUID::fromHex("96501F52465B4AD0BCC6A5F90375A70D");

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown
{
public:
    virtual int32 queueCount() QUIVRA_NONBLOCKING = 0;
    virtual IParamValueQueue* queueAt(int32 index) QUIVRA_NONBLOCKING = 0;
    virtual IParamValueQueue* addQueue(ParamID id, int32& index) QUIVRA_NONBLOCKING = 0;

    static constexpr FUID iid = FUID::fromHex("6E2C946F658B4330A5BADE4DEE987A6C");

protected:
    ~IParameterChanges() = default;
};

class IEventList : public FUnknown
{
public:
    virtual int32 eventCount() QUIVRA_NONBLOCKING = 0;
    virtual tresult eventAt(int32 index, Event& event) QUIVRA_NONBLOCKING = 0;
    virtual tresult addEvent(Event& event) QUIVRA_NONBLOCKING = 0;

    static constexpr FUID iid = FUID::fromHex("1521EAFB2C8D4463AD2FCCE8558F416A");

protected:
    ~IEventList() = default;
};

// The optional interfaces of a controller and a component.
inline constexpr FUID kValueLookupIid = FUID(0xDB51DA00, 0x8FD5416D, 0xB84894D8, 0x7FDE73E4);
inline constexpr FUID kControllerExtraIid = FUID(0x67800560, 0x5E784D90, 0xB97BAB4C, 0x8DC5BAA3);
inline constexpr FUID kKnobModeIid = FUID(0xE90FC54F, 0x76F24235, 0x8AF8BD15, 0x68C663D6);
inline constexpr FUID kControllerEventInputIid = FUID(0xBD386132, 0x45174BAD, 0xA324390B, 0xFD297506);

// Unit and program-list notifications from the controller to the host.
class IUnitHandler : public FUnknown
{
public:
    virtual tresult notifyUnitSelection(int32 unitId) = 0;
    virtual tresult notifyProgramListChange(int32 listId, int32 programIndex) = 0;

    static constexpr FUID iid = FUID::fromHex("4B5147F88E0F4C2A9C3D6E1F7A2B8C90");

protected:
    ~IUnitHandler() = default;
};

// Port requests of a component; the host answers neither.
class IComponentPortHandler : public FUnknown
{
public:
    virtual tresult requestBusActivation(int32 mediaType, int32 direction, int32 index, TBool state) = 0;
    virtual tresult requestBusRename(int32 mediaType, int32 direction, int32 index, const char16* name) = 0;

    static constexpr FUID iid = FUID::fromHex("8D2E6A1C3F5B47D0A9E1C4B7F0362D58");

protected:
    ~IComponentPortHandler() = default;
};

// Texts of parameter values the older way: the text a value shows, and the
// value a text stands for.
class IValueLookup : public FUnknown
{
public:
    virtual tresult lookupText(ParamID id, String128 text) = 0;
    virtual tresult lookupValue(ParamID id, const char16* text, ParamValue& normalized) = 0;

    static constexpr FUID iid = kValueLookupIid;

protected:
    ~IValueLookup() = default;
};

// A controller with knob controls of its own: told the host's knob mode
// before it makes a view.
class IKnobMode : public FUnknown
{
public:
    virtual tresult setKnobMode(int32 mode) = 0;

    static constexpr FUID iid = kKnobModeIid;

protected:
    ~IKnobMode() = default;
};

// A plug-in view that tells which parameter lies under a point of it, so
// that remote controls can learn a parameter by pointing at it.
class IParameterFinder : public FUnknown
{
public:
    // Points in the view's own coordinates; kResultOk with `id` set when a
    // parameter is there.
    virtual tresult findParameter(int32 x, int32 y, ParamID& id) = 0;

    static constexpr FUID iid = FUID::fromHex("D31C0A6D35FA4E21A1DD5C301C1ECF20");

protected:
    ~IParameterFinder() = default;
};

// The controller's further interface; what it does with a program list's
// numbers is the plug-in's own affair.
class IControllerExtra : public FUnknown
{
public:
    virtual tresult programListRequest(int32 listId, int32 first, int32 second) = 0;

    static constexpr FUID iid = kControllerExtraIid;

protected:
    ~IControllerExtra() = default;
};

} // namespace Qeb
} // namespace Veltraxon
