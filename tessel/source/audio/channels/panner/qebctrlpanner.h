#pragma once
// QebCtrlPanner, the panner of a mixer channel and of a send: a plug-in
// device that hosts a panner plug-in, normally the built-in standard panner
// (a channel panner between a mono or stereo input and more than two
// speakers hosts the surround panner instead).
//
// In front of whatever plug-in it hosts it keeps ten value proxies that the
// GUI, automation and the channel bind to once; they are pointed at the
// hosted plug-in's parameters again whenever the plug-in or the panner type
// changes. The type follows the speaker counts of the panner's input and
// output (see qebpannertypes.h); a type change that swaps the plug-in keeps
// the user's pan positions sensible. The panner mirrors its position into
// the hardware direct-monitoring matrix, can drive a group of other panners
// (nothing in the program forms one yet), and stores itself as an attribute
// list or reads its older binary form.

#include "audio/channels/panner/qebpannertypes.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "base/object/fuid.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalueproxy.h"

#include <vector>

class ASpeakerArrangement;
class FArchive;
class QebCtrlPanner;
class QebDirectMonitoringMonoBalanceNode;
class QebDirectMonitoringRoot;

// The panners a channel panner drives: members are not owned.
class PannersGroup : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PannersGroup, CmObject)
    CmObject* clone() const override { return nullptr; }

    PannersGroup() = default;
    PannersGroup(const PannersGroup&) = delete;

    void add(QebCtrlPanner* member);
    void clear() { members.clear(); }
    int32 count() const { return static_cast<int32>(members.size()); }
    // Copies the changed value to the members of the same type class: the
    // opening copy begins an edit, the closing copy ends it. Nothing while
    // the group is not linked.
    void synchronise(UValue* value, bool closing, int32 type);

    bool linked = false;

private:
    std::vector<QebCtrlPanner*> members;
};

class QebCtrlPanner : public QebCtrlInternalEffect
{
    CM_DECLARE_CLASS_IDENTITY(QebCtrlPanner, QebCtrlInternalEffect)
    FClass* classInfo() const override { return &QebCtrlPanner::classRecord; }
    static FClass classRecord;
    CmObject* clone() const override { return nullptr; }

public:
    // Tags of the pan values: 4201 plus the plug-in's parameter identifier.
    static constexpr int32 kPanX = 4201;
    static constexpr int32 kPanY = 4202;
    static constexpr int32 kPanZ = 4203;
    static constexpr int32 kPanX2 = 4204;
    static constexpr int32 kPanY2 = 4205;
    static constexpr int32 kPanZ2 = 4206;
    static constexpr int32 kLfeGain = 4212;
    static constexpr int32 kLfe2Gain = 4213;
    static constexpr int32 kPanLaw = 4214;
    static constexpr int32 kMirrorMode = 4215;
    static constexpr int32 kBypass = 4301;
    static constexpr int32 kStereoPanType = 4302;
    // The channel's pan remote identifier.
    static constexpr int32 kRemotePan = 1026;
    static constexpr int32 kNewestBinaryVersion = 1000;

    static const Veltraxon::FUID kStandardPanner;
    static const Veltraxon::FUID kSurroundPanner;
    static const Veltraxon::FUID kDownmixConverter;

    // A channel panner may host the surround panner and follows the dual and
    // combined stereo modes; others (sends) stay at balance.
    explicit QebCtrlPanner(bool channelPanner = true);
    ~QebCtrlPanner() override;

    // The type for the speaker counts of two arrangements (null counts 0).
    static int32 typeForArrangement(const ASpeakerArrangement* input, const ASpeakerArrangement* output);

    // Chooses the type for the first input and output arrangement, hosts the
    // plug-in it needs, applies the arrangements to the operator and switches
    // the panner on. Always true.
    bool setBusArrangement(CmArray* inputs, CmArray* outputs) override;
    void bindProxies();
    // The panner's own answers, then the device's.
    bool hasProperty(const char8* name) override;

    UValue* getValueByTag(int32 tag) override;
    UValue* findValueByPath(const char8* path) override;
    bool collectValues(int32 kind, int32 excludeTag, CmContainer& container) override;
    const char8* getRemoteKey(int32 /*id*/) const { return "pan"; }
    // The channel asks its panner first: 1026 is the pan (tag 4201).
    bool findParameterOwner(int32 id, int32* tag, CmObject** owner);
    void reset();
    void update(CmObject* sender, int32 code) override;
    bool performEdit(int32 tag, float normalized) override;
    // The stereo and surround panner views of the elements "stereoPanView",
    // "stereoStdPanView", "stereoPanDisplayView", "extPanView" and
    // "surroundPanView"; other elements go to the effect device.
    UView* createSubView(FViewNode* node) override;

    // "Default SurroundPan UID", "PannerType", then the device's own keys.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override { return restoreState(attributes, 0); }
    // Mode 0 a project, else a preset (only for stereo-capable arrangements
    // and the standard panner's state).
    bool restoreState(FAttributes& attributes, int32 mode);
    using QebCtrlInternalEffect::restoreState;
    // The older binary form.
    bool readBinary(FArchive& archive) override;

    void setPanLaw(int32 value);
    void setGroupLinked(bool linked);
    void joinGroup(QebCtrlPanner* member);
    void clearGroup();
    PannersGroup* getGroup() const { return group; }

    // Mirrors of the position for the hardware matrix, by type; added to the
    // direct-monitoring root when one is given.
    void attachDirectMonitoring(QebDirectMonitoringRoot* root = nullptr);
    void detachDirectMonitoring();
    QebDirectMonitoringMonoBalanceNode* getMonitorNodeA() const { return monitorNodeA; }
    QebDirectMonitoringMonoBalanceNode* getMonitorNodeB() const { return monitorNodeB; }

    bool isChannelPanner() const { return channelPanner; }
    UIntValue& getPannerTypeValue() { return pannerType; }
    int32 getPannerType() const { return pannerType.getValue(); }
    const Veltraxon::FUID& getSurroundClass() const { return surroundClass; }
    void setSurroundClass(const Veltraxon::FUID& classId) { surroundClass = classId; }
    FMemoryStream& getPendingState() { return pendingState; }

    UValueProxy panX, panY, panZ, panX2, panY2, panZ2, lfeGain, lfe2Gain, panLaw, stereoPanType;

private:
    UValueProxy* proxyOfTag(int32 tag);
    UValue* bypassValue();
    bool isBypassed();
    // The stereo pan mode changed.
    void stereoModeChanged(int32 mode);
    void setMonitorGains(QebDirectMonitoringMonoBalanceNode* node, float position);
    void bypassChanged();
    void passToGroup(UValue* value);
    bool loadClass(const Veltraxon::FUID& classId);
    void storeQueuedEdits(FAttributes& attributes);

    UIntValue pannerType;
    PannersGroup* group = nullptr;
    Veltraxon::FUID surroundClass;
    FMemoryStream pendingState;
    QebDirectMonitoringMonoBalanceNode* monitorNodeA = nullptr;
    QebDirectMonitoringMonoBalanceNode* monitorNodeB = nullptr;
    QebDirectMonitoringRoot* monitorRoot = nullptr;
    bool channelPanner;
    bool statePending = false;
    bool reacting = false;
    bool loading = false;
};
