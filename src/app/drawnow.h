// Drawing a window's pending changes before the event loop is held up.
#ifndef TARVIC_DRAWNOW_H
#define TARVIC_DRAWNOW_H

class wxWindow;

// Puts on the screen what has changed in the top-level window of `window`
// (controls disabled or enabled, values set) and returns once that is drawn,
// so that blocking work started next does not leave the old look there.
//
// GTK works out a control's disabled look and lays the window out in a
// frame of its own, which runs from the event loop; painting before it
// shows the old look. So this lets the toolkit run until its frames have
// stopped (about 50 ms; half a second at most), handling window events
// other than the user's input, which waits for the event loop. Animations
// are off meanwhile, so that the first frame shows the end state.
void drawPendingChanges(wxWindow* window);

#endif // TARVIC_DRAWNOW_H
