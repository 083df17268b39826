#include "keyboardnav.h"

#include <wx/app.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

static void markTabOrderDirty(wxWindow* win)
{
#ifdef __WXGTK__
    // The toolkit's own flag: its idle handling rebuilds the focus chain.
    win->m_dirtyTabOrder = true;
#endif
    for (wxWindow* child : win->GetChildren())
        if (!child->IsTopLevel())
            markTabOrderDirty(child);
}

void refreshTabOrder(wxWindow* top)
{
    markTabOrderDirty(top);
    wxWakeUpIdle();
}

KeyboardFocusKeeper::KeyboardFocusKeeper(wxWindow* top)
    : m_window(NULL), m_focus(NULL)
{
#ifdef __WXGTK__
    GtkWidget* widget = top->GetHandle();
    if (!GTK_IS_WINDOW(widget))
        return;
    m_window = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), &m_window);
    m_focus = gtk_window_get_focus(GTK_WINDOW(widget));
    if (m_focus)
        g_object_add_weak_pointer(G_OBJECT(m_focus), &m_focus);
#else
    (void)top;
#endif
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
#ifdef __WXGTK__
    GtkWidget* focus = static_cast<GtkWidget*>(m_focus);
    GtkWindow* window = static_cast<GtkWindow*>(m_window);
    if (focus)
    {
        g_object_remove_weak_pointer(G_OBJECT(focus), &m_focus);
        if (window && !gtk_window_get_focus(window) && gtk_widget_is_sensitive(focus) &&
            gtk_widget_is_visible(focus) && gtk_widget_get_toplevel(focus) == GTK_WIDGET(window))
            gtk_widget_grab_focus(focus);
    }
    if (window)
        g_object_remove_weak_pointer(G_OBJECT(window), &m_window);
#endif
}
