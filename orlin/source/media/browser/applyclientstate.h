#pragma once
// ApplyClientState stands between a browser and the caller's select client:
// each file the browser applies reaches the client 500 ms later, and only
// the last of quick changes does, so that the client (which may load a
// preset each time) follows the user without working on every step. It
// keeps the path it handed over last (a counted reference), so that a later
// confirmation of the same path is not applied twice.

#include "audio/plugins/presets/mediadialogs.h"
#include "base/object/cmobject.h"

class CmLinkedList;
class FPath;

namespace WzMedia
{

class ApplyClientState : public CmObject, public ISelectMediaClient
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ApplyClientState, CmObject)

public:
    static constexpr int32 kApplyDelay = 500;

    // The client is the caller's (not counted); null tells nobody.
    explicit ApplyClientState(ISelectMediaClient* client);
    ApplyClientState(const ApplyClientState&) = delete;
    ApplyClientState& operator=(const ApplyClientState&) = delete;
    // Pending applies are dropped, never delivered.
    ~ApplyClientState() override;
    // A state belongs to one select run.
    CmObject* clone() const override { return nullptr; }

    // Replaces any pending apply by one of a copy of the path (none for
    // null), due after the delay.
    void apply(FPath* path) override;
    // Drops the pending apply, forgets the path applied last and answers the
    // client's reset (0 without a client).
    uint8 reset() override;
    // The pending apply, if any, is delivered now.
    void flush();
    bool hasPending() const;

    // "applySelection" with its "path": kept as applied last, then told to
    // the client. Other messages are not handled.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    FPath* getLastApplied() const { return lastApplied; }

private:
    void setLastApplied(FPath* path);
    // Cancels the pending timers before the list lets go of them.
    void dropPending();

    ISelectMediaClient* client;
    CmLinkedList* pending;
    FPath* lastApplied = nullptr;
};

} // namespace WzMedia
