// Test support for programs that run inside the network-namespace harness
// (tests/netns/netns-run): a client for the camera simulator's control
// socket, the guard that keeps network tests off the real network, and a
// capture of standard error.
#ifndef TARVIC_CAMSIM_CLIENT_H
#define TARVIC_CAMSIM_CLIENT_H

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simcamera.h"  // SimCamera, Misbehaviour, makeCameras, defaultCamera

// One datagram the simulator received, in arrival order.
struct SimDatagram
{
    uint64_t seq;              // position in the simulator's log
    double ms;                 // arrival, milliseconds after camsim started
    std::string sender;        // source address, dotted decimal
    uint16_t senderPort;
    std::string destination;   // destination address of its IP header
    std::vector<uint8_t> bytes;
};

// One HTTP connection a camera took (or refused), in arrival order. Texts
// are the bytes as they came, except where "decoded" is said.
struct SimHttpRequest
{
    uint64_t seq;               // position in the simulator's HTTP log
    double ms;                  // milliseconds after camsim started
    std::string camera;         // MAC of the camera at the address
    std::string destination;    // local address the connection came in on
    uint16_t destinationPort;   // 80
    std::string sender;
    uint16_t senderPort;
    bool refused;               // refused connection: nothing below is set
    bool complete;              // the request head arrived in full
    std::string requestLine;    // without its line end
    std::string method, target, version, path, query;  // query raw
    std::vector<std::pair<std::string, std::string>> params;   // decoded
    std::vector<std::pair<std::string, std::string>> headers;
    bool hasAuthorization;
    std::string authorization;  // the header's value
    bool hasCredentials;        // "Basic" with valid Base64
    std::string credentials;    // decoded: user ":" password
    bool authorized;            // credentials equal the camera's login
    std::string answer;         // name of the HttpAnswer used
    int status;                 // status code sent, 0 when none

    // Decoded value of the first parameter of that name; "" when absent.
    std::string param(const std::string& name) const;
    bool hasParam(const std::string& name) const;
    // Names of the parameters in the order sent.
    std::vector<std::string> paramNames() const;
};

// Talks to the simulator of the harness this process runs in. Every call
// throws std::runtime_error when the simulator cannot be reached or
// refuses the request.
class CamsimClient
{
public:
    // Uses the socket named by CAMSIM_CONTROL.
    CamsimClient();
    explicit CamsimClient(std::string controlPath);

    void ping();
    // Replaces the camera list; returns once every address is in place.
    void setCameras(const std::vector<SimCamera>& cams);
    // Returns once the cameras answer a search sent from this namespace over
    // the harness's interface (TARVIC_NETNS_IFACE) as the tool sends one,
    // and clears the logs of those searches. Call it before starting a
    // program whose first search must find them: port 4022 must be free.
    void awaitAnswers(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The cameras as they are now, settings received since applied.
    std::vector<SimCamera> cameras();
    // Datagrams received since the last clearLog(), oldest first.
    std::vector<SimDatagram> datagrams();
    // HTTP requests and refused connections since the last clearLog(),
    // oldest first.
    std::vector<SimHttpRequest> httpRequests();
    // Clears the datagram and HTTP logs alike.
    void clearLog();
    // Waits until at least `count` datagrams are logged (or the timeout
    // passes) and returns the log as it then stands.
    std::vector<SimDatagram> waitForDatagrams(std::size_t count,
                                              std::chrono::milliseconds timeout =
                                                  std::chrono::seconds(5));
    // Waits until at least `count` HTTP entries are logged (or the timeout
    // passes) and returns the log as it then stands.
    std::vector<SimHttpRequest> waitForHttpRequests(std::size_t count,
                                                    std::chrono::milliseconds timeout =
                                                        std::chrono::seconds(5));
    // The datagrams logged before a marker that this process sends over the
    // harness's interface (TARVIC_NETNS_IFACE) now: once the marker is
    // logged, every datagram sent over that interface before it is too.
    // Throws when the marker is not logged within `limit`.
    std::vector<SimDatagram> datagramsBeforeMarker(std::chrono::milliseconds limit =
                                                       std::chrono::seconds(15));
    // The camera addresses the simulator has put on its interface.
    std::vector<std::string> addresses();
    // Floods UDP port 4022 of `to` with replies of ever new MACs, as fast
    // as the simulator can send, until `duration` has passed or
    // stopFlood() is called. stopFlood() returns the datagrams sent.
    void flood(const std::string& to, std::chrono::milliseconds duration);
    uint64_t stopFlood();

    // One raw request line; returns the response line.
    std::string request(const std::string& jsonLine);

private:
    std::string m_path;
};

// Ends the process with a clear message unless it runs inside a namespace
// of the harness: CAMSIM_CONTROL and TARVIC_NETNS must be set, the process
// must be in the network namespace named by TARVIC_NETNS, and (where the
// kernel lets us look) not in the one of PID 1. Call it first thing in a
// network test's main() or SetUp().
void requireHarnessNamespace();
// The same check, returning false with the reason instead of exiting.
bool inHarnessNamespace(std::string* why);

// Redirects file descriptor 2 into a temporary file between start() and
// stop(); stop() returns everything written meanwhile, from stdio,
// iostreams and raw writes alike. The destructor restores fd 2.
class StderrCapture
{
public:
    StderrCapture() = default;
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    void start();
    std::string stop();
    bool active() const { return m_saved >= 0; }

    // Splits captured text into lines, without their newlines; a last line
    // without a newline is kept.
    static std::vector<std::string> lines(const std::string& text);

private:
    int m_saved = -1;
    int m_file = -1;
};

#endif
