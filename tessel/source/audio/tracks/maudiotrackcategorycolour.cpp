// The track colours' answer to the media attributes of material that comes
// onto an audio track: in the colour mode by category, the track takes the
// colour of the material's "MusicalCategory", as one change of no undo step
// of its own (it belongs to the drop that made the track).

#include "audio/files/formats/mediainfo.h"
#include "audio/media/fcategorytree.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/object/finitializer.h"
#include "model/commands/mattributecommands.h"
#include "model/tracks/mtrackeventcolorcontroller.h"

#include <string>

void MAudioTrackEvent::colourByCategory(MAudioTrackEvent* track, WzMedia::IAttributes* attributes)
{
    if (!track ||
        MTrackEventColorController::getAutoColorMode() != MTrackEventColorController::kUseCategoryColor)
        return;
    std::string category;
    if (!MediaInfo::getText(attributes, "MusicalCategory", category)) return;
    const int32 index = FCategoryTree::instance().getColorIndex(category);
    if (index < 0) return;
    auto* command = new MColorCommand(track, index, nullptr);
    MCommand::perform(command);
    command->releaseRef();
}

namespace
{

void audioTrackCategoryColourInstall()
{
    MAudioTrackEvent::setMediaAttributesHandler(&MAudioTrackEvent::colourByCategory);
}

FInitializer gAudioTrackCategoryColour(&audioTrackCategoryColourInstall, "MAudioTrackCategoryColour");

} // namespace
