#include "listcursor.h"

#include <wx/listbox.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void placeListCursor(wxListBox* list, int row)
{
    if (row < 0 || static_cast<unsigned>(row) >= list->GetCount())
        return;
#ifdef __WXGTK__
    // Setting the cursor selects its row; the selection is put back at once,
    // with the list's events held so that no handler sees the interlude.
    const int selected = list->GetSelection();
    list->GTKDisableEvents();
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(list->m_treeview, path, NULL, FALSE);
    gtk_tree_path_free(path);
    list->GTKEnableEvents();
    list->SetSelection(selected);
#endif
}
