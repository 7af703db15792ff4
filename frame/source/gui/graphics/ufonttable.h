#pragma once
// The process-wide table of the faces the platform offers, each as a font
// descriptor named by its full name, and the used-font list of the faces
// the program asked for by name (an element's index is its font number).
// The table is filled once, on first use, by choosing for every face the
// name record that suits a requested platform, script and language best
// (findBestFontName); face names of other systems are looked up through the
// fonts layer's alias table.

#include "base/containers/cmarray.h"
#include "base/strings/fstring.h"
#include "gui/graphics/ufont.h"
#include "platform/fonts/fontlibrary.h"

#include <vector>

class UFontDesc : public UFont
{
    CM_DECLARE_CLASS(UFontDesc, UFont)

    UFontDesc() = default;
    // Size 12, plain, with the face and its name.
    UFontDesc(uint32 fontID, const char16* faceName) : UFont(fontID, faceName, 12), faceName(faceName) {}
    UFontDesc(const UFontDesc& other) = default;

    // True for a UFont of the same face name, letter case counting.
    bool isEqual(const CmObject* other) const override;
    const FString& getFaceName() const { return faceName; }

private:
    FString faceName;
};

class UFontTable : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UFontTable, CmObject)

    // Platform results of findBestFontName.
    static constexpr int32 kParamError = -50;
    static constexpr int32 kNoFontName = -8796;
    static constexpr int32 kInvalidFont = -8790;
    // "Any" platform, script or language.
    static constexpr uint32 kAny = 0xFFFFFFFF;

    // The table, made and filled on first use.
    static UFontTable* instance();
    // Deletes the table (at shut-down); true.
    static bool terminate();

    UFontTable(const UFontTable&) = delete;
    UFontTable& operator=(const UFontTable&) = delete;
    ~UFontTable() override;
    CmObject* clone() const override { return nullptr; }

    // The table's font of that face name (an alias of another system's face
    // name finds the bundled face that stands for it); null when none.
    UFont* findByName(const char16* name) const;
    UFont* findFont(const char16* name) const { return findByName(name); }
    // The default face (DejaVu Sans); not a new reference.
    UFont* getDefaultFont() const { return defaultFont; }
    CmArray& getFonts() { return fonts; }
    CmArray& getUsedFonts() { return usedFonts; }

    // Enters the font (null: a copy of the default font) into the list unless
    // an equal one is there, telling dependents changed(1) when it was added;
    // answers the index of the first equal element.
    int16 addToFontList(UFont* font, CmArray* list);
    // The index of a face found by name in the used-font list; -1 when the
    // table has no such face.
    int16 getFontNumber(const char16* name);
    bool clearFontList();

    // Chooses among the face's name records of `nameCode` the one that suits
    // the requested platform, script and language (kAny for any) best and
    // answers its codes through the same arguments and its index; copies its
    // text (not zero-terminated, at most `maxLength` bytes) into `buffer` and
    // its whole length into `length` when they are given. 0 on success.
    static int32 findBestFontName(uint32 fontID, uint32 nameCode, uint32& platform, uint32& script,
                                  uint32& language, uint32 maxLength, char* buffer, uint32* length,
                                  uint32& index);
    // The same choice among given records (a face's name table).
    static int32 findBestFontName(const std::vector<Platform::FontNameRecord>& records, uint32 nameCode,
                                  uint32& platform, uint32& script, uint32& language, uint32 maxLength,
                                  char* buffer, uint32* length, uint32& index);

private:
    UFontTable();
    void fill();

    CmArray fonts;
    CmArray usedFonts;
    UFont* defaultFont = nullptr;
};
