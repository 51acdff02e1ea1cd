// The bytes ATP puts on the wire: the 20-byte set-up packets, the 1- to 8-byte header in front
// of each data segment (or the whole of a pure acknowledgement), and the one-byte time code.
// Pure functions over byte arrays, shared by the client library and the server peer.
#pragma once

#include <cstddef>
#include <cstdint>

// Set-up packet types.
inline constexpr uint8_t ATP_SETUP_REQUEST = 1;  // client to server
inline constexpr uint8_t ATP_SETUP_CONFIRM = 2;  // client to server
inline constexpr uint8_t ATP_SETUP_REPLY = 3;    // server to client
inline constexpr uint8_t ATP_SETUP_ACCEPT = 4;   // server to client

inline constexpr size_t ATP_SETUP_SIZE = 20;

struct AtpSetupPacket {
    uint8_t type = 0;
    uint8_t attempt = 0;
    uint16_t largestDatagram = 0;
    uint32_t senderTick = 0;
    uint16_t dataPort = 0;
    uint32_t serverTick = 0;
    uint16_t check = 0;
    uint16_t optionWord = 0;
    uint16_t reserved = 0;
};

// The check over every field but itself and the reserved word.
uint16_t AtpSetupCheck(const AtpSetupPacket& packet);
// Writes the packet with its check filled in (the check field of `packet` is ignored).
void AtpEncodeSetup(const AtpSetupPacket& packet, uint8_t out[ATP_SETUP_SIZE]);
// Reads a packet that is valid on the wire: 20 bytes, attempt nonzero, type 1 to 4, check right.
bool AtpDecodeSetup(const uint8_t* data, size_t size, AtpSetupPacket& out);
// What each side may accept: a client takes replies and accepts; a server takes requests (data
// port and server tick 0) and confirms.
bool AtpClientAccepts(const AtpSetupPacket& packet);
bool AtpServerAccepts(const AtpSetupPacket& packet);

// Header kinds, in the two top bits of the first byte.
inline constexpr uint8_t ATP_DATA = 0;
inline constexpr uint8_t ATP_DATA_OPT = 1;
inline constexpr uint8_t ATP_ACK = 2;
inline constexpr uint8_t ATP_DATA_ACK = 3;

inline constexpr size_t ATP_HEADER_MAX = 8;
inline constexpr uint8_t ATP_SEQ_MASK = 63;

struct AtpHeader {
    bool hasSeq = false;
    uint8_t seq = 0;
    uint8_t option = 0;  // the sender's delay allowance as a time code; 0 = no news
    bool hasAck = false;
    uint8_t ack = 0;      // next sequence number expected from the other side
    uint8_t delay = 0;    // time code: how long this acknowledgement was held back
    uint32_t bitmap = 0;  // bit k: segment ack + k is held
};

// Writes the header and returns its length (1 to 8). A header without sequence number and
// without acknowledgement has no encoding: 0.
size_t AtpEncodeHeader(const AtpHeader& header, uint8_t out[ATP_HEADER_MAX]);
// Decodes the header at the front of a datagram. Returns the header length (the payload follows
// it; a pure acknowledgement is the whole datagram), or 0 when the datagram is invalid.
size_t AtpDecodeHeader(const uint8_t* data, size_t size, AtpHeader& out);

// One byte for a duration in milliseconds: steps of 32 ms up to 4064 ms, of 128 ms up to 20320.
uint8_t AtpTimeCode(uint32_t ms);
uint32_t AtpTimeDecode(uint8_t code);
