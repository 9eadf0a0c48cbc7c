// CDialog: a window made from a dialog template, run modally or not.
#pragma once

#include <memory>

#include "platform/ui/resource_types.h"
#include "platform/ui/wnd.h"

class CDialog;
class QEventLoop;

// The dialog manager: when msg is a key for the dialog hDlg (Enter, Escape, Tab, an arrow in
// a group of radio buttons, Alt+Space), does what the key does there, from the message
// alone, and returns TRUE; FALSE for any other message.
BOOL IsDialogMessageA(HWND hDlg, MSG* msg);
// The control that Tab (previous FALSE) or Shift+Tab moves to from hCtl, in tab order
// among the dialog's visible, enabled WS_TABSTOP controls; from null, the first (or last).
// Null when the dialog has none.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL previous);

// What DoDataExchange is asked to do: fill the controls (FALSE) or read them.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds control to the dialog's control with that id, once.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// How dialog units become pixels for one dialog: from its font's average
// character width and height, scaled down evenly when the dialog would not fit
// the screen.
struct DialogUnits {
    int baseX = 0;      // average width of the 52 letters, in pixels
    int baseY = 0;      // the font's height, in pixels
    double scale = 1.0; // at most 1

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Makes the dialog, runs it until EndDialog and destroys it once the run
    // is over; returns EndDialog's result, or -1 when the template cannot be
    // made. With no parent the dialog is owned by the application's main
    // window, which takes no input meanwhile.
    virtual INT_PTR DoModal();
    // Makes the dialog without running it (modeless), owned by parent when
    // given: it stays above its owner and takes input while the owner's modal
    // run goes on. Shown when the template has WS_VISIBLE. With WS_THICKFRAME
    // in the template it can be sized, and hears of each new size (WM_SIZE).
    // OK, Cancel, Escape and the close box hide it; DestroyWindow ends it.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Ends the modal run with result; the window is destroyed after the run.
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void OnOK();
    virtual void OnCancel();

    // Commands the dialog's table does not take go on to the application.
    BOOL OnCmdMsg(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The dialog manager's handling of a key message meant for this dialog or
    // one of its controls: Enter, Escape, Tab and Alt+Space. TRUE when taken.
    BOOL IsDialogMessage(MSG* msg);
    // The default push button (DM_GETDEFID, DM_SETDEFID): the answer packs the id with
    // DC_HASDEFID, or is 0 when there is none.
    DWORD GetDefID() const;
    void SetDefID(UINT id);
    // The focus to the next or previous tab stop, or to the control (WM_NEXTDLGCTL).
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);

    // The conversion this dialog's controls were placed with.
    const DialogUnits& GetDialogUnits() const { return m_units; }
    // Turns a rectangle in dialog units into pixels.
    void MapDialogRect(RECT* rect) const;

    UINT m_nIDHelp = 0;

protected:
    LRESULT OnInitDialogMessage(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateFromTemplate(QWidget* owner);

    UINT m_templateId;
    CWnd* m_pParentWnd;
    DialogUnits m_units;
    INT_PTR m_nModalResult = -1;
    bool m_ended = false;
    bool m_modeless = false;
    QEventLoop* m_loop = nullptr;
};

// The conversion for a template on the current screen (see DialogUnits).
DialogUnits DialogUnitsFor(const DialogTemplate& dialog);
