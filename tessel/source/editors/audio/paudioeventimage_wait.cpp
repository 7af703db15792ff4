// The rows follow their clips' waveforms: an image computed in the
// background tells its clip when it is done, and the clip tells the audio
// event images that drew it before.

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/images/audioimage.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/timeview/mtimeview.h"

#include <algorithm>

namespace
{

// Done computing, well or not: a read error draws its own text.
bool imageSettled(PAudioImage* image)
{
    if (!image || image->isReady()) return true;
    AudioImage* data = image->getData();
    return data && data->hasFlag(AudioImage::kReadError) && !image->isBusy();
}

} // namespace

PAudioEventImage::~PAudioEventImage()
{
    for (PAudioClip* clip : awaitedClips)
    {
        clip->removeDependent(this);
        clip->releaseRef();
    }
    awaitedClips.clear();
}

void PAudioEventImage::awaitImage(PAudioClip* clip)
{
    if (!clip || isAwaiting(clip)) return;
    // Held: a clip tells no one that it goes.
    clip->retain();
    clip->addDependent(this);
    awaitedClips.push_back(clip);
}

bool PAudioEventImage::isAwaiting(const PAudioClip* clip) const
{
    return std::find(awaitedClips.begin(), awaitedClips.end(), clip) != awaitedClips.end();
}

void PAudioEventImage::update(CmObject* sender, int32 code)
{
    auto found = std::find(awaitedClips.begin(), awaitedClips.end(), sender);
    if (found == awaitedClips.end())
    {
        MEventImage::update(sender, code);
        return;
    }
    PAudioClip* clip = *found;
    if (!imageSettled(clip->getImage(false))) return;
    awaitedClips.erase(found);
    clip->removeDependent(this);
    clip->releaseRef();
    if (MTimeView* shown = getView()) shown->invalidate();
}
