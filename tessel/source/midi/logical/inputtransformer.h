#pragma once
// InputTransformer, the MIDI module on a MIDI track's input that changes or
// drops incoming messages with up to four logical presets ("transformers"),
// each switched on and off on its own; one is selected for editing in the
// module's window. The channel makes it by class name and passes each
// incoming message through `transformInput`, dropping it on the answer 2.
//
// Threads. The presets and the values are the GUI thread's: the window
// edits them in place. Every change publishes a copy of the preset
// (LogicalLivePreset), and `transformInput`, where MIDI arrives, runs only
// those copies, which also keep the histories; it neither locks nor
// allocates. The switches reach it as one atomic mask, and a history reset
// is a request the MIDI side carries out before its next message. The note
// maps (which key and channel a note-on left with) are the MIDI side's.
//
// An effect belongs to one slot, so a copy is a new module of the same
// class, attached to no channel, with values and presets of its own.

#include "gui/presets/upresetlistvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/logical/logicallivepreset.h"
#include "platform/threads/nonblocking.h"

#include <array>
#include <atomic>
#include <memory>

class FAttributes;
class FMemoryStream;
class PLogicalEditActionListView;
class PLogicalEditFilterListView;
class UPresetController;
class UStringListValue;
class UStringValue;
class UValue;
class UWindow;
class logicalPreset;

class InputTransformer : public PMidiEffectBase,
                         public Veltraxon::IPresetStorage,
                         public IMidiInputTransformer
{
    CM_DECLARE_CLASS(InputTransformer, PMidiEffectBase)

    static constexpr int32 kTransformers = 4;
    // The answers of transformInput.
    static constexpr int32 kKeep = 1;
    static constexpr int32 kDrop = 2;
    // The entries of the action type value.
    static constexpr int32 kFilter = 0;
    static constexpr int32 kTransform = 1;
    // Value tags: 0..3 the selection, 4..7 the switches.
    enum Tag : int32
    {
        kSelectedTag = 0,
        kActiveTag = 4,
        kInitTag = 8,
        kActionTypeTag = 9,
        kInfoTag = 10,
        kPresetTag = 11,
    };
    static constexpr int32 kWindowStyle = 0x420D2;
    static constexpr const char8* kTemplate = "InputTransformer";
    static constexpr const char8* kPresetList = "Input Transformer";

    InputTransformer();
    InputTransformer(const InputTransformer& other);
    InputTransformer& operator=(const InputTransformer&) = delete;
    ~InputTransformer() override;

    // ----- The module's values and presets (GUI thread) -----
    UValue* getActiveValue(int32 index) const;
    UValue* getSelectedValue(int32 index) const;
    UValue* getInitValue() const { return init; }
    // "Filter" or "Transform": the selected preset's function.
    UStringListValue* getActionTypeValue() const { return actionType; }
    // The selected preset's comment.
    UStringValue* getInfoDisplay() const { return infoDisplay; }
    // The value of a tag (0..10), reporting to this module under its tag;
    // null for other tags.
    UValue* getValueByTag(int32 tag);
    // The editor's preset of a transformer, null outside 0..3.
    logicalPreset* getPreset(int32 index) const;
    int32 selectedIndex() const { return selection; }
    // Selects 0..3 (other numbers are ignored) and shows its preset.
    void selectTransformer(int32 index);
    bool isActive(int32 index) const;
    bool anyActive() const;
    // After an edit of a preset outside the window: live input takes it.
    void presetChanged(int32 index);

    // ----- Live input -----
    // 1 keeps the message (maybe changed), 2 drops it; anything but a MIDI
    // event, and every message while no transformer is on, keeps unchanged.
    int32 transformInput(PMidiEvent* event) QUIVRA_NONBLOCKING override;

    // ----- The window -----
    // "InputTransformerSelected1".."4", "InputTransformerActive1".."4",
    // "InputTransformerInit", "InputTransformerActionType" and
    // "InputTransformerInfoDisplay"; other paths go to the base.
    UValue* findValueByPath(const char8* path) override;
    // "FilterView" and "ActionView": the selected preset's lists in the
    // element's frame; "PresetView": the module's stored presets.
    UView* createSubView(FViewNode* node) override;
    // The module's window to the front, or a new one from the template.
    UWindow* openWindow(const char16* name);
    UWindow* getWindow() const { return window; }
    PLogicalEditFilterListView* getFilterView() const { return filterView; }
    PLogicalEditActionListView* getActionView() const { return actionView; }

    // ----- IPresetStorage -----
    // The selected preset's stored form (a memory stream).
    CmObject* createPresetObject(CmObject* context) override;
    // Reads a memory stream into the selected preset; false for other data
    // or data holding no preset, which leaves the preset as it was.
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void update(CmObject* sender, int32 message) override;
    using PMidiEffectBase::update;
    // The count 4, then per transformer the preset's stored form, its switch,
    // its selection and the selected index. A stream that cannot be read in
    // full leaves four empty presets, every switch off and transformer 0.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // "NumberOfTransformers", "Active@".."ActiveC", "Selected@"..,
    // "LogPreset@".. and "ActivePreset".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    void makeValues();
    void resetPresets();
    // Publishes the preset of a transformer to live input.
    void publish(int32 index);
    void publishAll();
    void requestHistoryResets();
    void updateActiveMask();
    void refreshListViews();
    void showSelected();
    void closeWindow();
    void listenToViews(bool on);

    std::array<UValue*, kTransformers> active{};
    std::array<UValue*, kTransformers> selected{};
    UValue* init = nullptr;
    UStringListValue* actionType = nullptr;
    UStringValue* infoDisplay = nullptr;
    int32 selection = 0;
    UWindow* window = nullptr;
    PLogicalEditFilterListView* filterView = nullptr;
    PLogicalEditActionListView* actionView = nullptr;
    UPresetListValue* presetValue = nullptr;
    std::array<logicalPreset*, kTransformers> presets{};
    bool showing = false;

    // Live input's.
    std::array<LogicalLivePreset, kTransformers> live;
    std::atomic<uint32> activeMask{0};
    std::unique_ptr<uint8[]> pitchMap;
    std::unique_ptr<uint8[]> channelMap;
};
