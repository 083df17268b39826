#include "drawnow.h"

#include <wx/evtloop.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/window.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

namespace
{

// The drawing is done once no frame has come for this long (two frames at
// the usual 60 a second).
const long kQuietMs = 35;
// The longest a caller waits: a window that draws frames without end (an
// animation) or none at all (hidden) must not hold it up.
const long kLimitMs = 500;

#ifdef __WXGTK3__
struct Frames
{
    int count = 0;
    wxLongLong last;
};

void noteFrameDrawn(GdkFrameClock*, gpointer frames)
{
    Frames* f = static_cast<Frames*>(frames);
    ++f->count;
    f->last = wxGetLocalTimeMillis();
}
#endif

} // namespace

void drawPendingChanges(wxWindow* window)
{
#ifdef __WXGTK3__
    wxWindow* top = wxGetTopLevelParent(window);
    GtkWidget* widget = top ? static_cast<GtkWidget*>(top->GetHandle()) : NULL;
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : NULL;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (gdkWindow && loop && gtk_widget_get_mapped(widget))
    {
        GdkFrameClock* clock = gdk_window_get_frame_clock(gdkWindow);
        // The theme fades controls into their disabled look over many frames
        // (a fifth of a second in GTK's own theme); without animations the
        // first frame draws the end of it.
        GtkSettings* settings = gtk_widget_get_settings(widget);
        g_object_set(settings, "gtk-enable-animations", FALSE, NULL);
        Frames frames;
        const gulong handler =
            g_signal_connect(clock, "after-paint", G_CALLBACK(noteFrameDrawn), &frames);
        // A frame is due even when nothing asked for one yet.
        gtk_widget_queue_draw(widget);
        const wxLongLong start = wxGetLocalTimeMillis();
        for (;;)
        {
            loop->YieldFor(wxEVT_CATEGORY_UI);
            const wxLongLong now = wxGetLocalTimeMillis();
            if (now - start >= kLimitMs || (frames.count > 0 && now - frames.last >= kQuietMs))
                break;
            wxMilliSleep(2);
        }
        g_signal_handler_disconnect(clock, handler);
        // Back to the desktop's setting.
        gtk_settings_reset_property(settings, "gtk-enable-animations");
        gdk_display_flush(gdk_window_get_display(gdkWindow));
        return;
    }
#endif
    window->Update();
}
