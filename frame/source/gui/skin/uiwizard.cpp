/*
 * Turns skin descriptions into an installed UIDescription and answers the questions asked while
 * one is in use. The loaders take a path, an archive, a stream or plain text, run it through
 * UIParser, and hand a good result to setDescription, which swaps the root, runs its load script
 * and tells the skin dependents. Files and archives go through loadDescriptionFile, which calls
 * itself for includes and records the source that reload later reads from. The rest evaluates
 * conditions against defined names and keeps process-wide lists that map class names to creators
 * or schemes. Those lists are filled from static initialisers, so they must work before main runs.
 */
#include "gui/skin/uiwizard.h"

#include "base/containers/cmarray.h"
#include "base/controller/icontroller.h"
#include "base/files/ffilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/description/uiparser.h"
#include "gui/dialogs/ualert.h"
#include "gui/layout/uoffsetview.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uview.h"
#include "storage/archives/fresourcearchive.h"
#include "storage/archives/fvfilesystem.h"
#include "storage/resources/uresource.h"
#include "storage/streams/fbufferedstream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{

const UTranslatedString kInvalidSkinFile(u"Invalid Skin File!");

// A borrowed pointer, not a reference. The first wizard constructed while it is null claims it,
// and the destructor of the wizard it points to clears it.
UIWizard* currentWizard = nullptr;

// One entry in a class list. The payload type also selects the list, since registry makes a
// separate vector for each type it is instantiated with.
template <class Payload>
struct ClassRecord
{
    // Holds its own copy of the name, so the text passed at registration need not outlive the
    // call.
    std::string name;
    Payload payload;
};

// Never destroyed: records register from static initialisers of any file.
template <class Payload>
std::vector<ClassRecord<Payload>>& registry()
{
    static auto* records = new std::vector<ClassRecord<Payload>>;
    return *records;
}

// Wraps the creator in a type of its own. Views and controls share the same Creator signature, so
// using Creator itself as the payload would put both into one list.
struct ViewClassTag
{
    UIWizard::Creator create;
};
struct ControlClassTag
{
    UIWizard::Creator create;
};

// Scans from the front, so the earliest record of a name wins over later duplicates. The result
// points into the vector: a later registration may move the records, so use it at once and do not
// keep it.
template <class Payload>
const ClassRecord<Payload>* findRecord(const char* name)
{
    if (!name) return nullptr;
    for (const auto& record : registry<Payload>())
        if (record.name == name) return &record;
    return nullptr;
}

bool isWhite(char c)
{
    // Compares characters directly instead of calling isspace, whose answer depends on the locale
    // and which is undefined for negative char values, as UTF-8 bytes can be.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool wizardHasExtension(const FPath& path, const char* wanted)
{
    Veltraxon::String extension;
    if (!path.getExtension(extension)) return false;
    extension.toMultiByte(65001);
    const char* text = extension.text8();
    // The comparison ignores case, so "skin.XML" counts as "xml".
    return text && strcasecmp(text, wanted) == 0;
}

bool hasXmlExtension(const FPath& path)
{
    return wizardHasExtension(path, "xml");
}

std::u16string fullText(const FPath& path)
{
    Veltraxon::String text;
    path.getFullPath(text);
    text.toWideString();
    // A path without text gives an empty string here, because building a u16string from a null
    // pointer is undefined.
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

// The path an include names: a relative one beside the including file.
FPath* includePath(const FPath& including, const FPath& include)
{
    // With "/parts/main.xml" including "buttons.xml", the folder is cut to "/parts/" and the
    // result is "/parts/buttons.xml". An include that starts with a slash is taken as it stands.
    // The caller owns the returned path and must release it.
    std::u16string text = fullText(include);
    if (!text.empty() && text[0] != u'/')
    {
        std::u16string folder = fullText(including);
        const size_t slash = folder.rfind(u'/');
        folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
        text = folder + text;
    }
    return new FNPath(text.c_str(), FPath::kFile);
}

} // namespace

UIWizard::UIWizard()
{
    if (!currentWizard) currentWizard = this;
}

// The variable stack, the template chain and deferEffects are not copied and start at their
// defaults. A copy made during a build therefore begins with no variables in scope, and a copy of
// a deferring wizard does not defer.
UIWizard::UIWizard(const UIWizard& other)
    : CmObject(other), description(other.description), loadMessage(other.loadMessage),
      loadPosition(other.loadPosition), definedNames(other.definedNames), skinDependents(other.skinDependents)
{
    if (description) description->retain();
    if (!currentWizard) currentWizard = this;
}

UIWizard::~UIWizard()
{
    // Keeps getCurrent from returning a destroyed wizard. It then answers null until setCurrent is
    // called or another wizard is constructed.
    if (currentWizard == this) currentWizard = nullptr;
    if (description) description->release();
}

UIWizard* UIWizard::instance()
{
    // The constructor also makes this wizard the current one if none is set yet.
    static UIWizard* application = new UIWizard;
    return application;
}

UIWizard* UIWizard::getCurrent()
{
    return currentWizard;
}

void UIWizard::setCurrent(UIWizard* wizard)
{
    // Takes no reference, so the wizard must outlive its time as current. A caller that sets it
    // for a while has to save the old value and put it back.
    currentWizard = wizard;
}

bool UIWizard::notify(FMessage& message)
{
    if (!message.isMessage("ReloadDescription")) return false;
    reload();
    return true;
}

UIDescription* UIWizard::getDescription()
{
    // The reference from new becomes the wizard's own, so there is no retain. Unlike
    // setDescription, this runs no load script and tells no dependents.
    if (!description) description = new UIDescription;
    return description;
}

void UIWizard::setDescription(UIDescription* root)
{
    // Retaining before releasing matters when root is already the installed description: the other
    // order could drop its last reference. Callers keep their own reference and release it
    // afterwards. A null root removes the description, and the dependents are still told.
    if (root) root->retain();
    if (description) description->release();
    description = root;
    if (description && !deferEffects) description->runOnLoad();
    // The skin's bitmaps and the views that follow it take the new
    // description's pictures, not the replaced one's (or none, when they
    // were asked for before any skin was loaded).
    notifySkinDependents();
}

// Loading.

FFileSystem* UIWizard::openSkinFileSystem(FPath* path, Veltraxon::String& fileName)
{
    // The class check guards the static_cast to FNPath in the XML branch.
    if (!path || !path->isA("FNPath")) return nullptr;
    FVFileSystem* fileSystem = nullptr;
    if (path->isFolder())
    {
        fileSystem = new FVFileSystem(path, true);
        fileName.assign(u"skin.xml");
    }
    else if (hasXmlExtension(*path))
    {
        // Works on a copy because ascend changes the path. For "/skins/dark.xml" the file system
        // is rooted at "/skins" and fileName becomes "dark.xml".
        FNPath folder(*static_cast<FNPath*>(path));
        if (!folder.ascend()) return nullptr;
        folder.setKind(FPath::kFolder);
        fileSystem = new FVFileSystem(&folder, true);
        fileName = path->getName();
    }
    else if (wizardHasExtension(*path, "qkz"))
    {
        // Stays open: the description reads its resources through it later.
        auto* archive = new FResourceArchive(path);
        if (!archive->open())
        {
            archive->release();
            return nullptr;
        }
        fileName.assign(u"skin.xml");
        return archive;
    }
    else
        return nullptr;
    // Reached by the folder and XML branches; the archive branch has already returned with its own
    // check.
    if (!fileSystem->isValid())
    {
        fileSystem->release();
        return nullptr;
    }
    return fileSystem;
}

bool UIWizard::loadSkin(FPath* path)
{
    Veltraxon::String fileName;
    FFileSystem* fileSystem = openSkinFileSystem(path, fileName);
    if (!fileSystem)
    {
        storeLoadError(Veltraxon::String(kInvalidSkinFile.getText()), Veltraxon::String());
        return false;
    }
    fileName.toWideString();
    // Paths inside the file system start at its root, so "skin.xml" becomes "/skin.xml". The
    // leading slash also gives includePath a folder to place relative includes in.
    std::u16string inner = u"/";
    inner += fileName.text16();
    FNPath descriptionPath(inner.c_str(), FPath::kFile);
    // A folder without its description is no skin either; an earlier
    // load's error must not stand for this one.
    if (!fileSystem->exists(&descriptionPath))
    {
        fileSystem->release();
        storeLoadError(Veltraxon::String(kInvalidSkinFile.getText()), Veltraxon::String());
        return false;
    }
    UIDescription* root = loadDescriptionFile(fileSystem, &descriptionPath, 0);
    // Gives back the reference from openSkinFileSystem before the result is tested, so success and
    // failure both release it.
    fileSystem->release();
    if (!root) return false;
    setDescription(root);
    root->release();
    return true;
}

// Parses one file, then calls itself for each include and merges the results into this file's
// root. The top file has depth 0 and its includes depth 1. An include at depth 3 returns null,
// which fails the whole load instead of being skipped.
UIDescription* UIWizard::loadDescriptionFile(FFileSystem* fileSystem, FPath* path, int32 depth)
{
    if (depth > kMaxIncludeDepth || !fileSystem || !path) return nullptr;
    FStream* stream = fileSystem->openFile(path, FFileSystem::kReadMode, nullptr);
    if (!stream) return nullptr;
    // Limited to the top file: an include that reset the scheme would wipe out what the files
    // before it had set. The reset comes before the parse for the same reason, as a parse that
    // does not defer writes to the scheme.
    const bool reset = depth == 0 && (FTagNode::getOptions() & FTagNode::kOptionResetScheme);
    if (reset && !deferEffects && UScheme::getApplicationScheme()) UScheme::getApplicationScheme()->resetSkin();

    auto* buffered = new FBufferedStream(stream, 32768, false);
    UIParser parser(buffered, fileSystem);
    // The parser goes on reading after this release, so it has to hold a reference of its own.
    buffered->release();
    parser.setDeferEffects(deferEffects);
    bool ok = parser.parse(this);
    // Without an error the message is empty, so storing it after a good load clears the text of an
    // earlier failure.
    Veltraxon::String message(parser.getError() != FXmlParser::kNoError ? parser.getErrorText() : u"");
    Veltraxon::String position;
    parser.getLineText(position);
    // Taken even when the parse failed, so the failure branch at the end has to release it.
    UIDescription* root = parser.takeDescription(false);
    // reload needs this source and path to find the description again.
    root->setSource(fileSystem, path);
    // When deferring, the reset is recorded on the root for the GUI thread instead of being
    // carried out here.
    if (reset && deferEffects) root->addPendingEffects(UIDescription::kResetScheme);

    bool includeFailed = false;
    if (ok && (FTagNode::getOptions() & FTagNode::kOptionFollowIncludes))
    {
        CmArray includes(0, 10);
        includes.ownership = 1;
        root->collectIncludes(includes);
        // The list was collected before any merge, so includes that arrive with a merged file are
        // not followed twice; the recursive call has already handled them.
        for (int32 i = 0, n = includes.count(); i < n && ok; ++i)
        {
            // Resolved against the file being parsed, not the top file, so nested includes are
            // relative to their own folder.
            FPath* target = includePath(*path, *static_cast<FPath*>(includes.at(i)));
            UIDescription* included = loadDescriptionFile(fileSystem, target, depth + 1);
            target->release();
            // Failure ends the loop through ok. On success merge takes over the included root,
            // which is why no release follows it.
            if (!included)
            {
                ok = false;
                includeFailed = true;
            }
            else
                root->merge(included);
        }
    }
    fileSystem->closeFile(stream);
    // A failed include has left its own error; the including file's clean
    // parse must not hide it.
    if (!includeFailed) storeLoadError(message, position);

    if (!ok)
    {
        root->release();
        return nullptr;
    }
    // Runs once, at the top level, after every include has been merged, so it sees templates from
    // all the files together.
    if (depth == 0) root->resolveTemplates();
    return root;
}

bool UIWizard::loadSkinArchive(UResource& resource)
{
    FStream* stream = resource.openStream();
    if (!stream) return false;
    const bool loaded = loadSkinArchive(stream);
    stream->release();
    return loaded;
}

bool UIWizard::loadSkinArchive(FStream* stream)
{
    if (!stream) return false;
    auto* archive = new FResourceArchive(stream);
    UIDescription* root = nullptr;
    if (archive->open())
    {
        FPath descriptionPath(u"/skin.xml", FPath::kFile);
        root = loadDescriptionFile(archive, &descriptionPath, 0);
        // A loaded description keeps the archive open as its source, for
        // the resources it reads on request.
        if (!root) archive->close();
    }
    archive->release();
    if (!root) return false;
    setDescription(root);
    root->release();
    return true;
}

bool UIWizard::loadResource(UResource& resource, bool merge)
{
    FStream* stream = resource.openStream();
    if (!stream) return false;
    const bool loaded = loadStream(stream, merge);
    stream->release();
    return loaded;
}

bool UIWizard::loadStream(FStream* stream, bool merge)
{
    if (!stream) return false;
    // A merge adds to the description in place, so the scheme is left alone; only a replacing load
    // resets it.
    const bool reset = !merge && (FTagNode::getOptions() & FTagNode::kOptionResetScheme);
    if (reset && !deferEffects && UScheme::getApplicationScheme()) UScheme::getApplicationScheme()->resetSkin();
    // There is no file system to pass and setSource is not called, so reload returns false for a
    // description installed this way.
    UIParser parser(stream, nullptr);
    parser.setDeferEffects(deferEffects);
    const bool ok = parser.parse(this);
    Veltraxon::String position;
    parser.getLineText(position);
    storeLoadError(Veltraxon::String(parser.getError() != FXmlParser::kNoError ? parser.getErrorText() : u""),
                   position);
    if (!ok) return false;
    UIDescription* root = parser.takeDescription(false);
    if (reset && deferEffects) root->addPendingEffects(UIDescription::kResetScheme);
    // merge takes over root, while setDescription adds its own reference, so only the second
    // branch releases. A merge asked for with nothing installed becomes an install.
    if (merge && description)
        description->merge(root);
    else
    {
        setDescription(root);
        root->release();
    }
    return true;
}

void UIWizard::parseText(const char* text)
{
    parseInto(text, false);
}

FTagNode* UIWizard::parseTextTemplate(const char* text)
{
    return parseInto(text, true);
}

// Shared by parseText and parseTextTemplate. Returns the first template of the text, or null if
// there is none or the parse fails. The node belongs to the installed description, so do not
// release it or keep it past a replacement.
FTagNode* UIWizard::parseInto(const char* text, bool needTemplate)
{
    if (!text) return nullptr;
    UIParser parser(text, static_cast<int32>(std::strlen(text)));
    parser.setDeferEffects(deferEffects);
    // Leaves without storing an error, so loadMessage still describes the last load that stored
    // one.
    if (!parser.parse(this)) return nullptr;
    UIDescription* root = parser.takeDescription(true);
    // Null when the text has no templates section; the count below is then 0 and first stays null.
    FTagNode* templates = root->getRoot()->peekSection(FTemplatesNode::kKind);
    FTagNode* first = nullptr;
    for (int32 i = 0, n = templates ? templates->countChildren() : 0; i < n && !first; ++i)
        if (templates->getChild(i)->getKind() == FTemplateNode::kKind) first = templates->getChild(i);
    // Tested before anything is installed or merged, so a text without the wanted template leaves
    // the description as it was.
    if (needTemplate && !first)
    {
        root->release();
        return nullptr;
    }
    // Merging moves the nodes, so the template stays where it is.
    if (!description)
    {
        setDescription(root);
        root->release();
    }
    else
        description->merge(root);
    return first;
}

bool UIWizard::reload()
{
    if (!description || !description->getSource() || !description->getPath()) return false;
    // Holds the source and a copy of the path for the length of the load, so neither depends on
    // the old description staying alive.
    FFileSystem* source = description->getSource();
    source->retain();
    FPath* path = new FPath(*description->getPath());
    UIDescription* root = loadDescriptionFile(source, path, 0);
    path->release();
    source->release();
    if (!root) return false;
    // Also runs the load script and tells the dependents, so reload has no need to do either.
    setDescription(root);
    root->release();
    return true;
}

bool UIWizard::isTemplate(const FTagNode* node) const
{
    if (!node || !description || node->getKind() != FTemplateNode::kKind) return false;
    const FTagNode* templates = description->getRoot()->peekSection(FTemplatesNode::kKind);
    // The parent must be this description's own templates section, so a template node from another
    // description is refused.
    return templates && node->getParent() == templates;
}

void UIWizard::storeLoadError(const Veltraxon::String& message, const Veltraxon::String& position)
{
    loadMessage = message;
    loadPosition = position;
}

void UIWizard::reportLoadError()
{
    Veltraxon::String text(u"Skin validation failed: ");
    text.append(loadMessage);
    text.append(u"\n");
    text.append(loadPosition);
    text.toWideString();
    UAlert::showMessage(text.text16());
}

// Conditions.

bool UIWizard::evaluateCondition(const char* condition, IController* controller) const
{
    enum class Operator
    {
        kNone,
        kAnd,
        kOr,
        kXor
    };
    // Each name is folded into result as it is read, with no operator precedence. With A and B
    // true and C false, "A OR B AND C" gives true, true, then false, where the usual precedence
    // would give true. An empty or null condition is false. Operators are matched in upper case
    // and need white space around them.
    bool result = false;
    bool negate = false;
    Operator pending = Operator::kNone;
    const char* at = condition ? condition : "";
    std::string token;
    for (;;)
    {
        while (*at && isWhite(*at))
            ++at;
        if (!*at) break;
        const char* start = at;
        while (*at && !isWhite(*at))
            ++at;
        token.assign(start, static_cast<size_t>(at - start));
        // Toggles, so "NOT NOT A" equals A. The flag lasts until the next name uses it.
        if (token == "NOT")
            negate = !negate;
        else if (token == "AND")
            pending = Operator::kAnd;
        else if (token == "OR")
            pending = Operator::kOr;
        else if (token == "XOR")
            pending = Operator::kXor;
        else
        {
            // Names inside loop bodies carry variables.
            const std::string name = substitute(token);
            bool value = controller && controller->hasProperty(name.c_str());
            if (!value) value = isDefined(name.c_str());
            // Applied after both lookups, so NOT means that neither the controller nor the defined
            // names have it.
            if (negate) value = !value;
            switch (pending)
            {
            case Operator::kNone:
                // A name with no operator before it replaces the result so far: "A B" gives the
                // value of B.
                result = value;
                break;
            case Operator::kAnd:
                result = result && value;
                break;
            case Operator::kOr:
                result = result || value;
                break;
            case Operator::kXor:
                result = result != value;
                break;
            }
            negate = false;
            pending = Operator::kNone;
        }
    }
    return result;
}

void UIWizard::defineName(const char* name)
{
    // Keeps each name in the list once, so the single erase in undefineName is enough to remove
    // it.
    if (!name || isDefined(name)) return;
    definedNames.emplace_back(name);
}

void UIWizard::undefineName(const char* name)
{
    if (!name) return;
    auto found = std::find(definedNames.begin(), definedNames.end(), name);
    if (found != definedNames.end()) definedNames.erase(found);
}

bool UIWizard::isDefined(const char* name) const
{
    if (!name) return false;
    // Built in and not stored in the list, so undefineName cannot turn it off.
    if (std::strcmp(name, "MAC") == 0) return true;
    return std::find(definedNames.begin(), definedNames.end(), name) != definedNames.end();
}

bool UIWizard::applicationCondition(const char* condition)
{
    // Without a controller, only defined names and "MAC" can hold. The first call creates the
    // application wizard.
    return instance()->evaluateCondition(condition, nullptr);
}

// Skin dependents.

void UIWizard::addSkinDependent(ISkinDependent* dependent)
{
    // The pointer is borrowed, so a dependent must remove itself before it is destroyed. Skipping
    // duplicates keeps it from being told twice.
    if (dependent && !hasSkinDependent(dependent)) skinDependents.push_back(dependent);
}

void UIWizard::removeSkinDependent(ISkinDependent* dependent)
{
    auto found = std::find(skinDependents.begin(), skinDependents.end(), dependent);
    if (found != skinDependents.end()) skinDependents.erase(found);
}

bool UIWizard::hasSkinDependent(const ISkinDependent* dependent) const
{
    return std::find(skinDependents.begin(), skinDependents.end(), dependent) != skinDependents.end();
}

void UIWizard::notifySkinDependents()
{
    // A dependent may come or go while it is told: each one still registered
    // when its turn comes hears it once.
    const std::vector<ISkinDependent*> list = skinDependents;
    // Walks the copy because a change to skinDependents during a call could invalidate the
    // iterators. A dependent added during the round is not told until the next one.
    for (ISkinDependent* dependent : list)
        if (hasSkinDependent(dependent)) dependent->skinChanged();
}

void UIWizard::notifySkinDependentsBefore()
{
    const std::vector<ISkinDependent*> list = skinDependents;
    for (ISkinDependent* dependent : list)
        if (hasSkinDependent(dependent)) dependent->skinReset();
}

// Registries.

void UIWizard::registerViewClass(const char* name, Creator create)
{
    // Adds without looking for the name, so a second registration is stored but lookups still find
    // the first. A null creator is accepted: isViewClass then answers true while findViewClass
    // returns null.
    if (name) registry<ViewClassTag>().push_back({name, {create}});
}

void UIWizard::registerControlClass(const char* name, Creator create)
{
    if (name) registry<ControlClassTag>().push_back({name, {create}});
}

void UIWizard::registerSchemeClass(const char* name, UScheme* scheme)
{
    if (!name) return;
    // No function here removes scheme records, so this reference lasts for the life of the
    // process.
    if (scheme) scheme->retain();
    registry<UScheme*>().push_back({name, scheme});
}

bool UIWizard::isViewClass(const char* name)
{
    return findRecord<ViewClassTag>(name) != nullptr;
}

bool UIWizard::isControlClass(const char* name)
{
    return findRecord<ControlClassTag>(name) != nullptr;
}

bool UIWizard::isSchemeClass(const char* name)
{
    return findRecord<UScheme*>(name) != nullptr;
}

UScheme* UIWizard::findScheme(const char* name)
{
    if (!name || !*name) return nullptr;
    const auto* record = findRecord<UScheme*>(name);
    // The scheme is borrowed from the registry, so a caller that keeps it needs its own reference.
    return record ? record->payload : nullptr;
}

UIWizard::Creator UIWizard::findViewClass(const char* name)
{
    const auto* record = findRecord<ViewClassTag>(name);
    return record ? record->payload.create : nullptr;
}

UIWizard::Creator UIWizard::findControlClass(const char* name)
{
    const auto* record = findRecord<ControlClassTag>(name);
    return record ? record->payload.create : nullptr;
}

void UIWizard::replaceControlClass(const char* name, Creator create)
{
    if (!name) return;
    auto& records = registry<ControlClassTag>();
    if (!create)
    {
        // Removes duplicates too; otherwise the next record of the name would come into effect.
        std::erase_if(records, [name](const auto& record) { return record.name == name; });
        return;
    }
    // Changes the first match in place because that is the record lookups return. Appending would
    // leave the old creator in effect.
    for (auto& record : records)
        if (record.name == name)
        {
            record.payload.create = create;
            return;
        }
    records.push_back({name, {create}});
}

namespace
{

// The controller's value that the element's attribute names; none without.
UValue* namedValue(FViewNode* node, IController* controller, const char* key)
{
    const char8* name = node->getAttribute(key);
    // Null when the attribute is missing or empty or there is no controller; the view is then
    // created without that value.
    return name && *name && controller ? controller->getValue(name) : nullptr;
}

// An integer percent attribute as a fraction; 0 when absent.
float percentAttribute(FViewNode* node, const char* key)
{
    const char8* text = node->getAttribute(key);
    if (!text) return 0.0f;
    char* end = nullptr;
    // Reads leading digits and ignores what follows: "40%" gives 0.4 and "12.5" gives 0.12. The
    // clamp turns "150" into 1.0 and "-20" into 0.
    const long percent = std::strtol(text, &end, 10);
    // No digits were read, as with "abc" or an empty attribute, so the text counts as absent.
    if (end == text) return 0.0f;
    return float(std::clamp(percent, 0L, 100L)) / 100.0f;
}

UView* createOffsetView(FViewNode* node, IController* controller)
{
    if (!node) return nullptr;
    return new UOffsetView(node->getRect(), namedValue(node, controller, "xvalue"),
                           namedValue(node, controller, "yvalue"),
                           UOffsetView::styleFromText(node->getAttribute("style")));
}

UView* createStretchView(FViewNode* node, IController* controller)
{
    if (!node) return nullptr;
    return new UStretchView(node->getRect(), namedValue(node, controller, "xvalue"),
                            namedValue(node, controller, "yvalue"),
                            UStretchView::styleFromText(node->getAttribute("style")),
                            percentAttribute(node, "xminpercent"), percentAttribute(node, "yminpercent"));
}

} // namespace

void UIWizard::registerToolkitClasses()
{
    // Replacing instead of registering means a second run adds no duplicates, and a creator
    // already listed under the name gives way to this one.
    replaceControlClass("uoffsetview", &createOffsetView);
    replaceControlClass("ustretchview", &createStretchView);
}

namespace
{

// Can run in any order among the static initialisers, since registry makes its list on first use.
const FInitializer linkerHelper(&UIWizard::registerToolkitClasses, "UIWizardLinkerHelper");

// Variants and includes are decided by the application wizard from the
// first description the program reads on.
const bool conditionsInstalled = (FTagNode::setConditionTest(&UIWizard::applicationCondition), true);

} // namespace
