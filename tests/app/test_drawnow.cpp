// Drawing a window's changes before blocking work: the wait for the frames
// is timed with a clock that a step of the time of day does not move.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtk/gtk.h>

#include "drawnow.h"
#include "guitest.h"
#include "mainwindow_fixture.h"
#include "wallclock.h"

namespace
{

using DrawNowTest = MainWindowTest;

struct Stepper
{
    std::atomic<bool> clockSetRight{false};
    int frames = 0;
};

// Each frame drawn moves the time of day an hour back, as a clock that NTP
// keeps setting back would: a wait timed with the time of day would last
// until the clock caught up.
void stepBackAfterFrame(GdkFrameClock*, gpointer data)
{
    Stepper* stepper = static_cast<Stepper*>(data);
    ++stepper->frames;
    if (!stepper->clockSetRight)
        wallclockStep(-3600);
}

TEST_F(DrawNowTest, AStepBackOfTheTimeOfDayDoesNotStretchTheWait)
{
    GdkWindow* gdkWindow = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
    ASSERT_TRUE(gdkWindow);
    GdkFrameClock* clock = gdk_window_get_frame_clock(gdkWindow);
    Stepper stepper;
    // After the wait's own handler, which notes the time of the frame.
    const gulong handler = g_signal_connect_after(clock, "after-paint",
                                                  G_CALLBACK(stepBackAfterFrame), &stepper);

    // Should the wait be stretched, the clock is set right after a while,
    // so that the test ends.
    std::mutex mutex;
    std::condition_variable waited;
    bool done = false;
    std::thread valve([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!waited.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
        {
            stepper.clockSetRight = true;
            wallclockReset();
        }
    });

    drawPendingChanges(window);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    waited.notify_one();
    valve.join();
    g_signal_handler_disconnect(clock, handler);
    wallclockReset();

    EXPECT_GT(stepper.frames, 0) << "no frame was drawn, so the clock was never stepped";
    EXPECT_FALSE(stepper.clockSetRight) << "the wait lasted until the clock was set right";
}

} // namespace
