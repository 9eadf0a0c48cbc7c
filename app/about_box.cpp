/*
 * Builds the About box from its dialog template, adding no behaviour.
 */
#include "app/about_box.h"

#include "res/resource_ids.h"

BEGIN_MESSAGE_MAP(CAboutBox, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAboutBox::CAboutBox() : CDialog(IDD_ABOUTBOX) {}

void CAboutBox::OnDestroy() {
    CWnd::OnDestroy();
}
