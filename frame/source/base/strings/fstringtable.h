#pragma once
// String tables map signed 32-bit identifiers to texts and back.
//
// FStringTable holds only the lookups, written once over five row accessors:
// rows are walked from 0 and the first row that fits wins, so identifiers need
// be neither unique nor ordered. FTranslatedStringTable serves static rows
// whose texts are translated on first use; CmStringTable keeps its rows as
// objects and grows at run time. Tables are used from the GUI thread.

#include "base/containers/cmarray.h"
#include "base/strings/fstring.h"

class UTranslatedString;

class FStringTable
{
public:
    // The text of the first row with the identifier; null when there is none.
    virtual const char16* textById(int32 id) const;
    virtual const char8* text8ById(int32 id) const;
    virtual const char16* text16ById(int32 id) const;
    // Assigns the text (16-bit) and answers true; false, `destination`
    // unchanged, when the identifier has no text.
    virtual bool getText(int32 id, Veltraxon::String& destination) const;
    // The identifier of the first row whose text equals `text` exactly (case
    // included, whole length); false when there is none.
    virtual bool findId(const char16* text, int32& id) const;
    // What findId finds, or -1.
    virtual int32 idOf(const char16* text) const;

    // Row accessors, for rows 0 to count() - 1.
    virtual int32 count() const = 0;
    virtual const char16* text(int32 row) const = 0;
    virtual const char8* text8(int32 row) const = 0;
    virtual const char16* text16(int32 row) const = 0;
    virtual int32 id(int32 row) const = 0;

protected:
    FStringTable() = default;
    FStringTable(const FStringTable&) = default;
    FStringTable& operator=(const FStringTable&) = default;
    // Tables are not deleted through this base.
    ~FStringTable() = default;
};

// A table over a constant array of rows that outlives it (static data); the
// array is not copied. Each row's text is translated on its first request and
// kept in the row's entry.
class FTranslatedStringTable : public FStringTable
{
public:
    struct Row
    {
        int32 id;
        const UTranslatedString* text;
    };

    FTranslatedStringTable(const Row* rows, int32 count);
    virtual ~FTranslatedStringTable() = default;

    int32 count() const override { return rowCount; }
    // The row's translation; never null for a row of the table (a missing or
    // empty translation gives the translator's shared empty text). Null for
    // an index outside the table.
    const char16* text(int32 row) const override;
    // Always null: the table has no 8-bit texts.
    const char8* text8(int32 row) const override;
    const char16* text16(int32 row) const override { return text(row); }
    // -1 for an index outside the table.
    int32 id(int32 row) const override;

private:
    const Row* rows;
    int32 rowCount;
};

// A CmString with an identifier: one row of a CmStringTable.
class CmStringWithId : public CmString
{
    CM_DECLARE_CLASS_NO_RECORD(CmStringWithId, CmString)

    CmStringWithId(int32 id, const char16* text) : CmString(text ? text : u""), id(id) {}
    CmStringWithId(const CmStringWithId& other) = default;

    int32 getId() const { return id; }

private:
    int32 id;
};

// A table that owns its rows and grows by `add`. The texts answered are those
// of the row strings, which convert themselves in place to the width asked.
class CmStringTable : public FStringTable
{
public:
    CmStringTable();
    CmStringTable(const CmStringTable&) = delete;
    CmStringTable& operator=(const CmStringTable&) = delete;
    virtual ~CmStringTable() = default;

    // Appends a row with a copy of the text (null as the empty text).
    void add(int32 id, const char16* text);

    int32 count() const override { return rows.count(); }
    // Null, and -1 for `id`, for an index outside the table.
    const char16* text(int32 row) const override;
    const char8* text8(int32 row) const override;
    const char16* text16(int32 row) const override;
    int32 id(int32 row) const override;

private:
    const CmStringWithId* rowAt(int32 row) const;

    CmArray rows;
};
