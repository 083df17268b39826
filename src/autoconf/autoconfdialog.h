// The automatic-configuration dialog: a start address, a progress gauge and
// the run that re-addresses every camera of the main window's last search.
#ifndef TARVIC_AUTOCONFDIALOG_H
#define TARVIC_AUTOCONFDIALOG_H

#include <wx/dialog.h>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxGauge;
class wxPanel;
class wxSpinCtrl;
class wxStaticText;
class wxStdDialogButtonSizer;
class TarvicTool;

class AutoConfDialog : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(AutoConfDialog);
    wxDECLARE_EVENT_TABLE();

public:
    // Window identifiers, in the gaps of the main window's numbering.
    enum
    {
        ID_AUTOCONF_DIALOG = 10006,
        ID_AUTOCONF_PANEL = 10008,
        ID_START_OCTET1 = 10019,
        ID_START_OCTET2 = 10020,
        ID_START_OCTET3 = 10021,
        ID_START_OCTET4 = 10022,
        ID_USE_DEFAULTS = 10023,
        ID_AUTOCONF_PROGRESS = 10027
    };

    // The highest host number a camera is given.
    static const int maxHostNumber = 254;

    AutoConfDialog();
    AutoConfDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                   const wxPoint& pos, const wxSize& size, long style);
    ~AutoConfDialog() override;

    // Builds the dialog. The parent is the main window whose cameras the
    // run works on; any other parent leaves the dialog without cameras.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos, const wxSize& size, long style);
    void Init();
    void CreateControls();

    void OnUseDefaultsClick(wxCommandEvent& event);
    // Every way out of the modal loop ends here: the buttons' standard
    // handling, Escape, Return in a field (which presses the default
    // button, even a disabled one) and the close box, which acts as Cancel
    // before a run and as OK after it. While the run is under way the
    // dialog stays shown and modal, whatever asked for its end: the run
    // always goes on to the last camera.
    void EndModal(int retCode) override;
    // The run: every camera of the main window's last search, in list
    // order, gets the next address from the start address, then the HTTP
    // adjustments at that address.
    void OnApplyClick(wxCommandEvent& event);

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips();

private:
    // The start address as the four fields show it. When a field's text is
    // no whole number within its range, a box names the field and its range
    // and the result is false.
    bool readStartAddress(int octets[4]);

    wxPanel* m_panel;
    wxBoxSizer* m_mainSizer;
    wxCheckBox* m_useDefaults;
    wxSpinCtrl* m_octet1;
    wxSpinCtrl* m_octet2;
    wxSpinCtrl* m_octet3;
    wxSpinCtrl* m_octet4;
    wxGauge* m_progress;
    wxStaticText* m_infoText;
    wxStdDialogButtonSizer* m_buttonSizer;
    wxButton* m_cancelButton;
    wxButton* m_applyButton;
    wxButton* m_okButton;
    // Borrowed: the parent, when it is the main window.
    TarvicTool* m_tool = nullptr;
    // True from the start of the run to its end.
    bool m_running = false;
};

#endif // TARVIC_AUTOCONFDIALOG_H
