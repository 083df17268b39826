// Drawing a window's pending changes before the event loop is held up.
#ifndef TARVIC_DRAWNOW_H
#define TARVIC_DRAWNOW_H

class wxWindow;

// Puts on the screen what has changed in the top-level window of `window`
// (controls disabled or enabled, values set) and returns once that is drawn,
// so that blocking work started next does not leave the old look there.
//
// GTK works out a control's disabled look and lays the window out in one
// frame of its own, which runs from the event loop; painting before it
// shows the old look. So this lets the toolkit run until one frame has been
// drawn (at most a fifth of a second), handling window events other than
// the user's input, which waits for the event loop.
void drawPendingChanges(wxWindow* window);

#endif // TARVIC_DRAWNOW_H
