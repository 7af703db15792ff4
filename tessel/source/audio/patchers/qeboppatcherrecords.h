#pragma once
// Small helpers on routing records that the patcher's routing and its
// storage and edits share.

#include "audio/patchers/qeboppatcher.h"

#include <algorithm>
#include <memory>

inline bool patcherHasSpeaker(const ASpeakerArrangement* arrangement, int32 code)
{
    return arrangement && arrangement->findSpeaker(code) >= 0;
}

// Removes the records for which `drop` answers true.
template <class Predicate>
void patcherRemoveRecords(QebRoutingList* list, Predicate drop)
{
    if (!list) return;
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&](const std::unique_ptr<QebSpeakerConnection>& record)
                               { return drop(*record); }),
                list->end());
}

inline void patcherAppendRecord(QebRoutingList& list, QebOperator* peer, int32 peerPin, int32 peerSpeaker)
{
    auto record = std::make_unique<QebSpeakerConnection>();
    record->peer = peer;
    record->peerPin = peerPin;
    record->peerSpeaker = peerSpeaker;
    list.push_back(std::move(record));
}
