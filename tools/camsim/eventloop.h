// A single-threaded poll() loop. Every socket of the simulator (the UDP
// socket, the control listener and its connections, and any listener added
// later) registers here with a callback.
#ifndef CAMSIM_EVENTLOOP_H
#define CAMSIM_EVENTLOOP_H

#include <functional>
#include <map>

class EventLoop
{
public:
    using Handler = std::function<void(short revents)>;

    // Watches fd for the poll events given; the handler runs with the
    // events that occurred. A handler may add, change or remove any
    // watch, its own included.
    void watch(int fd, short events, Handler handler);
    void setEvents(int fd, short events);
    void unwatch(int fd);

    // Runs until stop() is called from a handler.
    void run();
    void stop() { m_running = false; }

private:
    struct Watch
    {
        short events;
        Handler handler;
    };
    std::map<int, Watch> m_watches;
    bool m_running = false;
};

#endif
