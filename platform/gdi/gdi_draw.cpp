// Placeholder bodies; the pixel work follows.
#include "platform/gdi/gdi.h"

int FillRect(HDC, const RECT*, HBRUSH) {
    return 0;
}
int FrameRect(HDC, const RECT*, HBRUSH) {
    return 0;
}
BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) {
    return FALSE;
}
int SetStretchBltMode(HDC, int) {
    return 0;
}
int GetStretchBltMode(HDC) {
    return 0;
}
BOOL StretchBlt(HDC, int, int, int, int, HDC, int, int, int, int, DWORD) {
    return FALSE;
}
COLORREF GetPixel(HDC, int, int) {
    return CLR_INVALID;
}
