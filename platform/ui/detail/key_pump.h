// Where key messages go before the window with the focus sees them.
#pragma once

namespace ui_detail {

// Installs, once, the application's filter of key input: each key message of
// a window of this layer goes to PreTranslateMessage of the window with the
// focus and of each of its parents up to its top-level window, then to the
// dialog manager when that window is a dialog, then to PreTranslateMessage of
// each window that owns it (so that the main window's shortcuts work from the
// windows it owns). Whichever takes it first ends its way; what none takes
// goes on to the window as usual.
void InstallKeyPump();

} // namespace ui_detail
