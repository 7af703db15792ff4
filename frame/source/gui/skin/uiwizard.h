#pragma once
// UIWizard holds one parsed GUI description with what building windows from
// it needs: the names defined while building, the conditions evaluated
// against them, and the skin dependents told after a reload. It loads a skin
// from a folder or description file (following includes two levels deep),
// from description text in memory, and reloads it on "ReloadDescription". A
// failed load never touches the installed description; its error text and
// line stay for reportLoadError.
//
// One application wizard serves every window; plug-ins keep wizards of their
// own. The class registries through which subsystems add view, control and
// scheme classes by name are process-wide: records are appended and the
// first of a name wins. Everything here runs on the GUI thread, and
// registration happens from static initialisers and start-up hooks before the
// first build, so nothing takes a lock.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <cstddef>
#include <string>
#include <vector>

class FFileSystem;
class FForLoopNode;
class FFrameNode;
class FMutableNode;
class FPath;
class FScrollViewNode;
class FSeparatorViewNode;
class FStream;
class FTagNode;
class FTemplateNode;
class FViewNode;
class IController;
class ISkinDependent;
class UIDescription;
class UResource;
class URowColumn;
class UScheme;
class UView;
class UWindow;

class UIWizard : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UIWizard, CmObject)

    // Includes nest at most this many levels below the top file.
    static constexpr int32 kMaxIncludeDepth = 2;

    UIWizard();
    // Shares the description (one more reference) and copies the load
    // texts, defined names and the list of skin dependents.
    UIWizard(const UIWizard& other);
    UIWizard& operator=(const UIWizard&) = delete;
    ~UIWizard() override;
    CmObject* clone() const override { return new UIWizard(*this); }
    // Change notices from senders are not followed.
    void update(CmObject* /*sender*/, int32 /*code*/) override {}
    // "ReloadDescription" reloads and is handled (true) even when the reload
    // fails; every other message is not handled.
    bool notify(FMessage& message) override;

    // The application wizard, made on first use and never destroyed.
    static UIWizard* instance();
    // The wizard builds without one of their own use; plug-in builds set it
    // for their duration.
    static UIWizard* getCurrent();
    static void setCurrent(UIWizard* wizard);

    // The description, an empty one made and kept when there is none.
    UIDescription* getDescription();
    UIDescription* peekDescription() const { return description; }
    // Keeps a reference to the new root (released with the old one), then
    // runs its "onLoad" script.
    void setDescription(UIDescription* root);

    // A skin folder (its "skin.xml"), a description file or a packed skin
    // file ("qkz", holding "skin.xml"). False with the
    // translated "Invalid Skin File!" when the path is neither or cannot be
    // opened, false with the parser's error when the parse fails.
    bool loadSkin(FPath* path);
    // The read-only file system of a skin given as a folder, as its XML
    // description file or as a packed skin file (opened), and the
    // description file's name in it; null for any other path. The caller
    // owns the file system.
    static FFileSystem* openSkinFileSystem(FPath* path, Veltraxon::String& fileName);
    // Parses the file and, with option 4, the includes it names (a relative
    // include is taken beside the including file) into one new root, which
    // the caller owns; null when anything fails. `depth` counts the include
    // levels above the file.
    UIDescription* loadDescriptionFile(FFileSystem* fileSystem, FPath* path, int32 depth);
    // A packed skin (a resource file holding "skin.xml" and what it
    // includes), given as a resource or as a stream on its bytes; false,
    // with the description untouched, when any step fails.
    bool loadSkinArchive(UResource& resource);
    bool loadSkinArchive(FStream* stream);
    // The description a resource (or a stream) holds, without a source to
    // follow includes from: replacing the description, or merged into it
    // (installed when there is none).
    bool loadResource(UResource& resource, bool merge);
    bool loadStream(FStream* stream, bool merge);
    // Description text held in memory: installed when there is no
    // description yet, merged into it otherwise. Failures are silent.
    void parseText(const char* text);
    // As parseText; answers the first template of the text, and installs
    // nothing when the text has none.
    FTagNode* parseTextTemplate(const char* text);
    // Loads the current description again from where it came from, installs
    // it and tells the skin dependents. False, with nothing changed, when
    // there is no description, it has no source or the load fails.
    bool reload();
    // True for the template elements of the description.
    bool isTemplate(const FTagNode* node) const;

    // A wizard that parses off the GUI thread: its loads leave the default
    // scheme, the translator and the "onLoad" script alone and record them on
    // the description, and the GUI thread applies them when it installs it
    // (UIDescription::applyPendingEffects).
    void setDeferEffects(bool state) { deferEffects = state; }
    bool getDeferEffects() const { return deferEffects; }

    const Veltraxon::String& getLoadMessage() const { return loadMessage; }
    const Veltraxon::String& getLoadPosition() const { return loadPosition; }
    // "Skin validation failed: " with the message and its line, in an alert.
    void reportLoadError();

    // Conditions: names joined by NOT, AND, OR and XOR, read strictly left to
    // right. A name holds when the controller answers it, when it is defined,
    // or when it is "MAC".
    bool evaluateCondition(const char* condition, IController* controller) const;
    void defineName(const char* name);
    void undefineName(const char* name);
    bool isDefined(const char* name) const;

    // Skin dependents, told in list order.
    void addSkinDependent(ISkinDependent* dependent);
    void removeSkinDependent(ISkinDependent* dependent);
    bool hasSkinDependent(const ISkinDependent* dependent) const;
    void notifySkinDependents();
    void notifySkinDependentsBefore();

    // Class registries.
    using Creator = UView* (*)(FViewNode* node, IController* controller);
    static void registerViewClass(const char* name, Creator create);
    static void registerControlClass(const char* name, Creator create);
    // Keeps a reference to the scheme.
    static void registerSchemeClass(const char* name, UScheme* scheme);
    static bool isViewClass(const char* name);
    static bool isControlClass(const char* name);
    static bool isSchemeClass(const char* name);
    // Null for an empty name or one not registered.
    static UScheme* findScheme(const char* name);
    static Creator findViewClass(const char* name);
    static Creator findControlClass(const char* name);
    // The older callers' form: the first record of the name takes the
    // creator (appended when there is none); null removes every record of it.
    static void replaceControlClass(const char* name, Creator create);
    // What the start-up hook "UIWizardLinkerHelper" runs: the view toolkit's
    // control classes "uoffsetview" and "ustretchview".
    static void registerToolkitClasses();

    // View building (uiwizard_build.cpp, uiwizard_loops.cpp). A template and
    // a controller become a view tree: the walk creates one view per view
    // element through the construction table (uiconstructiontable.h), binds
    // values by name, nests sub-controllers and hands every view to the
    // controller for a last word. Nothing raises or reports: what is missing
    // falls back or is left out and the build goes on.
    //
    // Templates reach other templates ("view", "mutable" and "scrollview"
    // children); a template already being built, or a chain deeper than
    // kMaxTemplateDepth, builds a plain view instead, so that a skin whose
    // templates name each other cannot recurse without end.
    static constexpr int32 kMaxTemplateDepth = 32;

    // The template of that name built for the controller (into `target`
    // when given); none without a description or such a template.
    UView* createView(const char* templateName, IController* controller, UView* target = nullptr);
    UView* buildTemplate(FTemplateNode* node, IController* controller, UView* target);
    // The views of the node's child elements, into the parent.
    void buildChildren(UView* parent, FTagNode* node, IController* controller);
    // The view of one view element with the common settings, added to the
    // parent when there is one; none when the element makes none.
    UView* buildView(UView* parent, FViewNode* node, IController* controller);
    // Builds the template with the dialog scheme current and runs it in a
    // modal dialog; false when nothing was built. The scheme current before
    // is current again afterwards either way. `title` null: the root's title.
    bool runModalTemplate(const char* templateName, IController* controller, int32 dialogFlags,
                          const char16* title = nullptr, int32 margin = -1);
    // Builds the template with the default scheme current and shows it in a
    // new document window named after the template; false when nothing was
    // built.
    bool openTemplateWindow(const char* templateName, IController* controller, int32 windowStyle,
                            int32 windowFlags, int32 margin = -1);
    // Puts the view into the window and sizes the window around its children
    // with the margin on every side (negative: metric 0 of the window's
    // scheme); the size is the minimum, the maximum is unlimited.
    static void fitWindowToView(UView* view, UWindow* window, int32 margin);

    // Variables: a stack that substitution walks from the top down. A
    // variable's name is replaced by its value wherever it occurs, the
    // search going on after the inserted value, so a value holding its own
    // name is not replaced again. The text itself when none is in scope.
    // A substituted text grows no longer than this.
    static constexpr size_t kMaxSubstitutedLength = 65536;
    std::string substitute(const std::string& text) const;
    void pushVariable(const std::string& name, const std::string& value);
    void popVariable();
    int32 countVariables() const { return int32(variables.size()); }

    // The structural elements the walk hands on.
    void buildForLoop(UView* parent, FForLoopNode* node, IController* controller);
    void buildMutable(UView* parent, FMutableNode* node, IController* controller);
    URowColumn* buildRowColumn(UView* parent, FFrameNode* node, IController* controller);
    void buildScrollView(UView* parent, FScrollViewNode* node, IController* controller);
    void buildSeparated(UView* parent, FSeparatorViewNode* node, IController* controller);
    void buildSet(UView* parent, FTagNode* node, IController* controller);
    // The node's descendants in document order, depth first, leaving out
    // variants whose condition is false or empty (and their children); true
    // when the list is not empty afterwards.
    bool collectChildNodes(FTagNode* node, IController* controller, std::vector<FTagNode*>& list);

    // The test the description's nodes ask about conditions (variants,
    // includes): the application wizard's, without a controller. Installed
    // by the program's static initialisation.
    static bool applicationCondition(const char* condition);

private:
    struct Variable
    {
        std::string name;
        std::string value;
    };

    FTagNode* parseInto(const char* text, bool needTemplate);
    // buildView's steps 3 and 4 for "view" and "control" elements.
    UView* createPlainView(FViewNode* node, IController* controller);
    UView* createControlView(FViewNode* node, IController* controller);
    UView* buildNamedTemplate(FTemplateNode* node, IController* controller, UView* target);
    bool canEnterTemplate(const FTemplateNode* node) const;
    void storeLoadError(const Veltraxon::String& message, const Veltraxon::String& position);

    UIDescription* description = nullptr;
    Veltraxon::String loadMessage;
    Veltraxon::String loadPosition;
    std::vector<std::string> definedNames;
    std::vector<ISkinDependent*> skinDependents;
    std::vector<Variable> variables;
    // Whether the view buildView made last took its size from a template.
    bool sizedByTemplate = false;
    bool deferEffects = false;
    // The templates being built, outermost first.
    std::vector<const FTemplateNode*> templateChain;
};
