// The cameras' HTTP servers: port 80 at every camera address, one listening
// socket per address, so that a camera whose next answer is "refuse" has no
// listener at all and its connections are refused by the kernel (RST).
// Each camera works through its list of answers (SimCamera::httpAnswers)
// one connection at a time; every request and every refused connection is
// logged for the tests.
//
// Refused connections never reach a socket of ours; a raw TCP socket sees
// their SYN, logs the attempt and moves the camera on to its next answer.
// That happens a moment after the client saw the refusal, so a test that
// relies on the answer after a "refuse" waits for the refusal's log entry.
#ifndef CAMSIM_HTTPSERVER_H
#define CAMSIM_HTTPSERVER_H

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "eventloop.h"
#include "httpwire.h"
#include "simcamera.h"

class HttpServer
{
public:
    // `cams` is the simulator's camera list, read at every connection; log
    // times count from `start`.
    HttpServer(EventLoop& loop, const std::vector<SimCamera>& cams,
               std::chrono::steady_clock::time_point start);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Every camera starts its answer list from the first entry again (for a
    // new camera list).
    void restartAnswers();
    // Serves port 80 at exactly these addresses (host byte order), each for
    // the first camera of the list that has it as its address.
    void sync(const std::set<uint32_t>& addresses);

    // Log entries with a sequence number of at least `since`.
    nlohmann::json logJson(uint64_t since) const;
    void clearLog();

    void setVerbose(bool on) { m_verbose = on; }

private:
    struct Connection
    {
        uint32_t local = 0;  // host byte order
        sockaddr_in peer{};
        std::string camera;  // MAC
        std::string login;   // user ":" password
        HttpAnswer answer = HttpAnswer::Ok;
        unsigned delayMs = 0;
        std::string in;
        std::string out;
        bool answered = false;  // the head was read and the reply decided
        bool keepOpen = false;
        std::string delayed;    // a slow camera's reply, sent when `timer` fires
                                // (SlowDrop: the connection is closed then)
        std::string trickle;    // sent one byte per tick of `timer`, then close
        int timer = -1;
    };

    struct Record
    {
        uint64_t seq = 0;
        double ms = 0;
        std::string camera;
        uint32_t local = 0;
        sockaddr_in peer{};
        bool refused = false;
        bool complete = false;
        httpwire::Request request;
        bool hasAuthorization = false;
        std::string authorization;
        bool hasCredentials = false;
        std::string credentials;
        bool authorized = false;
        HttpAnswer answer = HttpAnswer::Ok;
        int status = 0;
    };

    using Attempt = std::tuple<uint32_t, uint16_t, uint32_t>;  // peer, port, local

    HttpAnswer currentAnswer(std::size_t camera) const;
    void advance(std::size_t camera);
    void updateListener(uint32_t address);
    // A clogged listener takes no connection: its queue is filled by one
    // connection of our own that is never accepted, so the kernel drops
    // every further SYN unanswered.
    void openListener(uint32_t address, bool clogged);
    void closeListener(uint32_t address);
    void onAccept(uint32_t address);
    void onConnection(int fd, short revents);
    void answer(int fd, Connection& c);
    void startDelay(int fd, Connection& c, std::string reply);
    void startTrickle(int fd, Connection& c, std::string bytes);
    // Starts the connection's timer: once after delayMs, or every delayMs.
    bool armTimer(Connection& c, bool repeat);
    void trickleOne(int fd, Connection& c);
    void stopTimer(Connection& c);
    void onDelayOver(int fd);
    // Ends a connection without an answer: FIN, or RST when `reset`.
    void dropConnection(int fd, bool reset);
    void closeConnection(int fd);
    void onRawPacket();
    void rememberAttempt(const Attempt& a);
    // The record of a connection attempt to a camera that no connection took.
    Record attemptRecord(std::size_t camera, const Attempt& a) const;
    Record recordFor(const Connection& c) const;
    void log(Record r);

    EventLoop& m_loop;
    const std::vector<SimCamera>& m_cams;
    std::chrono::steady_clock::time_point m_start;
    std::vector<std::size_t> m_served;           // connections taken, per camera
    std::map<uint32_t, std::size_t> m_owner;     // address -> camera index
    std::map<uint32_t, int> m_listeners;         // address -> listening socket
    std::map<uint32_t, int> m_clogs;             // address -> the clogging connection
    std::map<int, Connection> m_conns;
    int m_raw = -1;
    std::set<Attempt> m_accepted;                // recent accepted connections
    std::deque<Attempt> m_acceptedOrder;
    std::deque<Record> m_log;
    uint64_t m_nextSeq = 0;
    uint64_t m_dropped = 0;
    bool m_verbose = false;
};

#endif
