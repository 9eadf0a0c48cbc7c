// Placeholder bodies; the object table follows.
#include "platform/gdi/gdi.h"

HDC CreateCompatibleDC(HDC) {
    return nullptr;
}
BOOL DeleteDC(HDC) {
    return FALSE;
}
HGDIOBJ SelectObject(HDC, HGDIOBJ) {
    return nullptr;
}
BOOL DeleteObject(HGDIOBJ) {
    return FALSE;
}
HGDIOBJ GetStockObject(int) {
    return nullptr;
}
HBITMAP CreateDIBSection(HDC, const BITMAPINFO*, UINT, void** bits, HANDLE, DWORD) {
    if (bits != nullptr)
        *bits = nullptr;
    return nullptr;
}
HBITMAP CreateCompatibleBitmap(HDC, int, int) {
    return nullptr;
}
HBRUSH CreateSolidBrush(COLORREF) {
    return nullptr;
}
int GetObject(HGDIOBJ, int, LPVOID) {
    return 0;
}
bool GetDCPixels(HDC, DCPixels*) {
    return false;
}
DWORD GetGdiObjectCount() {
    return 0;
}
