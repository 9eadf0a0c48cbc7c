// The pieces that res/memscape_resources.cpp puts together into one table,
// each defined in a file of its own.
#pragma once

#include "platform/ui/resource_types.h"
#include "platform/ui/win_messages.h"

// Styles every template uses: a shown child, and a left-aligned paragraph.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kParagraph = kChild | SS_LEFT | WS_GROUP;

extern const DialogTemplate kAboutBoxTemplate;
extern const DialogTemplate kMainDialogTemplate;
extern const DialogTemplate kUsageBoxTemplate;
extern const DialogTemplate kSnapshotDialogTemplate;
extern const DialogTemplate kRegionsTemplate;
extern const DialogTemplate kFindDialogTemplate;
extern const DialogTemplate kWindowsTemplate;
extern const VersionResource kVersionBlock;
extern const AcceleratorTemplate kMainAccelerators;
extern const DialogTemplate kProcessesTemplate;
extern const DialogTemplate kLegendTemplate;
extern const DialogTemplate kRegionColumnsTemplate;
extern const AcceleratorTemplate kProcessesAccelerators;
