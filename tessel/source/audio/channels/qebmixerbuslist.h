#pragma once
// The mixer's directory of every bus a channel can be routed to or from: the
// driver buses, the recorder buses of input channels, the own buses of group,
// effect-return and output channels, their child buses and side-chain buses.
// Channels add their buses when they make them and remove them when they
// go; routing values build their menus from it and name a bus by its
// identifier. It holds one reference per bus, not the buses' processing.
//
// Buses are found by a mask of kinds (bit 1 << kind). The driver input and
// output buses (kinds 10 and 11) also sit in lists of their own, in an order
// the user can change; masks of exactly those kinds answer from them. Every
// other question walks the buses in registration order and stops at the
// first element that is no bus. GUI thread only.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class QebOpBus;

class QebMixerBusList : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebMixerBusList, CmObject)
    FClass* classInfo() const override { return &QebMixerBusList::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    static constexpr uint32 bitOf(int32 kind) { return kind >= 0 && kind < 32 ? 1u << kind : 0u; }
    static constexpr int32 kDriverInputMask = 1 << 10;
    static constexpr int32 kDriverOutputMask = 1 << 11;

    // What getBusUsage answers.
    static constexpr int32 kFeedsAnInput = 1;
    static constexpr int32 kReceivesAnOutput = 2;
    static constexpr int32 kOwnerHasSettings = 4;

    QebMixerBusList() = default;
    QebMixerBusList(const QebMixerBusList&) = delete;
    QebMixerBusList& operator=(const QebMixerBusList&) = delete;
    ~QebMixerBusList() override { removeAll(); }

    // Null and an object already listed are ignored. Any object can be
    // listed; one that is no bus ends every walk.
    void addBus(CmObject* bus);
    void removeBus(CmObject* bus);
    void removeAll();

    // The bus with the identifier or its child with it; null for none.
    QebOpBus* findBus(int32 identifier) const;
    int32 countBuses(int32 mask) const;
    // 0 past the matching buses.
    int32 getBusId(int32 mask, int32 index) const;
    QebOpBus* getBus(int32 mask, int32 index) const;
    QebOpBus* findBusByName(int32 mask, const char8* name) const;
    // The bus's name; `out` untouched for an unknown identifier.
    void getBusName(int32 identifier, Veltraxon::String& out) const;
    void removeBusById(int32 identifier);
    // Kinds 10 and 11: the place in their list (-1 absent); otherwise the
    // number of buses of the same kind listed before it.
    int32 indexOfBus(const QebOpBus* bus) const;
    // Kinds 10 and 11 only; true when the bus is in its list.
    bool moveBus(QebOpBus* bus, int32 index);
    // Which channels use the bus (the constants above); 0 without a mixer.
    virtual int32 getBusUsage(QebOpBus* bus);
    // True when the bus may go: unused, yes-to-all, or the user says "Yes".
    bool askDeleteBus(QebOpBus* bus, bool yesToAll);

    // The older names of the same operations.
    void add(QebOpBus* bus);
    void remove(QebOpBus* bus);
    void clear() { removeAll(); }
    int32 count(uint32 kindBits) const { return countBuses(static_cast<int32>(kindBits)); }
    QebOpBus* busAt(uint32 kindBits, int32 index) const;
    // The first driver output bus (kind 11), or null.
    QebOpBus* firstOutputBus() const;

private:
    static QebOpBus* asBus(CmObject* object);
    // The buses in registration order up to the first element that is none.
    std::vector<QebOpBus*> walk() const;
    std::vector<QebOpBus*>* ownList(int32 kind);
    const std::vector<QebOpBus*>* ownList(int32 kind) const;

    std::vector<CmObject*> allBuses;
    std::vector<QebOpBus*> kind10Buses;
    std::vector<QebOpBus*> kind11Buses;
};

// The mixer's bus collection.
using QEBBusCollection = QebMixerBusList;
