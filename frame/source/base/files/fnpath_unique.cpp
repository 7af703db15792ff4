// FNPath: free names for new items and paths relative to a base folder.

#include "base/files/fnfileiterator.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"

#include <climits>
#include <cwctype>

using Veltraxon::ConstString;
using Veltraxon::String;

namespace
{

const UTranslatedString kUntitled(u"Untitled");

// The number made by the digits that end `text` (from `start` on); false when
// there are none or the number does not fit a 32-bit value.
bool readTrailingNumber(const String& text, int32 start, int32& value)
{
    if (start < 0 || start >= text.length()) return false;
    int64 number = 0;
    for (int32 index = start; index < text.length(); ++index)
    {
        number = number * 10 + (text.getChar16(index) - u'0');
        if (number > INT32_MAX) return false;
    }
    value = static_cast<int32>(number);
    return true;
}

char16 lowerCase(char16 c)
{
    return static_cast<char16>(std::towlower(static_cast<wint_t>(c)));
}

// Whether a folder entry belongs to the series of `base`: equal to it as far
// as both go, ignoring case, or different only within its last three
// characters.
bool belongsToSeries(const String& entry, const String& base)
{
    int32 limit = base.length();
    for (int32 index = 0; index < entry.length() && index < limit; ++index)
        if (lowerCase(entry.getChar16(index)) != lowerCase(base.getChar16(index))) return index >= limit - 3;
    return true;
}

} // namespace

bool FNPath::itemExists()
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!fileSystem) return false;
    if (isFolder())
    {
        // folderExists may mark the path it is given; ask about a copy.
        FNPath probe(*this);
        return fileSystem->folderExists(&probe);
    }
    return fileSystem->exists(this);
}

bool FNPath::makeUnique()
{
    if (name.isEmpty()) name = FString(kUntitled.getText());
    if (!itemExists()) return true;

    String extension;
    bool hasExtension = getExtension(extension);
    if (hasExtension) extension.toWideString();
    String base;
    getBaseName(base, false);
    base.toWideString();
    if (base.isEmpty()) base = String(u"file");

    // Song-03 continues the series at 4.
    int32 number = 1;
    int32 digits = base.trailingNumberStart();
    if (digits > 0 && base.testChar(digits - 1, u'-'))
    {
        int32 value = 0;
        number = readTrailingNumber(base, digits, value) && value < INT32_MAX ? value + 1 : 2;
        base.remove(digits - 1);
    }

    // Base, '-', at least two digits, '.', extension: at most 1024 characters.
    int32 limit = hasExtension ? 1020 - extension.length() : 1021;
    if (number >= 101) limit -= 2;
    if (limit < 0) limit = 0;
    if (base.length() > limit) base.remove(limit);

    bool folderRead = false;
    while (number < INT32_MAX)
    {
        String candidate(base);
        String suffix;
        if (hasExtension)
            suffix.printf(u"-%02d.", number);
        else
            suffix.printf(u"-%02d", number);
        candidate.append(suffix);
        if (hasExtension) candidate.append(extension);
        name = candidate;
        ++number;
        if (!itemExists()) break;
        if (isFolder() || folderRead) continue;

        // Skip the numbers the folder already uses: list it once and go on
        // above the highest number of the series.
        folderRead = true;
        FNPath* folder = new FNPath(*this);
        folder->ascend();
        int32 highest = 0;
        {
            FNFileIterator iterator(folder, false);
            while (FPath* entry = iterator.next())
            {
                String entryName(entry->getName());
                if (entryName.isEmpty() || !entryName.toWideString() || !belongsToSeries(entryName, base))
                    continue;
                String entryBase;
                entry->getBaseName(entryBase, false);
                entryBase.toWideString();
                int32 candidateNumber = 1;
                int32 value = 0;
                int32 start = entryBase.trailingNumberStart();
                if (start >= 0 && readTrailingNumber(entryBase, start, value) && value < INT32_MAX)
                    candidateNumber = value + 1;
                if (candidateNumber > highest) highest = candidateNumber;
            }
        }
        folder->release();
        if (highest > 0)
        {
            if (highest > 100)
            {
                limit -= 2;
                if (limit < 0) limit = 0;
                if (base.length() > limit) base.remove(limit);
            }
            number = highest;
        }
    }
    return true;
}

bool FNPath::makeRelative(const FNPath* base, const FNPath* target)
{
    if (!base || !target || !base->isFolder() || !target->isAbsolute()) return false;

    if (*base == *target)
    {
        FNPath typed(*target);
        folderPath = FString();
        name = FString(u".");
        kind = target->kind;
        fileType = typed.getFileType();
        return true;
    }

    FNPath holder(*target);
    holder.ascend();
    const bool holderAtRoot = holder.isRoot();
    String relative;
    bool found = holder == *base;
    while (!found)
    {
        if (!holderAtRoot)
        {
            String level(holder.name);
            level.append(u'/');
            relative.insertAt(0, level);
            if (!holder.ascend()) break;
        }
        // Climb from the base until it meets the holder or reaches the top.
        FNPath climber(*base);
        int32 levels = 0;
        bool atTop = false;
        while (!(climber == holder))
        {
            // A base that cannot climb further (a relative text) has reached
            // its top too; waiting for the root there would never end.
            if (climber.isRoot() || !climber.ascend())
            {
                atTop = true;
                break;
            }
            ++levels;
        }
        if (!atTop)
        {
            for (int32 level = 0; level < levels; ++level)
                relative.insertAt(0, u"../");
            found = true;
        }
        else if (holderAtRoot)
            break;
    }

    if (!found)
    {
        // No common folder: the absolute target.
        name = target->name;
        kind = target->kind;
        fileType = target->fileType;
        folderPath = target->folderPath;
        return true;
    }
    FNPath typed(*target);
    folderPath = relative;
    name = target->name;
    kind = target->kind;
    fileType = typed.getFileType();
    return true;
}

bool FNPath::makeRelativeTo(const FNPath* base)
{
    if (!isAbsolute()) return false;
    FNPath target(*this);
    return makeRelative(base, &target);
}

int32 FNPath::countParentReferences() const
{
    int32 count = 0;
    if (folderPath.length() <= 2) return 0;
    for (int32 index = 0; folderPath.length() > index + 2 && folderPath.testChar(index, u'.') &&
                          folderPath.testChar(index + 1, u'.');
         index += 3)
        ++count;
    return count;
}

FNPath* FNPath::resolveRelative(const FNPath* base) const
{
    if (!base || isAbsolute()) return nullptr;
    auto* result = new FNPath(*base);
    result->fileType = fileType;

    const int32 parents = countParentReferences();
    for (int32 level = 0; level < parents; ++level)
        result->ascend();
    String folder(folderPath);
    folder.toWideString();
    int32 index = parents * 3;
    while (index < folder.length())
    {
        int32 slash = folder.findNext(index, u'/');
        if (slash <= index) break;
        String component;
        folder.extract(index, slash - index, component);
        result->descend(component.text16(), kFolder);
        index = slash + 1;
    }

    // "." and ".." after the folder components, so that "b/.." stays in the
    // base rather than leaving it.
    if (name == u".") return result;
    if (name == u"..")
    {
        result->ascend();
        return result;
    }
    String leaf(name);
    leaf.toWideString();
    result->descend(leaf.text16(), kind);
    return result;
}

bool FNPath::makeAbsolute(const FNPath* base)
{
    FNPath* resolved = resolveRelative(base);
    if (!resolved) return false;
    name = resolved->name;
    kind = resolved->kind;
    fileType = resolved->fileType;
    folderPath = resolved->folderPath;
    resolved->release();
    return true;
}
