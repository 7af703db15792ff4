#pragma once
// ApplyClientState stands between a browser and the caller's select client:
// the browser tells the state, the state tells the client and keeps the
// path it applied last (a counted reference), so that a later confirmation
// of the same path is not applied twice.

#include "audio/plugins/presets/wzmediastandins.h"
#include "base/object/cmobject.h"

#include <string>

class FPath;

namespace WzMedia
{

class ApplyClientState : public CmObject, public ISelectMediaClient
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ApplyClientState, CmObject)

public:
    // The client is the caller's (not counted); null tells nobody.
    explicit ApplyClientState(ISelectMediaClient* client);
    ApplyClientState(const ApplyClientState&) = delete;
    ApplyClientState& operator=(const ApplyClientState&) = delete;
    ~ApplyClientState() override;
    // A state belongs to one select run.
    CmObject* clone() const override { return nullptr; }

    // ISelectMediaClient: the state's own operations.
    void select(const std::string& path) override { apply(path); }
    void revert() override { reset(); }

    // Hands the path to the state as the message "applySelection".
    virtual void apply(const std::string& path);
    // Forgets the path applied last and has the client undo.
    virtual void reset();

    // "applySelection" with its "path": kept as applied last, then told to
    // the client. Other messages are not handled.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    FPath* getPath() const { return path; }
    // Releases the old path and keeps a reference to the new one.
    void setPath(FPath* newPath);

private:
    ISelectMediaClient* client;
    FPath* path = nullptr;
};

} // namespace WzMedia
