#include "eventloop.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <vector>

void EventLoop::watch(int fd, short events, Handler handler)
{
    m_watches[fd] = Watch{events, std::move(handler)};
}

void EventLoop::setEvents(int fd, short events)
{
    auto it = m_watches.find(fd);
    if (it != m_watches.end())
        it->second.events = events;
}

void EventLoop::unwatch(int fd) { m_watches.erase(fd); }

void EventLoop::run()
{
    m_running = true;
    std::vector<pollfd> fds;
    while (m_running)
    {
        fds.clear();
        for (const auto& [fd, w] : m_watches)
            fds.push_back(pollfd{fd, w.events, 0});
        const int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            std::perror("camsim: poll");
            return;
        }
        for (const pollfd& p : fds)
        {
            if (!m_running)
                break;
            if (p.revents == 0)
                continue;
            // A handler earlier in this round may have removed this watch.
            auto it = m_watches.find(p.fd);
            if (it == m_watches.end())
                continue;
            Handler h = it->second.handler;  // may unwatch itself while running
            h(p.revents);
        }
    }
}
