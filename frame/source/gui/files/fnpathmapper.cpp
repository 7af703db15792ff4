/*
 * Works out how a folder tree moved and finds its files in the new place. The two-location
 * constructor compares the folder texts from their ends and keeps the first differing parts as a
 * pair of prefixes, which map swaps in other paths. find tries that mapping first and then goes
 * through the search folders in order, returning the first candidate that exists. The order of the
 * list matters, because find treats the folder at index 0 differently from the rest;
 * collectSearchFolders only appends and so leaves that folder in place.
 */
#include "gui/files/fnpathmapper.h"

#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"

#include <deque>
#include <utility>

using Veltraxon::String;

namespace
{

bool pathMapperIsSeparator(char16 c)
{
    return c == u'/' || c == u'\\' || c == u':';
}

// Folds the letters A to Z only; other letters that differ in case count as different.
char16 pathMapperLower(char16 c)
{
    return c >= u'A' && c <= u'Z' ? char16(c + (u'a' - u'A')) : c;
}

// The folder a location names (a file's parent), as text without a trailing
// separator, so that the walk from the end starts at the last name.
std::u16string pathMapperFolderText(const FNPath& location)
{
    FNPath folder(location);
    if (!folder.isFolder()) folder.ascend();
    String text;
    folder.getFullPath(text);
    text.toWideString();
    std::u16string result(text.text16() ? text.text16() : u"");
    // A lone separator is kept, so a root folder does not turn into an empty text.
    if (result.size() > 1 && pathMapperIsSeparator(result.back())) result.pop_back();
    return result;
}

// Gives the caller a new reference, which the constructors pass on to the owning folder list.
FNPath* pathMapperFolderOf(const FNPath& location)
{
    auto* folder = new FNPath(location);
    if (!folder->isFolder())
    {
        folder->ascend();
        folder->setKind(FPath::kFolder);
    }
    return folder;
}

std::u16string pathMapperText(const FPath& path)
{
    String text;
    path.getFullPath(text);
    text.toWideString();
    return std::u16string(text.text16() ? text.text16() : u"");
}

// A negative position means that no difference was found.
bool pathMapperSameName(const Veltraxon::ConstString& a, const Veltraxon::ConstString& b)
{
    return a.firstDifference(b) < 0;
}

// Without a file system object nothing counts as existing, so find then returns null.
bool pathMapperExists(FNPath& path)
{
    FNFileSystem* system = FNFileSystem::instance();
    return system && system->exists(&path);
}

} // namespace

FNPathMapper::FNPathMapper()
{
    // The list owns its paths: each one added brings a reference that is not released here again.
    searchFolders.ownership = 1;
}

FNPathMapper::FNPathMapper(const FNPath& oldLocation, const FNPath& newLocation) : FNPathMapper()
{
    searchFolders.add(pathMapperFolderOf(newLocation));
    const std::u16string from = pathMapperFolderText(oldLocation);
    const std::u16string to = pathMapperFolderText(newLocation);
    // Backwards from the ends: the new text is compared ignoring case until
    // a separator has been met in it, exactly from then on.
    bool exact = false;
    // Both indices count the characters still uncompared. For "/a/x/p" and "/b/y/p" the walk
    // passes "p" and the separator and stops at "x" against "y", which leaves the prefixes "/a/x"
    // and "/b/y"; map then turns "/a/x/q/f" into "/b/y/q/f".
    std::size_t i = from.size();
    std::size_t j = to.size();
    while (i > 0 && j > 0)
    {
        const char16 a = from[i - 1];
        const char16 b = to[j - 1];
        const bool same = exact ? a == b : pathMapperLower(a) == pathMapperLower(b);
        if (!same)
        {
            // The differing parts end with the names they differ in: a part
            // that ends inside a name would map the names it begins too.
            while (i < from.size() && !pathMapperIsSeparator(from[i]))
                ++i;
            while (j < to.size() && !pathMapperIsSeparator(to[j]))
                ++j;
            // The cut moves forward to the end of the name: "/xab" and "/yab" differ at the second
            // character but give these whole texts, not "/x" and "/y".
            fromPrefix = String(from.substr(0, i).c_str());
            toPrefix = String(to.substr(0, j).c_str());
            valid = true;
            return;
        }
        // Only the last folder name may differ in case. "/t/SRC" and "/t/src" count as equal
        // throughout, while "/T/src" and "/t/src" differ at the "T".
        if (pathMapperIsSeparator(b)) exact = true;
        --i;
        --j;
    }
    // One location ends with the other: nothing tells the trees apart.
}

FNPathMapper::FNPathMapper(const FNPath& searchFolder) : FNPathMapper()
{
    searchFolders.add(pathMapperFolderOf(searchFolder));
}

FNPath* FNPathMapper::map(const FNPath& path) const
{
    if (!valid || path.getFolderPath().isEmpty()) return nullptr;
    const std::u16string text = pathMapperText(path);
    String prefix(fromPrefix);
    prefix.toWideString();
    const std::u16string from(prefix.text16() ? prefix.text16() : u"");
    // The prefix must match exactly, case included. A text shorter than the prefix compares as
    // different, so the index used next stays within the text.
    if (text.compare(0, from.size(), from) != 0) return nullptr;
    // Only whole names: "/a/b" maps "/a/b" and what lies below it, not "/a/bc".
    const bool wholeName = text.size() == from.size() || pathMapperIsSeparator(text[from.size()]) ||
                           (!from.empty() && pathMapperIsSeparator(from.back()));
    if (!wholeName) return nullptr;
    String target(toPrefix);
    target.toWideString();
    std::u16string mapped(target.text16() ? target.text16() : u"");
    mapped += text.substr(from.size());
    // The result is not checked for existence here; find does that. Whatever is not a folder is
    // made as a file.
    return new FNPath(mapped.c_str(), path.isFolder() ? FPath::kFolder : FPath::kFile);
}

FNPath* FNPathMapper::find(const FNPath& path, bool ignoreParentName) const
{
    if (FNPath* mapped = map(path))
    {
        if (pathMapperExists(*mapped)) return mapped;
        mapped->releaseRef();
    }
    const FString& leaf = path.getName();
    FNPath parent(path);
    parent.ascend();
    const FString& parentName = parent.getName();
    for (int32 i = 0; i < searchFolders.count(); ++i)
    {
        auto* folder = static_cast<FNPath*>(searchFolders.at(i));
        FNPath* candidate = nullptr;
        // The first search folder may itself be what is sought: looking for a folder "kit" with
        // "/new/kit" first in the list tries "/new/kit", not "/new/kit/kit".
        if (i == 0 && pathMapperSameName(folder->getName(), leaf))
            candidate = new FNPath(*folder);
        else
        {
            candidate = new FNPath(*folder);
            String name(leaf);
            name.toWideString();
            candidate->descend(name.text16(), path.getKind());
            // A mere name match in some collected folder is weak evidence, so the parent's name
            // must agree as well: for "/old/kit/a.wav" the folder "/new/kit" counts and
            // "/new/drums" does not. The first folder is exempt.
            if (i > 0 && !ignoreParentName && !pathMapperSameName(folder->getName(), parentName))
            {
                candidate->releaseRef();
                continue;
            }
        }
        if (pathMapperExists(*candidate)) return candidate;
        candidate->releaseRef();
    }
    return nullptr;
}

// Duplicates are not filtered here, unlike in collectSearchFolders; one only makes find look in
// the same place again.
bool FNPathMapper::addSearchFolder(FNPath* folder)
{
    if (!folder) return false;
    return searchFolders.add(folder);
}

bool FNPathMapper::holdsSearchFolder(const FNPath& folder) const
{
    for (int32 i = 0; i < searchFolders.count(); ++i)
        if (*static_cast<FNPath*>(searchFolders.at(i)) == folder) return true;
    return false;
}

bool FNPathMapper::collectSearchFolders(const FNPath* folder)
{
    FNFileSystem* system = FNFileSystem::instance();
    FNPath start;
    if (folder)
    {
        FNPath given(*folder);
        // A folder that is refused leaves the list unchanged, since the check comes before the
        // first add.
        if (!system || !system->folderExists(&given)) return false;
        start = given;
        if (!holdsSearchFolder(start)) searchFolders.add(new FNPath(start));
    }
    else
    {
        // An empty list leaves nowhere to start, which counts as success with nothing added.
        if (searchFolders.count() == 0) return true;
        start = *static_cast<FNPath*>(searchFolders.at(0));
        if (!system) return true;
    }
    // Breadth first: folders down to three levels are listed, so those down
    // to four enter the list.
    std::deque<std::pair<FNPath, int32>> queue;
    queue.emplace_back(start, 0);
    while (!queue.empty())
    {
        // The entry is moved out before the pop, which destroys the queue's own element.
        auto [listed, depth] = std::move(queue.front());
        queue.pop_front();
        FFileIterator* entries = system->newIterator(&listed, false);
        if (!entries) continue;
        while (FPath* entry = entries->next())
        {
            if (!entry->isFolder() || !entry->isA("FNPath")) continue;
            const FNPath& found = *static_cast<FNPath*>(entry);
            // The start has depth 0, so folders at depths 0 to 3 are listed: "/s/1/2/3/4" still
            // enters the list, but what lies below it does not. A folder already in the list is
            // queued all the same, so that its subfolders are reached.
            if (depth < 3) queue.emplace_back(found, depth + 1);
            if (!holdsSearchFolder(found)) searchFolders.add(new FNPath(found));
        }
        entries->releaseRef();
    }
    return true;
}
