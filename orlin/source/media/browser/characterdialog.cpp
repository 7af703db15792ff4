/*
 * Edits the "MusicalCharacter" text as rows of three choices. The constructor reads the stored
 * text, turns it into named values for the title, the terms and the radio states, and builds the
 * view from the skin template or, where that yields no view, from its own rows; both bind to the
 * same values. OK and Cancel arrive through update, which stores the answer before it closes, and
 * close derives the cancelled state from that answer. The attribute set is written only by apply,
 * which is left to the caller, so the set must outlive the dialog's use.
 */
#include "media/browser/characterdialog.h"

#include "media/browser/mediabrowserscheme.h"

#include "audio/media/fcategorytree.h"
#include "audio/media/pattributes.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uradiogroup.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ufont.h"
#include "gui/layout/umultipane.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/windows/uframe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace WzMedia
{

namespace
{
constexpr int32 kCharacterTitleTag = 0;
constexpr int32 kCharacterLeftTextTag = 1000;
constexpr int32 kCharacterRightTextTag = 2000;
// Pair 2 has the children 4 and 5: its chosen tags are 24 and 25, its "neither" tag is 104 and its
// text tags are 1004 and 2004.
constexpr int32 kCharacterChosenTag = 20; // + the child's index
constexpr int32 kCharacterNeitherTag = 100;
constexpr const char* kCharacterQuery = "hasCharacteristic";

FTemplateNode* characterTemplate()
{
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    // Null when there is no wizard, no description or no such template; the constructor then uses
    // window style 0 and the fallback rows.
    return description ? description->findTemplate(UCharacterDialogController::kTemplate) : nullptr;
}

const char16* characterTitle()
{
    return UTranslator::global()->translate(u"Edit Character");
}

std::string characterName(const char* format, int32 pair)
{
    // The longest format used here has ten letters before the number, so even an eleven-character
    // int32 fits with its terminator.
    char name[32];
    std::snprintf(name, sizeof name, format, pair);
    return name;
}

std::u16string characterTerm(UNode* node)
{
    // Works on a copy, so widening the text leaves the node's own name alone. A null node gives an
    // empty term.
    Veltraxon::String name(node ? node->getName() : Veltraxon::String());
    name.toWideString();
    return name.text16() ? std::u16string(name.text16()) : std::u16string();
}

// An empty term is in no value.
bool characterHas(const std::u16string& value, const std::u16string& term)
{
    // The search ignores the "|" separators. The empty term needs its own test because find would
    // report it at position 0.
    return !term.empty() && value.find(term) != std::u16string::npos;
}

// Makes a scheme current for the build and puts the one before back.
class CharacterSchemeScope
{
public:
    // The member is initialised before the body runs, so it holds the scheme that was current
    // before the switch.
    explicit CharacterSchemeScope(UScheme* scheme) : before(UScheme::peekCurrent()) { UScheme::setCurrent(scheme); }
    ~CharacterSchemeScope() { UScheme::setCurrent(before); }
    CharacterSchemeScope(const CharacterSchemeScope&) = delete;
    CharacterSchemeScope& operator=(const CharacterSchemeScope&) = delete;

private:
    UScheme* before;
};
} // namespace

UCharacterDialogController::UCharacterDialogController(IAttributes* attributes)
    : UModalDialog(URect(), characterTemplate() ? characterTemplate()->getWindowStyle() : 0, characterTitle()),
      values(new UValueContainer), attributes(attributes)
{
    // Stays empty without an attribute set or a stored value; then no term is found and every row
    // starts at "neither".
    Veltraxon::String current;
    Variant stored;
    if (attributes && attributes->getAttribute("MusicalCharacter", stored) == Veltraxon::kResultOk)
        current.fromVariant(stored);
    current.toWideString();
    const std::u16string text(current.text16() ? current.text16() : u"");

    static_cast<UStringValue*>(values->addStringValue(nullptr, kCharacterTitleTag, "title"))
        ->setString(characterTitle());
    UNode* root = FCharacterTree::instance().getRoot();
    // The division drops an odd last child: seven children make three pairs, and the seventh gets
    // neither a row nor a value.
    pairs = root ? root->countChildren() / 2 : 0;
    for (int32 p = 0; p < pairs; ++p)
    {
        const int32 i = 2 * p;
        const std::u16string left = characterTerm(root->childAt(i));
        const std::u16string right = characterTerm(root->childAt(i + 1));
        // Terms that hold one another would both be found: the right wins.
        const bool rightOn = characterHas(text, right);
        const bool leftOn = !rightOn && characterHas(text, left);
        static_cast<UStringValue*>(
            values->addStringValue(nullptr, i + kCharacterLeftTextTag, characterName("characterL%d", p).c_str()))
            ->setString(left.c_str());
        values->addBoolValue(this, i + kCharacterChosenTag, characterName("radioL%d", p).c_str())
            ->setValue(leftOn);
        values->addBoolValue(this, i + 1 + kCharacterChosenTag, characterName("radioR%d", p).c_str())
            ->setValue(rightOn);
        static_cast<UStringValue*>(
            values->addStringValue(nullptr, i + kCharacterRightTextTag, characterName("characterR%d", p).c_str()))
            ->setString(right.c_str());
        // Computed from the other two, so exactly one of the three radio values of a pair starts
        // out set.
        values->addBoolValue(this, i + kCharacterNeitherTag, characterName("radioM%d", p).c_str())
            ->setValue(!leftOn && !rightOn);
    }

    UView* content = nullptr;
    {
        // The scheme has to be current while the wizard creates the view; the scope ends before
        // the content is added and sized.
        CharacterSchemeScope scope(MediaBrowserScheme::instance());
        UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
        if (characterTemplate() && wizard) content = wizard->createView(kTemplate, static_cast<IController*>(this));
    }
    if (content)
    {
        templateContent = true;
        // The rows follow the vocabulary: the content takes their size.
        content->sizeToFit(0, 0);
        // Child layout is held off while the sized content goes in and the dialog takes its size
        // from it, then allowed again.
        setNoChildLayout(true);
        addView(content);
        sizeToFit(0, 0);
        setNoChildLayout(false);
    }
    else
        buildFallback(current);
    addButtons(kOkTag, kCancelTag, nullptr);
}

UCharacterDialogController::~UCharacterDialogController()
{
    // Gives up the reference from the constructor's new. The attribute set is not released, as it
    // belongs to the caller.
    values->release();
}

void UCharacterDialogController::buildFallback(const Veltraxon::String& current)
{
    const std::u16string text(current.text16() ? current.text16() : u"");
    addView(new UFrame(URect(8, 8, 300, pairs * kRowHeight + 16), 3, nullptr));
    UFont font(1, 12);
    // The dialog's text colour: white would vanish in the light dialog.
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    font.setColor(scheme ? scheme->getColor(13) : UColor(UColor::kBlack));
    UNode* root = FCharacterTree::instance().getRoot();
    for (int32 p = 0; p < pairs; ++p)
    {
        // Row 0 starts at 16 and row 1 at 38, whose separator runs from 34 to 36, in the gap left
        // under the 18 pixels of row 0.
        const int32 y = 16 + p * kRowHeight;
        if (p > 0) addView(new USeparator(URect(16, y - 4, 286, y - 2)));
        auto* left = new UTextDisplay(URect(16, y, 116, y + 18), 514,
                                      getValue(characterName("characterL%d", p).c_str()), nullptr, -1);
        left->setAlignment(2);
        left->setFont(font);
        addView(left);

        auto* group = new URadioGroup(URect(136, y, 220, y + 18), nullptr, nullptr, 0);
        // The order fixes the group's indices: 0 is left, 1 is neither, 2 is right.
        const char* bound[] = {"radioL%d", "radioM%d", "radioR%d"};
        for (int32 b = 0; b < 3; ++b)
            group->addView(new URadioButton(URect(b * 20, 0, b * 20 + 20, 16),
                                            getValue(characterName(bound[b], p).c_str()), nullptr));
        addView(group);
        const std::u16string leftTerm = characterTerm(root->childAt(2 * p));
        const std::u16string rightTerm = characterTerm(root->childAt(2 * p + 1));
        // Tests the right term first, as the constructor does, so the group's index agrees with
        // the radio values bound to its buttons.
        const int32 selection = characterHas(text, rightTerm) ? 2 : characterHas(text, leftTerm) ? 0 : 1;
        if (UValue* index = group->getValue()) index->setValue(selection);

        auto* right = new UTextDisplay(URect(206, y, 286, y + 18), 514,
                                       getValue(characterName("characterR%d", p).c_str()), nullptr, -1);
        right->setAlignment(1);
        right->setFont(font);
        addView(right);
    }
    sizeToFit(8, 50);
}

tresult UCharacterDialogController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // A null obj skips this branch and is left to the base class. The reference is counted here,
    // before the pointer is handed out.
    if (obj && Veltraxon::iidEqual(iid, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return UModalDialog::queryInterface(iid, obj);
}

void UCharacterDialogController::update(CmObject* sender, int32 /*message*/)
{
    if (!sender || !sender->isA("UValue")) return;
    const int32 tag = static_cast<UValue*>(sender)->getTag();
    // The radio values have tags from 20 up, so a change of theirs ends here without closing the
    // dialog.
    if (tag != kOkTag && tag != kCancelTag) return;
    // Must come before close, which reads the answer to decide whether the dialog was cancelled.
    setModalAnswer(tag);
    close();
}

bool UCharacterDialogController::close()
{
    // Closing by another way than OK leaves a different answer, so the flag is set here for those
    // cases too.
    if (getModalAnswer() != kOkTag) cancelled = 1;
    return UModalDialog::close();
}

void UCharacterDialogController::apply()
{
    if (cancelled || getModalAnswer() != kOkTag || !attributes) return;
    UNode* root = FCharacterTree::instance().getRoot();
    std::u16string result;
    // Only the children of a whole pair have a value. By name: with more
    // than 40 pairs the tags of the chosen terms meet those of "neither".
    for (int32 k = 0; k < 2 * pairs; ++k)
    {
        // k runs over the vocabulary's children: k = 5 asks for "radioR2" and takes the name of
        // child 5. This keeps the joined terms in vocabulary order.
        UValue* chosen = values->findValue(characterName(k % 2 ? "radioR%d" : "radioL%d", k / 2).c_str());
        if (!chosen || !chosen->getValue()) continue;
        if (!result.empty()) result += u'|';
        result += characterTerm(root->childAt(k));
    }
    // Written even when every row is at "neither"; the attribute then becomes an empty text and is
    // not removed.
    attributes->setAttribute("MusicalCharacter", Variant(result.c_str()), 0);
}

UValue* UCharacterDialogController::getValue(const char8* path)
{
    return path ? values->findValue(path) : nullptr;
}

bool UCharacterDialogController::hasProperty(const char8* name)
{
    const size_t length = std::strlen(kCharacterQuery);
    if (!name || std::strncmp(name, kCharacterQuery, length) != 0) return false;
    const char* digits = name + length;
    // strtol would also accept leading blanks and a sign, so the first character must be a digit;
    // that also rules out negative pairs.
    if (*digits < '0' || *digits > '9') return false;
    char* end = nullptr;
    const long pair = std::strtol(digits, &end, 10);
    // The whole rest must be digits: "hasCharacteristic2x" is refused. With three pairs, 2 is true
    // and 3 is false.
    return end && *end == 0 && pair < pairs;
}

} // namespace WzMedia
