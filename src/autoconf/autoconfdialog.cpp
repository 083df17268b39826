#include "autoconfdialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include "camerafinder.h"
#include "drawnow.h"
#include "tarvictool.h"

namespace
{

// What every camera of a run gets besides its address.
const char* const kRunNetmask = "255.255.255.0";
const char* const kRunGateway = "0.0.0.0";
// Lets each camera settle before the next one is addressed.
const unsigned long kPauseAfterCameraMs = 500;

// Paints the gauge's value at once, without returning to the event loop.
void showProgressNow(wxGauge* gauge)
{
#ifdef __WXGTK3__
    // GTK 3 moves a progress bar's filled part in the window's layout pass,
    // which otherwise runs only from the event loop. Painting before it
    // shows the previous value, and the layout that follows repaints
    // nothing: each step would show one camera late, and the last not at all.
    GtkWidget* top = gtk_widget_get_toplevel(static_cast<GtkWidget*>(gauge->GetHandle()));
    if (GTK_IS_CONTAINER(top))
        gtk_container_check_resize(GTK_CONTAINER(top));
#endif
    gauge->Update();
}

#ifdef __WXGTK3__
// GTK's spin button rewrites its text when it loses the focus, for example
// to a click on Apply, before Apply's handler runs: an empty or invalid text
// becomes a bound of the range, and so does a number outside it. The run
// must start only from what the user entered, so the text is put back as it
// was typed; Apply then reads and checks the text itself.
const char* const kTypedKey = "tarvic-typed-text";

gboolean rememberTypedText(GtkWidget* widget, GdkEvent*, gpointer)
{
    g_object_set_data_full(G_OBJECT(widget), kTypedKey,
                           g_strdup(gtk_entry_get_text(GTK_ENTRY(widget))), g_free);
    return FALSE;
}

gboolean restoreTypedText(GtkWidget* widget, GdkEvent*, gpointer)
{
    const gchar* typed = static_cast<const gchar*>(g_object_get_data(G_OBJECT(widget), kTypedKey));
    if (typed && g_strcmp0(typed, gtk_entry_get_text(GTK_ENTRY(widget))) != 0)
        gtk_entry_set_text(GTK_ENTRY(widget), typed);
    return FALSE;
}
#endif

void keepTypedText(wxSpinCtrl* octet)
{
#ifdef __WXGTK3__
    GtkWidget* widget = static_cast<GtkWidget*>(octet->GetHandle());
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(rememberTypedText), NULL);
    g_signal_connect_after(widget, "focus-out-event", G_CALLBACK(restoreTypedText), NULL);
#else
    wxUnusedVar(octet);
#endif
}

// The number a field's text shows: a whole number in decimal, blanks
// around it allowed, within min..max. False for anything else.
bool readOctet(const wxString& text, int min, int max, int* value)
{
    wxString digits(text);
    digits.Trim(true).Trim(false);
    if (digits.empty() || digits.length() > 3)
        return false;
    for (wxString::const_iterator it = digits.begin(); it != digits.end(); ++it)
        if (*it < '0' || *it > '9')
            return false;
    long number = 0;
    if (!digits.ToLong(&number) || number < min || number > max)
        return false;
    *value = static_cast<int>(number);
    return true;
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(AutoConfDialog, wxDialog);

wxBEGIN_EVENT_TABLE(AutoConfDialog, wxDialog)
    EVT_CHECKBOX(ID_USE_DEFAULTS, AutoConfDialog::OnUseDefaultsClick)
    EVT_BUTTON(wxID_APPLY, AutoConfDialog::OnApplyClick)
wxEND_EVENT_TABLE()

AutoConfDialog::AutoConfDialog()
{
    Init();
}

AutoConfDialog::AutoConfDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                               const wxPoint& pos, const wxSize& size, long style)
{
    Init();
    Create(parent, id, caption, pos, size, style);
}

AutoConfDialog::~AutoConfDialog()
{
}

bool AutoConfDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                            const wxPoint& pos, const wxSize& size, long style)
{
    // Keeps the Apply click of this dialog away from the main window, whose
    // own Apply handler listens to the same stock identifier.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style);

    CreateControls();
    Centre(wxBOTH);
    m_tool = dynamic_cast<TarvicTool*>(parent);
    return true;
}

void AutoConfDialog::Init()
{
    m_panel = NULL;
    m_mainSizer = NULL;
    m_useDefaults = NULL;
    m_octet1 = NULL;
    m_octet2 = NULL;
    m_octet3 = NULL;
    m_octet4 = NULL;
    m_progress = NULL;
    m_infoText = NULL;
    m_buttonSizer = NULL;
    m_cancelButton = NULL;
    m_applyButton = NULL;
    m_okButton = NULL;
}

void AutoConfDialog::CreateControls()
{
    const int border = 5;

    m_panel = new wxPanel(this, ID_AUTOCONF_PANEL, wxDefaultPosition, wxDefaultSize,
                          wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_panel->SetSizer(m_mainSizer);

    // The start address, inside the box "Details".
    wxStaticBox* detailsBox = new wxStaticBox(m_panel, wxID_ANY, _("Details"));
    wxStaticBoxSizer* detailsSizer = new wxStaticBoxSizer(detailsBox, wxVERTICAL);
    m_mainSizer->Add(detailsSizer, 0, wxEXPAND | wxALL, border);

    wxBoxSizer* detailsColumn = new wxBoxSizer(wxVERTICAL);
    detailsSizer->Add(detailsColumn, 1, 0, border);

    m_useDefaults = new wxCheckBox(m_panel, ID_USE_DEFAULTS, _("&Use defaults"));
    m_useDefaults->SetValue(true);
    detailsColumn->Add(m_useDefaults, 0, wxALL, border);

    wxStaticText* startLabel = new wxStaticText(
        m_panel, wxID_STATIC, _("Cameras will be assigned\nIP addresses starting from"));
    detailsColumn->Add(startLabel, 0, wxALL, border);

    wxBoxSizer* addressRow = new wxBoxSizer(wxHORIZONTAL);
    detailsColumn->Add(addressRow, 0, wxALL, border);

    // One spin control per octet, a dot between each two. Only the last
    // two octets are ever enabled, so every start address is 192.168.x.y.
    auto addOctet = [this, addressRow, border](wxWindowID id, const wxString& value, int min,
                                               int initial, int sides) {
        wxSpinCtrl* octet = new wxSpinCtrl(m_panel, id, value, wxDefaultPosition, wxDefaultSize,
                                           wxSP_ARROW_KEYS, min, maxHostNumber, initial);
        octet->Enable(false);
        keepTypedText(octet);
        addressRow->Add(octet, 0, wxALIGN_CENTER_VERTICAL | sides, border);
        return octet;
    };
    auto addDot = [this, addressRow, border]() {
        wxStaticText* dot = new wxStaticText(m_panel, wxID_STATIC, _("."));
        addressRow->Add(dot, 0, wxALIGN_CENTER_VERTICAL | wxALL, border);
    };

    m_octet1 = addOctet(ID_START_OCTET1, wxT("192"), 1, 192, wxLEFT | wxTOP | wxBOTTOM);
    addDot();
    m_octet2 = addOctet(ID_START_OCTET2, wxT("168"), 0, 168, wxTOP | wxBOTTOM);
    addDot();
    m_octet3 = addOctet(ID_START_OCTET3, wxT("38"), 0, 38, wxTOP | wxBOTTOM);
    addDot();
    m_octet4 = addOctet(ID_START_OCTET4, wxT("70"), 1, 70, wxTOP | wxBOTTOM);

    m_progress = new wxGauge(m_panel, ID_AUTOCONF_PROGRESS, 100, wxDefaultPosition, wxDefaultSize,
                             wxGA_HORIZONTAL);
    m_progress->Enable(false);
    m_progress->SetValue(0);
    m_mainSizer->Add(m_progress, 0, wxEXPAND | wxALL, border);

    m_infoText = new wxStaticText(m_panel, wxID_STATIC,
                                  _("Default settings do not need to be \n"
                                    "changed. Click \"Apply\" to proceed \n"
                                    "with automatic camera configuration."));
    m_mainSizer->Add(m_infoText, 0, wxALL, border);

    // The buttons at the bottom right, in the platform's order.
    wxBoxSizer* buttonColumn = new wxBoxSizer(wxVERTICAL);
    m_mainSizer->Add(buttonColumn, 1, wxALIGN_RIGHT, border);

    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonColumn->Add(buttonRow, 1, wxALIGN_CENTER_HORIZONTAL | wxALL, border);

    m_buttonSizer = new wxStdDialogButtonSizer;
    buttonRow->Add(m_buttonSizer, 1, wxALIGN_CENTER_VERTICAL | wxALL, border);

    m_cancelButton = new wxButton(m_panel, wxID_CANCEL, _("&Cancel"));
    m_cancelButton->SetDefault();
    m_buttonSizer->AddButton(m_cancelButton);

    m_applyButton = new wxButton(m_panel, wxID_APPLY, _("&Apply"));
    m_buttonSizer->AddButton(m_applyButton);

    m_okButton = new wxButton(m_panel, wxID_OK, _("&OK"));
    m_okButton->Enable(false);
    m_buttonSizer->AddButton(m_okButton);

    m_buttonSizer->Realize();

    // The panel is the dialog's only child and fills it, so fitting the
    // dialog to the panel sizes both; the size asked for at creation does
    // not last. The panel's best size is its sizer's minimum plus its sunken
    // border: fitting the dialog to the sizer alone would leave the border
    // out and squeeze the last octet below its minimum width.
    SetClientSize(m_panel->GetBestSize());
    SetMinSize(GetSize());
}

void AutoConfDialog::OnUseDefaultsClick(wxCommandEvent& WXUNUSED(event))
{
    // The values stay as the user left them: setting the box again only
    // locks them.
    const bool enabled = !m_useDefaults->GetValue();
    m_octet3->Enable(enabled);
    m_octet4->Enable(enabled);
}

void AutoConfDialog::EndModal(int retCode)
{
    // Events reach the dialog during the run from the event loops nested in
    // it (the HTTP waits, the warning boxes). Ending the modal loop there
    // would hide the dialog and hand the main window its input back while
    // the run goes on unseen; the main window could then be closed under
    // the run, or start a second one.
    if (m_running)
        return;
    wxDialog::EndModal(retCode);
}

void AutoConfDialog::OnApplyClick(wxCommandEvent& WXUNUSED(event))
{
    // Without the main window there are no cameras to configure.
    if (!m_tool)
        return;

    // The run works on the cameras as they are now: a copy, so that nothing
    // that happens to the main window's list meanwhile can reach it.
    // The address is what the four fields show. A text that is no whole
    // number within its field's range sends nothing: the user corrects it.
    int octets[4];
    if (!readStartAddress(octets))
        return;
    const camera_set cams = m_tool->cameras();
    const int count = static_cast<int>(cams.size());
    const int start = octets[3];

    // A host number past 254 would be the subnet's broadcast address or
    // wrap into another camera's address. Refuse before anything is sent,
    // leaving the dialog ready for a lower start.
    if (count > 0 && start + count - 1 > maxHostNumber)
    {
        wxString message = wxString::Format(
            wxPLURAL("%d camera needs an address, but the start host number %d is too high: "
                     "host numbers end at %d.",
                     "%d cameras need addresses, but the start host number %d is too high: "
                     "host numbers end at %d.",
                     count),
            count, start, maxHostNumber);
        message << wxT("\n");
        // While "Use defaults" is checked the start host number is locked.
        if (count <= maxHostNumber && m_useDefaults->GetValue())
            message << wxString::Format(
                _("Uncheck \"Use defaults\", then choose a start host number of %d or lower."),
                maxHostNumber - count + 1);
        else if (count <= maxHostNumber)
            message << wxString::Format(_("Choose a start host number of %d or lower."),
                                        maxHostNumber - count + 1);
        else
            message << _("There are more cameras than host numbers.");
        wxMessageBox(message, _("Start address too high"), wxOK | wxCENTRE | wxICON_WARNING,
                     NULL);
        return;
    }

    // Nothing below may start a second run or end the dialog: events still
    // reach it from the nested event loops of the HTTP waits and the warning
    // boxes. The disabled buttons and EndModal see to that. The start
    // address has been read; its controls are disabled too, so that the
    // dialog shows the address in use and invites no input the run ignores.
    m_running = true;
    m_cancelButton->Enable(false);
    m_applyButton->Enable(false);
    m_useDefaults->Enable(false);
    for (wxSpinCtrl* octet : {m_octet1, m_octet2, m_octet3, m_octet4})
        octet->Enable(false);
    m_progress->Enable(true);
    // Drawn so before the first camera holds up the event loop.
    drawPendingChanges(this);

    const wxString addressFormat =
        wxString::Format(wxT("%d.%d.%d.%%d"), octets[0], octets[1], octets[2]);
    int index = 0;
    const wxString login = cameraLoginSetting();

    CameraFinder* finder = new TarvicFinder;
    m_progress->SetRange(count);
    for (const camera_data& cam : cams)
    {
        camera_data working(cam);
        working.ip = wxString::Format(addressFormat, start + index);
        working.netmask = kRunNetmask;
        working.gateway = kRunGateway;
        working.dhcp = false;

        finder->SendSettings(working);
        if (finder->SetSensibleDefaults(working, login, login) != 1)
        {
            wxMessageBox(wxString::Format(_("Could not perform additional adjustments for camera "
                                            "`%s' (%s). This is not fatal, click OK to continue."),
                                          working.name, working.mac),
                         _("Warning"), wxOK | wxCENTRE, NULL);
        }

        m_progress->SetValue(index + 1);
        showProgressNow(m_progress);
        wxMilliSleep(kPauseAfterCameraMs);
        ++index;
    }
    delete finder;

    m_running = false;
    m_okButton->Enable(true);
    // Cancel, still the default button, is disabled for good: Return now
    // ends the dialog with OK, wherever the focus was before the run.
    m_okButton->SetDefault();
    m_okButton->SetFocus();
    m_infoText->SetLabel(wxString::Format(
        wxPLURAL("%d camera auto-configured.", "%d cameras auto-configured.", index), index));
}

bool AutoConfDialog::readStartAddress(int octets[4])
{
    const struct
    {
        wxSpinCtrl* field;
        const char* message;
    } fields[] = {
        {m_octet1, wxTRANSLATE("The first number of the start address must be a whole number "
                               "from %d to %d.")},
        {m_octet2, wxTRANSLATE("The second number of the start address must be a whole number "
                               "from %d to %d.")},
        {m_octet3, wxTRANSLATE("The third number of the start address must be a whole number "
                               "from %d to %d.")},
        {m_octet4, wxTRANSLATE("The fourth number of the start address (the first camera's host "
                               "number) must be a whole number from %d to %d.")},
    };
    for (int i = 0; i < 4; ++i)
    {
        wxSpinCtrl* field = fields[i].field;
        if (readOctet(field->GetTextValue(), field->GetMin(), field->GetMax(), &octets[i]))
            continue;
        wxString message = wxString::Format(wxGetTranslation(fields[i].message), field->GetMin(),
                                            field->GetMax());
        // While "Use defaults" is checked the field is locked: the user
        // typed into it, then checked the box again.
        if (!field->IsEnabled() && m_useDefaults->GetValue())
            message << wxT("\n") << _("Uncheck \"Use defaults\" to correct it.");
        wxMessageBox(message, _("Invalid start address"), wxOK | wxCENTRE | wxICON_WARNING, NULL);
        if (field->IsEnabled())
            field->SetFocus();
        return false;
    }
    return true;
}

wxBitmap AutoConfDialog::GetBitmapResource(const wxString& WXUNUSED(name))
{
    return wxNullBitmap;
}

wxIcon AutoConfDialog::GetIconResource(const wxString& WXUNUSED(name))
{
    return wxNullIcon;
}

bool AutoConfDialog::ShowToolTips()
{
    return true;
}
