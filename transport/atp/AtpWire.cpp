// Encoding and decoding of ATP's set-up packets, segment headers and time codes.
#include "AtpWire.h"

namespace {

// Multi-byte numbers go out high byte first, whatever the host's own order: 0x1234 becomes 0x12,
// 0x34.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Get32(const uint8_t* p) {
    // Each byte is widened before its shift; a plain int would push a top byte of 0x80 or more
    // into the sign bit.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Bytes a bitmap needs, 0 to 4.
size_t BitmapBytes(uint32_t bitmap) {
    // Counts up to the highest set bit, so gaps cost bytes too: 0 needs none, 0xFF one, 0x100 two.
    size_t n = 0;
    while (bitmap != 0) {
        ++n;
        bitmap >>= 8;
    }
    return n;
}

// Low byte first, unlike Put32, so that the zero bytes at the high end are the ones left off.
// `bytes` must not exceed 4, or the shift would pass the width of the bitmap.
void PutBitmap(uint8_t* p, uint32_t bitmap, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(bitmap >> (8 * i));
}

uint32_t GetBitmap(const uint8_t* p, size_t bytes) {
    // Bytes that were not sent read as zero, which undoes the shortening done by BitmapBytes.
    uint32_t bitmap = 0;
    for (size_t i = 0; i < bytes; ++i) bitmap |= uint32_t{p[i]} << (8 * i);
    return bitmap;
}

}  // namespace

uint16_t AtpSetupCheck(const AtpSetupPacket& packet) {
    // Each field's bytes in wire order, stirred into the running value; the constants only
    // spread one changed bit over all sixteen.
    uint8_t bytes[16];
    bytes[0] = packet.type;
    bytes[1] = packet.attempt;
    Put16(bytes + 2, packet.largestDatagram);
    Put32(bytes + 4, packet.senderTick);
    Put16(bytes + 8, packet.dataPort);
    Put32(bytes + 10, packet.serverTick);
    // On the wire the option word sits at offset 16, behind the check; here it closes the gap that
    // the check leaves at 14.
    Put16(bytes + 14, packet.optionWord);
    uint32_t h = 0xA7C3u;
    for (uint8_t b : bytes) {
        // The product can pass 32 bits. Unsigned arithmetic wraps, so both ends still reach the
        // same value, provided they keep the same constants and steps.
        h = (h ^ b) * 0x9E5Du;
        h ^= h >> 7;
        h &= 0xFFFFFFu;
    }
    // The value has 24 bits here; the top eight are folded into the low byte instead of being
    // lost: 0xABCDEF gives 0xCDEF ^ 0xAB = 0xCD44.
    return static_cast<uint16_t>(h ^ (h >> 16));
}

void AtpEncodeSetup(const AtpSetupPacket& packet, uint8_t out[ATP_SETUP_SIZE]) {
    out[0] = packet.type;
    out[1] = packet.attempt;
    Put16(out + 2, packet.largestDatagram);
    Put32(out + 4, packet.senderTick);
    Put16(out + 8, packet.dataPort);
    Put32(out + 10, packet.serverTick);
    Put16(out + 14, AtpSetupCheck(packet));
    Put16(out + 16, packet.optionWord);
    Put16(out + 18, packet.reserved);
}

bool AtpDecodeSetup(const uint8_t* data, size_t size, AtpSetupPacket& out) {
    if (data == nullptr || size != ATP_SETUP_SIZE) return false;
    // Decoded into a local first, so `out` keeps its old contents when the packet is refused.
    AtpSetupPacket p;
    p.type = data[0];
    p.attempt = data[1];
    p.largestDatagram = Get16(data + 2);
    p.senderTick = Get32(data + 4);
    p.dataPort = Get16(data + 8);
    p.serverTick = Get32(data + 10);
    p.check = Get16(data + 14);
    p.optionWord = Get16(data + 16);
    p.reserved = Get16(data + 18);
    if (p.attempt == 0 || p.type < ATP_SETUP_REQUEST || p.type > ATP_SETUP_ACCEPT) return false;
    if (p.check != AtpSetupCheck(p)) return false;
    out = p;
    return true;
}

// Looks at the type alone, so the packet should have passed AtpDecodeSetup first.
bool AtpClientAccepts(const AtpSetupPacket& packet) {
    return packet.type == ATP_SETUP_REPLY || packet.type == ATP_SETUP_ACCEPT;
}

bool AtpServerAccepts(const AtpSetupPacket& packet) {
    if (packet.type == ATP_SETUP_REQUEST) return packet.dataPort == 0 && packet.serverTick == 0;
    return packet.type == ATP_SETUP_CONFIRM;
}

size_t AtpEncodeHeader(const AtpHeader& header, uint8_t out[ATP_HEADER_MAX]) {
    // Sequence numbers live in six bits and wrap at 64, so 64 goes out as 0. The mask also keeps
    // them out of the kind bits.
    const uint8_t seq = header.seq & ATP_SEQ_MASK;
    const uint8_t ack = header.ack & ATP_SEQ_MASK;
    // Data without an acknowledgement takes the shortest form: one byte, or two when there is an
    // option to tell. Delay and bitmap are not sent.
    if (header.hasSeq && !header.hasAck) {
        if (header.option == 0) {
            out[0] = seq;
            return 1;
        }
        out[0] = 0x40 | seq;
        out[1] = header.option;
        return 2;
    }
    if (header.hasSeq) {
        // A three-byte bitmap goes out in four: L has no code for three.
        size_t bytes = BitmapBytes(header.bitmap);
        uint8_t length = static_cast<uint8_t>(bytes);
        if (bytes == 3) {
            bytes = 4;
            length = 3;
        } else if (bytes == 4) {
            length = 3;
        }
        out[0] = 0xC0 | seq;
        out[1] = header.option;
        // The top two bits give the bitmap's length code, the low six the acknowledgement. A
        // bitmap of 0x10000 needs three bytes, goes out as 00 00 01 00 under code 3, and makes the
        // header 8 bytes long, which is ATP_HEADER_MAX.
        out[2] = static_cast<uint8_t>(length << 6) | ack;
        out[3] = header.delay;
        PutBitmap(out + 4, header.bitmap, bytes);
        return 4 + bytes;
    }
    if (header.hasAck) {
        // No length code here: the receiver takes the bitmap's length from the datagram's size, so
        // three bytes stay three and nothing may follow them.
        const size_t bytes = BitmapBytes(header.bitmap);
        out[0] = 0x80 | ack;
        out[1] = header.delay;
        PutBitmap(out + 2, header.bitmap, bytes);
        return 2 + bytes;
    }
    return 0;
}

size_t AtpDecodeHeader(const uint8_t* data, size_t size, AtpHeader& out) {
    if (data == nullptr || size == 0) return 0;
    AtpHeader h;
    const uint8_t kind = data[0] >> 6;
    switch (kind) {
        case ATP_DATA:
            h.hasSeq = true;
            h.seq = data[0] & ATP_SEQ_MASK;
            out = h;
            return 1;
        case ATP_DATA_OPT:
            if (size < 2) return 0;
            h.hasSeq = true;
            h.seq = data[0] & ATP_SEQ_MASK;
            h.option = data[1];
            out = h;
            return 2;
        case ATP_ACK:
            // Two fixed bytes and a bitmap of at most four; the upper limit also keeps GetBitmap's
            // shifts in range.
            if (size < 2 || size > 6) return 0;
            h.hasAck = true;
            h.ack = data[0] & ATP_SEQ_MASK;
            h.delay = data[1];
            h.bitmap = GetBitmap(data + 2, size - 2);
            out = h;
            return size;
        default: {
            if (size < 4) return 0;
            // Indexed by the length code, the reverse of the choice made in AtpEncodeHeader.
            static constexpr size_t kBytes[4] = {0, 1, 2, 4};
            const size_t bytes = kBytes[data[2] >> 6];
            // The bitmap's length comes from the datagram itself, so the size is tested again
            // before those bytes are read.
            if (size < 4 + bytes) return 0;
            h.hasSeq = true;
            h.seq = data[0] & ATP_SEQ_MASK;
            h.option = data[1];
            h.hasAck = true;
            h.ack = data[2] & ATP_SEQ_MASK;
            h.delay = data[3];
            h.bitmap = GetBitmap(data + 4, bytes);
            out = h;
            return 4 + bytes;
        }
    }
}

uint8_t AtpTimeCode(uint32_t ms) {
    // Rounds to the nearest 32 ms but never below code 1, because an option of 0 means no news: 0
    // and 47 give 1, 48 gives 2, 4064 gives 127.
    if (ms <= 4064) return static_cast<uint8_t>((ms + 16 < 32 ? 32 : ms + 16) / 32);
    // Subtracting 4000 rather than 4064 adds the half step that rounds to the nearest 128 ms: 4127
    // gives 0x80, 4128 gives 0x81. Longer times stop at 0xFF, which decodes to 20320.
    const uint32_t above = ms - 4000 < 16256 ? ms - 4000 : 16256;
    return static_cast<uint8_t>(0x80 | above / 128);
}

uint32_t AtpTimeDecode(uint8_t code) {
    // Codes 127 and 0x80 both decode to 4064, where the two scales meet.
    if (code & 0x80) return uint32_t{code & 0x7Fu} * 128 + 4064;
    return uint32_t{code} * 32;
}
