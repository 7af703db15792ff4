#pragma once
// The insert slots of a channel without a channel model: `count` slots
// named "insert N", the first `preFader` of them before the fader, each
// with its own patcher and a plug-in that the test puts in (`present`)
// and switches on (`active`). An index past the slots is an empty one, as
// the slot folder answers it.

#include "audio/channels/qebprocesschannel.h"
#include "audio/patchers/qeboppatcher.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include <memory>
#include <string>
#include <vector>

template <typename Effect = QebOpTestEffect>
class QebTestInserts : public QebProcessChannel::IInserts
{
public:
    QebTestInserts(int32 count, int32 preFader) : preFader(preFader)
    {
        for (int32 i = 0; i < count; ++i)
        {
            names.push_back(u"insert " + std::u16string(1, static_cast<char16>(u'0' + i)));
            patchers.push_back(new QebOpPatcher(names.back().c_str()));
            effects.push_back(std::make_unique<Effect>());
            present.push_back(false);
            active.push_back(true);
        }
    }
    ~QebTestInserts()
    {
        for (QebOpPatcher* patcher : patchers)
            patcher->releaseRef();
    }
    QebTestInserts(const QebTestInserts&) = delete;
    QebTestInserts& operator=(const QebTestInserts&) = delete;

    bool holds(int32 index) const { return index >= 0 && index < insertCount(); }
    int32 insertCount() const override { return static_cast<int32>(patchers.size()); }
    int32 preFaderInsertCount() const override { return preFader; }
    QebOpPatcher* insertPatcher(int32 index) const override
    {
        return holds(index) ? patchers[static_cast<size_t>(index)] : nullptr;
    }
    QebOperator* insertOperator(int32 index) const override
    {
        return holds(index) && present[static_cast<size_t>(index)] ? effects[static_cast<size_t>(index)].get()
                                                                   : nullptr;
    }
    bool insertActive(int32 index) const override
    {
        return holds(index) && active[static_cast<size_t>(index)];
    }
    bool insertAdoptsArrangement(int32) const override { return false; }
    Effect& effect(int32 index) { return *effects[static_cast<size_t>(index)]; }

    int32 preFader;
    std::vector<std::u16string> names;
    std::vector<QebOpPatcher*> patchers;
    std::vector<std::unique_ptr<Effect>> effects;
    std::vector<bool> present;
    std::vector<bool> active;
};
