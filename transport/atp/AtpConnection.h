// One ATP connection: its rings, lists, estimates and state flags, and the data engine that
// runs on it (queueing and taking data, the transmit pass, arrivals and acknowledgements).
// The engine that owns the threads, timer wheel, pools and table is AtpEngine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "AtpBufferPool.h"
#include "AtpLock.h"
#include "AtpTicks.h"
#include "AtpWire.h"
#include "host/sync.h"
#include "host/winsock.h"

class AtpEngine;

// State flags.
inline constexpr uint32_t ATP_OPEN = 0x00000001;
inline constexpr uint32_t ATP_OWN_SOCKET = 0x00000002;
inline constexpr uint32_t ATP_SCHEDULED = 0x00000004;
inline constexpr uint32_t ATP_SEND_ALLOWANCE = 0x00000010;
inline constexpr uint32_t ATP_ACK_DUE = 0x00000020;
inline constexpr uint32_t ATP_IDLE = 0x00000040;
inline constexpr uint32_t ATP_TX_QUIET = 0x00000100;
inline constexpr uint32_t ATP_RX_QUIET = 0x00000200;
inline constexpr uint32_t ATP_PEER_FIN = 0x00002000;
inline constexpr uint32_t ATP_PEER_FIN_READ = 0x00004000;
inline constexpr uint32_t ATP_PEER_FIN_ACKED = 0x00008000;
inline constexpr uint32_t ATP_FIN_REQUESTED = 0x00010000;
inline constexpr uint32_t ATP_FIN_QUEUED = 0x00020000;
inline constexpr uint32_t ATP_FIN_SENT = 0x00040000;
inline constexpr uint32_t ATP_FIN_ACKED = 0x00080000;
inline constexpr uint32_t ATP_TIMER_STOPPED = 0x00100000;
inline constexpr uint32_t ATP_DEAD = 0x01000000;
inline constexpr uint32_t ATP_DESTROYING = 0x02000000;
inline constexpr uint32_t ATP_CLOSING = 0x10000000;
inline constexpr uint32_t ATP_LINGER = 0x20000000;
inline constexpr uint32_t ATP_LINGER_EXPIRED = 0x40000000;
inline constexpr uint32_t ATP_FINISHED = 0x80000000;

// Send slot flags.
inline constexpr uint8_t ATP_SLOT_QUEUED = 0x01;
inline constexpr uint8_t ATP_SLOT_SENT = 0x02;
inline constexpr uint8_t ATP_SLOT_LOST = 0x04;
inline constexpr uint8_t ATP_SLOT_RETRANSMITTED = 0x08;
inline constexpr uint8_t ATP_SLOT_HELD = 0x10;  // receive slots
inline constexpr uint8_t ATP_SLOT_FIN = 0x40;
inline constexpr uint8_t ATP_SLOT_SACKED = 0x80;

inline constexpr int ATP_RING = 32;
inline constexpr uint8_t ATP_NO_SLOT = 255;
inline constexpr uint8_t ATP_NO_PEER_FIN = 192;
// Which timer list a connection is in: none, the ready list, or slot 0 to 255.
inline constexpr int16_t ATP_IN_NO_LIST = -1;
inline constexpr int16_t ATP_IN_READY_LIST = 256;

struct AtpSendSlot {
    AtpBuffer* buffer = nullptr;
    uint32_t sentTick = 0;
    uint32_t sendInterval = 0;
    uint8_t seq = 0;
    uint8_t flags = 0;
    uint8_t next = ATP_NO_SLOT;
    uint8_t prev = ATP_NO_SLOT;
    uint8_t list = 0;  // which slot list holds it: 0 none, else the list's tag
};

struct AtpRecvSlot {
    AtpBuffer* buffer = nullptr;
    uint32_t arrivalTick = 0;
    uint32_t arrivalInterval = 0;
    uint8_t seq = 0;
    uint8_t flags = 0;
};

struct AtpSlotList {
    uint8_t tag = 0;
    uint8_t head = ATP_NO_SLOT;
    uint8_t tail = ATP_NO_SLOT;
    uint8_t count = 0;
};

// What one acknowledgement told us, for adapting the timing.
struct AtpAckSummary {
    uint16_t inFlightBefore = 0;
    uint16_t holes = 0;
    uint16_t samples = 0;
    uint32_t smallest = 0xFFFFFFFFu;
    uint32_t largest = 0;
    uint32_t age = 0;
    uint8_t delayCode = 0;
};

class AtpConnection : public std::enable_shared_from_this<AtpConnection> {
public:
    explicit AtpConnection(AtpEngine* engine);
    ~AtpConnection();
    AtpConnection(const AtpConnection&) = delete;
    AtpConnection& operator=(const AtpConnection&) = delete;

    // Flags are read without the connection lock by the waits and the timer; each change is
    // one atomic step.
    uint32_t Flags() const { return flags_.load(); }
    bool Has(uint32_t f) const { return (flags_.load() & f) != 0; }
    void Set(uint32_t f) { flags_.fetch_or(f); }
    void Clear(uint32_t f) { flags_.fetch_and(~f); }

    // Caller side. Results as the exports give them: -1 with the Winsock error set.
    int QueueData(const uint8_t* data, int length, DWORD ms, bool endOfStream = false);
    int TakeData(uint8_t* buffer, int length, DWORD ms, int flags);
    int ReadableWait(DWORD ms);
    int WriteableWait(DWORD ms);

    // Receiver thread: one datagram on the connection's socket (already read into `buffer`,
    // which this takes over).
    void Arrival(AtpBuffer* buffer, uint32_t arrivalTick);
    // Sender thread: one transmit pass; `wheelTime` is the pass's wheel time.
    void TransmitPass(uint32_t wheelTime);

    // Set-up's results: the estimates and flags of an open connection (e handshake round
    // trip, f server interval, u average timer step).
    bool InitialiseState(uint32_t e, uint32_t f, uint32_t u);
    // Marks the connection dead; a lingering close then ends with the abort flag.
    void Fail();
    // Wakes callers waiting on the two semaphores, so that they find the connection gone.
    void WakeWaiters();
    // Gives every buffer still in the rings back to the pools and empties them.
    void ReleaseRings();
    // Whether acknowledgements are held or due (under the connection lock).
    bool AcknowledgementOwed() const;
    // Sends an acknowledgement owed now, before a close stops the connection's timer.
    void FlushAcknowledgement();
    // Queues the end-of-stream segment (waiting up to ms for a send slot): 1, or -1 with the
    // error (10035 when the ring is full).
    int QueueEndOfStream(DWORD ms);

    AtpEngine* const engine;

    // Timer links, guarded by the wheel's lock.
    AtpConnection* timerNext = nullptr;
    AtpConnection* timerPrev = nullptr;
    int16_t timerList = ATP_IN_NO_LIST;
    uint32_t dueTime = ATP_NO_TIME;
    uint32_t armedTime = ATP_NO_TIME;
    uint32_t closeDeadline = 0;

    uint32_t peerAddress = 0;  // network order
    uint16_t peerPort = 0;     // host order
    std::atomic<ws::SOCKET> socket{INVALID_SOCKET};
    AtpLock lock;

    // Send ring.
    HANDLE freeSlots = 0;
    uint8_t sendCount = 0;
    uint8_t oldestUnacked = 0;
    uint8_t sendFirst = 0;
    AtpSendSlot send[ATP_RING];
    uint8_t nextSeq = 0;
    AtpSlotList toSend{1};
    AtpSlotList inFlight{2};
    uint32_t lastSendTick = ATP_NO_TIME;
    uint32_t rtoBase = 0;
    uint16_t retransmissions = 0;
    uint16_t pacing = 0;
    uint16_t shortPacing = 0;
    uint16_t previousInFlight = 0;

    // Receive ring.
    HANDLE inOrder = 0;
    uint8_t heldCount = 0;
    uint8_t oldestKept = 0;
    uint8_t recvFirst = 0;
    AtpRecvSlot recv[ATP_RING];
    uint8_t highestAcked = 63;
    uint8_t nextExpected = 0;
    uint8_t peerFinSeq = ATP_NO_PEER_FIN;
    uint8_t pendingAcks = 0;
    uint8_t sinceLastAck = 0;
    uint8_t duplicates = 0;
    uint32_t lastArrival = 0;
    uint32_t lastAckArrival = 0;
    uint32_t firstUnackedArrival = 0;
    uint32_t ackDeadline = ATP_NO_TIME;
    uint32_t rtt = 0;
    uint8_t ownAllowance = 0;
    uint16_t peerAllowance = 0;
    uint32_t largestDatagram = 0;

    // Set once the connection is queued for destruction, so that it is queued only once.
    std::atomic<bool> queuedForDestruction{false};
    // The 32-bit handle the exports know it by (0 when it has none).
    uint32_t handle = 0;

private:
    void ListAppend(AtpSlotList& list, uint8_t slot);
    void ListRemove(AtpSlotList& list, uint8_t slot);
    bool BuildAck(AtpHeader& header, uint32_t now);
    // The reader is done with the oldest segment kept: its buffer goes back, the ring moves on.
    void ReleaseOldestReceived();
    void ProcessAck(const AtpHeader& header, uint32_t arrivalTick);
    void AcceptSegment(AtpBuffer*& buffer, uint8_t seq, uint8_t option, uint32_t arrivalTick);
    void AdaptTiming(const AtpAckSummary& ack);
    bool SendDatagram(const uint8_t* data, size_t length);

    std::atomic<uint32_t> flags_{0};
};
