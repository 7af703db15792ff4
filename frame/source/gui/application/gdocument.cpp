/*
 * Ties a document to the current application and manages its path. Both constructors add the
 * document to the application's list and the destructor removes it, each only if an application
 * exists. The path is shared by reference count, so each document that holds one retains it and
 * releases it when it is replaced or the document goes.
 */
#include "gui/application/gdocument.h"

#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "gui/application/gapplication.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/files/fileops.h"

#include <string>

CM_IMPLEMENT_CLASS(GDocument, CmObject, 1);

GDocument::GDocument()
{
    if (GApplication* application = GApplication::current()) application->addDocument(this);
}

GDocument::GDocument(const GDocument& other)
    : CmObject(other), title(other.title), modified(other.modified), path(other.path)
{
    if (path) path->retain();
    if (GApplication* application = GApplication::current()) application->addDocument(this);
}

GDocument::~GDocument()
{
    if (GApplication* application = GApplication::current()) application->removeDocument(this);
    if (path) path->releaseRef();
    path = nullptr;
}

void GDocument::setTitle(const char16* text)
{
    title.assign(text ? text : u"");
}

void GDocument::setPath(FNPath* newPath)
{
    if (newPath == path) return;
    // The new path is retained before the old one is released, so it survives even if the old path
    // held the last reference to it.
    if (newPath) newPath->retain();
    FNPath* old = path;
    path = newPath;
    if (old) old->releaseRef();
}

bool GDocument::getDocumentPath(FNPath& out) const
{
    if (path)
    {
        out = *path;
        return true;
    }
    return out.getDefaultPath("Project Path");
}

FNPath* GDocument::createSuggestedPath() const
{
    auto* suggested = new FNPath(FPath::kFile);
    suggested->setPOSIXPath("Untitled");
    return suggested;
}

FNPath* GDocument::createNextVersionPath() const
{
    if (!path) return nullptr;
    std::string native;
    if (!path->toNative(native)) return nullptr;
    const std::size_t slash = native.rfind('/');
    const std::size_t dot = native.rfind('.');
    // A dot counts only inside the file name and not as its first character. "/a.b/Song" and
    // "/a/.cfg" have no extension, while "/a/Song.prj" gives "/a/Song 2.prj" first.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? native.substr(0, dot) : native;
    const std::string extension = hasExtension ? native.substr(dot) : std::string();
    for (int32 step = 2; step < 10000; ++step)
    {
        std::string candidate = stem + " " + std::to_string(step) + extension;
        Platform::ItemInfo info;
        if (!Platform::getItemInfo(candidate.c_str(), true, info, nullptr))
            return new FNPath(FNPath::fromNative(candidate, FPath::kFile));
    }
    // Numbers 2 to 9999 are tried; when all are taken the caller gets null, as it does without a
    // path.
    return nullptr;
}

void GDocument::open(int32)
{
    shown = true;
}

bool GDocument::close()
{
    UWindow* window = UDesktop::findWindowForModel(nullptr, this);
    if (!window) return false;
    shown = false;
    return window->close();
}
