// Keyboard navigation of a window: its Tab order, and its keyboard focus
// across a time in which it is disabled.
#ifndef TARVIC_KEYBOARDNAV_H
#define TARVIC_KEYBOARDNAV_H

class wxWindow;

// Builds the Tab order of `top` and of every window inside it afresh, at
// once, from what is enabled now.
//
// With GTK the toolkit builds each container's Tab order (GTK's focus chain)
// at the first idle time after its children change. A panel goes into its
// parent's order only if it or one of its children can take the focus at
// that moment, and no control of a disabled window can, as during
// wxSafeYield, which disables every window: an order built then leaves every
// panel out. Enabling the window again does not build the order again; only
// a change of a container's own children does, and then for that container
// alone. Call this once the window is enabled again.
void refreshTabOrder(wxWindow* top);

// Gives the keyboard focus back, when it ends, to the control of the
// top-level window `top` that had it when it began. GTK takes the focus from
// a control that is disabled, also when its whole window is, and does not
// give it back when the window is enabled again: the typed keys would go
// nowhere. Nothing is done when the control is gone, hidden or disabled by
// then, or when another control has taken the focus meanwhile.
class KeyboardFocusKeeper
{
public:
    explicit KeyboardFocusKeeper(wxWindow* top);
    ~KeyboardFocusKeeper();
    KeyboardFocusKeeper(const KeyboardFocusKeeper&) = delete;
    KeyboardFocusKeeper& operator=(const KeyboardFocusKeeper&) = delete;

private:
    void* m_window;  // GtkWindow*
    void* m_focus;   // GtkWidget*, cleared by GTK when it is destroyed
};

#endif // TARVIC_KEYBOARDNAV_H
