#pragma once
// The host class behind the progress interface plug-ins get by its
// identifier (base/progress/iprogress.h): a plug-in starts a dialog of one of
// three kinds, feeds it and finishes it, every step answered by a result code.
// GUI thread only: a call from any other thread is refused, since it would
// drive a window off that thread.

#include "base/object/cmobject.h"
#include "base/progress/iprogress.h"

class UProgressDialog;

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
