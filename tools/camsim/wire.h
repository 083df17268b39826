// Byte layouts of the camera protocol as a camera sees them: the search
// request and settings datagram it receives, the reply it sends. Written
// on their own from the protocol tables, so that a layout fault in the
// tool cannot be mirrored here.
#ifndef CAMSIM_WIRE_H
#define CAMSIM_WIRE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simcamera.h"

namespace wire
{
const uint16_t kPort = 4022;
const std::size_t kRequestLength = 74;  // search request and settings datagram
const std::size_t kReplyLength = 70;
const std::size_t kReplyMacOffset = 14;  // six bytes

// "PCEdit" followed by command byte 2, whatever the length.
bool isSearchRequest(const uint8_t* data, std::size_t len);

// What a settings datagram ("PCEdit", command 1, exactly 74 bytes) asks of
// the camera whose MAC it carries.
struct Settings
{
    uint8_t mac[6];
    uint8_t ip[4];
    uint8_t netmask[4];
    uint8_t gateway[4];
    std::string name;  // bytes up to the first zero, at most 18
    uint8_t dns1[4];
    uint8_t dns2[4];
    bool dhcp;
};
std::optional<Settings> parseSettings(const uint8_t* data, std::size_t len);

// The well-formed 70-byte reply of a camera. Bytes that the tool does not
// read hold non-zero filler.
std::vector<uint8_t> buildReply(const SimCamera& cam);

// The datagram a camera actually sends in answer to a search request, its
// misbehaviour applied; nullopt when it stays silent.
std::optional<std::vector<uint8_t>> replyFor(const SimCamera& cam);

// The filler byte at a given offset of a reply or of oversize padding.
uint8_t fillerAt(std::size_t offset);

// A readable view of a received datagram for the log: {"kind": "search"
// | "settings" | "other", ...fields}.
nlohmann::json decode(const uint8_t* data, std::size_t len);
}  // namespace wire

#endif
