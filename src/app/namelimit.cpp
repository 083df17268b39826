#include "namelimit.h"

#include <wx/textctrl.h>

#include "camerafinder.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace
{

// GTK's "insert-text" of the field, before the text goes in. What does not
// fit is held back by stopping the signal and inserting the part that fits
// in its place, with this handler blocked meanwhile.
void insertWhatFits(GtkEditable* editable, const gchar* text, gint length, gint* position,
                    gpointer data)
{
    const wxString held = wxString::FromUTF8(gtk_entry_get_text(GTK_ENTRY(editable)));
    const wxString inserted = length < 0 ? wxString::FromUTF8(text)
                                         : wxString::FromUTF8(text, static_cast<size_t>(length));
    const size_t used = cameraNameBytes(held).size();
    const size_t room = used < kCameraNameBytes ? kCameraNameBytes - used : 0;
    const size_t fit = cameraNameFit(inserted, room);
    if (fit == inserted.length())
        return;

    g_signal_stop_emission_by_name(editable, "insert-text");
    gtk_widget_error_bell(GTK_WIDGET(editable));
    if (fit == 0)
        return;
    const wxString fitting = inserted.Left(fit);
    const wxScopedCharBuffer part = fitting.utf8_str();
    g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(insertWhatFits), data);
    gtk_editable_insert_text(editable, part.data(), static_cast<gint>(part.length()), position);
    g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(insertWhatFits), data);
}

} // namespace
#endif

void limitToCameraName(wxTextCtrl* field)
{
#ifdef __WXGTK__
    g_signal_connect(field->GetHandle(), "insert-text", G_CALLBACK(insertWhatFits), NULL);
#endif
}
