#pragma once
// A routing value: where a channel's signal comes from or goes to. Its
// integer is the identifier of a bus of the mixer's bus collection, 0 for no
// bus. It knows its channel and role, picks a default bus for the role,
// refuses a bus that would close a feedback loop (storing 10000, which files
// rely on as the refused choice), and builds the menu the routing controls
// show: sections of buses by kind, sub-menus of 32 entries, child buses
// inline or in an untitled sub-menu. Two derived values show it otherwise: a
// filtered menu value with one section, and a flat index over the buses.
//
// The bus behind the identifier is looked up when asked, so a bus that went
// away leaves the identifier in place and reads "No Bus". Change notice 1
// tells the owner to read the bus again, whether the identifier changed or
// the bus did. GUI thread only.

#include "gui/values/umenuvalue.h"

#include <vector>

class QEBBusFilteredValue;
class QEBChannel;
class QebMixerBusList;
class QebOpBus;

class QEBBusValue : public UMenuValue
{
    CM_DECLARE_CLASS(QEBBusValue, UMenuValue)

    static constexpr int32 kBusChanged = 1;
    // The refused choice of a feedback loop; no bus carries it.
    static constexpr int32 kLoopRefused = 10000;

    enum Role : int32
    {
        kNotRoutable = 10000,
        kTrackInput = 10001,
        kSend = 10003,
        kTrackOutput = 10004,
        kSynthOutput = 10005,
        kGroupOutput = 10007,
        kEffectReturnOutput = 10008,
        kGroupInput = 14,
        kEffectReturnInput = 17,
    };

    // What turns an identifier into a bus. The mixer device installs the
    // program's own at start-up; a resolver set here (tests set theirs) takes
    // its place until it is set back to null.
    using Resolver = QebOpBus* (*)(int32 busId);
    static void setResolver(Resolver resolver);
    static void setDefaultResolver(Resolver resolver);
    // The collection menus are built from; the running mixer's by default.
    // Answers the source set before, so that a caller can put it back.
    using CollectionSource = QebMixerBusList* (*)();
    static CollectionSource setCollectionSource(CollectionSource source);
    static QebMixerBusList* collection();

    // Whether new sends connect themselves to an effect bus (true at start);
    // bound to the preference "autoConnectedSend".
    static bool& autoConnectSends();

    explicit QEBBusValue(int32 busId = 0);
    // A copy starts without derived values: those follow the original.
    QEBBusValue(const QEBBusValue& other);
    ~QEBBusValue() override;

    void setRole(int32 role, QEBChannel* channel);
    int32 getRole() const { return role; }
    QEBChannel* getChannel() const { return channel; }
    void setSendIndex(int32 index) { sendIndex = index; }
    int32 getSendIndex() const { return sendIndex; }

    // The default bus of the role.
    bool resetToDefault() override;
    // A bus that would loop becomes 10000 (and sends the update).
    void setValue(int32 busId) override;
    // Any identifier fits, whatever the menu holds.
    int32 getMin() const override { return INT32_MIN; }
    int32 getMax() const override { return INT32_MAX; }
    void clear() { setValue(0); }

    int32 getBusId() const { return getValue(); }
    // Without the loop check; with `notify` dependents hear notice 1 when
    // the identifier changes.
    void setBusId(int32 id, bool notify = true);
    // The bus named, or null (no bus, no resolver, or the bus is gone).
    QebOpBus* getBus() const;
    QebOpBus* findBus() const { return getBus(); }
    // Notice 1 without a new identifier: the bus behind it changed.
    void touch();

    bool wouldLoop(QebOpBus* bus) const;
    // Chooses the bus of a routing code of the older binary channel form
    // (class in the top 8 bits, index in the low 24); a code that names no
    // bus resets to the role's default.
    void selectByRoutingCode(int32 code);

    // The bus name ("child - parent" for a child bus), else "No Bus".
    void getText(Veltraxon::String& out) const override;
    void getTextOfValue(int32 number, Veltraxon::String& out) const override;
    // Empties the menu and fills it for the role.
    void buildMenu() override;
    // Fills `menu` for the role: `filterKind` -1 every section, else one bus
    // kind; `subMenus` off puts every entry straight into the menu.
    void buildMenu(UMenu& menu, int32 filterKind, bool subMenus) const;
    // The input menu's sections alone: 0 the inputs, 1 groups, 2 effects,
    // 3 outputs.
    void buildInputSection(UMenu& menu, int32 section) const;

    // "inputBusFlat" (a new proxy the caller owns), the filtered values
    // (kept and handed out again), or null.
    UValue* createDerivedValue(const char8* name);

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    QEBChannel* channel = nullptr;
    int32 role = -1;
    int32 sendIndex = 0;
    // One reference each, one per filter number.
    std::vector<QEBBusFilteredValue*> derivedValues;
};

// One section of a routing value's menu; reads and sets the source's bus.
class QEBBusFilteredValue : public UMenuValue
{
    CM_DECLARE_CLASS(QEBBusFilteredValue, UMenuValue)

    QEBBusFilteredValue() : QEBBusFilteredValue(nullptr, 0) {}
    QEBBusFilteredValue(QEBBusValue* source, int32 filter);
    // A copy does not depend on the source.
    QEBBusFilteredValue(const QEBBusFilteredValue& other);
    ~QEBBusFilteredValue() override;

    QEBBusValue* getSource() const { return source; }
    int32 getFilter() const { return filter; }

    int32 getValue() const override;
    void setValue(int32 number) override;
    int32 getMin() const override { return 0; }
    int32 getMax() const override { return INT32_MAX; }
    void getText(Veltraxon::String& out) const override;
    void buildMenu() override;
    void update(CmObject* sender, int32 code) override;
    using UValue::update;

private:
    QEBBusValue* source;
    int32 filter;
    bool dependent = false;
};

// A flat index over the buses of the source's full menu ("No Bus" first).
class QEBBusProxyValue : public UIntValue
{
    CM_DECLARE_CLASS(QEBBusProxyValue, UIntValue)

    QEBBusProxyValue() : QEBBusProxyValue(nullptr) {}
    explicit QEBBusProxyValue(QEBBusValue* source);
    QEBBusProxyValue(const QEBBusProxyValue& other);
    ~QEBBusProxyValue() override;

    QEBBusValue* getSource() const { return source; }
    int32 countEntries() const { return static_cast<int32>(entries.size()); }
    int32 entryAt(int32 index) const;

    // The index's bus goes to the source; with no entries nothing happens.
    void setValue(int32 index) override;
    void toString(Veltraxon::String& out) const override;
    void update(CmObject* sender, int32 code) override;
    using UValue::update;

private:
    void follow();

    QEBBusValue* source;
    bool dependent = false;
    std::vector<int32> entries;
};
