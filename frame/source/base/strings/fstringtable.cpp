#include "base/strings/fstringtable.h"

#include "base/strings/utranslator.h"

using Veltraxon::ConstString;
using Veltraxon::String;

// ---------------------------------------------------------------------------
// FStringTable

const char16* FStringTable::textById(int32 identifier) const
{
    for (int32 row = 0, rows = count(); row < rows; ++row)
        if (id(row) == identifier) return text(row);
    return nullptr;
}

const char8* FStringTable::text8ById(int32 identifier) const
{
    for (int32 row = 0, rows = count(); row < rows; ++row)
        if (id(row) == identifier) return text8(row);
    return nullptr;
}

const char16* FStringTable::text16ById(int32 identifier) const
{
    for (int32 row = 0, rows = count(); row < rows; ++row)
        if (id(row) == identifier) return text16(row);
    return nullptr;
}

bool FStringTable::getText(int32 identifier, String& destination) const
{
    const char16* found = textById(identifier);
    if (!found) return false;
    destination.assign(found);
    return true;
}

bool FStringTable::findId(const char16* wanted, int32& identifier) const
{
    if (!wanted) return false;
    const ConstString wantedText(wanted);
    for (int32 row = 0, rows = count(); row < rows; ++row)
    {
        const char16* rowText = text(row);
        if (rowText && ConstString(rowText).compareAt(0, wantedText, -1) == 0)
        {
            identifier = id(row);
            return true;
        }
    }
    return false;
}

int32 FStringTable::idOf(const char16* wanted) const
{
    int32 identifier = -1;
    return findId(wanted, identifier) ? identifier : -1;
}

// ---------------------------------------------------------------------------
// FTranslatedStringTable

FTranslatedStringTable::FTranslatedStringTable(const Row* rows, int32 count)
    : rows(rows), rowCount(rows && count > 0 ? count : 0)
{
}

const char16* FTranslatedStringTable::text(int32 row) const
{
    if (row < 0 || row >= rowCount) return nullptr;
    if (!rows[row].text) return UTranslator::emptyText();
    return rows[row].text->getText();
}

const char8* FTranslatedStringTable::text8(int32 /*row*/) const
{
    return nullptr;
}

int32 FTranslatedStringTable::id(int32 row) const
{
    return row >= 0 && row < rowCount ? rows[row].id : -1;
}

// ---------------------------------------------------------------------------
// CmStringTable

CmStringTable::CmStringTable()
{
    rows.ownership = 1;
}

void CmStringTable::add(int32 identifier, const char16* text)
{
    rows.add(new CmStringWithId(identifier, text));
}

const CmStringWithId* CmStringTable::rowAt(int32 row) const
{
    return static_cast<const CmStringWithId*>(rows.at(row));
}

const char16* CmStringTable::text(int32 row) const
{
    const CmStringWithId* string = rowAt(row);
    return string ? string->text() : nullptr;
}

const char8* CmStringTable::text8(int32 row) const
{
    const CmStringWithId* string = rowAt(row);
    return string ? string->text8() : nullptr;
}

const char16* CmStringTable::text16(int32 row) const
{
    const CmStringWithId* string = rowAt(row);
    return string ? string->text16() : nullptr;
}

int32 CmStringTable::id(int32 row) const
{
    const CmStringWithId* string = rowAt(row);
    return string ? string->getId() : -1;
}
