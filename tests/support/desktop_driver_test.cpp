// The desktop driver on the harness's X display: reading a window that has
// just gone must give nothing, not end the test program.
#include <gtest/gtest.h>

#include "desktop_driver.h"

// Last: Xlib defines macros such as None that clash with the test library.
#include <X11/Xlib.h>

TEST(DesktopDriver, PixelsOfAWindowThatIsGoneAreEmpty)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, other) << "run this test through tests/netns/netns-run --xvfb";
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 40, 30, 0,
                                              0, 0);
    XMapWindow(other, window);
    XSync(other, False);

    DesktopDisplay display;
    ASSERT_TRUE(display.ok());
    EXPECT_EQ(40u * 30u * 4u, display.pixels(window).size());
    XDestroyWindow(other, window);
    XSync(other, False);
    EXPECT_TRUE(display.pixels(window).empty());
    XCloseDisplay(other);
}
