/*
 * Lets the user edit the automatic fades of one or more audio tracks in a modal dialog.
 * PAutoFadeView shows one setting and works on clones of its curves, so nothing reaches a setting
 * until storeSettings writes it back. PAutoFadeEditor wraps that view, switches it between the
 * track's values and the project's, and on OK writes either to the target tracks or to the
 * project. Values send their changes to update, which leads to switchUseProject, confirm or the
 * closing of the dialog. Both classes can exist without their controls, so their methods test the
 * pointers first.
 */
#include "editors/audio/pautofadedialog.h"

#include "audio/events/mfade.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/audio/pcrossfadeeditview.h"
#include "editors/audio/pfadeeditview.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/utextbutton.h"
#include "gui/controls/uvaluebox.h"
#include "gui/dialogs/ualert.h"
#include "gui/layout/umultipane.h"
#include "gui/schemes/uscheme.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "model/curves/minterpolator.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>

namespace
{

// The references name the shared records instead of making second ones. Binding needs just the
// address, so it does not depend on which source file has its globals constructed first. The plain
// objects in between are this dialog's own texts.
const UTranslatedString& autoFadeFades = AudioViewTexts::fades;
const UTranslatedString& autoFadeCrossfades = AudioViewTexts::crossfades;
const UTranslatedString autoFadeFadeIn(u"Fade In");
const UTranslatedString autoFadeFadeOut(u"Fade Out");
const UTranslatedString autoFadeLength(u"Length");
const UTranslatedString& autoFadeAutoIn = AudioViewTexts::autoFadeIn;
const UTranslatedString& autoFadeAutoOut = AudioViewTexts::autoFadeOut;
const UTranslatedString& autoFadeAutoCross = AudioViewTexts::autoCrossfades;
const UTranslatedString& autoFadeAsDefault = AudioViewTexts::fadeAsDefault;
const UTranslatedString& autoFadeUseProject = AudioViewTexts::useProjectSettings;
const UTranslatedString& autoFadeTrackTitle = AudioViewTexts::autoFadesTrack;
const UTranslatedString& autoFadeWarning = AudioViewTexts::autoFadesWarning;
const UTranslatedString& autoFadeGoOn = AudioViewTexts::goOn;
const UTranslatedString autoFadeCancel(u"Cancel");
const UTranslatedString autoFadeOk(u"OK");

// Same order as the boxes arrays in showFlags and storeSettings: fade in, fade out, crossfade. The
// loops there pair box and bit by index, so the three have to change together.
constexpr uint16 autoFadeBits[] = {MAutoFadeSetting::kAutoFadeIn, MAutoFadeSetting::kAutoFadeOut,
                                   MAutoFadeSetting::kAutoCrossFade};

// Falls back to the default scheme, and the result may still be null; callers then use fixed sizes
// and leave out the controls a scheme would create.
UScheme* autoFadeScheme()
{
    if (UScheme* scheme = UScheme::getDialogScheme()) return scheme;
    return UScheme::getDefault();
}

MInterpolator* autoFadeClone(const MInterpolator* curve)
{
    return curve ? static_cast<MInterpolator*>(curve->clone()) : nullptr;
}

// What the setting keeps: playback reads a stored curve's values as gains, so
// a curve the panels give in percent (stock shapes, equal power) is stored
// over 0..1 instead.
MInterpolator* autoFadeStoredClone(const MInterpolator* curve)
{
    MInterpolator* stored = autoFadeClone(curve);
    // Works on the clone, so the curve on screen keeps its percent range. The test is for exactly
    // 0..100; a curve already over 0..1 passes through as it is.
    if (stored && stored->getYMin() == 0.0 && stored->getYMax() == 100.0)
    {
        stored->setRange(0.0, 1.0, 0.0, 1.0);
        stored->recalculate();
    }
    return stored;
}

// The project a track belongs to: the root of its parent node.
MRoot* autoFadeRootOf(MAudioTrackEvent* track)
{
    // A null track or a track without a parent node gives null, and the dialog then builds no
    // controls.
    MDataNode* node = track ? track->getParentNode() : nullptr;
    return node ? node->getRoot() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The view

int32 PAutoFadeView::lengthToMilliseconds(double seconds)
{
    // Rounds to the nearest millisecond: 0.0126 s gives floor(12.6 + 0.5) = 13.
    const double ms = std::floor(1000.0 * seconds + 0.5);
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also ends
    // at the minimum. Both limits are tested before the cast, because casting a double that does
    // not fit into int32 is undefined.
    if (!(ms >= kMinLength)) return kMinLength;
    return ms > kMaxLength ? kMaxLength : static_cast<int32>(ms);
}

// The number which selects the curve: 0 fade in, 1 fade out, 2 crossfade in, and anything else
// crossfade out. A null setting is allowed and leads to the default shapes.
MInterpolator* PAutoFadeView::curveOf(MAutoFadeSetting* setting, int32 which)
{
    MInterpolator* own = nullptr;
    if (setting)
    {
        switch (which)
        {
        case 0:
            own = setting->getFadeInCurve();
            break;
        case 1:
            own = setting->getFadeOutCurve();
            break;
        case 2:
            own = setting->getCrossFadeInCurve();
            break;
        default:
            own = setting->getCrossFadeOutCurve();
            break;
        }
    }
    // A clone, so that editing in the panels leaves the setting alone until storeSettings runs.
    // This is what makes Cancel work without undoing anything.
    if (own) return autoFadeClone(own);
    // A setting without curves (a new one has none): what new material
    // starts with.
    if (which <= 1) return MFade::getDefaultCurve(which == 0);
    return createBuiltInFadeCurve(which == 2);
}

// Builds from left to right: first the pages with the curve panels, then the column whose position
// depends on the finished width of the pages. A null setting gives default curves, a length from
// 0.01 s and disabled switches.
PAutoFadeView::PAutoFadeView(MAutoFadeSetting* setting) : UView(Veltraxon::Rect(0, 0, 10, 10))
{
    UScheme* scheme = autoFadeScheme();
    const int32 m = scheme ? scheme->getMetric(0) : 4;
    const int32 lineHeight = scheme ? scheme->getMetric(1) : 20;

    pages = new UMultiPane(Veltraxon::Rect(m, m, m + 10, m + 10), UMultiPane::kTabsTop);

    // "Fades": the two curves, each fitted to its own points, one above the
    // other with its label.
    auto* fades = new UView(Veltraxon::Rect(0, 0, 10, 10));
    fades->setTitle(autoFadeFades.getText());
    int32 top = 0;
    int32 right = 0;
    for (int32 which = 0; which < 2; ++which)
    {
        MInterpolator* curve = curveOf(setting, which);
        curve->fitRangeToPoints();
        FPresetPtr<MInterpolator>& holder = which == 0 ? fadeInCurve : fadeOutCurve;
        holder.set(curve, this);
        // The holder keeps its own reference, so the one from curveOf is given back here. Released
        // before set, the curve could already be gone.
        curve->releaseRef();
        auto* label = new ULabel(URect(m, top, m + 200, top + lineHeight),
                                 which == 0 ? autoFadeFadeIn.getText() : autoFadeFadeOut.getText());
        if (scheme) label->setFont(scheme->getFont(6));
        fades->addView(label);
        top += lineHeight;
        auto* panel = new PFadeEditView(nullptr, holder.get(), which == 0, false);
        panel->setMinimumPoints(2);
        panel->setShowDry(false);
        panel->sizeToFit(0, 0);
        const URect size = panel->getFrameRect();
        // The panel is cut by 10 at the bottom and the next label moves up to match. With a height
        // of 110 and a margin of 4 the panel takes 100, and the next label starts 104 below the
        // panel's top.
        panel->setFrameRect(URect(0, top, size.getWidth(), top + size.getHeight() - 10), false);
        fades->addView(panel);
        top += size.getHeight() - 10 + m;
        right = std::max(right, static_cast<int32>(size.getWidth()));
    }
    fades->setFrameRect(URect(0, 0, right, top), false);
    pages->addView(fades);

    // "Crossfades": the pair, crossfade-out first.
    MInterpolator* crossIn = curveOf(setting, 2);
    MInterpolator* crossOut = curveOf(setting, 3);
    crossIn->fitRangeToPoints();
    crossOut->fitRangeToPoints();
    // Crossfade out comes first and crossfade in second, the reverse of their numbers in curveOf.
    // loadSettings builds its link in the same order; swapping one of them would exchange the two
    // curves.
    auto* link = new PCurveLink(crossOut, crossIn);
    crossfadeView = new PCrossFadeEditView(link);
    link->releaseRef();
    crossfadeView->setTitle(autoFadeCrossfades.getText());
    pages->addView(crossfadeView);
    pages->sizeToFit(0, 0);
    addView(pages);

    // The column beside the pages.
    const URect& paged = pages->getFrameRect();
    columnLeft = paged.right + m;
    columnWidth = 200;
    int32 y = paged.top;
    auto* lengthLabel =
        new ULabel(URect(columnLeft, y, columnLeft + 80, y + lineHeight), autoFadeLength.getText());
    addView(lengthLabel);
    lengthValue = new UIntValue(kMinLength, kMaxLength);
    lengthValue->setValue(lengthToMilliseconds(setting ? setting->getFadeLength() : 0.01));
    auto* lengthBox = new UValueBox(URect(columnLeft + 80, y, columnLeft + 150, y + lineHeight), lengthValue,
                                    UValueBox::kFramed);
    addView(lengthBox);
    addView(new ULabel(URect(columnLeft + 154, y, columnLeft + columnWidth, y + lineHeight), u"ms"));
    y += lineHeight + m;
    // Pointers to the member pointers, so that the loop can create each value and store it in its
    // member in one step.
    UValue** boxes[] = {&fadeInValue, &fadeOutValue, &crossfadeValue};
    const UTranslatedString* titles[] = {&autoFadeAutoIn, &autoFadeAutoOut, &autoFadeAutoCross};
    for (int32 i = 0; i < 3; ++i)
    {
        *boxes[i] = new UIntValue(0, 1);
        const URect place(columnLeft, y, columnLeft + columnWidth, y + lineHeight);
        // The value exists even when no scheme can make a check box for it, so showFlags and
        // storeSettings can use all three without a test for each.
        if (UView* box =
                scheme ? scheme->createControl(UScheme::kCheckBox, place, titles[i]->getText(), 0, *boxes[i])
                       : nullptr)
            addView(box);
        y += lineHeight + m;
    }
    asDefaultValue = new UValue;
    // Of the values made here, just this one reports to the view. The switches and the length are
    // read when storeSettings runs.
    asDefaultValue->setController(this, kAsDefaultTag, false);
    const URect place(columnLeft, y, columnLeft + columnWidth, y + lineHeight);
    if (UView* button = scheme ? scheme->createControl(UScheme::kTextButton, place,
                                                       autoFadeAsDefault.getText(), 0, asDefaultValue)
                               : nullptr)
    {
        button->setAttachment(kAttachLeft | kAttachTop);
        addView(button);
    }
    sizeToFit(m, m);
    showFlags(setting);
    // Set directly, not through loadSettings, since the curves and the length already come from
    // this setting.
    shownSetting = setting;
}

// Takes over the curves, the shown setting and the column's place, but none of the control
// pointers. That is why the other methods test lengthValue and crossfadeView before using them.
PAutoFadeView::PAutoFadeView(const PAutoFadeView& other)
    : UView(other), fadeInCurve(other.fadeInCurve.get(), this), fadeOutCurve(other.fadeOutCurve.get(), this),
      shownSetting(other.shownSetting), columnLeft(other.columnLeft), columnWidth(other.columnWidth)
{
}

PAutoFadeView::~PAutoFadeView()
{
    // Cut the link back to this view first: a control may hold the value longer than the view
    // lives, and a later change would then call into a destroyed object.
    if (asDefaultValue) asDefaultValue->setController(nullptr, 0, false);
    for (UValue* value : {fadeInValue, fadeOutValue, crossfadeValue, lengthValue, asDefaultValue})
        if (value) value->releaseRef();
}

// With a null setting the boxes are cleared and disabled together with the length, whose number
// stays as it was.
void PAutoFadeView::showFlags(MAutoFadeSetting* setting)
{
    // A copy has no controls.
    if (!lengthValue) return;
    UValue* boxes[] = {fadeInValue, fadeOutValue, crossfadeValue};
    for (int32 i = 0; i < 3; ++i)
    {
        boxes[i]->setValue(setting && setting->hasFlag(autoFadeBits[i]) ? 1 : 0);
        boxes[i]->setEnabled(setting != nullptr);
    }
    lengthValue->setEnabled(setting != nullptr);
}

void PAutoFadeView::loadSettings(MAutoFadeSetting* setting)
{
    // Compares addresses, not contents. Loading the setting that is already shown does nothing, so
    // edits not yet stored survive.
    if (setting == shownSetting) return;
    showFlags(setting);
    if (setting)
    {
        if (lengthValue) lengthValue->setValue(lengthToMilliseconds(setting->getFadeLength()));
        for (int32 which = 0; which < 2; ++which)
        {
            MInterpolator* curve = curveOf(setting, which);
            (which == 0 ? fadeInCurve : fadeOutCurve).replaceObject(curve, nullptr);
            curve->releaseRef();
        }
        auto* link = new PCurveLink(curveOf(setting, 3), curveOf(setting, 2));
        if (crossfadeView) crossfadeView->getLinkHolder().replaceObject(link, nullptr);
        link->releaseRef();
    }
    // After a null setting the old curves and length stay on display, but storeSettings without a
    // target then has nowhere to write and returns.
    shownSetting = setting;
}

// Writes what is on display into target, or into the shown setting when target is null. It does
// not change which setting counts as shown, so the dialog can also use it to take a snapshot.
void PAutoFadeView::storeSettings(MAutoFadeSetting* target)
{
    if (!target) target = shownSetting;
    if (!target) return;
    // A copy has neither the switches and length nor the crossfade pair: what
    // it does not show stays as the target has it.
    if (lengthValue)
    {
        // Starts from the target's own flags and changes three bits, so the other bits keep their
        // state.
        uint16 flags = target->getFlags();
        UValue* boxes[] = {fadeInValue, fadeOutValue, crossfadeValue};
        for (int32 i = 0; i < 3; ++i)
            flags = static_cast<uint16>(boxes[i]->getValue() != 0 ? flags | autoFadeBits[i]
                                                                  : flags & ~autoFadeBits[i]);
        target->setFlags(flags);
        // Back from milliseconds to seconds: 10 gives 0.01.
        target->setFadeLength(lengthValue->getValue() / 1000.0);
    }
    // The setter gets a fresh clone, so later edits in the panel do not reach the stored curve.
    // The same display can therefore be written to several tracks without their sharing a curve.
    target->setFadeInCurve(autoFadeStoredClone(fadeInCurve.get()));
    target->setFadeOutCurve(autoFadeStoredClone(fadeOutCurve.get()));
    if (!crossfadeView) return;
    PCurveLink* link = crossfadeView->getLink();
    target->setCrossFadeInCurve(link ? autoFadeStoredClone(link->getFadeIn()) : nullptr);
    target->setCrossFadeOutCurve(link ? autoFadeStoredClone(link->getFadeOut()) : nullptr);
}

void PAutoFadeView::update(CmObject* sender, int32 message)
{
    // The test for a null sender matters in a copied view, where asDefaultValue is null too and
    // the two would compare equal.
    if (sender && sender == asDefaultValue && message == UValue::kChanged)
    {
        if (asDefaultValue->getValue() == 0) return;
        // A temporary setting carries the displayed values into the defaults; neither the shown
        // setting nor a track is written.
        auto* stored = new MAutoFadeSetting;
        storeSettings(stored);
        stored->storeAsDefault();
        stored->releaseRef();
        return;
    }
    UView::update(sender, message);
}

// ---------------------------------------------------------------------------
// The dialog

std::u16string PAutoFadeEditor::titleName(const char16* name, size_t trackCount)
{
    // A null or empty name becomes "?", and a star marks more than one track: "Bass" with three
    // tracks gives "Bass*". The length limit is applied last and counts the star too.
    std::u16string shown = name && *name ? std::u16string(name) : std::u16string(u"?");
    if (trackCount > 1) shown += u'*';
    if (shown.size() > static_cast<size_t>(kMaxTitleName)) shown.resize(kMaxTitleName);
    return shown;
}

PAutoFadeEditor::PAutoFadeEditor(const std::vector<MAudioTrackEvent*>& list)
    : UModalDialog(Veltraxon::Rect(0, 0, 10, 10), kStyle, nullptr), targets(list)
{
    // Done before any early return, so the releases in the destructor balance on every path. Null
    // entries are allowed in the list.
    for (MAudioTrackEvent* track : targets)
        if (track) track->retain();
    MAudioTrackEvent* first = targets.empty() ? nullptr : targets.front();
    if (!first || !first->isA("MAudioTrackEvent")) return;
    const std::u16string name = titleName(first->getName(), targets.size());
    std::u16string title = autoFadeTrackTitle.getText();
    // A translation without the marker is used as it stands. Otherwise "Auto Fades - Track: %s"
    // becomes, for example, "Auto Fades - Track: Bass*".
    if (const size_t at = title.find(u"%s"); at != std::u16string::npos) title.replace(at, 2, name);
    setTitle(title.c_str());
    root = autoFadeRootOf(first);
    if (!root) return;

    MAutoFadeSetting* own = first->getOwnAutoFadeSettings();
    // The first track alone decides what is shown: its own setting, or the project's if it has
    // none.
    MAutoFadeSetting* shown = own ? own : root->getAutoFadeSetting();
    settingsView = new PAutoFadeView(shown);
    addView(settingsView);

    UScheme* scheme = autoFadeScheme();
    const int32 m = scheme ? scheme->getMetric(0) : 4;
    const int32 buttonHeight = scheme ? scheme->getMetric(1) : 20;
    const int32 left = settingsView->getColumnLeft();
    const int32 right = left + settingsView->getColumnWidth();
    // The buttons are stacked upwards from the bottom edge. With a height of 300, a margin of 4
    // and a button height of 20, Cancel takes 276 to 296 and OK 252 to 272. next() is called only
    // for a control that is wanted, so a missing help button leaves no gap.
    int32 bottom = settingsView->getFrameRect().getHeight() - m;
    auto next = [&]()
    {
        const URect place(left, bottom - buttonHeight, right, bottom);
        bottom -= buttonHeight + m;
        return place;
    };
    addButton(autoFadeCancel.getText(), kCancelTag, next(), UScheme::kTextButton);
    addButton(autoFadeOk.getText(), kOkTag, next(), UScheme::kTextButton);
    // Return answers OK.
    setDefaultButton(findControlByTag(kOkTag));
    if (scheme && UController::hasHelp())
        if (UView* help = scheme->createControl(UScheme::kHelpButton, next(), nullptr, 0, nullptr))
        {
            if (auto* button = dynamic_cast<UHelpButton*>(help)) button->setHelpId(u"autofades");
            help->setAttachment(kAttachRight | kAttachBottom);
            settingsView->addView(help);
            setHelpTopic(u"autofades");
        }
    useProjectValue = addButton(autoFadeUseProject.getText(), kUseProjectTag, next(), UScheme::kCheckBox);
    if (useProjectValue) useProjectValue->setValue(own ? 0 : 1);

    setFrameRect(
        URect(0, 0, settingsView->getFrameRect().getWidth(), settingsView->getFrameRect().getHeight()),
        false);
    placeOnScreen();
}

// The copy retains the tracks for its own destructor and gets a separate trackSetting, so neither
// dialog releases or edits what belongs to the other.
PAutoFadeEditor::PAutoFadeEditor(const PAutoFadeEditor& other)
    : UModalDialog(other), targets(other.targets), root(other.root)
{
    for (MAudioTrackEvent* track : targets)
        if (track) track->retain();
    if (other.trackSetting) trackSetting = new MAutoFadeSetting(*other.trackSetting);
}

PAutoFadeEditor::~PAutoFadeEditor()
{
    if (useProjectValue) useProjectValue->setController(nullptr, 0, false);
    if (trackSetting) trackSetting->releaseRef();
    for (MAudioTrackEvent* track : targets)
        if (track) track->releaseRef();
}

// Returns a borrowed pointer that lives as long as the control. If no control could be made, the
// release below gives up the creator's reference, so null is returned instead of the value.
UValue* PAutoFadeEditor::addButton(const char16* title, int32 tag, const URect& place, int32 kind)
{
    UScheme* scheme = autoFadeScheme();
    auto* value = kind == UScheme::kCheckBox ? new UIntValue(0, 1) : new UValue;
    value->setController(this, tag, false);
    UView* control = scheme ? scheme->createControl(kind, place, title, 0, value) : nullptr;
    if (control)
    {
        control->setAttachment(kAttachRight | kAttachBottom);
        settingsView->addView(control);
    }
    // The control holds the value.
    value->releaseRef();
    return control ? value : nullptr;
}

void PAutoFadeEditor::switchUseProject(bool on)
{
    if (!settingsView || !root) return;
    // The first switch takes a snapshot of what is on display. If the dialog opened on the
    // project's values, the track's own setting therefore starts from them.
    if (!trackSetting)
    {
        trackSetting = new MAutoFadeSetting;
        settingsView->storeSettings(trackSetting);
    }
    if (on)
    {
        // The track edits stay for a switch back.
        settingsView->storeSettings(trackSetting);
        // Loads the project's stored values. Edits made while they are shown are not kept when the
        // user switches back.
        settingsView->loadSettings(root->getAutoFadeSetting());
    }
    else
        settingsView->loadSettings(trackSetting);
}

// Applies the edits and returns whether the dialog may close. False comes back only when the user
// declines the project warning; having nothing to apply counts as success.
bool PAutoFadeEditor::confirm()
{
    if (!settingsView || !root) return true;
    const bool useProject = useProjectValue && useProjectValue->getValue() != 0;
    if (!useProject)
    {
        for (MAudioTrackEvent* track : targets)
        {
            MDataNode* node = track ? track->getChildNode() : nullptr;
            // Write access is held just around the change and released before the track and its
            // node are told about it.
            MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
            if (MAutoFadeSetting* own = track ? track->getOwnAutoFadeSettings() : nullptr)
                settingsView->storeSettings(own);
            else if (track)
            {
                // The first track without a setting takes over trackSetting, and the member is
                // cleared so that the destructor does not release it. Further tracks get new
                // settings, so no two share one.
                MAutoFadeSetting* given = trackSetting ? trackSetting : new MAutoFadeSetting;
                trackSetting = nullptr;
                settingsView->storeSettings(given);
                track->setAutoFadeSettings(given);
            }
            if (accessor) accessor->release();
            if (!track) continue;
            if (MAudioTrack* audio = track->getAudioTrack())
                if (audio->isConnected()) audio->playlistChanged(0.0, 0.0);
            if (node)
            {
                node->setFlags(MDataNode::kChangeContent);
                node->changed(1);
            }
        }
        return true;
    }
    MAutoFadeSetting* project = root->getAutoFadeSetting();
    if (!project) return true;
    // Compared on a copy, so that flag bits the view does not show stay out
    // of the comparison.
    auto* edited = new MAutoFadeSetting(*project);
    settingsView->storeSettings(edited);
    // The warning appears only when the display differs from the project's setting. It comes
    // before the first write, so declining leaves the project and the tracks as they were.
    const bool same = edited->isEqual(project);
    edited->releaseRef();
    if (!same &&
        UAlert::ask(autoFadeWarning.getText(), autoFadeGoOn.getText(), autoFadeCancel.getText()) != 1)
        return false;
    settingsView->storeSettings(project);
    for (MAudioTrackEvent* track : targets)
    {
        if (!track) continue;
        MDataNode* node = track->getChildNode();
        MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
        // Dropping a track's own setting is what makes it follow the project. Its redraw is left
        // to refreshTracks, which also reaches tracks outside the target list, since the project's
        // values affect them too.
        track->setAutoFadeSettings(nullptr);
        if (accessor) accessor->release();
    }
    refreshTracks();
    return true;
}

void PAutoFadeEditor::update(CmObject* sender, int32 message)
{
    if (!sender || !sender->isA("UValue") || message != UValue::kChanged)
    {
        UModalDialog::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    switch (value->getTag())
    {
    case kUseProjectTag:
        switchUseProject(value->getValue() != 0);
        return;
    case kOkTag:
        if (!confirm()) return;
        // The answer is set before closing, because runFor passes on what runModal returns.
        setModalAnswer(kOkTag);
        close();
        return;
    case kCancelTag:
        setModalAnswer(kCancelTag);
        close();
        return;
    default:
        UModalDialog::update(sender, message);
        return;
    }
}

// Does for all collected tracks what confirm does for each target in the track case: report to a
// connected audio track, then mark the node's content as changed.
void PAutoFadeEditor::refreshTracks()
{
    if (!root) return;
    CmLinkedList tracks;
    tracks.ownership = 0;
    root->collectTracks(tracks, true, false);
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        CmObject* object = tracks.at(i);
        if (!object || !object->isA("MAudioTrackEvent")) continue;
        auto* track = static_cast<MAudioTrackEvent*>(object);
        if (MAudioTrack* audio = track->getAudioTrack())
            if (audio->isConnected()) audio->playlistChanged(0.0, 0.0);
        if (MDataNode* node = track->getChildNode())
        {
            node->setFlags(MDataNode::kChangeContent);
            node->changed(1);
        }
    }
}

// An empty list counts as cancelled and opens no dialog. Otherwise the answer is fetched before
// the reference is released, as the dialog may be gone afterwards.
int32 PAutoFadeEditor::runFor(const std::vector<MAudioTrackEvent*>& tracks)
{
    if (tracks.empty()) return kCancelTag;
    auto* dialog = new PAutoFadeEditor(tracks);
    const int32 answer = dialog->runModal();
    dialog->releaseRef();
    return answer;
}
