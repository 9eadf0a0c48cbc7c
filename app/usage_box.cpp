/*
 * Builds a dialog from the IDD_USAGE template and adds no message handlers.
 */
#include "app/usage_box.h"

#include "res/resource_ids.h"

BEGIN_MESSAGE_MAP(CUsageBox, CDialog)
END_MESSAGE_MAP()

CUsageBox::CUsageBox(CWnd* parent) : CDialog(IDD_USAGE, parent) {}
