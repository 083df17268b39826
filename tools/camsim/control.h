// The control socket: a Unix stream socket at a filesystem path (such a
// socket reaches across network namespaces). Each request is one line of
// JSON, each response one line of JSON; a connection may carry any number
// of requests.
#ifndef CAMSIM_CONTROL_H
#define CAMSIM_CONTROL_H

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "eventloop.h"

class ControlServer
{
public:
    using Dispatch = std::function<nlohmann::json(const nlohmann::json& request)>;

    // Throws std::runtime_error when the socket cannot be set up. An old
    // socket file at the path is replaced.
    ControlServer(EventLoop& loop, const std::string& path, Dispatch dispatch);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

private:
    struct Connection
    {
        std::string in;
        std::string out;
    };

    void onAccept();
    void onConnection(int fd, short revents);
    void closeConnection(int fd);
    void updateEvents(int fd);

    EventLoop& m_loop;
    std::string m_path;
    Dispatch m_dispatch;
    int m_listen = -1;
    std::map<int, Connection> m_conns;
};

#endif
