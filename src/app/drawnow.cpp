#include "drawnow.h"

#include <chrono>

#include <wx/evtloop.h>
#include <wx/utils.h>
#include <wx/window.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

namespace
{

// The waits are timed with a clock that no change of the time of day
// (a clock set by hand or by NTP, summer time) moves: a step back of the
// wall clock would stretch them, and no input is handled meanwhile.
typedef std::chrono::steady_clock Clock;

// The drawing is done once no frame has come for this long (two frames at
// the usual 60 a second).
const Clock::duration kQuiet = std::chrono::milliseconds(35);
// The longest a caller waits: a window that draws frames without end (an
// animation) or none at all (hidden) must not hold it up.
const Clock::duration kLimit = std::chrono::milliseconds(500);

#ifdef __WXGTK3__
struct Frames
{
    int count = 0;
    Clock::time_point last;
};

void noteFrameDrawn(GdkFrameClock*, gpointer frames)
{
    Frames* f = static_cast<Frames*>(frames);
    ++f->count;
    f->last = Clock::now();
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
        const Clock::time_point start = Clock::now();
        for (;;)
        {
            loop->YieldFor(wxEVT_CATEGORY_UI);
            const Clock::time_point now = Clock::now();
            if (now - start >= kLimit || (frames.count > 0 && now - frames.last >= kQuiet))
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
