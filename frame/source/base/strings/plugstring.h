#pragma once
// The string interfaces offered to plug-ins, and PlugString, the host's
// reference-counted string object that implements both.
//
// A plug-in that hands text back takes an IStringResult (8-bit text only) or,
// when the object offers it, an IString (either width). The virtual functions
// keep the published slot order; PlugString's primary table is the
// IStringResult table followed by the IString operations.

#include "base/object/funknown.h"
#include "base/strings/vstring.h"

#include <atomic>

namespace Veltraxon
{

class IStringResult : public FUnknown
{
public:
    virtual void setText(const char8* text) = 0;

    static const FUID iid;
};

class IString : public FUnknown
{
public:
    virtual void setText8(const char8* text) = 0;
    virtual void setText16(const char16* text) = 0;
    // The text converted (code page 0) to the asked width in place; "" or the
    // shared empty 16-bit text when there is none or it does not convert.
    virtual const char8* text8() = 0;
    virtual const char16* text16() = 0;
    // Adopts a terminated block from malloc.
    virtual void takeBuffer(void* buffer, bool wide) = 0;
    virtual bool isWide() = 0;

    static const FUID iid;
};

class PlugString final : public IStringResult, public IString
{
public:
    // Starts with one reference, held by the creator.
    PlugString() = default;
    PlugString(const PlugString&) = delete;
    PlugString& operator=(const PlugString&) = delete;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    void setText(const char8* text) override;
    void setText8(const char8* text) override;
    void setText16(const char16* text) override;
    const char8* text8() override;
    const char16* text16() override;
    void takeBuffer(void* buffer, bool wide) override;
    bool isWide() override;

private:
    // Only `release` ends the object. Not virtual: the tables keep exactly the
    // published operations.
    ~PlugString() = default;

    std::atomic<int32> refCount{1};
    String string;
};

} // namespace Veltraxon
