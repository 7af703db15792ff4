#pragma once
// PMidiEffectPlugin: the MIDI effect that hosts a MIDI effect plug-in (a
// component of "Midi Module Class" that answers `Veltraxon::IMidiEffect`,
// audio/plugins/interface/qebmidieffect.h). It hands the plug-in the events
// of its slot, in time order and in ticks, before asking it to process each
// slice, and forwards parameter events and the transport's calls; the
// plug-in sees the host only through its `PMEAccessor`.
//
// A host whose plug-in cannot be had (its module is missing) stays in its
// slot: it keeps its stored state and passes every event through.
//
// Threads. Slices and wake-ups run the plug-in (playback and wake-up
// threads); the plug-in queue belongs to them. Attaching, parameters, views
// and storage are the GUI thread's. Whatever reaches the GUI-side objects
// from another thread (a parameter the plug-in changed while processing, a
// wake-up period or play-in-stop it asked for) is kept in atomics and carried
// out in the GUI thread's idle pass (`syncOnGui`): such calls deactivate and
// activate the effect, which only the GUI thread may do.

#include "base/values/ufloatvalue.h"
#include "base/values/uplugtarget.h"
#include "gui/presets/upresetlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "model/devices/events/peventqueue.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class FAttributes;
class PMEAccessor;
class PMidiEffectPlugin;
class PMidiPlugDevice;
class UPresetController;

namespace Veltraxon
{
class IMidiEffect;
class IPlugParameter;
} // namespace Veltraxon

// A float value 0..1 standing for one plug-in parameter, found by its name.
// Its integer for the plug-in is the parameter's minimum plus the truncated
// share of its range.
class MIDIParamValue : public UFloatValue
{
    CM_DECLARE_CLASS_IDENTITY(MIDIParamValue, UFloatValue)
    CmObject* clone() const override { return nullptr; }

    MIDIParamValue(Veltraxon::FUnknown* plugin, const char8* name);
    MIDIParamValue(const MIDIParamValue&) = delete;

    const char8* getParameterName() const { return name.c_str(); }
    // The plug-in's parameter of this name (borrowed); null when it has none.
    Veltraxon::IPlugParameter* findParameter() const;
    int32 toPlugValue(float normalized) const;
    float fromPlugValue(int32 value) const;

    // Looked up once when made, so that the playback thread never searches.
    Veltraxon::IPlugParameter* getParameter() const { return parameter; }

private:
    Veltraxon::FUnknown* plugin;
    std::string name;
    Veltraxon::IPlugParameter* parameter = nullptr;
};

// The controller the host hands to the plug-in's parameters: a change the
// plug-in makes reaches the effect with the parameter's index as tag.
class PMEPlugController : public Veltraxon::IPlugController
{
public:
    explicit PMEPlugController(PMidiEffectPlugin& effect) : effect(effect) {}
    virtual ~PMEPlugController() = default;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // Owned by the effect: both answer 1.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getParameter(const char8* name, Veltraxon::IParameter** parameter) override;
    tresult valueChanged(Veltraxon::IValue2* value, int32 tag) override;

private:
    PMidiEffectPlugin& effect;
};

class PMidiEffectPlugin : public PMidiEffect, public Veltraxon::IPresetStorage
{
    PMIDI_DECLARE_EFFECT(PMidiEffectPlugin, PMidiEffect)

    // What the binary reader looks for instead of an earlier name of the
    // step-sequencer plug-in when nothing is registered under that name.
    static constexpr const char16* kEarlierStepSequencerName = u"Kelvaro SE";
    static constexpr const char16* kStepSequencerName = u"Kelvaro";
    // The base's event flags the accessor works with.
    static constexpr uint32 kNoteAttributeFlag = 0x20;
    static constexpr uint32 kSeparateOffFlag = 0x200;

    PMidiEffectPlugin();
    ~PMidiEffectPlugin() override;

    // Lets `wrapMidiEffect` host plug-ins (the start-up record
    // "PMidiEffectPlugin" calls it).
    static void installHosting();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Takes the component as its plug-in; false (and nothing kept) when it
    // answers no MIDI effect interface or refuses to initialise. The
    // component keeps the reference the caller gave only on success.
    bool initPlugin(CmObject* component);
    // The component registered under ("Midi Module Class", name) as plug-in;
    // false when none can be had.
    bool findPlugin(const char16* name);

    // The identifier of the registry's description it was made for.
    void setClassIdFrom(const Veltraxon::FUID& id);
    Veltraxon::IMidiEffect* getPlugin() const { return plugin; }
    CmObject* getComponent() const { return component; }
    PMEAccessor* getAccessor() const { return accessor; }
    int32 countPluginParameters() const { return static_cast<int32>(parameters.size()); }
    bool isPluginStarted() const { return pluginStarted.load(std::memory_order_acquire); }

    // ----- Effect operations -----
    bool processEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    bool hasEditor() override;
    bool hasInspector() override;
    CmObject* openView(int32 kind, const char16* title) override;
    // Also the editor windows on the desktop, which hold the host as their
    // views' controller.
    bool closeViews() override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    bool processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING override;
    void locate(const Veltraxon::BarBeatPosition& position) override;
    void cycleJump(double cycleEnd, double cycleStart, const Veltraxon::BarBeatPosition& position)
        QUIVRA_NONBLOCKING override;
    void stopped() QUIVRA_NONBLOCKING override;
    void started() override;
    double getWakeupPeriod() override;
    void onWakeup(int32 id, double time) override;
    void syncOnGui() override;

    // ----- Device node operations -----
    int32 countParameters() override { return 0; }
    int32 getParameterTag(int32 index) override { return index; }
    bool getParameterName(int32 tag, Veltraxon::String& out) override;
    bool getParameterNameByIndex(int32 index, Veltraxon::String& out) override;
    UValue* getParameterByTag(int32 tag) override;
    UValue* findValueByPath(const char8* path) override;
    bool acceptValueChange(UValue* value, double time) override;
    void update(CmObject* sender, int32 code) override;
    using PMidiEffect::update;
    UView* createSubView(FViewNode* node) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // ----- Presets (an attribute list of the plug-in's state) -----
    virtual FAttributes* storePreset();
    virtual bool loadPreset(CmObject* attributes);
    virtual CmObject* getPresetController(const char8* name);
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    // ----- What the accessor and the plug-in controller call -----
    // From the plug-in's parameter of that index: the host's value follows
    // (in the next idle pass when not on the GUI thread).
    void pluginParameterChanged(int32 tag);
    // Deactivate, change, activate: at once on the GUI thread, else in its
    // next idle pass.
    void requestWakeupPeriod(double ticks);
    void requestPlayInStop(bool on);
    double getWakeupTicks() const { return wakeupPeriod; }
    double getClockStart() const { return clockStart; }
    // An event the plug-in sends now, in clock time.
    void convertFromPlugin(PEvent& event) const QUIVRA_NONBLOCKING;
    bool sendNow(PEvent* event) QUIVRA_NONBLOCKING { return sendEvent(event); }
    void sendLater(PEvent* event) QUIVRA_NONBLOCKING;
    // "MIDI Plug-Ins Port"; the caller keeps the event.
    bool sendToPlugInPort(PEvent* event);
    PMidiPlugDevice* getPlugDevice() const { return plugDevice; }

private:
    void buildParameters();
    void removeParameters();
    void releasePlugin();
    // A copy of an immediate or untimed event with tick times, for the plug-in.
    PEvent* convertToPlugin(PEvent& event) const QUIVRA_NONBLOCKING;
    void handToPlugin(PEvent* event) QUIVRA_NONBLOCKING;
    bool setPlugParameter(const char8* name, int32 value);
    void restorePluginState(FAttributes& attributes);
    void applyDeferred();
    // What a host without plug-in was given, kept to be stored again.
    void keepOrphanState(const FAttributes& attributes);
    void storeOrphanState(FAttributes& attributes) const;

    Veltraxon::IMidiEffect* plugin = nullptr;
    CmObject* component = nullptr;
    PMEAccessor* accessor = nullptr;
    PMEPlugController plugController{*this};
    UPresetListValue* presetList = nullptr;
    UPresetController* presetController = nullptr;
    PMidiPlugDevice* plugDevice = nullptr;
    FAttributes* orphanState = nullptr;
    PEventQueue pluginQueue;
    std::atomic<bool> pluginStarted{false};
    std::atomic<bool> dropPluginQueue{false};
    std::vector<MIDIParamValue*> parameters;
    // Up while `parameters` is whole (the playback thread reads it only then).
    std::atomic<bool> parametersPublished{false};
    // Playback passes inside the values: the GUI thread waits for them to
    // leave before it takes the values down.
    std::atomic<int32> parameterReaders{0};
    // The plug-in's own parameter changes, waiting for the GUI thread.
    std::unique_ptr<std::atomic<bool>[]> parameterPending;
    bool applyingFromPlugin = false;
    std::atomic<bool> wakeupPending{false};
    std::atomic<double> pendingWakeup{0.0};
    std::atomic<bool> playInStopPending{false};
    std::atomic<bool> pendingPlayInStop{false};
};
