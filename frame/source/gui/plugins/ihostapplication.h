#pragma once
// The host-application interfaces every loaded plug-in, component and script
// engine is handed: the host's texts, translations, commands, document
// opening and the splash's status line. The slot order is fixed; plug-ins
// built against these declarations rely on it.
//
// Buffers the host writes into without a size argument are bounded by
// contract: a path is written only when it fits in kHostPathCapacity units,
// terminator included, else an empty text is written and 2 answered.

#include "base/object/funknown.h"

namespace Veltraxon
{

// Room a caller provides for `getApplicationPath`: 1024 bytes for the 8-bit
// form, 1024 characters for the 16-bit form, terminator included.
constexpr int32 kHostPathCapacity = 1024;

class IHostApplicationA : public FUnknown
{
public:
    virtual const char8* getApplicationName() = 0;
    virtual const char8* getApplicationVersion() = 0;
    virtual const char8* getApplicationBuild() = 0;
    virtual tresult getApplicationPath(char8* buffer) = 0;
    virtual tresult getReservedNumber(int32* number) = 0;
    virtual tresult getLanguage(char8* buffer) = 0;
    virtual tresult translateText(const char8* text, char8* result, uint32 size) = 0;
    virtual tresult performCommand(const char8* category, const char8* name, bool execute) = 0;
    virtual tresult openFile(const char8* path, const char8* projectFolder) = 0;

    static const FUID iid;

protected:
    ~IHostApplicationA() = default;
};

class IHostApplicationObsolete : public IHostApplicationA
{
public:
    virtual tresult passToHandler(int32* word) = 0;

    static const FUID iid;

protected:
    ~IHostApplicationObsolete() = default;
};

class IHostApplication2 : public FUnknown
{
public:
    virtual tresult openPath(FUnknown* path, FUnknown* projectFolder) = 0;

    static const FUID iid;

protected:
    ~IHostApplication2() = default;
};

class IHostApplicationW : public FUnknown
{
public:
    virtual const char16* getApplicationName() = 0;
    virtual const char16* getApplicationVersion() = 0;
    virtual const char16* getApplicationBuild() = 0;
    virtual tresult getApplicationPath(char16* buffer) = 0;
    virtual tresult getReservedNumber(void* any) = 0;

    static const FUID iid;

protected:
    ~IHostApplicationW() = default;
};

class ISplashDisplayA : public FUnknown
{
public:
    virtual void setStatusText(const char8* text) = 0;

    static const FUID iid;

protected:
    ~ISplashDisplayA() = default;
};

class ISplashDisplayW : public FUnknown
{
public:
    virtual void setStatusText(const char16* text) = 0;

    static const FUID iid;

protected:
    ~ISplashDisplayW() = default;
};

} // namespace Veltraxon
