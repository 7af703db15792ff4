/*
 * Shows a clip's waveform and turns snapping, selections and edit actions into work on that clip.
 * Sample positions pass through the controller's warp context and then the time scale's origin on
 * their way to the screen, and through the same two in reverse on the way back. Cut and Delete
 * arrive in notify and end in interpretEdit, which lays faded silence over the range instead of
 * shortening the clip. Changes to the clip return through update to clipChanged, which redraws
 * only the changed part where it can. These conversions share sampleDomain, so it has to match the
 * sample rate in use.
 */
#include "editors/sampleeditor/psampleviewer.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "audio/events/paudioimage.h"
#include "audio/events/waveformdrawstyle.h"
#include "audio/files/audiofile.h"
#include "audio/process/paudioprocess.h"
#include "audio/streams/asilencefadestream.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "audio/warp/twarpscale.h"
#include "base/actions/gaction.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselecttool.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/tools/idrawlayer.h"
#include "gui/views/uscale.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

// A viewer made through this record starts without clip and context, so the constructor and the
// drawing code have to accept null for both.
FClass PSampleViewer::classRecord(
    "PSampleViewer", &CmObject::classRecord, []() -> CmObject* { return new PSampleViewer(nullptr, nullptr); },
    sizeof(PSampleViewer), 0);

using Veltraxon::Rect;

PSampleViewer::PSampleViewer(PAudioClip* clip, MEditContext* context)
    : MTimeView(Rect(0, 0, 0, 0), context), clip(clip)
{
    if (clip) clip->retain();
    // Set before the range is created, because the range takes this domain two lines further down.
    sampleDomain = TTimeDomain(TTimeDomain::kSamples, getSampleRate());
    range = new PRangeSelection(this, nullptr);
    range->setDomain(sampleDomain);
    range->setFlag(PRangeSelection::kConverted, true);
    sampleFlags |= kShowZeroAxis;
}

PSampleViewer::~PSampleViewer()
{
    // The controller is told first, while the range and the clip are still held.
    if (controller) controller->viewerGone(this);
    if (range) range->releaseRef();
    if (clip) clip->releaseRef();
}

void PSampleViewer::setClip(PAudioClip* newClip)
{
    if (newClip == clip) return;
    // The new clip is retained before the old one goes. The selection is not touched here, so it
    // keeps its place in view time.
    if (newClip) newClip->retain();
    if (clip) clip->releaseRef();
    clip = newClip;
    invalidate();
}

void PSampleViewer::setSampleFlag(uint32 bit, bool state)
{
    // Only the bit changes; nothing is redrawn, so a caller that wants to see the effect has to
    // invalidate the view.
    sampleFlags = state ? (sampleFlags | bit) : (sampleFlags & ~bit);
}

void PSampleViewer::setSampleRate(double rate)
{
    // A rate of zero or less is ignored and the old domain stays. Otherwise the range has to get
    // the new domain as well, or it would go on counting at the old rate.
    if (rate <= 0.0) return;
    sampleDomain = TTimeDomain(TTimeDomain::kSamples, rate);
    if (range) range->setDomain(sampleDomain);
}

// Asks the project at time 0 first, then the global transport, and settles for 44100 when neither
// exists.
float PSampleViewer::getSampleRate() const
{
    if (MContext* first = const_cast<PSampleViewer*>(this)->getContextAt(0.0))
        if (MRoot* root = first->getRoot()) return static_cast<float>(root->getSampleRate());
    if (TGTransport* transport = TGTransport::getGlobal())
        return static_cast<float>(transport->getSampleRate());
    return 44100.0f;
}

MAudioEvent* PSampleViewer::getEditedEvent() const
{
    return controller ? controller->getAudioEvent() : nullptr;
}

// The scale at which the whole clip, after warping, fills the view's width. With 96000 frames over
// 800 pixels it is 120; if the warp moves the clip's end to 48000 it is 60. It returns 0.0 without
// a width or a clip, so callers test for a value above zero before using it.
double PSampleViewer::getSamplesPerPixel()
{
    const int32 width = getWidth();
    if (width <= 0 || !clip) return 0.0;
    double length = static_cast<double>(clip->getFrameCount());
    TWarpContext warp;
    if (controller && controller->createWarpContext(warp, false)) length = warp.warp(length);
    return length / width;
}

// Gives the selection in clip samples, or in warped ones on request. True does not promise a
// length: a range that is not a span reports its start with length 0, so callers that need audio
// must test the length too.
bool PSampleViewer::getSelectionInSamples(int64& start, int64& length, bool warped)
{
    start = 0;
    length = 0;
    if (!range || range->isEmpty() || !clip) return false;
    double from = sampleOfViewTime(range->getStart().convertTo(sampleDomain));
    double to = sampleOfViewTime(range->getEnd().convertTo(sampleDomain));
    if (from > to) return false;
    const double frames = static_cast<double>(clip->getFrameCount());
    // Parts outside the clip are cut off: in a clip of 1000 frames, a selection from 900 to 1200
    // gives start 900 and length 100. This has to come before the warp, since the frame count is
    // an unwarped position.
    from = std::clamp(from, 0.0, frames);
    to = std::clamp(to, 0.0, frames);
    TWarpContext warp;
    if (warped && controller && controller->createWarpContext(warp, false))
    {
        from = warp.warp(from);
        to = warp.warp(to);
    }
    // Both ends are rounded and the length is their difference, so start plus length hits the
    // rounded end. From 10.4 to 20.6 gives start 10 and length 11, where rounding the distance
    // alone would give 10.
    start = static_cast<int64>(from + 0.5);
    if (range->size() == PRangeSelection::kSpan) length = static_cast<int64>(to + 0.5) - start;
    return true;
}

void PSampleViewer::fillWaveformOptions(WaveformDrawStyle& style)
{
    // Starts from a fresh style, so nothing the caller had set before survives.
    style = WaveformDrawStyle();
    int32 bits = style.styleFlags;
    bits = showsZeroAxis() ? (bits | WaveformDrawStyle::kZeroLines) : (bits & ~WaveformDrawStyle::kZeroLines);
    bits = showsHalfLevelAxis() ? (bits | WaveformDrawStyle::kLevelLines)
                                : (bits & ~WaveformDrawStyle::kLevelLines);
    bits |= WaveformDrawStyle::kSeparators | WaveformDrawStyle::kMarkSamples |
            WaveformDrawStyle::kFilledOutline | WaveformDrawStyle::kSmoothSamples;
    bits &= ~WaveformDrawStyle::kOutline;
    style.styleFlags = bits;
    style.verticalZoom = verticalZoom;
    if (controller)
        if (UValue* scroll =
                controller->getValues().findValueByTag(PSampleEditController::kVerticalScrollTag))
            style.verticalOffset = -scroll->getValue();
    // Without a default scheme the style keeps the colors it was constructed with.
    if (const UScheme* scheme = UScheme::getDefault())
    {
        UColor pen;
        scheme->lookupColor("AudioEdWaveform", 20, pen);
        style.setColor(pen);
        scheme->lookupColor("AudioEdZeroAxis", 8, style.zeroLineColor);
    }
}

// Warps first and adds the scale's origin second. With a warp that puts sample 1000 at 2000 and an
// origin of 500, the result is 2500.
double PSampleViewer::viewTimeOfSample(double sample)
{
    TWarpContext warp;
    if (controller && controller->createWarpContext(warp, false)) sample = warp.warp(sample);
    PTimeScale* scale = getTimeScale();
    return scale ? scale->getOrigin().convertTo(sampleDomain) + sample : sample;
}

// The inverse of viewTimeOfSample, so the steps run the other way round: 2500 less the origin of
// 500 is 2000, which unwarps to 1000. Changing the order in one of the two means changing it in
// the other.
double PSampleViewer::sampleOfViewTime(double time)
{
    PTimeScale* scale = getTimeScale();
    double sample = scale ? time - scale->getOrigin().convertTo(sampleDomain) : time;
    TWarpContext warp;
    if (controller && controller->createWarpContext(warp, false)) sample = warp.unwarp(sample);
    return sample;
}

// Unlike viewTimeOfSample this fails without a time scale, and x is then left unwritten; callers
// have to test the result or preset x.
bool PSampleViewer::sampleToPixel(double sample, int32& x)
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return false;
    TWarpContext warp;
    if (controller && controller->createWarpContext(warp, false)) sample = warp.warp(sample);
    const TTime time(sampleDomain, scale->getOrigin().convertTo(sampleDomain) + sample);
    return timeToPixel(time, x);
}

bool PSampleViewer::pixelToSample(int32 x, double& sample)
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return false;
    TTime time(sampleDomain, 0.0);
    // On failure the caller's sample keeps its old value, as it is written only after this test.
    if (!pixelToTime(x, time)) return false;
    sample = time.convertTo(sampleDomain) - scale->getOrigin().convertTo(sampleDomain);
    TWarpContext warp;
    if (controller && controller->createWarpContext(warp, false)) sample = warp.unwarp(sample);
    return true;
}

// ----- Drawing -----

bool PSampleViewer::draw(const Rect& update)
{
    // Checked before the port is opened, so a view that cannot show a waveform draws nothing and
    // says so.
    if (!controller || !clip || !clip->getImage()) return false;
    UDrawPort port(this);
    return drawContent(port, update);
}

// Paints from back to front: background, selection, the parts the event does not play, warp tabs,
// waveform, tool layers. A later step covers an earlier one, so the order decides what stays
// visible.
bool PSampleViewer::drawContent(UDrawDevice& port, const Rect& update)
{
    PAudioImage* image = clip ? clip->getImage() : nullptr;
    if (!controller || !image) return false;
    URect local;
    getLocalRect(local);
    // Only the horizontal extent comes from the update; the height is always that of the whole
    // view.
    const Rect area(update.left, local.top, update.right, local.bottom);

    WaveformDrawStyle style;
    fillWaveformOptions(style);
    const UScheme* scheme = UScheme::getDefault();
    UColor back(19);
    UColor outside(20);
    if (scheme)
    {
        scheme->lookupColor("AudioEditorBack", 19, back);
        scheme->lookupColor("AudioEdEventBack", 20, outside);
    }
    // The flag drops the selection along with the background, but not the shading of the unplayed
    // parts below.
    const bool layer = (sampleFlags & kNoBackgroundLayer) == 0;
    if (layer)
    {
        port.setBrush(UBrush(back));
        port.fillRect(area);
        int32 from = 0;
        int32 to = 0;
        int64 start = 0;
        int64 length = 0;
        // The length test keeps a mere cursor position from being filled as a range.
        if (getSelectionInSamples(start, length, false) && length > 0 &&
            sampleToPixel(static_cast<double>(start), from) &&
            sampleToPixel(static_cast<double>(start + length), to))
        {
            port.setBrush(UBrush(getSelectionColor()));
            port.fillRect(Rect(std::max(from, area.left), area.top, std::min(to, area.right), area.bottom));
        }
    }

    // What the edited event does not play.
    if (MAudioEvent* event = getEditedEvent())
    {
        // The event's offset and length are multiplied by the rate to become clip samples: an
        // offset of 0.5 at 48000 starts at sample 24000. A domain without a usable period falls
        // back to the viewer's sample rate.
        const double rate = sampleDomain.getPeriod() > 0.0 ? 1.0 / sampleDomain.getPeriod() : getSampleRate();
        const double first = event->getOffset() * rate;
        int32 left = 0;
        int32 right = 0;
        if (sampleToPixel(first, left) && sampleToPixel(first + event->getLength() * rate, right))
        {
            port.setBrush(UBrush(outside));
            // One rectangle before the event's first sample and one after its last, each held
            // within the updated area.
            if (left > area.left)
                port.fillRect(Rect(area.left, area.top, std::min(left, area.right), area.bottom));
            if (right < area.right)
                port.fillRect(Rect(std::max(right, area.left), area.top, area.right, area.bottom));
        }
    }

    // Warp tabs while the warp tool is chosen.
    TWarpContext warp;
    const bool warped = controller->createWarpContext(warp, false);
    if (UValue* tool = controller->getValues().findValueByTag(PSampleEditController::kSelectWarpToolTag);
        warped && tool && tool->getValue() != 0 && controller->getWarpTool())
        controller->getWarpTool()->drawWarpTabs(port, *this, warp);

    // Stays 0 when there is no time scale, because sampleToPixel then writes nothing.
    int32 originX = 0;
    sampleToPixel(0.0, originX);
    const double perPixel = getSamplesPerPixel();
    if (perPixel > 0.0)
        image->drawPeaks(port, area, area.left - originX, perPixel, style,
                         warped ? warp.getScale(0) : nullptr, true);
    drawLayers(port, area);
    return true;
}

void PSampleViewer::drawLayers(UDrawDevice& port, const Rect& area)
{
    // The viewer's own tool draws as the active layer; the editor's other
    // tools that are layers draw too (as inactive ones), one of each class.
    // The grid is in bars and beats: over a clip that does not count in them
    // its lines would stand for nothing.
    const bool musical = clip && clip->isMusical();
    auto drawsHere = [musical](GTool* tool) { return musical || !tool->isA("PGridDefinitionTool"); };
    std::vector<IDrawLayer*> layers;
    GTool* own = getTool();
    // The cast of a null tool yields null, and the layer is tested first, so drawsHere is not
    // called without a tool.
    if (auto* layer = dynamic_cast<IDrawLayer*>(own); layer && drawsHere(own)) layers.push_back(layer);
    for (int32 i = 0; controller && i < controller->countTools(); ++i)
    {
        GTool* tool = controller->getToolAt(i);
        auto* layer = dynamic_cast<IDrawLayer*>(tool);
        // A tool of the same class as the viewer's own is passed over, or that layer would be
        // drawn twice.
        if (layer && drawsHere(tool) && !(own && std::strcmp(own->className(), tool->className()) == 0))
            layers.push_back(layer);
    }
    // The pass is the outer loop, so the content of each layer is down before feedback starts and
    // no layer's content covers another's feedback.
    for (int32 pass : {IDrawLayer::kContentPass, IDrawLayer::kFeedbackPass})
        for (IDrawLayer* layer : layers)
            layer->drawLayer(*this, port, area, pass);
}

// ----- Snapping and selection -----

bool PSampleViewer::snapTime(TTime& time, int32 /*y*/, CmObject* /*object*/, int32 /*mode*/)
{
    // Snapping to zero crossings goes first when switched on. Otherwise the time is rounded to a
    // whole sample, but only when zoomed in below one sample per pixel: at 0.25 samples per pixel
    // 12.6 becomes 13, while at 4 it is left alone.
    double sample = time.convertTo(sampleDomain);
    UValue* zero = controller ? controller->findValue("snapZeroCrossing") : nullptr;
    const double perPixel = getSamplesPerPixel();
    if (zero && zero->getValue() != 0 && clip)
        sample = static_cast<double>(clip->findZeroCrossing(static_cast<int64>(std::llround(sample))));
    else if (perPixel > 0.0 && perPixel < 1.0)
        sample = std::round(sample);
    else
        return true;
    // Neither branch above rules out a negative result, so it is raised to 0 before it is stored.
    if (sample < 0.0) sample = 0.0;
    time.setTime(TTime(sampleDomain, sample));
    return true;
}

GSelection* PSampleViewer::getSelection()
{
    return range;
}

GManipulator* PSampleViewer::createManipulator(GTool* tool, const Veltraxon::Point& where)
{
    if (tool && tool->isA("PRangeSelectTool"))
    {
        // Both the inside and the "drags contents" state: a drag of the range
        // itself, which this view does not offer; the click is consumed.
        auto* rangeTool = static_cast<PRangeSelectTool*>(tool);
        const uint32 state = rangeTool->getToolState();
        if ((state & PRangeSelectTool::kInside) && (state & 0x2)) return new GNullManipulator(true);
    }
    return MTimeView::createManipulator(tool, where);
}

bool PSampleViewer::setValueScale(UScale* scale)
{
    // The copy is what drawing uses and what update compares against to see whether the zoom has
    // really changed. A null scale leaves the last zoom in force.
    if (scale) verticalZoom = scale->getZoom();
    return MTimeView::setValueScale(scale);
}

bool PSampleViewer::onSize(const Rect& oldRect)
{
    const bool result = MTimeView::onSize(oldRect);
    // Only a change of height matters here: the scroll range is brought up to date and the whole
    // waveform is redrawn. A change of width alone is left to the base class.
    if (oldRect.bottom - oldRect.top != getHeight())
    {
        if (controller) controller->updateVerticalScrollRange(false);
        invalidate();
    }
    return result;
}

// ----- Edits -----

void PSampleViewer::silenceRange(int64 clipFrames, double rate, int64 start, int64 length, int64& fade,
                                 int64& replaceStart, int64& replaceLength)
{
    // The fade is a hundredth of a second and lies outside the selection on both sides, so the
    // selected samples themselves become fully silent. At 48000 it is 480 frames; a selection of
    // 1000 frames starting at 100 in a clip of 5000 cuts it to 100, so 1200 frames from 0 are
    // replaced.
    fade = static_cast<int64>(rate * 0.01);
    fade = std::min(fade, start);
    // The same fade serves both ends, so the smaller margin decides. A selection that touches the
    // clip's start or end gets no fade at all.
    fade = std::min(fade, std::max<int64>(clipFrames - (start + length), 0));
    fade = std::max<int64>(fade, 0);
    replaceStart = start - fade;
    replaceLength = length + 2 * fade;
}

namespace
{

// The silence written into a new file of the project's "Edits" folder, in
// the clip's format: the live stream has no stored form, so a project saved
// after the edit lost the silence and misplaced the clip's audio after it.
// Null without a project folder or when the file cannot be written.
AudioFile* silenceEditFile(PAudioClip& clip, MRoot* root, AudioStream* silence, int64 frames)
{
    // The pool's folder, else the project's: the folder of the project file.
    PPool* pool = clip.getPool();
    FPath* folder = pool ? pool->getFolder() : nullptr;
    FNPath* projectFolder = nullptr;
    if (!folder)
        if (FNPath* file = root && root->getDocument() ? root->getDocument()->getPath() : nullptr)
        {
            std::string native;
            if (file->toNative(native))
                projectFolder = new FNPath(
                    FNPath::fromNative(std::filesystem::path(native).parent_path().string(), FPath::kFolder));
            folder = projectFolder;
        }
    FPath* edits = PAudioProcess::editsFolder(folder);
    // The folder pointer may refer to this object, so it must not be used from here on. A folder
    // that came from the pool is not released, as no reference was taken.
    if (projectFolder) projectFolder->releaseRef();
    AudioFile* file = PAudioProcess::newEditFile(&clip, edits);
    if (edits) edits->releaseRef();
    if (!file) return nullptr;
    bool written = false;
    {
        AudioAccessor reader(silence, AudioCoding::kRead, 1);
        AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        auto* writer = access ? new AudioAccessor(access, 1, true) : nullptr;
        if (reader.isValid() && writer && writer->isValid())
        {
            // Both sides are set to the same 32-bit float layout, so one buffer can pass from
            // reader to writer as it is.
            for (AudioAccessor* side : {&reader, writer})
            {
                side->setSampleFormat(AudioCoding::kFloat);
                side->setSampleSize(32);
                side->setFrameFormat(0);
            }
            constexpr int32 kBlock = 4096;
            std::vector<float> block(static_cast<size_t>(kBlock) * std::max<int16>(reader.getChannels(), 1));
            reader.setPosition(0);
            int64 left = frames;
            written = true;
            // For 10000 frames the blocks are 4096, 4096 and 1808. A short read is fine, as the
            // loop goes on with the rest; an empty read or an incomplete write ends it as a
            // failure.
            while (written && left > 0)
            {
                const auto want = static_cast<int32>(std::min<int64>(kBlock, left));
                const int32 got = reader.readFrames(want, block.data());
                written = got > 0 && writer->writeFrames(got, block.data(), false) == got;
                left -= got;
            }
        }
        // The file's header is written as its access stream closes.
        const bool closed = writer && writer->getAccessStream() && writer->getAccessStream()->close();
        if (writer) writer->releaseRef();
        // Asked only after the stream has closed. The frame count must match exactly, or the file
        // counts as not written.
        written = written && closed && file->getFrameCount() == frames;
    }
    if (!written)
    {
        // A partly written file is removed from the disk too, so a failure leaves no stray file in
        // the folder.
        file->deleteFiles();
        file->releaseRef();
        return nullptr;
    }
    return file;
}

} // namespace

// Answers 1 for done, or possible when only asked, -1 for refused and 0 for an action that is not
// handled here. A query returns before the clipboard or the clip is touched.
int32 PSampleViewer::interpretEdit(const char8* name, bool queryOnly, const char16* title)
{
    if (!clip) return -1;
    const bool copy = std::strcmp(name, "Copy") == 0;
    const bool cut = std::strcmp(name, "Cut") == 0;
    const bool remove = std::strcmp(name, "Delete") == 0;
    if (!copy && !cut && !remove) return 0;
    int64 start = 0;
    int64 length = 0;
    const bool selected = getSelectionInSamples(start, length, false);
    if (copy)
    {
        // Copy without a selection takes the whole clip, whereas Cut and Delete insist on a
        // selected range.
        if (!selected)
        {
            start = 0;
            length = clip->getFrameCount();
        }
        if (length <= 0) return -1;
        if (queryOnly) return 1;
        return clip->copyRangeToClipboard(start, length) ? 1 : -1;
    }
    if ((clip->getEditFlags() & PAudioClip::kClipBeingEdited) || !selected || length <= 0) return -1;
    if (queryOnly) return 1;
    // The clipboard is filled before anything is replaced, so when that fails the audio is still
    // in the clip.
    if (cut && !clip->copyRangeToClipboard(start, length)) return -1;
    int64 fade = 0;
    int64 from = 0;
    int64 span = 0;
    silenceRange(clip->getFrameCount(), clip->getSampleRate(), start, length, fade, from, span);
    // The replacement reads a copy of the range: the clip's own cluster will
    // hold the replacement itself once the command is done.
    AudioCluster* cluster = clip->getClusterObject();
    AudioCluster* source = cluster ? cluster->copyRange(from, span) : nullptr;
    if (!source) return -1;
    // Positions count within the copied range, so the stream starts at 0 and not at the range's
    // place in the clip.
    AudioStream* silence = createSilenceFadeStream(source, 0, span, fade);
    source->releaseRef();
    if (!silence) return -1;
    // A clip read with a project knows no root of its own: the viewer's
    // context names the project whose history and folder the edit goes to.
    MContext* first = getContextAt(0.0);
    MRoot* root = clip->getRoot() ? clip->getRoot() : first ? first->getRoot() : nullptr;
    // When no file can be written, the edit still goes ahead with the live stream.
    if (AudioFile* kept = silenceEditFile(*clip, root, silence, span))
    {
        silence->releaseRef();
        silence = kept;
    }
    // The replacement is as long as what it replaces, so the clip keeps its length and the audio
    // behind the range stays in place.
    auto* command = new PAudioReplaceCommand(clip, static_cast<int32>(from), static_cast<int32>(span),
                                             static_cast<int32>(span), silence);
    MCommand::execute(command, title, root);
    command->releaseRef();
    return 1;
}

bool PSampleViewer::notify(FMessage& message)
{
    if (message.isMessage("Snap Time"))
    {
        // The time inside the message is changed in place, and the message still goes on to the
        // base class.
        if (CmObject* object = message.getObject("Time"); object && object->isA("TTime"))
            snapTime(*static_cast<TTime*>(object), 0, nullptr, 0);
        return MTimeView::notify(message);
    }
    const bool interpret = message.isMessage("Interpret");
    // Both messages take the same path; CanInterpret only asks, so it is passed on as a query.
    if (interpret || message.isMessage("CanInterpret"))
    {
        CmObject* object = message.getObject("Action");
        if (object && object->isA("GAction"))
        {
            auto& action = *static_cast<GAction*>(object);
            const char8* category = action.getCategory().text8();
            if (category && std::strcmp(category, "Edit") == 0)
            {
                const char8* name = action.getName().text8();
                const int32 answer = name ? interpretEdit(name, !interpret, action.getTitle().text16()) : 0;
                // A refusal of -1 is an answer as well and ends the search here; only 0 lets the
                // base class try the action.
                if (answer != 0) return GCommandManager::answer(message, answer);
            }
        }
    }
    return MTimeView::notify(message);
}

// ----- Following changes -----

void PSampleViewer::update(CmObject* sender, int32 code)
{
    // Code 2 skips both branches and goes straight to the base class, so the clip is not read for
    // it.
    if (code != 2 && sender && sender == clip)
    {
        clipChanged(static_cast<int32>(clip->getFlags()));
        return;
    }
    if (code != 2 && sender && sender == getValueScale())
    {
        // A zoom already taken over in setValueScale compares equal here and causes no second
        // redraw.
        if (getValueScale()->getZoom() != verticalZoom)
        {
            verticalZoom = getValueScale()->getZoom();
            invalidate();
            if (controller) controller->updateVerticalScrollRange(true);
        }
        return;
    }
    MTimeView::update(sender, code);
}

// Called only from update, once the sender has proved to be the clip, so the clip is not null
// here. The first test asks for a full redraw; the rest depends on the range the clip reports as
// dirty.
void PSampleViewer::clipChanged(int32 mask)
{
    if (mask & (0x10000 | 0x200000 | 0x100000)) invalidate();
    if (!(mask & (0x100 | 0x200 | 0x4000))) return;
    int64 start = 0;
    int64 length = 0;
    const bool known = clip->getDirtyRange(start, length);
    if ((mask & (0x100 | 0x4000)) && (mask & 0x1000))
    {
        if (known && range)
        {
            // The range holds view times, so the clip's samples are converted through the warp and
            // the origin first.
            range->setRange(TTime(sampleDomain, viewTimeOfSample(static_cast<double>(start))),
                            TTime(sampleDomain, viewTimeOfSample(static_cast<double>(start + length))));
            range->setFlag(PRangeSelection::kShown, true);
        }
        invalidate();
        return;
    }
    if ((mask & 0x100) && known && range)
    {
        int64 selStart = 0;
        int64 selLength = 0;
        // The selection is set again only if it differs from the dirty range, which spares a
        // needless change.
        if (!getSelectionInSamples(selStart, selLength, false) || selStart != start || selLength != length)
            range->setRange(TTime(sampleDomain, viewTimeOfSample(static_cast<double>(start))),
                            TTime(sampleDomain, viewTimeOfSample(static_cast<double>(start + length))));
        range->setFlag(PRangeSelection::kShown, true);
    }
    // With no dirty range to go by, or with no pixel positions for it further down, the whole view
    // is redrawn.
    if (!known)
    {
        invalidate();
        return;
    }
    int32 left = 0;
    int32 right = 0;
    if (!sampleToPixel(static_cast<double>(start), left) ||
        !sampleToPixel(static_cast<double>(start + length), right))
    {
        invalidate();
        return;
    }
    const double perPixel = getSamplesPerPixel();
    // Zoomed in below one sample per pixel, the strip is widened by two pixels on each side: 100
    // to 140 becomes 98 to 142.
    if (perPixel > 0.0 && perPixel < 1.0)
    {
        left -= 2;
        right += 2;
    }
    URect local;
    getLocalRect(local);
    // The strip is held within the view and covers its full height.
    invalidRect(Rect(std::max(left, local.left), local.top, std::min(right, local.right), local.bottom));
}

namespace
{

const GCommandEntry kSilenceCommand[] = {{"Edit", "silence", 1, 0, 0, 0}};

void registerSampleViewerCommands()
{
    // The static flag lets the commands be registered once, however often the function is called.
    static bool registered = false;
    if (registered) return;
    registered = true;
    GCommandManager::instance().registerCommands(kSilenceCommand, 1);
}

FInitializer sampleViewerInitializer(&registerSampleViewerCommands, "PSampleViewer", "GCommandManager");

} // namespace
