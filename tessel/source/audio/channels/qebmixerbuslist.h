#pragma once
// The mixer's buses by kind: each bus is listed once, and is found among the
// buses whose kind's bit (1 << kind) is in a mask. Holds one reference per
// bus. GUI thread only.

#include "base/object/ftypes.h"

#include <vector>

class QebOpBus;

class QebMixerBusList
{
public:
    static constexpr uint32 bitOf(int32 kind) { return kind >= 0 && kind < 32 ? 1u << kind : 0u; }

    QebMixerBusList() = default;
    QebMixerBusList(const QebMixerBusList&) = delete;
    QebMixerBusList& operator=(const QebMixerBusList&) = delete;
    ~QebMixerBusList() { clear(); }

    // Null and buses already listed are ignored.
    void add(QebOpBus* bus);
    void remove(QebOpBus* bus);
    void clear();

    // Buses whose kind bit is in `kindBits`, in the order they were added.
    int32 count(uint32 kindBits) const;
    QebOpBus* busAt(uint32 kindBits, int32 index) const;
    // The first driver output bus (kind 11), or null.
    QebOpBus* firstOutputBus() const;

private:
    std::vector<QebOpBus*> buses;
};
