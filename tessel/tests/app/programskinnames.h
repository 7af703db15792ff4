#pragma once
// The template names the program asks its skin for, and the names met in
// lookups that are no template of it: held against the skin and the code's
// lookups by the skin test, and against the lookups the running program
// makes during the screen tour.

#include <map>
#include <string>

// The templates the code asks the program's skin for: the windows, dialogs,
// pages, rows, inspectors and info lines of the program.
inline const char* const kProgramTemplates[] = {
    "AddTrackKarnboxDialog", "AudioEditor", "AudioExportDialog", "CommonAudioFileSettings", "AudioEventInfoView", "AudioInspectorView", "AudioTrackControls",
    "AutoInspectorView", "AutomationInfoView", "AutomationPanel", "AutomationTrackControls", "BounceWarpDialog",
    "ChannelInspector", "ColorSetupDialog", "ConfigPage", "Credits", "CrossHairCursorPreference",
    "CrossfadeEditControlsSimple", "CrossfadeEditToolBar", "DeviceInspectorView",
    "DeviceTrackControls", "FileOperationsDialog", "FileOperationsDialog1", "FileOperationsDialog2", "InputPositionDisplay", "InsertDeleteBarsDialog", "InstrumentAutoTrackInspectorView",
    "InstrumentTrackControls", "InstrumentTrackInspectorView", "KeyCommands", "ManageProjects",
    "MediaTrackTemplatePreview", "MediaTrackTemplatePreviewSmall", "MediaLoopPreview", "MediaLoopPreviewSmall",
    "MediaAudioPreview", "MediaAudioPreviewSmall", "MediaBrowserWindow", "MetronomeSetupDialog", "MidiChannelInsertStrip",
    "MidiEditor", "MidiEventInfoView", "MidiFileExportDialog", "MidiNoteInfoView", "MissingPortsDialog",
    "MixerStrip", "OpenProject", "PartInfoView", "PerformanceMeter", "PlayOrderPage", "PlayRangeInfoView", "PopupPresetBrowser",
    "ProcessTempoDialog", "ProjectEditor", "ProjectSettingsPage", "QEBChannelStrip", "QebFxPresetView", "Quivra",
    "RealtimeStretchSettings", "TrackControls", "TrackPictureEditor", "TransportBar", "TransposeInfoView",
    "TransposeInspectorView", "TransposeTrackControls", "UbraDeviceSetup", "UnpluggedDroskDeviceDialog", "WindowLayoutManager",
    // The info line of MIDI parts.
    "MidiPartInfoView",
    // The arranger track's row, inspector and editor window.
    "PlayOrderTrackInspectorView", "PlayOrderTrackSettings", "PlayOrderTrackTrackControls",
    // The control panel of the driver's devices (the set-up page's "Control Panel").
    "DroskControlPanel",
    // Transport > Project Synchronization Setup.
    "SyncSetup",
    // The generic plug-in editor of a plug-in without a view of its own.
    "QEBFxHeader", "plugGenericEditor",
    // The channel settings windows, by the channel's class, and their page.
    "ChannelSettingsPage", "QEBAudioChannelSettings", "QEBGroupChannelSettings", "QEBFxChannelSettings",
    "QEBInputChannelSettings", "QEBOutputChannelSettings", "QEBSynthChannelSettings", "QebInstrumentChannelSettings",
    "PMidiChannelSettings",
    // The page's insert rows, wide enough for the plug-in's program name.
    "QebFxPresetNameView",
    // The MIDI track's row and its inspector.
    "MidiTrackControls", "MidiTrackInspectorView",
    // The MIDI editors' colour set dialog of the event colour mode.
    "MidiColorDialog",
    // The remote setup overlay's gadget viewer and its message and question sections.
    "RemoteItemGadgetViewer", "RemoteItemGadgetMessageContent", "RemoteItemGadgetQuestionContent",
    // The media browser's select dialogs and its create-media dialog.
    "SelectDialog", "SelectDialogFixedPosition", "TreeOnlyDialog", "CreateMediaDialog",
    // The MIDI editors' lane controls.
    "ControllerLaneControls",
    // The virtual keyboard's panel.
    "VirtualKeyboardTemplate",
    // The track mixer window: its control strip, its strips' menu strip and
    // the audio channel's sections those strips stack.
    "TrackMixerControlStrip", "TrackMixerControlStripNormal", "QEBChannelMenuStrip", "QEBChannelMenuStripSmall",
    "QEBChannelStripNormal", "QEBChannelStripSmall", "QEBChannelExtraLogoStrip", "QEBChannelExtraStripSmall",
    "QEBChannelEmptyStrip", "QEBChannelEmptyStripSmall", "QEBChannelInsertStrip", "QEBChannelMeterStrip",
    "QEBChannelMeterStripSmall", "QEBChannelOverviewSmall",
    // The MIDI channel's sections in the track mixer's strips.
    "MidiChannelStripNormal", "MidiChannelStripSmall", "MidiChannelExtraLogoStrip", "MidiChannelExtraStripSmall",
    "MidiChannelEmptyStrip", "MidiChannelEmptyStripSmall",
    // The project window's pages, and the keyboard panel K opens across their bottom.
    "ProjectEditorPages", "ProjectKeyboardPanel",
    // The key editor's tool bar and its MIDI input controls.
    "KeyEditToolBar", "MidiControls",
    // The lane selector and the lane controls of the key editor in a track row.
    "TrackEditorCLSelectView", "TrackEditorCLControls",
    // The header row of a MIDI track showing its key editor, and that editor's tool bar pop-up.
    "KeyTrackEditorControls", "KeyTrackEditToolBar",
    // The audio channels' strips on the mixer page, their panner, and the EQ window.
    "QebSendSlotView", "QEBChannelPannerStereo", "QEBChannelPannerStrip", "QEBEQStrip",
    // The input transformer's window.
    "InputTransformer",
    // The MIDI effects' editors: the arpeggiator's dialog, the phrase player's
    // window, the context gate's and the micro tuner's.
    "MidiArpeggiatorView", "IPSView", "MidiContextGateView", "HmtProcessorView",
    // The chord effect's editor and inspector.
    "MidiChordProcessorView", "MidiChordProcessorInspectorView",
    // The bit-layout editors of a MIDI device definition's message values.
    "MidiGeneralValueEdit", "MidiSimpleValueEdit",
    // The pool's missing files panel.
    "pool/missing files",
    // A remote's command assignment page.
    "HWRemoteCommandsSetup",
    // The media browser's tag editor, its user attribute dialog, the
    // attribute selector of the search filters, and the character dialog.
    "BlackWhiteList", "AddUserAttribute", "AttributeSelector", "MediaBrowserEditCharacteristics",
    // The media browser's search rows (the detail search and the name
    // search) and a value column of the category search.
    "MultiAttributeFilter", "NameFilter", "ValueListFilter",
    // The category search's row of value columns.
    "ValueMatrixFilter",
    // The media browser's drop zone, and its filter panel over its lists.
    "MediaBrowserDropTarget", "MediaListAndFilter",
};

// Names the scan meets in lookup statements that are no template of the
// program's skin, and why.
inline const std::map<std::string, std::string> kProgramSkinOtherNames = {
    {"Settings", "a codec plug-in's own view, from the plug-in's view factory"},
    {"ValueBits", "the bit table inside MidiGeneralValueEdit, a view element the value editor makes"},
    // The alert, the prompt and the progress boxes build their own content
    // when the skin has no template for them, and the program keeps those:
    // the built alert has the program's icon and a button row sized to it.
    {"CustomAlert", "optional: the alert builds itself"},
    {"creatorBuild", "a key of the media database's information table, written beside the build number"},
    {"CommonDialog", "optional: the prompt builds itself"},
    {"UProgressDialog", "optional: the progress box builds itself"},
    {"UMultiStepProgressDialog", "optional: the progress box builds itself"},
    {"TrackTemplateHasMidiInserts", "a track preset attribute the MIDI insert folder derives"},
    {"chooseColumnsDlg", "built from the columns dialog's own description text"},
    {"FindTextDialog", "built from the find dialog's own description text"},
    {"CustomViewSetup", "a custom view's set-up, from the description that holds the custom view"},
    {"CrossfadeEventView", "a view of the crossfade editor's template, made by its controller"},
    {"PopupSliderHorizontal", "built from the popup slider's own description text"},
    {"PopupSliderVertical", "built from the popup slider's own description text"},
    // The other MIDI effects' editors, which the skin has no template for
    // yet: they open through the view seam, from slots nothing shows yet.
    {"CCPanelView", "MIDI effect editor"},
    {"CCPanelWindow", "MIDI effect editor"},
    {"LogicalEditDialog", "MIDI effect editor"},
    {"MidiAutoPannerView", "MIDI effect editor"},
    {"MidiCompressorView", "MIDI effect editor"},
    {"MidiCompressorWindow", "MIDI effect editor"},
    {"MidiDensityView", "MIDI effect editor"},
    {"MidiDensityWindow", "MIDI effect editor"},
    {"MidiEchoEffectInspectorView", "MIDI effect editor"},
    {"MidiEchoEffectView", "MIDI effect editor"},
    {"MidiEnveloperView", "MIDI effect editor"},
    {"MidiEnveloperWindow", "MIDI effect editor"},
    {"MidiQuantizeView", "MIDI effect editor"},
    {"MidiQuantizeWindow", "MIDI effect editor"},
    {"StandardEffektView", "MIDI effect editor"},
    {"StandardEffektWindow", "MIDI effect editor"},
    {"Qeb2xPlugManagerView", "the second-generation plug-in paths, shown only with that optional manager, "
                             "which this platform has none of"},
    // The channel's other strips and pages: the mixer windows that ask for
    // them are not built yet, and nothing in the program asks for them.
    {"QEBInsertStrip", "a mixer window's section"},
    {"QEBSendStrip", "a mixer window's section"},
    {"QEBChannelEQStrip1", "an extended strip page"},
    {"QEBChannelEQStrip2", "an extended strip page"},
    {"QEBChannelSendStrip18", "an extended strip page"},
    {"QEBChannelSendStrip14", "an extended strip page"},
    {"QEBChannelSendStrip58", "an extended strip page"},
    {"QEBChannelOverview", "an extended strip page"},
    {"UserPanelStrip", "an extended strip page"},
    {"QEBChannelStudioStrip14", "an extended strip page"},
    {"QEBChannelExHardware", "an extended strip page"},
    // Literals of those statements that name no view at all.
    {"zolcontroller", "a sub-controller name"},
    {"BuildDate", "an about box text"},
    {"Initiator", "a message attribute"},
    {"InputChannel", "a channel class"},
    {"OutputChannel", "a channel class"},
    {"MTrackEvent", "a class name"},
    {"PDbDisplayValue", "a class name"},
    {"ProjectWindow", "a window name"},
    {"QebUnitNode", "a class name"},
    {"Rebuild", "a message"},
    {"STTl", "a resource type"},
    {"Setup", "a settings object"},
    {"TimeFormat", "a settings key"},
    {"TransportPopup", "a window name"},
    {"URadioGroup", "a class name"},
    {"UBaseView", "a class name"},
    {"View", "a component kind"},
    {"mediaList", "the add-track dialog's media list sub-controller"},
    {"AttributeList", "the inspector's table, a view element the media browser's templates will hold"},
    {"MediaTree", "the location tree's view, a view element the media browser's templates will hold"},
    {"notepad", "a value name"},
    {"runModal", "a usage record"},
    {"BitmapKeyboard", "the class of the virtual keyboard panel's keyboard elements"},
};
