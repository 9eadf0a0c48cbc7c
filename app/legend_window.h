// The Legend window (View > Legend): the key of the colouring on show, swatch by swatch, with
// its words and the count of cells of each in the window or layout on show. Modeless, beside
// the main dialog: a view of the process on show that follows every change of colouring,
// process, window or reading.
#pragma once

#include <string>
#include <vector>

#include "app/document/shown_process.h"
#include "map/legend_key.h"
#include "platform/ui/dialog.h"
#include "platform/ui/static_control.h"

// The swatches of the colouring the document shows (its own, then the states' that stay, the
// search's marks), and the line above them; the counts are left 0.
std::vector<LegendSwatch> LegendOf(const CShownProcess& document, std::string* title);

class CLegendWindow : public CDialog, public CShownProcessView {
public:
    explicit CLegendWindow(CShownProcess& document);
    ~CLegendWindow() override;

    // Shows the window with the key of what is on show.
    void Open();

    CStatic m_title;
    CLegendKey m_key;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;
    void OnUpdate(CShownProcessView* sender, UINT hint) override;
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    // The key of what is on show, counted anew.
    void ShowKey();

    CShownProcess& m_document;
};
