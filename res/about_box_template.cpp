// The About box: logo, version, copyright, a few words on the tool and where
// to write.
#include <iterator>

#include "platform/ui/window_styles.h"
#include "res/maker.h"
#include "res/resource_ids.h"
#include "res/resource_parts.h"

namespace {

// In template order; read top to bottom the box shows the logo with the
// version and copyright beside it, then the paragraphs at y 56, 88, 106, 134.
constexpr DialogItemTemplate kItems[] = {
    {"Static", "Memscape Version 0.1", -1, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, 56, 8, 152,
     8, 0},
    {"Static", "Copyright (C) 2026", -1, kParagraph, 0, 56, 24, 120, 8, 0},
    {"Button", "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, 0, 184, 280, 14,
     0},
    {"Static", "", -1, kChild | SS_BITMAP | SS_CENTERIMAGE | SS_SUNKEN, 0, 8, 8, 46, 42, IDB_LOGO},
    {"Static", kMakerName, -1, kParagraph, 0, 56, 40, 120, 8, 0},
    {"Static",
     "Memscape is an early version, still in development. Besides being fun for "
     "looking into a running process's memory, it helps to track down memory "
     "errors during development.",
     -1, kParagraph, 0, 8, 56, 264, 24, 0},
    {"Static",
     "The program is far from finished and its interface is rough, but the basic "
     "function works. Before polishing it, we want to know whether others find "
     "it useful.",
     -1, kParagraph, 0, 8, 106, 264, 24, 0},
    {"Static",
     "Please write to us with questions, comments, or encouragement to carry "
     "on with the work.",
     -1, kParagraph, 0, 8, 134, 264, 16, 0},
    {"Static", kContactBlock, -1, kChild | SS_RIGHT | WS_GROUP, 0, 32, 152, 240, 16, 0},
    {"Static",
     "It can also help to diagnose fragmentation of the address space and "
     "similar memory problems.",
     -1, kParagraph, 0, 8, 88, 264, 16, 0},
};

} // namespace

const DialogTemplate kAboutBoxTemplate = {
    IDD_ABOUTBOX,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    288,
    205,
    0,
    "About Memscape",
    "MS Sans Serif",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    kItems,
    std::size(kItems),
};
