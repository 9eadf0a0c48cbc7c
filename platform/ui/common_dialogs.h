// The common dialogs that ask for a file to save to or to open.
#pragma once

#include "platform/ui/win_messages.h"

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;

struct OPENFILENAMEA {
    DWORD lStructSize = sizeof(OPENFILENAMEA);
    HWND hwndOwner = nullptr;
    // Pairs of a description and a pattern, each ended by '\0', the whole list by a second
    // '\0': "CSV files (*.csv)\0*.csv\0".
    LPCSTR lpstrFilter = nullptr;
    DWORD nFilterIndex = 0;    // the pair chosen, from 1; 0 for the first
    LPSTR lpstrFile = nullptr; // the name shown at first, and the one chosen
    DWORD nMaxFile = 0;
    LPCSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    LPCSTR lpstrDefExt = nullptr; // added to a name chosen without an ending
};

// Asks, in a modal dialog owned by hwndOwner, for the name of a file to write. TRUE with the
// chosen path in lpstrFile (and the pair chosen in nFilterIndex); FALSE when the person
// cancels, or when the path does not fit nMaxFile. With OFN_OVERWRITEPROMPT, choosing a
// file that exists asks first. While it is open, QApplication::activeModalWidget() is a
// QFileDialog named "memscape_save_file".
BOOL GetSaveFileNameA(OPENFILENAMEA* choice);
// The same for a file that exists, to be read (OFN_OVERWRITEPROMPT has no meaning here).
BOOL GetOpenFileNameA(OPENFILENAMEA* choice);
