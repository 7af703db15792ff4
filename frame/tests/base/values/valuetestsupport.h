#pragma once
// Small fixtures of the value tests: a dependent that counts its notices, a
// controller that records edits and messages, a learn observer, and a
// plug-in-side controller with or without the edit interface.

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/iids.h"
#include "base/values/ulearnobserver.h"
#include "base/values/uplugtarget.h"
#include "base/values/uvalue.h"

#include <string>
#include <vector>

namespace valuetest
{

struct CountingDependent : CmObject
{
    explicit CountingDependent(UValue* watched = nullptr) : watched(watched)
    {
        if (watched) watched->addDependent(this);
    }
    ~CountingDependent() override
    {
        if (FDependencies* dependencies = FDependencies::instance())
            dependencies->removeDependent(nullptr, this);
    }
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    int32 count(int32 code) const
    {
        int32 n = 0;
        for (int32 c : codes)
            n += c == code ? 1 : 0;
        return n;
    }
    UValue* watched;
    std::vector<int32> codes;
};

// Records "update <code>" and the names of the messages it is sent, in order.
struct RecordingController : CmObject
{
    void update(CmObject* /*sender*/, int32 code) override
    {
        events.push_back("update " + std::to_string(code));
    }
    bool notify(FMessage& message) override
    {
        events.push_back(message.getName());
        return true;
    }
    std::vector<std::string> events;
};

struct RecordingLearnObserver : ULearnObserver
{
    RecordingLearnObserver() { UValue::setLearnObserver(this); }
    ~RecordingLearnObserver() { UValue::setLearnObserver(nullptr); }
    void valueTouched(UValue* value) override { touched.push_back(value); }
    std::vector<UValue*> touched;
};

// The plug-in side: records its calls; answers the edit interface on request.
class PlugController : public Veltraxon::IPlugController, public Veltraxon::IPlugEditNotify
{
public:
    explicit PlugController(bool editInterface) : editInterface(editInterface) {}
    virtual ~PlugController() = default;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::IPlugController::iid == iid)
        {
            *obj = static_cast<Veltraxon::IPlugController*>(this);
            ++references;
            return Veltraxon::kResultOk;
        }
        if (editInterface && Veltraxon::IPlugEditNotify::iid == iid)
        {
            *obj = static_cast<Veltraxon::IPlugEditNotify*>(this);
            ++references;
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kResultFalse;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }
    Veltraxon::tresult getParameter(const char8*, Veltraxon::IParameter** parameter) override
    {
        if (parameter) *parameter = nullptr;
        return Veltraxon::kResultFalse;
    }
    Veltraxon::tresult valueChanged(Veltraxon::IValue2* /*value*/, int32 tag) override
    {
        calls.push_back("valueChanged " + std::to_string(tag));
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult beginEdit(Veltraxon::IValue2* /*value*/) override
    {
        calls.push_back("beginEdit");
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult endEdit(Veltraxon::IValue2* /*value*/) override
    {
        calls.push_back("endEdit");
        return Veltraxon::kResultOk;
    }

    std::vector<std::string> calls;
    int32 references = 1;

private:
    bool editInterface;
};

inline std::string textOf(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    text.toMultiByte();
    return text.text8();
}

// What the GUI's idle pass does for values: the deferred change notices, then
// the messages queued meanwhile.
inline void idlePass()
{
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
}

} // namespace valuetest
