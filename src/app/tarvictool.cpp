#include "tarvictool.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "addresstext.h"
#include "autoconfdialog.h"
#include "drawnow.h"
#include "keyboardnav.h"
#include "listcursor.h"
#include "namelimit.h"
#include "tarvictool.xpm"

wxIMPLEMENT_CLASS(TarvicTool, wxFrame);

wxBEGIN_EVENT_TABLE(TarvicTool, wxFrame)
    EVT_CLOSE(TarvicTool::OnCloseWindow)
    EVT_LISTBOX(ID_CAMERA_LIST, TarvicTool::OnListboxSelected)
    EVT_RADIOBUTTON(ID_MODE_AUTOMATIC, TarvicTool::OnRadiobuttonAutoSelected)
    EVT_RADIOBUTTON(ID_MODE_MANUAL, TarvicTool::OnRadiobuttonManualSelected)
    EVT_BUTTON(ID_AUTOCONF_ALL, TarvicTool::OnButtonAutoconfAllClick)
    EVT_BUTTON(ID_SEARCH_AGAIN, TarvicTool::OnButtonSearchClick)
    EVT_CHECKBOX(ID_USE_DHCP, TarvicTool::OnUseDhcpClick)
    EVT_BUTTON(wxID_APPLY, TarvicTool::OnApplyClick)
    EVT_BUTTON(wxID_CLOSE, TarvicTool::OnCloseClick)
wxEND_EVENT_TABLE()

TarvicTool::TarvicTool()
{
    Init();
}

TarvicTool::TarvicTool(wxWindow* parent, wxWindowID id, const wxString& caption,
                       const wxPoint& pos, const wxSize& size, long style)
{
    Init();
    Create(parent, id, caption, pos, size, style);
}

TarvicTool::~TarvicTool()
{
}

bool TarvicTool::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos, const wxSize& size, long style)
{
    // Without a native frame there is nothing to build the controls on.
    if (!wxFrame::Create(parent, id, caption, pos, size, style))
        return false;

    CreateControls();
    Centre(wxBOTH);
    SetIcon(wxIcon(tarvictool_xpm));
    storeSettingState();
    return true;
}

void TarvicTool::Init()
{
    m_topSizer = NULL;
    m_cameraList = NULL;
    m_statusText = NULL;
    m_autoRadio = NULL;
    m_manualRadio = NULL;
    m_searchButton = NULL;
    m_manualPanel = NULL;
    m_fieldsPanel = NULL;
    m_nameCtrl = NULL;
    m_ipCtrl = NULL;
    m_maskCtrl = NULL;
    m_gatewayCtrl = NULL;
    m_dns1Ctrl = NULL;
    m_dns2Ctrl = NULL;
    m_portCtrl = NULL;
    m_macCtrl = NULL;
    m_dhcpCheck = NULL;
    m_pendingSelection = wxNOT_FOUND;
    m_selectionQueued = false;
    m_selecting = false;
}

void TarvicTool::CreateControls()
{
    const int border = 5;

    wxPanel* mainPanel = new wxPanel(this, ID_MAIN_PANEL, wxDefaultPosition, wxDefaultSize,
                                     wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    m_topSizer = new wxBoxSizer(wxVERTICAL);
    mainPanel->SetSizer(m_topSizer);

    // Discovered cameras: the list with its count, the mode and its
    // buttons, and the hint.
    wxStaticBox* cameraBox = new wxStaticBox(mainPanel, wxID_ANY, _("Discovered cameras"));
    wxStaticBoxSizer* cameraBoxSizer = new wxStaticBoxSizer(cameraBox, wxHORIZONTAL);
    m_topSizer->Add(cameraBoxSizer, 0, wxEXPAND | wxALL, border);

    wxBoxSizer* listColumn = new wxBoxSizer(wxVERTICAL);
    cameraBoxSizer->Add(listColumn, 0, wxEXPAND | wxALL, border);

    m_cameraList = new wxListBox(mainPanel, ID_CAMERA_LIST, wxDefaultPosition, wxDefaultSize,
                                 0, NULL, wxLB_SINGLE);
    // The list is as wide as the widest name a camera can hold, so that
    // every name shows whole and the window keeps its width from search to
    // search. The toolkit measures a list by its rows: it is measured with
    // that name in it.
    m_cameraList->Append(widestCameraName(m_cameraList));
    m_cameraList->SetMinSize(wxSize(m_cameraList->GetBestSize().x, -1));
    m_cameraList->Clear();
    m_cameraList->InvalidateBestSize();
    listColumn->Add(m_cameraList, 1, wxEXPAND | wxALL, border);

    m_statusText = new wxStaticText(mainPanel, wxID_STATIC, _("No cameras found."));
    listColumn->Add(m_statusText, 0, wxEXPAND | wxALL, border);

    wxBoxSizer* modeColumn = new wxBoxSizer(wxVERTICAL);
    cameraBoxSizer->Add(modeColumn, 0, wxALIGN_CENTER_VERTICAL | wxALL, border);

    wxStaticBox* modeBox = new wxStaticBox(mainPanel, wxID_ANY, _("Configuration mode"));
    wxStaticBoxSizer* modeBoxSizer = new wxStaticBoxSizer(modeBox, wxHORIZONTAL);
    modeColumn->Add(modeBoxSizer, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, border);

    m_autoRadio = new wxRadioButton(mainPanel, ID_MODE_AUTOMATIC, _("A&utomatic"));
    m_autoRadio->SetValue(true);
    modeBoxSizer->Add(m_autoRadio, 0, wxALIGN_CENTER_VERTICAL | wxALL, border);

    m_manualRadio = new wxRadioButton(mainPanel, ID_MODE_MANUAL, _("&Manual"));
    m_manualRadio->SetValue(false);
    modeBoxSizer->Add(m_manualRadio, 0, wxALIGN_CENTER_VERTICAL | wxALL, border);

    wxButton* autoconfAllButton = new wxButton(mainPanel, ID_AUTOCONF_ALL, _("Aut&o-configure all"));
    autoconfAllButton->SetDefault();
    modeColumn->Add(autoconfAllButton, 0, wxEXPAND | wxALL, border);

    wxButton* autoconfNewButton = new wxButton(mainPanel, ID_AUTOCONF_NEW, _("Auto-configure &new"));
    modeColumn->Add(autoconfNewButton, 0, wxEXPAND | wxALL, border);

    m_searchButton = new wxButton(mainPanel, ID_SEARCH_AGAIN, _("S&earch again"));
    modeColumn->Add(m_searchButton, 0, wxEXPAND | wxALL, border);

    wxTextCtrl* hintText = new wxTextCtrl(mainPanel, ID_HINT_TEXT,
                                          _("Please press \"Auto-configure all\"."),
                                          wxDefaultPosition, wxSize(200, -1),
                                          wxTE_MULTILINE | wxTE_READONLY);
    cameraBoxSizer->Add(hintText, 0, wxEXPAND | wxALL, border);

    // Manual configuration: two grids of labelled fields, then the DHCP
    // box and Apply, which take the remaining width.
    m_manualPanel = new wxPanel(mainPanel, ID_MANUAL_PANEL, wxDefaultPosition, wxDefaultSize,
                                wxNO_BORDER | wxTAB_TRAVERSAL);
    m_topSizer->Add(m_manualPanel, 0, wxEXPAND | wxALL, border);

    wxStaticBox* manualBox = new wxStaticBox(m_manualPanel, wxID_ANY, _("Manual configuration"));
    wxStaticBoxSizer* manualBoxSizer = new wxStaticBoxSizer(manualBox, wxHORIZONTAL);
    m_manualPanel->SetSizer(manualBoxSizer);

    m_fieldsPanel = new wxPanel(m_manualPanel, ID_FIELDS_PANEL, wxDefaultPosition, wxDefaultSize,
                                wxNO_BORDER | wxTAB_TRAVERSAL);
    manualBoxSizer->Add(m_fieldsPanel, 0, wxALIGN_CENTER_VERTICAL, border);

    wxBoxSizer* fieldsRow = new wxBoxSizer(wxHORIZONTAL);
    m_fieldsPanel->SetSizer(fieldsRow);

    // Two columns; the number of rows follows from the cells. (A fixed
    // 2x2 grid holding eight cells is refused by the toolkit.)
    wxFlexGridSizer* firstGrid = new wxFlexGridSizer(0, 2, 0, 0);
    fieldsRow->Add(firstGrid, 0, wxEXPAND, border);

    // One label and its field. The first field of each grid has a width
    // of its own and is centred; the others take their column's width.
    auto addField = [this, border](wxFlexGridSizer* grid, const wxString& label, wxWindowID id,
                                   int width, long style, unsigned long maxLength) {
        wxStaticText* labelText = new wxStaticText(m_fieldsPanel, wxID_STATIC, label);
        grid->Add(labelText, 0, wxALIGN_CENTER_VERTICAL | wxALL, border);
        wxTextCtrl* field = new wxTextCtrl(m_fieldsPanel, id, wxEmptyString, wxDefaultPosition,
                                           wxSize(width, -1), style);
        if (maxLength)
            field->SetMaxLength(maxLength);
        const int placement = width > 0 ? int(wxALIGN_CENTER_HORIZONTAL) : int(wxEXPAND);
        grid->Add(field, 0, placement | wxALIGN_CENTER_VERTICAL | wxALL, border);
        return field;
    };

    // The toolkit's length limit counts characters; a camera keeps bytes.
    m_nameCtrl = addField(firstGrid, _("Camera name"), ID_CAMERA_NAME, 130, 0, 0);
    limitToCameraName(m_nameCtrl);
    m_ipCtrl = addField(firstGrid, _("IP address"), ID_IP_ADDRESS, -1, 0, 15);
    m_maskCtrl = addField(firstGrid, _("Subnet mask"), ID_SUBNET_MASK, -1, 0, 15);
    m_gatewayCtrl = addField(firstGrid, _("Default gateway"), ID_GATEWAY, -1, 0, 15);

    wxFlexGridSizer* secondGrid = new wxFlexGridSizer(0, 2, 0, 0);
    fieldsRow->Add(secondGrid, 0, wxALIGN_CENTER_VERTICAL, border);

    m_dns1Ctrl = addField(secondGrid, _("1st DNS"), ID_DNS1, 130, 0, 15);
    m_dns2Ctrl = addField(secondGrid, _("2nd DNS"), ID_DNS2, -1, 0, 15);
    m_portCtrl = addField(secondGrid, _("HTTP port"), ID_HTTP_PORT, -1, wxTE_READONLY, 5);
    m_macCtrl = addField(secondGrid, _("MAC"), ID_MAC_ADDRESS, -1, wxTE_READONLY, 0);
    // The toolkit's default width cuts off the last digit of a MAC, and the
    // MAC is how an installer tells cameras apart; a fixed width in pixels
    // cuts off an address's last digit once the desktop's text is larger.
    // Each field holds the widest text it is for, whatever the text size.
    const int addressWidth = widestTextWidth(m_ipCtrl, "###.###.###.###", "0123456789");
    for (wxTextCtrl* address : {m_ipCtrl, m_maskCtrl, m_gatewayCtrl, m_dns1Ctrl, m_dns2Ctrl})
        fitFieldToText(address, addressWidth);
    fitFieldToText(m_macCtrl,
                   widestTextWidth(m_macCtrl, "##:##:##:##:##:##", "0123456789ABCDEF"));

    wxBoxSizer* applyColumn = new wxBoxSizer(wxVERTICAL);
    manualBoxSizer->Add(applyColumn, 1, wxEXPAND, border);

    m_dhcpCheck = new wxCheckBox(m_manualPanel, ID_USE_DHCP, _("Use &DHCP"));
    m_dhcpCheck->SetValue(false);
    applyColumn->Add(m_dhcpCheck, 0, wxALL, border);

    wxBoxSizer* applyRow = new wxBoxSizer(wxHORIZONTAL);
    applyColumn->Add(applyRow, 1, wxALIGN_RIGHT | wxALL, border);

    wxButton* applyButton = new wxButton(m_manualPanel, wxID_APPLY, _("&Apply"));
    applyRow->Add(applyButton, 1, wxALIGN_BOTTOM | wxALL, border);

    // The Close button in the bottom right corner; extra height goes here.
    wxBoxSizer* closeColumn = new wxBoxSizer(wxVERTICAL);
    m_topSizer->Add(closeColumn, 1, wxALIGN_RIGHT, border);

    wxBoxSizer* closeRow = new wxBoxSizer(wxHORIZONTAL);
    closeColumn->Add(closeRow, 1, wxALIGN_CENTER_HORIZONTAL | wxALL, border);

    wxButton* closeButton = new wxButton(mainPanel, wxID_CLOSE, _("&Close"));
    closeRow->Add(closeButton, 1, wxALIGN_BOTTOM | wxALL, border);

    // Automatic configuration of new cameras is not offered.
    autoconfNewButton->Enable(false);

    wxCommandEvent dhcpEvent(wxEVT_NULL, 0);
    OnUseDhcpClick(dhcpEvent);

    m_manualPanel->Show(m_manualRadio->GetValue());
    fitToContent();
}

// The frame takes the smallest size that holds what is shown, within the
// work area of its display, and that size becomes its minimum. The main
// panel's best size is its sizer's minimum plus its sunken border; fitting
// to the sizer alone would leave the border out and squeeze the controls by
// its width. A frame that grows past the work area's edge (a mode switch
// grows it from where it was centred) moves back inside it.
void TarvicTool::fitToContent()
{
    wxSize client = m_topSizer->GetContainingWindow()->GetBestSize();

    const int display = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
    if (!area.IsEmpty())
    {
        const wxSize room = WindowToClientSize(area.GetSize());
        client.DecTo(room);
    }

    SetClientSize(client);
    SetMinSize(GetSize());

    if (!area.IsEmpty())
    {
        wxPoint position = GetPosition();
        const wxSize size = GetSize();
        position.x = std::max(area.GetLeft(), std::min(position.x, area.GetRight() + 1 - size.x));
        position.y = std::max(area.GetTop(), std::min(position.y, area.GetBottom() + 1 - size.y));
        if (position != GetPosition())
            Move(position);
    }
}

// The width of the widest text of a pattern in the window's font: each '#'
// of the pattern is one of the digits, the same one throughout. Measured on
// whole texts so that what the font does between characters is counted too.
int TarvicTool::widestTextWidth(wxWindow* field, const wxString& pattern, const wxString& digits)
{
    int widest = 0;
    for (const wxUniChar digit : digits)
    {
        wxString text = pattern;
        text.Replace("#", wxString(digit));
        widest = std::max(widest, field->GetTextExtent(text).x);
    }
    return widest;
}

// Makes a text field hold a text that wide, plus its own margins, and never
// narrower than the width it was given. Before the field is first shown the
// toolkit puts those margins a pixel short of what GTK draws; one character
// more covers that and the text cursor.
void TarvicTool::fitFieldToText(wxTextCtrl* field, int textWidth)
{
    wxSize size = field->GetSizeFromTextSize(textWidth + field->GetCharWidth());
    size.IncTo(wxSize(field->GetMinSize().x, -1));
    field->SetInitialSize(size);
}

// The widest name a camera can hold, as far as the characters of its own
// bytes go: the widest printable ASCII character, once for every byte.
wxString TarvicTool::widestCameraName(wxWindow* list)
{
    wxString widest;
    int widestWidth = -1;
    for (wxChar c = 0x20; c < 0x7F; ++c)
    {
        const wxString name(c, kCameraNameBytes);
        const int width = list->GetTextExtent(name).x;
        if (width > widestWidth)
        {
            widest = name;
            widestWidth = width;
        }
    }
    return widest;
}

void TarvicTool::SearchCameras(unsigned int* count)
{
    std::unique_ptr<CameraFinder> finder(new TarvicFinder);
    m_cams.clear();
    m_cameraList->Clear();

    wxString error;
    if (finder->Search(count, &m_cams, &error) < 0)
    {
        wxMessageBox(wxString::Format(_("Error: Searching for cameras failed: %s\n"
                                        "Please make sure the DVR is not running, and try again."),
                                      error),
                     _("Network error"), wxOK | wxCENTRE, NULL);
    }

    for (const camera_data& cam : m_cams)
    {
        m_cameraList->Append(cam.name);

        unsigned int octet[6] = {0, 0, 0, 0, 0, 0};
        std::sscanf(cam.mac.utf8_str(), "%02X:%02X:%02X:%02X:%02X:%02X",
                    &octet[0], &octet[1], &octet[2], &octet[3], &octet[4], &octet[5]);
        std::fprintf(stderr, "mac: %02x:%02x:%02x:%02x:%02x:%02x %s\n",
                     octet[0], octet[1], octet[2], octet[3], octet[4], octet[5],
                     diagnosticText(cam.name).c_str());
    }

    // No row is selected, and none is to be selected until the user picks
    // one: the cursor row keeps the list from choosing one itself.
    placeListCursor(m_cameraList, 0);

    // A name wider than the room kept for names (characters of other
    // scripts, or bytes shown as boxes) widens the list and the window.
    m_cameraList->InvalidateBestSize();
    const int needed = m_cameraList->GetBestSize().x;
    if (needed > m_cameraList->GetSize().x)
    {
        m_cameraList->SetMinSize(wxSize(needed, -1));
        m_topSizer->Layout();
        fitToContent();
        m_topSizer->Layout();
    }

    const int found = static_cast<int>(m_cams.size());
    m_statusText->SetLabel(
        wxString::Format(wxPLURAL("%d camera found.", "%d cameras found.", found), found));

    if (count)
        *count = found;
}

void TarvicTool::fillCameraData(camera_data* cam)
{
    cam->name = m_nameCtrl->GetValue();
    cam->ip = m_ipCtrl->GetValue();
    cam->mac = m_macCtrl->GetValue();
    cam->netmask = m_maskCtrl->GetValue();
    cam->gateway = m_gatewayCtrl->GetValue();
    cam->httpPort = m_portCtrl->GetValue();
    cam->dns1 = m_dns1Ctrl->GetValue();
    cam->dns2 = m_dns2Ctrl->GetValue();
    cam->dhcp = m_dhcpCheck->GetValue();
}

// The form's values run together in a fixed order, without separators.
wxString TarvicTool::stateStr() const
{
    wxString state;
    state << (m_dhcpCheck->GetValue() ? 1 : 0)
          << m_nameCtrl->GetValue()
          << m_ipCtrl->GetValue()
          << m_macCtrl->GetValue()
          << m_maskCtrl->GetValue()
          << m_gatewayCtrl->GetValue()
          << m_portCtrl->GetValue()
          << m_dns1Ctrl->GetValue()
          << m_dns2Ctrl->GetValue();
    return state;
}

void TarvicTool::storeSettingState()
{
    m_savedState = stateStr();
}

bool TarvicTool::settingStateChanged() const
{
    const wxString current = stateStr();
    std::fprintf(stderr, "w: %s\nu: %s\n", diagnosticText(m_savedState).c_str(),
                 diagnosticText(current).c_str());
    return m_savedState.Cmp(current) != 0;
}

void TarvicTool::OnCloseWindow(wxCloseEvent& event)
{
    if (m_autoConfiguring)
    {
        if (event.CanVeto())
            event.Veto();
        else
            m_closeAfterAutoConf = true;
        return;
    }
    Destroy();
}

void TarvicTool::OnListboxSelected(wxCommandEvent& event)
{
    const int index = event.GetSelection();
    if (index < 0 || index > 1000)
        return;

    // The list is still in the middle of the click or key that selected the
    // row: when this returns it takes the keyboard focus and waits for the
    // mouse button's release. The question, whose box would take that
    // release, and the Apply, which refills the list, wait until it is done.
    //
    // Selections that come faster than they are handled, or while one is
    // handled (its question's modal loop dispatches what was queued), make
    // one: the last row selected is the one the form is to show, and only
    // one question about the edits in the form is ever open.
    m_pendingSelection = index;
    if (!m_selectionQueued)
    {
        m_selectionQueued = true;
        CallAfter(&TarvicTool::selectQueuedCamera);
    }
}

void TarvicTool::selectQueuedCamera()
{
    m_selectionQueued = false;
    selectPendingCamera();
}

void TarvicTool::selectPendingCamera()
{
    // The selection under way takes this one up once its question has been
    // answered.
    if (m_selecting)
        return;
    // A selection that reaches the window during an automatic run (through
    // the run's nested event loops) is dropped: its question would come up
    // over the dialog. The search after the dialog empties the list anyway.
    if (m_autoConfiguring)
    {
        m_pendingSelection = wxNOT_FOUND;
        return;
    }
    m_selecting = true;
    while (m_pendingSelection != wxNOT_FOUND)
    {
        const int index = m_pendingSelection;
        m_pendingSelection = wxNOT_FOUND;
        selectCamera(index);
    }
    m_selecting = false;
}

void TarvicTool::selectCamera(int index)
{
    if (settingStateChanged())
    {
        const int answer = wxMessageBox(_("Apply settings? If you choose `No', new settings "
                                          "for this camera will be forgotten."),
                                        m_nameCtrl->GetValue(), wxYES_NO, NULL);
        // A refused Apply keeps the edits in the form, so that the user
        // can correct them, instead of loading the other camera over them.
        if (answer == wxYES && !applySettings())
        {
            // Rows selected meanwhile would ask about the same edits again.
            m_pendingSelection = wxNOT_FOUND;
            m_cameraList->SetSelection(wxNOT_FOUND);
            return;
        }
    }

    // After Yes the list holds the cameras of a new search, possibly fewer:
    // then there is nothing at this position, and the form keeps the values
    // just sent, which are already its clean state.
    if (static_cast<size_t>(index) >= m_cams.size())
        return;
    const camera_data& cam = *std::next(m_cams.begin(), index);

    m_nameCtrl->SetValue(cam.name);
    m_ipCtrl->SetValue(cam.ip);
    m_macCtrl->SetValue(cam.mac);
    m_maskCtrl->SetValue(cam.netmask);
    m_gatewayCtrl->SetValue(cam.gateway);
    m_portCtrl->SetValue(cam.httpPort);
    m_dns1Ctrl->SetValue(cam.dns1);
    m_dns2Ctrl->SetValue(cam.dns2);
    m_dhcpCheck->SetValue(cam.dhcp);
    wxCommandEvent dhcpEvent(wxEVT_NULL, 0);
    OnUseDhcpClick(dhcpEvent);
    storeSettingState();

    // The list's cursor, and its highlight, go to the row whose camera the
    // form shows; after Yes the list was refilled, with no row selected and
    // its cursor on the first row.
    m_cameraList->SetSelection(index);
    placeListCursor(m_cameraList, index);
}

void TarvicTool::OnRadiobuttonAutoSelected(wxCommandEvent& WXUNUSED(event))
{
    showManualPanel(false);
}

void TarvicTool::OnRadiobuttonManualSelected(wxCommandEvent& WXUNUSED(event))
{
    showManualPanel(true);
}

void TarvicTool::showManualPanel(bool show)
{
    m_manualPanel->Show(show);
    m_topSizer->Layout();
    fitToContent();
}

void TarvicTool::OnButtonAutoconfAllClick(wxCommandEvent& WXUNUSED(event))
{
    if (m_autoConfiguring)
        return;
    // A row selected just before is handled first: its question would come
    // up over the dialog, from the dialog's own modal loop.
    selectPendingCamera();

    AutoConfDialog* dialog = new AutoConfDialog(this, AutoConfDialog::ID_AUTOCONF_DIALOG,
                                                _("Automatic configuration"), wxDefaultPosition,
                                                wxSize(400, 300),
                                                wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // However the dialog ended, the cameras may have new addresses now.
    m_autoConfiguring = true;
    dialog->ShowModal();
    m_autoConfiguring = false;
    dialog->Destroy();
    if (m_closeAfterAutoConf)
    {
        Destroy();
        return;
    }
    SearchCameras(NULL);
}

void TarvicTool::OnButtonSearchClick(wxCommandEvent& WXUNUSED(event))
{
    if (m_autoConfiguring)
        return;
    wxBusyCursor wait;
    // GTK takes the keyboard focus from the disabled window; the control
    // that had it gets it back once the window is enabled again.
    KeyboardFocusKeeper keepFocus(this);
    // Disabled and drawn so, every control of it, before the search holds
    // up the event loop.
    Enable(false);
    drawPendingChanges(this);
    SearchCameras(NULL);
    Enable(true);
}

void TarvicTool::OnUseDhcpClick(wxCommandEvent& WXUNUSED(event))
{
    const bool enabled = !m_dhcpCheck->GetValue();
    m_ipCtrl->Enable(enabled);
    m_maskCtrl->Enable(enabled);
    m_gatewayCtrl->Enable(enabled);
}

void TarvicTool::OnApplyClick(wxCommandEvent& WXUNUSED(event))
{
    applySettings();
}

bool TarvicTool::applySettings()
{
    // Nothing is sent or searched under the automatic configuration's run.
    if (m_autoConfiguring)
        return false;

    // Every field of the record is overwritten from the form, so the
    // record sent is the form's content whether or not a camera is
    // selected, and also when the last search found none. The MAC field
    // names the camera the settings are for.
    camera_data cam;
    fillCameraData(&cam);

    if (!addressFieldsAccepted(cam.dhcp))
        return false;

    // The finder refuses to send a mask whose first number is not 255. Say
    // so, rather than search again as if the settings had gone out. While
    // DHCP is on the mask field is disabled, so say how to get at it.
    if (!netmaskAccepted(cam.netmask))
    {
        const wxString message =
            cam.dhcp ? _("The settings were not sent: the subnet mask \"%s\" is invalid.\n"
                         "To correct it, uncheck \"Use DHCP\", enter a mask whose first "
                         "number is 255, then check \"Use DHCP\" again.")
                     : _("The settings were not sent: the subnet mask \"%s\" is invalid.\n"
                         "Its first number must be 255.");
        wxMessageBox(wxString::Format(message, cam.netmask), _("Invalid subnet mask"),
                     wxOK | wxCENTRE | wxICON_ERROR, NULL);
        return false;
    }

    std::unique_ptr<CameraFinder> finder(new TarvicFinder);
    finder->SendSettings(cam);
    finder.reset();

    SearchCameras(NULL);
    storeSettingState();
    return true;
}

// The address conversion of the settings datagram takes each number modulo
// 256 and fills missing numbers with 0, so that "192.168.1.300" would go out
// as 192.168.1.44: a camera moved to an address nobody typed. Such a text is
// refused, naming the field and its text, and the field takes the focus so
// that the user can correct it. An empty gateway or DNS server goes out as
// none (zeros); the camera needs an IP address unless DHCP gives it one.
// While DHCP is on, the camera takes its address and gateway from DHCP and
// the fields that DHCP disables are not checked.
bool TarvicTool::addressFieldsAccepted(bool dhcp)
{
    struct AddressField
    {
        wxTextCtrl* control;
        wxString label;
        bool mayBeEmpty;
        bool usedWithDhcp;
    };
    const AddressField fields[] = {
        {m_ipCtrl, _("IP address"), false, false},
        {m_gatewayCtrl, _("Default gateway"), true, false},
        {m_dns1Ctrl, _("1st DNS"), true, true},
        {m_dns2Ctrl, _("2nd DNS"), true, true},
    };
    for (const AddressField& field : fields)
    {
        if (dhcp && !field.usedWithDhcp)
            continue;
        const wxString text = field.control->GetValue();
        const bool blank = text.Strip(wxString::both).empty();
        if (isAddressText(text) || (blank && field.mayBeEmpty))
            continue;

        wxString message =
            blank ? wxString::Format(_("The settings were not sent: the field \"%s\" is empty."),
                                     field.label)
                  : wxString::Format(_("The settings were not sent: the field \"%s\" holds "
                                       "\"%s\", which is not an address."),
                                     field.label, text);
        message << "\n"
                << (field.mayBeEmpty
                        ? _("Enter four numbers from 0 to 255 separated by dots, such as "
                            "192.168.1.20, or leave the field empty.")
                        : _("Enter four numbers from 0 to 255 separated by dots, such as "
                            "192.168.1.20."));
        wxMessageBox(message, _("Invalid address"), wxOK | wxCENTRE | wxICON_ERROR, NULL);
        // In automatic mode the form is hidden and cannot take the focus.
        if (field.control->IsShownOnScreen())
            field.control->SetFocus();
        return false;
    }
    return true;
}

void TarvicTool::OnCloseClick(wxCommandEvent& WXUNUSED(event))
{
    if (m_autoConfiguring)
        return;
    Destroy();
}

wxBitmap TarvicTool::GetBitmapResource(const wxString& WXUNUSED(name))
{
    return wxNullBitmap;
}

wxIcon TarvicTool::GetIconResource(const wxString& WXUNUSED(name))
{
    return wxNullIcon;
}

bool TarvicTool::ShowToolTips()
{
    return true;
}
