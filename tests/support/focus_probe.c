/* A GTK module for the program tests: loaded into the real program through
 * GTK_MODULES, it writes one line on standard error each time a window's
 * keyboard focus moves to another widget, as GTK itself sees it:
 *
 *   focus: <window title>: <widget>
 *
 * where <widget> is "button <label>" for buttons, check boxes and radio
 * buttons, "entry <label>" for a text field (the label laid out before it),
 * "list" for a list and "text" for a multi-line text, else the GTK type
 * name; "none" when the window's focus widget goes. Each time the selected
 * rows of a list change it writes
 *
 *   selection: <window title>: <rows>
 *
 * with the rows' numbers from 0, separated by blanks, or "none";
 * and each time a window becomes the active one or stops being it (GTK
 * draws an inactive window in paler colours),
 *
 *   active: <window title>: <1 or 0>
 *
 * It also tells when the program's event loop has gone idle: a client
 * message of type TARVIC_IDLE_PROBE, sent to any of the program's windows
 * with a number in its first field, is answered with the line
 *
 *   idle: <number>
 *
 * once everything of higher priority that was due when it came has run:
 * the events before it, GTK's layout and drawing, and the toolkit's
 * deferred calls and idle handling. The program itself knows nothing of it. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>

/* The text of the first label inside `widget`, itself included. */
static const gchar* inner_label(GtkWidget* widget)
{
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget))
        return NULL;
    const gchar* text = NULL;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && !text; c = c->next)
        text = inner_label(GTK_WIDGET(c->data));
    g_list_free(children);
    return text;
}

/* The text of the label added to the same container just before `widget`. */
static const gchar* label_before(GtkWidget* widget)
{
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!GTK_IS_CONTAINER(parent))
        return NULL;
    const gchar* text = NULL;
    GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
    for (GList* c = children; c && c->data != widget; c = c->next)
        if (GTK_IS_LABEL(c->data))
            text = gtk_label_get_text(GTK_LABEL(c->data));
    g_list_free(children);
    return text;
}

static void describe(GtkWidget* widget, char* out, size_t size)
{
    const gchar* text;
    if (!widget)
        g_snprintf(out, size, "none");
    else if (GTK_IS_BUTTON(widget))
        g_snprintf(out, size, "button %s", (text = inner_label(widget)) ? text : "?");
    else if (GTK_IS_ENTRY(widget))
        g_snprintf(out, size, "entry %s", (text = label_before(widget)) ? text : "?");
    else if (GTK_IS_TREE_VIEW(widget))
        g_snprintf(out, size, "list");
    else if (GTK_IS_TEXT_VIEW(widget))
        g_snprintf(out, size, "text");
    else
        g_snprintf(out, size, "%s", G_OBJECT_TYPE_NAME(widget));
}

/* Runs after the window has taken the new focus widget. */
static void on_set_focus(GtkWindow* window, GtkWidget* widget, gpointer data)
{
    (void)widget;
    (void)data;
    char what[256];
    describe(gtk_window_get_focus(window), what, sizeof what);
    const gchar* title = gtk_window_get_title(window);
    fprintf(stderr, "focus: %s: %s\n", title ? title : "", what);
    fflush(stderr);
}

/* After a list's selected rows have changed. */
static void on_selection_changed(GtkTreeSelection* selection, gpointer data)
{
    (void)data;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(gtk_tree_selection_get_tree_view(selection)));
    const gchar* title = GTK_IS_WINDOW(top) ? gtk_window_get_title(GTK_WINDOW(top)) : NULL;
    GString* rows = g_string_new(NULL);
    GList* selected = gtk_tree_selection_get_selected_rows(selection, NULL);
    for (GList* r = selected; r; r = r->next)
    {
        const gint* indices = gtk_tree_path_get_indices(r->data);
        g_string_append_printf(rows, "%s%d", rows->len ? " " : "", indices ? indices[0] : -1);
    }
    g_list_free_full(selected, (GDestroyNotify)gtk_tree_path_free);
    fprintf(stderr, "selection: %s: %s\n", title ? title : "", rows->len ? rows->str : "none");
    fflush(stderr);
    g_string_free(rows, TRUE);
}

static void on_active_changed(GObject* window, GParamSpec* pspec, gpointer data)
{
    (void)pspec;
    (void)data;
    const gchar* title = gtk_window_get_title(GTK_WINDOW(window));
    fprintf(stderr, "active: %s: %d\n", title ? title : "",
            gtk_window_is_active(GTK_WINDOW(window)) ? 1 : 0);
    fflush(stderr);
}

/* Every window, whenever it is created: watch its focus widget; and every
 * list: watch its selection. */
static gboolean on_window_created(GSignalInvocationHint* hint, guint n, const GValue* values,
                                  gpointer data)
{
    (void)hint;
    (void)n;
    (void)data;
    GObject* window = g_value_get_object(&values[0]);
    if (GTK_IS_TREE_VIEW(window) && !g_object_get_data(window, "focus-probe"))
    {
        g_object_set_data(window, "focus-probe", window);
        g_signal_connect_after(gtk_tree_view_get_selection(GTK_TREE_VIEW(window)), "changed",
                               G_CALLBACK(on_selection_changed), NULL);
    }
    if (GTK_IS_WINDOW(window) && !g_object_get_data(window, "focus-probe"))
    {
        g_object_set_data(window, "focus-probe", window);
        g_signal_connect_after(window, "set-focus", G_CALLBACK(on_set_focus), NULL);
        g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), NULL);
    }
    return TRUE;
}

/* Below every other idle work, the toolkit's included. */
#define IDLE_PROBE_PRIORITY (G_PRIORITY_LOW + 100)

static gboolean answer_idle_probe(gpointer number)
{
    fprintf(stderr, "idle: %ld\n", (long)GPOINTER_TO_SIZE(number));
    fflush(stderr);
    return G_SOURCE_REMOVE;
}

static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent* event, gpointer data)
{
    (void)event;
    (void)data;
    XEvent* e = (XEvent*)xevent;
    static Atom probe = None;
    if (e->type != ClientMessage)
        return GDK_FILTER_CONTINUE;
    if (probe == None)
        probe = XInternAtom(e->xclient.display, "TARVIC_IDLE_PROBE", False);
    if (e->xclient.message_type != probe)
        return GDK_FILTER_CONTINUE;
    g_idle_add_full(IDLE_PROBE_PRIORITY, answer_idle_probe,
                    GSIZE_TO_POINTER((gsize)e->xclient.data.l[0]), NULL);
    return GDK_FILTER_REMOVE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv)
{
    (void)argc;
    (void)argv;
    gdk_window_add_filter(NULL, on_x_event, NULL);
    /* "realize" runs once for each window before it is first shown. Its
     * signal exists once the widget class does. */
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0,
                               on_window_created, NULL, NULL);
}
