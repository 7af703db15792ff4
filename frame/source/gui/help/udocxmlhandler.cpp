#include "gui/help/udocxmlhandler.h"

#include "gui/help/uonlinehelp.h"
#include "gui/translation/ulanguage.h"
#include "platform/files/fileops.h"

#include <cstring>

namespace
{

// The first attribute of the exact name; null when there is none.
const char8* docXmlAttribute(const char8** attributes, const char* name)
{
    for (int i = 0; attributes && attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

bool docXmlFilled(const char8* text)
{
    return text && *text;
}

} // namespace

UDocXmlHandler::UDocXmlHandler(std::vector<UDocumentationEntry*>& target, const FNPath& baseFolder,
                               IHelpConditionEvaluator* evaluator)
    : target(target), baseFolder(baseFolder), evaluator(evaluator)
{
}

UDocXmlHandler::~UDocXmlHandler()
{
    if (current) current->release();
}

void UDocXmlHandler::onStartElement(Veltraxon::INewXmlParser*, const char8* name, const char8** attributes)
{
    if (std::strcmp(name, "doc") == 0)
        startDoc(attributes);
    else if (std::strcmp(name, "translation") == 0)
        startTranslation(attributes);
}

void UDocXmlHandler::onEndElement(Veltraxon::INewXmlParser*, const char8* name)
{
    if (std::strcmp(name, "doc") != 0 || !current) return;
    target.push_back(current);
    current = nullptr;
}

FNPath* UDocXmlHandler::pathOf(const char8* name) const
{
    Veltraxon::String text;
    text.fromUtf8(name);
    return new FNPath(text.text16(), baseFolder, FPath::kFile);
}

// A "doc" inside another leaves no entry behind unreleased.
void UDocXmlHandler::replaceCurrent(UDocumentationEntry* entry)
{
    if (current) current->release();
    current = entry;
}

void UDocXmlHandler::startDoc(const char8** attributes)
{
    if (const char8* condition = docXmlAttribute(attributes, "condition"))
    {
        if (!evaluator || evaluator->evaluateCondition(condition) != 0) return;
    }
    const char8* file = docXmlAttribute(attributes, "file");
    const char8* title = docXmlAttribute(attributes, "title");
    if (!docXmlFilled(file) || !docXmlFilled(title)) return;
    Veltraxon::String decoded;
    decoded.fromUtf8(title);
    replaceCurrent(new UDocumentationEntry(decoded, pathOf(file)));
}

void UDocXmlHandler::startTranslation(const char8** attributes)
{
    const char8* id = docXmlAttribute(attributes, "id");
    if (!id) return;
    if (ULanguage::indexOfCode(id) != ULanguage::instance().getLanguage()) return;
    const char8* file = docXmlAttribute(attributes, "file");
    const char8* title = docXmlAttribute(attributes, "title");
    if (!docXmlFilled(file) || !docXmlFilled(title)) return;
    FNPath* path = pathOf(file);
    std::string native;
    Platform::ItemInfo info;
    if (!path->toNative(native) || !Platform::getItemInfo(native.c_str(), true, info, nullptr))
    {
        path->release();
        return;
    }
    Veltraxon::String decoded;
    decoded.fromUtf8(title);
    if (current)
    {
        current->setTitle(decoded);
        current->setPath(path);
    }
    else
        current = new UDocumentationEntry(decoded, path);
}
