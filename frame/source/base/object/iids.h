#pragma once
// Identifiers of the value, console, plug-in view and plug-in controller
// interfaces and of the value host classes.
//
// Plug-ins pass these 16 bytes to ask an object for an interface or the host
// for a class, so every byte binds the program to the plug-ins written for it.
// The objects are constant-initialised, so they are valid before any static
// initialiser runs, and an interface may define its own `iid` from one of them:
// `constinit const FUID IConsole::iid = kIConsoleIid;`.
// Digits are the bytes in memory order, as `FUID::toString` writes them.

#include "base/object/fuid.h"

namespace Veltraxon
{

// The value interface family. Every value object answers all three with its
// `IValue2` part; `IValue2` derives from `IValue`, which derives from
// `IParameter`.
inline constexpr FUID kIParameterIid = FUID::fromHex("A009BE6EDD754DCAB927D8C84A9E5AB5");
// What the program asks an object for when it wants its value interface.
inline constexpr FUID kIValueIid = FUID::fromHex("2E61B9C2AB2F47C99CFB458BDB6E4E1F");
inline constexpr FUID kIValue2Iid = FUID::fromHex("F9EAE1EF63734416856041B38BF8BB15");

// Host classes a plug-in may ask the host to create.
inline constexpr FUID kUValueClassId = FUID::fromHex("D2D767F5A3B74B448A8A83FD04C1B489");
inline constexpr FUID kUIntDefValueClassId = FUID::fromHex("037B1E33F364453992F209B82602C80B");
inline constexpr FUID kUFloatDefValueClassId = FUID::fromHex("6120B9B17B6444D5A6FFFC83C0E7C1C7");
inline constexpr FUID kUStringValueClassId = FUID::fromHex("96512EB92DE84960B2684A131CF7C5F8");
inline constexpr FUID kUStringListValueClassId = FUID::fromHex("5730772A32DA4950BD57EC7C821EDC4E");

// Answered by `UStringListValue`.
inline constexpr FUID kIStringListIid = FUID::fromHex("D96D547FA0C44C71B62932490B911ACD");
// Answered by `UFloatValue`.
inline constexpr FUID kIFloatValueIid = FUID::fromHex("5FAA79E61AD74E6083C7F1E38AEB62CA");
// Answered by `UFloatTransformValue`.
inline constexpr FUID kIValueTransformTargetIid = FUID::fromHex("ACA107D0C45E49F8A7D3B51BAB303194");
// Defined for plug-ins; the program never asks for it.
inline constexpr FUID kReservedValueIid = FUID::fromHex("2F0E2EE301CB4B5E9548EDEAC4200FE0");
// Host class of the transformed floating-point value (`UFloatTransformValue`).
inline constexpr FUID kUFloatTransformValueClassId = FUID::fromHex("8464205A8C3F40ADB1273E73E5E485B7");
// Answered by `UValueProxy` and the values derived from it.
inline constexpr FUID kIValueProxyIid = FUID::fromHex("24D943E2145043029D43C3130C41CC2A");
// Host class of the value proxy (`UValueProxy`, made without target).
inline constexpr FUID kUValueProxyClassId = FUID::fromHex("E0D57FEA26C34C06AAD697C8D61F8B57");

// Answered by `UPluginValue`; also asked of MIDI effect plug-ins.
inline constexpr FUID kIPlugControllerIid = FUID::fromHex("0466B781A08611D5BECC00A0C9A636BC");

// Interfaces only plug-ins implement; the plug-in controller, the plug
// target and the plug-in value code ask for them.
// Asked by the plug-in controller.
inline constexpr FUID kIPlugConditionTestIid = FUID::fromHex("4C9BD1A468FB4D778DEDCCF94F01415D");
// Asked by the plug-in controller when it handles presets.
inline constexpr FUID kIPlugSubControllerProviderIid = FUID::fromHex("E9E38A1DBFA84FBFA35B5F00907B66E1");
// Asked by a plug target of the plug-in object behind a value, to pass on the
// start and end of edits.
inline constexpr FUID kIPlugEditNotifyIid = FUID::fromHex("FD4E5827C8984306B49DF0B78A80AF22");
// Asked of MIDI effect plug-ins and of plug-in objects.
inline constexpr FUID kIPlugObjectIid = FUID::fromHex("0466B782A08611D5BECC00A0C9A636BC");
// Asked by the plug-in controller when it interprets actions.
inline constexpr FUID kIPlugApplyHandlerIid = FUID::fromHex("4E1CA221835F4145AA605EE81C07BE14");
// Asked by the plug-in controller.
inline constexpr FUID kIPlugViewNodeFactoryIid = FUID::fromHex("53D29FE8ED00400B9E6D4DD80444B116");

// Plug-in views and their frames.
// Answered by `CPluginView`.
inline constexpr FUID kIPlugViewIid = FUID::fromHex("5BC32507D06049EAA6151B522B755B29");
// Answered by `UPlugView`.
inline constexpr FUID kIPlugFrameIid = FUID::fromHex("367FAF01AFA946938D4DA2A0ED0882A3");

// Answered by `FConsole`.
inline constexpr FUID kIConsoleIid = FUID::fromHex("D2AA03D238EA4B559227188471F765D7");

// Answered by `UHostView`; also the host class key that makes one.
inline constexpr FUID kIHostViewIid = FUID::fromHex("FE89F65FC2784099AD9C9424A61BC938");
// Answered by `UHostView`.
inline constexpr FUID kIHostView2Iid = FUID::fromHex("D47F07780AAA4C74897CA808AC43B590");
// Defined for plug-ins; the program never asks for it.
inline constexpr FUID kReservedHostViewIid = FUID::fromHex("3FD38672A1AF419CAD4952AF0E5667E1");
// Answered by `UHostView`.
inline constexpr FUID kISchemeIid = FUID::fromHex("A142ACACFCE644C39771DD295901F67F");
// Answered by `UDrawContext`.
inline constexpr FUID kIDrawContextIid = FUID::fromHex("C2E0503B2162487BAE0B1DEF5C41B8B8");
// Answered by `UHostPolygon`.
inline constexpr FUID kIPolygonIid = FUID::fromHex("5C208435B7864DC6BD23ED67324F04E1");

// More interfaces only plug-ins implement.
// Asked of MIDI effect plug-ins and by the plug-in value code.
inline constexpr FUID kIParameterControllerLinkIid = FUID::fromHex("6A1937C85B9B4C5FBAA6082CEEAB330F");
// Asked by the plug-in value code.
inline constexpr FUID kIParameterNotificationIid = FUID::fromHex("AF872C1862314AFFB586506090323835");
// Asked by the plug-in controller.
inline constexpr FUID kIPlugViewProviderIid = FUID::fromHex("BB0E69FE9D7242C8B875F92ABE66FAAA");
// The plug-in controller's first question when it reads a plug-in's
// description.
inline constexpr FUID kIPlugGuiDescriptionIid = FUID::fromHex("0466B783A08611D5BECC00A0C9A636BC");
// Asked by the plug-in controller.
inline constexpr FUID kIPlugFileAccessIid = FUID::fromHex("4B99140E67E44D4CA93F8F4FCEE79F70");
// Asked by the plug-in controller.
inline constexpr FUID kIPlugViewFactoryIid = FUID::fromHex("5DB44BA4F1F741D5BD3121B958BA994B");

// Answered by the project accessor offered to plug-ins (`PMEAccessor`).
inline constexpr FUID kIGuiControllerIid = FUID::fromHex("BA4A53577FBD4845AC119E97FE77D756");

// The solo mode of the mixer's solo buttons (`PSoloManager`).
inline constexpr FUID kISoloModeHandlerIid = FUID::fromHex("CF529665745B41CAA6CC5B0634B23CC6");

// Answered by the channel EQ's curve object (`QebEqGraphic`); also the host
// class key that makes an unbound one.
inline constexpr FUID kIQEBEQGraphicIid = FUID::fromHex("569E89F9BB984BFFB4109E38EF8A50EC");

} // namespace Veltraxon
