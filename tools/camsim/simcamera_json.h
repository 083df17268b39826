// JSON form of a camera on camsim's control socket and in its --config file:
//   {"mac": "02:7A:C0:00:00:01", "ip": "10.80.0.1", "netmask": "...",
//    "gateway": "...", "name": "Camera 1" or "name_hex": "43616d...",
//    "http_port": "80", "dns1": "...", "dns2": "...", "dhcp": false,
//    "misbehaviour": "none", "raw_hex": "...", "oversize_length": 3000,
//    "http_user": "pelut" or "http_user_hex": "...", "http_password": ...
//    or "http_password_hex": ..., "http_answers": ["ok", "refuse", ...],
//    "http_delay_ms": 1000}
// Every key but "mac" may be left out (the defaults of SimCamera apply).
// Output always carries the "_hex" form of a byte text, and the plain form
// too when its bytes are valid UTF-8 (JSON strings cannot hold other bytes).
#ifndef CAMSIM_SIMCAMERA_JSON_H
#define CAMSIM_SIMCAMERA_JSON_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simcamera.h"

nlohmann::json cameraToJson(const SimCamera& c);
// Throws std::runtime_error naming the bad key.
SimCamera cameraFromJson(const nlohmann::json& j);

nlohmann::json camerasToJson(const std::vector<SimCamera>& cams);
std::vector<SimCamera> camerasFromJson(const nlohmann::json& j);

bool isValidUtf8(const std::string& bytes);

// Puts bytes under key + "_hex", and under key as well when they are valid
// UTF-8; bytesFromJson reads them back (from the "_hex" form when present).
void putBytes(nlohmann::json& j, const std::string& key, const std::string& bytes);
std::string bytesFromJson(const nlohmann::json& j, const std::string& key);

#endif
