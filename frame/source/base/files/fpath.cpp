#include "base/files/fnpath.h"

#include "base/components/fapplicationhooks.h"

using Veltraxon::String;

FPath::FPath(const char16* newText, bool isFolder) : folder(isFolder)
{
    setText(newText, isFolder);
}

void FPath::setText(const char16* newText, bool isFolder)
{
    folder = isFolder;
    text = String(newText ? newText : u"");
    // A folder's text ends in exactly one separator, a file's in none.
    while (text.length() > 1 && text.getChar16(text.length() - 1) == u'/')
        text.remove(text.length() - 1, 1);
    if (folder && !text.isEmpty() && text.getChar16(text.length() - 1) != u'/') text.append(u'/');
}

bool FPath::descend(const char16* name, bool isFolder)
{
    if (!name || !*name) return false;
    String next(text);
    if (!next.isEmpty() && next.getChar16(next.length() - 1) != u'/') next.append(u'/');
    next.append(name);
    setText(next.text16(), isFolder);
    return true;
}

bool FPath::descend(const char* name, bool isFolder)
{
    if (!name || !*name) return false;
    String wide(name);
    if (!wide.toWideString()) return false;
    return descend(wide.text16(), isFolder);
}

void FPath::getName(String& name, bool withExtension) const
{
    int32 end = text.length();
    if (end > 1 && text.getChar16(end - 1) == u'/') --end;
    int32 slash = end > 0 ? text.findPrev(end - 1, u'/') : -1;
    name = String();
    text.extract(slash + 1, end - slash - 1, name);
    if (!withExtension)
    {
        int32 dot = name.findPrev(name.length() - 1, u'.');
        if (dot > 0) name.remove(dot);
    }
}

void FPath::getFolderText(String& folderText) const
{
    int32 end = text.length();
    if (end > 1 && text.getChar16(end - 1) == u'/') --end;
    int32 slash = end > 0 ? text.findPrev(end - 1, u'/') : -1;
    folderText = String();
    if (slash >= 0) text.extract(0, slash + 1, folderText);
}

bool FPath::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("FPath")) return false;
    const auto* path = static_cast<const FPath*>(other);
    return path->folder == folder && path->text.firstDifference(text) < 0;
}

FNPath::FNPath(int32 kind, const char16* name, bool isFolder)
{
    if (kind != kAppContentsFolder) return;
    String contents;
    FApplicationHooks::getContentsFolder(contents);
    setText(contents.text16(), true);
    if (name && *name) descend(name, isFolder);
}

FNPath& FNPath::operator=(const FPath& other)
{
    if (&other != this) setText(other.getText().text16(), other.isFolder());
    return *this;
}

bool FNPath::toNative(std::string& result) const
{
    String utf8(text);
    if (!utf8.toMultiByte(65001)) return false;
    result = utf8.text8();
    return true;
}

FNPath FNPath::fromNative(const std::string& native, bool isFolder)
{
    String wide;
    wide.fromUtf8(native.c_str());
    return FNPath(wide.text16(), isFolder);
}
