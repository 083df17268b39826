// Client side of camsim's control socket, shared by `camsim --request`
// and the test-support library.
#ifndef CAMSIM_CONTROL_CLIENT_H
#define CAMSIM_CONTROL_CLIENT_H

#include <sys/un.h>

#include <string>

// Throws std::runtime_error when the path does not fit a socket address.
sockaddr_un controlSocketAddress(const std::string& path);

// Sends one request line and returns the response line (without its
// newline). Throws std::runtime_error on failure.
std::string controlRequest(const std::string& path, const std::string& line);

#endif
