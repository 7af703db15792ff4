#pragma once
// Veltraxon::IMedium, a medium of the project's pool as plug-ins see it: its
// file, name, attributes, marks, pool and origin time. Plug-ins are built
// against this header: keep the slot order. Results: 0 success, 1 "no" or
// failure, 3 an unsupported value type, 4 no pool.

#include "base/object/funknown.h"

class Variant;

namespace Veltraxon
{

class IMediaPool2;
class IPath2;

class IMedium : public FUnknown
{
public:
    // The native path of the medium's file, no reference added; null for
    // none or a path that is no native path.
    virtual IPath2* getFilePath() = 0;
    // 1 unless the path is a native path object.
    virtual tresult setFilePath(IPath2* path) = 0;
    virtual const char16* getName() = 0;
    // Integers, floats, 8-bit and 16-bit text and objects; 3 for any other
    // type. An attribute set not persistent stays out of the project file.
    virtual tresult setAttribute(const char8* key, const ::Variant& value, bool persistent) = 0;
    // 1 when absent; the variant borrows text and objects from the medium.
    virtual tresult getAttribute(const char8* key, ::Variant& value) = 0;
    // 0 when the key is present.
    virtual tresult hasAttribute(const char8* key) = 0;
    virtual tresult removeAttribute(const char8* key) = 0;
    // The pool renames the medium's file: 0 when renamed, 4 without a pool.
    virtual tresult rename(const char16* newName, bool ask) = 0;
    virtual void markRecorded() = 0;
    virtual void mark() = 0;
    // No reference added; null without a pool.
    virtual IMediaPool2* getPool() = 0;
    virtual double getOriginTime() = 0;
    virtual void setOriginTime(double seconds) = 0;

    static const FUID iid;

protected:
    ~IMedium() = default;
};

} // namespace Veltraxon
