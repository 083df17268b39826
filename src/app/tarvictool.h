// The main window: the cameras found by the last search, the choice of
// configuration mode and the form for one camera's network settings.
#ifndef TARVIC_TARVICTOOL_H
#define TARVIC_TARVICTOOL_H

#include <wx/frame.h>

#include "camerafinder.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxListBox;
class wxPanel;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class TarvicTool : public wxFrame
{
    wxDECLARE_CLASS(TarvicTool);
    wxDECLARE_EVENT_TABLE();

public:
    // Window identifiers. The automatic-configuration dialog numbers its
    // windows in the gaps (10006, 10008, 10019-10023, 10027).
    enum
    {
        ID_MAIN_FRAME = 10000,
        ID_MAIN_PANEL = 10001,
        ID_MANUAL_PANEL = 10002,
        ID_SEARCH_AGAIN = 10003,
        ID_MODE_MANUAL = 10004,
        ID_MODE_AUTOMATIC = 10005,
        ID_USE_DHCP = 10007,
        ID_HINT_TEXT = 10009,
        ID_FIELDS_PANEL = 10010,
        ID_CAMERA_NAME = 10011,
        ID_IP_ADDRESS = 10012,
        ID_SUBNET_MASK = 10013,
        ID_GATEWAY = 10014,
        ID_DNS1 = 10015,
        ID_CAMERA_LIST = 10016,
        ID_AUTOCONF_ALL = 10017,
        ID_AUTOCONF_NEW = 10018,
        ID_DNS2 = 10024,
        ID_HTTP_PORT = 10025,
        ID_MAC_ADDRESS = 10026
    };

    TarvicTool();
    TarvicTool(wxWindow* parent, wxWindowID id, const wxString& caption,
               const wxPoint& pos, const wxSize& size, long style);
    ~TarvicTool() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos, const wxSize& size, long style);
    void Init();
    void CreateControls();

    // Runs one search and shows its outcome: the list, the count label and,
    // when the search cannot be made, a message box. When count is not
    // null it receives the number of cameras listed.
    void SearchCameras(unsigned int* count);

    // The cameras of the last search, in list order.
    const camera_set& cameras() const { return m_cams; }

    // The form: record <-> controls, and the fingerprint that tells
    // whether the form holds edits not yet applied.
    void fillCameraData(camera_data* cam);
    wxString stateStr() const;
    void storeSettingState();
    bool settingStateChanged() const;

    void OnCloseWindow(wxCloseEvent& event);
    void OnListboxSelected(wxCommandEvent& event);
    void OnRadiobuttonAutoSelected(wxCommandEvent& event);
    void OnRadiobuttonManualSelected(wxCommandEvent& event);
    void OnButtonAutoconfAllClick(wxCommandEvent& event);
    void OnButtonSearchClick(wxCommandEvent& event);
    void OnUseDhcpClick(wxCommandEvent& event);
    void OnApplyClick(wxCommandEvent& event);
    void OnCloseClick(wxCommandEvent& event);

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);
    static bool ShowToolTips();

private:
    // Shows or hides the manual panel and fits the frame to what is shown.
    void showManualPanel(bool show);
    void fitToContent();
    static int widestTextWidth(wxWindow* field, const wxString& pattern, const wxString& digits);
    static void fitFieldToText(wxTextCtrl* field, int textWidth);
    static wxString widestCameraName(wxWindow* list);

    // Handles the row last selected in the list, and any selected while its
    // question is open, one after the other; the first is the deferred call
    // that a selection queues.
    void selectQueuedCamera();
    void selectPendingCamera();

    // The work of a selection in the list: asks about edits not applied,
    // applies them when the user says so, then loads the camera at `index`.
    void selectCamera(int index);

    // Sends the form's settings, searches again and takes the form as its
    // clean state. Returns false, having sent nothing, when an address field
    // holds no address or the subnet mask would be refused.
    bool applySettings();

    // False, after a box that names the field and with the focus in it,
    // when an address field that the settings use holds no address.
    bool addressFieldsAccepted(bool dhcp);

    wxBoxSizer* m_topSizer;
    wxListBox* m_cameraList;
    wxStaticText* m_statusText;
    wxRadioButton* m_autoRadio;
    wxRadioButton* m_manualRadio;
    wxButton* m_searchButton;
    wxPanel* m_manualPanel;
    wxPanel* m_fieldsPanel;
    wxTextCtrl* m_nameCtrl;
    wxTextCtrl* m_ipCtrl;
    wxTextCtrl* m_maskCtrl;
    wxTextCtrl* m_gatewayCtrl;
    wxTextCtrl* m_dns1Ctrl;
    wxTextCtrl* m_dns2Ctrl;
    wxTextCtrl* m_portCtrl;
    wxTextCtrl* m_macCtrl;
    wxCheckBox* m_dhcpCheck;
    camera_set m_cams;
    wxString m_savedState;
    // True while the automatic-configuration dialog is shown, its run
    // included. The dialog is modal, but its run lets window events through
    // while it waits; whatever reaches this window meanwhile must not
    // close it, search or start a second run.
    bool m_autoConfiguring = false;
    // A close request that could not be refused during the run: carried
    // out once the dialog has ended.
    bool m_closeAfterAutoConf = false;

    // The row selected last and not handled yet (wxNOT_FOUND for none);
    // whether a call of selectPendingCamera is queued; whether one runs.
    int m_pendingSelection;
    bool m_selectionQueued;
    bool m_selecting;
};

#endif // TARVIC_TARVICTOOL_H
