#pragma once
// The progress interface plug-ins get from the host by its identifier: a
// plug-in starts a dialog of one of three kinds, feeds it and finishes it,
// every step answered by a result code. GUI thread only: a call from any
// other thread is refused, since it would drive a window off that thread.

#include "base/object/cmobject.h"

class UProgressDialog;

namespace Veltraxon
{

class IProgress : public FUnknown
{
public:
    // Result codes of the operations.
    static constexpr tresult kDone = 0;
    static constexpr tresult kNotApplicable = 1;
    static constexpr tresult kRefused = 4;
    static constexpr tresult kNoDialog = 5;
    // Kinds of start.
    static constexpr int32 kWithTimeLine = 1;
    static constexpr int32 kMultiStep = 2;
    static constexpr int32 kBusy = 3;

    // The cancel flag stays the plug-in's; the dialog sets it.
    virtual tresult start(int32 kind, const char16* title, bool* cancelFlag) = 0;
    virtual tresult setMinimum(int32 value) = 0;
    virtual tresult setMaximum(int32 value) = 0;
    virtual tresult setValue(int32 value) = 0;
    virtual tresult setText(const char16* text) = 0;
    virtual tresult setSubMaximum(int32 value) = 0;
    virtual tresult advance(int32 delta) = 0;
    virtual tresult setSubText(const char16* text) = 0;
    virtual tresult show() = 0;
    virtual tresult finish() = 0;

    static const FUID iid;

protected:
    ~IProgress() = default;
};

} // namespace Veltraxon

class UPlugProgress : public CmObject, public Veltraxon::IProgress
{
    CM_DECLARE_CLASS_IDENTITY(UPlugProgress, CmObject)

    UPlugProgress() = default;
    UPlugProgress(const UPlugProgress&) = delete;
    UPlugProgress& operator=(const UPlugProgress&) = delete;
    // Releases a dialog the plug-in never finished.
    ~UPlugProgress() override;

    // The host-class getter: a new object each time, its interface part with
    // the one reference.
    static Veltraxon::FUnknown* create();
    // Registers the getter under the interface's identifier.
    static void registerHostClass();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult start(int32 kind, const char16* title, bool* cancelFlag) override;
    tresult setMinimum(int32 value) override;
    tresult setMaximum(int32 value) override;
    tresult setValue(int32 value) override;
    tresult setText(const char16* text) override;
    tresult setSubMaximum(int32 value) override;
    tresult advance(int32 delta) override;
    tresult setSubText(const char16* text) override;
    tresult show() override;
    tresult finish() override;

    UProgressDialog* getDialog() const { return dialog; }
    bool isMultiStep() const { return multiStep; }

private:
    // Refused off the GUI thread, no dialog without one.
    tresult check() const;

    UProgressDialog* dialog = nullptr;
    bool multiStep = false;
};
