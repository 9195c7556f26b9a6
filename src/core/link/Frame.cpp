/*
 * Builds the link's byte frames and finds replies in a receive buffer. BuildFrame writes start
 * bytes, command, a low-byte-first length, the payload, an XOR check and an end byte. LocateHeader
 * and ParseReply scan with small state machines that drop back to the first state on any mismatch.
 * LocateHeader judges only the header's length, so the caller knows whether to keep waiting, give
 * up, or take an early one-byte reply. ParseReply then checks the whole frame and copies its
 * payload out.
 */
#include "core/link/Frame.h"

#include <cstring>

namespace vantrel {

// The frame takes length + 7 bytes, so the largest length, 65535, ends at byte 65541 of the
// buffer. A length of 300 goes out as 0x2C then 0x01.
std::uint32_t BuildFrame(std::uint8_t* tx, std::uint8_t command, const std::uint8_t* payload,
                         std::uint16_t length) {
    // Clearing the whole buffer leaves every byte after the end byte zero, whatever an earlier
    // frame left there.
    std::memset(tx, 0, kFrameBufferSize);
    const auto lo = static_cast<std::uint8_t>(length & 0xFF);
    const auto hi = static_cast<std::uint8_t>(length >> 8);
    tx[0] = kFrameStart1;
    tx[1] = kFrameStart2;
    tx[2] = command;
    tx[3] = lo;
    tx[4] = hi;
    // Seeding the check with the XOR of the five header bytes makes it, once the payload is folded
    // in, the XOR of every byte before it.
    std::uint8_t check = hi ^ lo ^ command ^ (kFrameStart1 ^ kFrameStart2);
    for (std::size_t i = 0; i < length; ++i) {
        tx[5 + i] = payload[i];
        check ^= payload[i];
    }
    tx[5 + length] = check;
    tx[6 + length] = kFrameEnd;
    return static_cast<std::uint32_t>(length + kFrameOverhead);
}

// A mismatch in states 1 and 2 does not advance i, so the byte that broke a header is tried again
// as a new start.
HeaderLocation LocateHeader(const std::uint8_t* rx, std::uint32_t expectedTotal,
                            std::uint8_t replyCommand, std::size_t received) {
    const std::size_t end = expectedTotal < kFrameBufferSize ? expectedTotal : kFrameBufferSize;
    const std::size_t arrived = received < kFrameBufferSize ? received : kFrameBufferSize;
    int state = 0;
    std::size_t i = 0;
    while (i < end) {
        const std::uint8_t b = rx[i];
        switch (state) {
            case 0:
                if (b == kFrameStart1) state = 1;
                ++i;
                break;
            case 1:
                if (b == kFrameStart2) {
                    state = 2;
                    ++i;
                } else {
                    state = 0;
                }
                break;
            case 2:
                if (b == replyCommand) {
                    state = 3;
                    ++i;
                } else {
                    state = 0;
                }
                break;
            default: {
                // Both length bytes must be inside the buffer and already received.
                if (i + 1 >= kFrameBufferSize || i + 2 > arrived) return {HeaderSearch::NotFound, 0};
                // Bytes 0x10 0x00 read as 16, which matches an expected total of 23; i - 3 points
                // back at the first start byte.
                const std::uint32_t len = rx[i] + 256u * rx[i + 1];
                if (expectedTotal >= kFrameOverhead && len == expectedTotal - kFrameOverhead) {
                    return {HeaderSearch::Found, i - 3};
                }
                // A zero length asks the caller to stop. Any other length, or a one-byte reply
                // whose end byte (at i + 4) has not arrived, restarts the search.
                if (len == 0) return {HeaderSearch::Abort, 0};
                // An error reply carries only its status byte; waiting for the length we asked
                // for would only run into the time-out.
                if (len == 1 && i + 5 <= arrived) return {HeaderSearch::ShortReply, i - 3};
                state = 0;  // re-examine the low length byte as a possible start
                break;
            }
        }
    }
    return {HeaderSearch::NotFound, 0};
}

// x holds the XOR of the candidate frame's bytes so far. Every failure clears it and returns to
// S0, so a later frame in the buffer can still be found.
std::uint16_t ParseReply(const std::uint8_t* rx, std::uint8_t replyCommand,
                         std::uint16_t expectedLength, std::uint8_t* destination) {
    enum { S0, S1, S2, S3, S4, S5, S6 } state = S0;
    std::uint8_t x = 0;
    std::size_t len = 0;
    std::size_t i = 0;
    while (i < kFrameBufferSize) {
        const std::uint8_t b = rx[i];
        switch (state) {
            case S0:
                if (b == kFrameStart1) {
                    x = kFrameStart1;
                    state = S1;
                } else {
                    x = 0;
                }
                ++i;
                break;
            case S1:
                if (b == kFrameStart2) {
                    x ^= b;
                    state = S2;
                    ++i;
                } else {
                    state = S0;
                    x = 0;
                }
                break;
            case S2:
                if (b == replyCommand) {
                    x ^= b;
                    state = S3;
                    ++i;
                } else {
                    state = S0;
                    x = 0;
                }
                break;
            case S3: {
                bool match = false;
                if (i + 1 < kFrameBufferSize) {
                    len = rx[i] + 256u * rx[i + 1];
                    // Payload, check and end byte must all lie inside the buffer.
                    match = (len == expectedLength || len == 1) && i + 2 + len + 2 <= kFrameBufferSize;
                }
                // The bounds test in S3 also keeps S4's copy and the reads of the check and end
                // bytes inside rx.
                if (match) {
                    x ^= rx[i];
                    x ^= rx[i + 1];
                    state = S4;
                    i += 2;
                } else {
                    state = S0;
                    x = 0;
                }
                break;
            }
            case S4:
                // With len 0 nothing is copied and the next byte is taken as the check.
                for (std::size_t k = 0; k < len; ++k) {
                    destination[k] = rx[i + k];
                    x ^= rx[i + k];
                }
                i += len;
                state = S5;
                break;
            case S5:
                if (b == x) {
                    state = S6;
                    ++i;
                } else {
                    // A failed check leaves 0xFF in the copied bytes, and the scan resumes at the
                    // check byte itself.
                    std::memset(destination, 0xFF, len);
                    state = S0;
                    x = 0;
                }
                break;
            case S6:
                // A mismatching end byte restarts the search one byte further on, unlike the other
                // states.
                if (b == kFrameEnd) return static_cast<std::uint16_t>(len);
                state = S0;
                x = 0;
                ++i;
                break;
        }
    }
    return 0;
}

}  // namespace vantrel
