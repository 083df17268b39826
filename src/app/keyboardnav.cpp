#include "keyboardnav.h"

#include <wx/window.h>

// The GTK parts below use GTK 3 functions (gtk_widget_is_visible) and, for
// the Tab order, a member of wxWindowGTK that belongs to the toolkit's
// implementation rather than its documented interface (m_dirtyTabOrder).
// Checked against wxWidgets 3.2.2 with GTK 3; other ports only run the
// toolkit's own idle handling.
#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

// Builds the Tab order of `win` and of every window inside it from what can
// take the focus now. The toolkit does this in its idle handling for a
// window whose order it has marked out of date; marking it and running that
// handling at once means that a Tab pressed before the next idle time (while
// the start-up search holds the event loop, say) already finds the order.
static void rebuildTabOrder(wxWindow* win)
{
#ifdef __WXGTK3__
    win->m_dirtyTabOrder = true;
#endif
    win->OnInternalIdle();
    for (wxWindow* child : win->GetChildren())
        if (!child->IsTopLevel())
            rebuildTabOrder(child);
}

void refreshTabOrder(wxWindow* top)
{
    rebuildTabOrder(top);
}

KeyboardFocusKeeper::KeyboardFocusKeeper(wxWindow* top)
    : m_window(NULL), m_focus(NULL)
{
#ifdef __WXGTK3__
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
#ifdef __WXGTK3__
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
