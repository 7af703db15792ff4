#pragma once
// UTextFilter writes CmString objects as plain 16-bit text files: the text in
// host byte order with its terminating zero. It reads nothing back.

#include "base/convert/ufilefilter.h"

class UTextFilter : public UFileFilter
{
    CM_DECLARE_CLASS_NO_RECORD(UTextFilter, UFileFilter)

    explicit UTextFilter(FStream* stream = nullptr);
    UTextFilter(const UTextFilter& other) = default;
    ~UTextFilter() override = default;

    bool importObject(CmObject* object) override;
    bool canImport() override;
    // False for no object, an object that is not a CmString, an empty text, no
    // stream, or a write that does not take the whole text.
    bool exportObject(CmObject* object) override;
    bool canExport() override;

    // The shared "Text File" type (TEXT, .txt, text/plain).
    static const FFileType& textFileType();
};
