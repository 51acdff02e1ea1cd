// The data engine of one connection: queueing and taking data, the transmit pass that paces
// segments out one per pass, the arrival of datagrams, selective acknowledgements, and the
// adaptation of pacing and round-trip estimates to what the acknowledgements show.
#include "AtpConnection.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "AtpEngine.h"
#include "transport/WinsockHelpers.h"

namespace {

// Seven times this is 20314, which still fits under kMaxAllowance, so a pacing at its limit yields
// an allowance that needs no cutting.
constexpr uint16_t kMaxPacing = 2902;
constexpr uint32_t kMinAllowance = 32;
constexpr uint32_t kMaxAllowance = 20320;
constexpr uint16_t kMaxRetransmissions = 64;

// The time-out base: at least 128 ms, and never longer than the adaptation makes it (4 times
// the longest delay allowance).
constexpr uint32_t kMinTimeoutBase = 128;
constexpr uint32_t kMaxTimeoutBase = 4 * kMaxAllowance;

// Takes 64 bits so that products such as 28 * o are compared before they are narrowed to 32.
uint32_t Clamp(uint64_t v, uint32_t low, uint32_t high) {
    return static_cast<uint32_t>(v < low ? low : (v > high ? high : v));
}

// Brings a sum or difference of sequence numbers back into range. A negative difference wraps as
// well: Seq(-1) is ATP_SEQ_MASK, so distances can be taken without asking which number is the
// larger.
uint8_t Seq(int v) {
    return static_cast<uint8_t>(v & ATP_SEQ_MASK);
}

}  // namespace

AtpConnection::AtpConnection(AtpEngine* owner) : engine(owner) {}

AtpConnection::~AtpConnection() {
    {
        // Destruction waits until a connection is out of the wheel; this keeps the wheel sound
        // should its last holder let it go earlier.
        std::lock_guard<AtpLock> timer(engine->wheel.lock);
        engine->wheel.Unlink(*this);
    }
    ReleaseRings();
    if (freeSlots != 0) CloseHandle(freeSlots);
    if (inOrder != 0) CloseHandle(inOrder);
    const ws::SOCKET s = socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) ws::closesocket(s);
}

// The lists are linked by slot index through `next` and `prev`, and the slot notes the tag of the
// list it is in. A slot has one pair of links, so it must have left its former list before it is
// appended here.
void AtpConnection::ListAppend(AtpSlotList& list, uint8_t slot) {
    AtpSendSlot& s = send[slot];
    s.next = ATP_NO_SLOT;
    s.prev = list.tail;
    if (list.tail != ATP_NO_SLOT) {
        send[list.tail].next = slot;
    } else {
        list.head = slot;
    }
    list.tail = slot;
    ++list.count;
    s.list = list.tag;
}

void AtpConnection::ListRemove(AtpSlotList& list, uint8_t slot) {
    AtpSendSlot& s = send[slot];
    // A slot that is in the other list, or in none, is left alone. Without this test its links
    // would be cut out of the wrong list and the count would go wrong.
    if (s.list != list.tag) return;
    if (s.prev != ATP_NO_SLOT) {
        send[s.prev].next = s.next;
    } else {
        list.head = s.next;
    }
    if (s.next != ATP_NO_SLOT) {
        send[s.next].prev = s.prev;
    } else {
        list.tail = s.prev;
    }
    --list.count;
    s.next = s.prev = ATP_NO_SLOT;
    s.list = 0;
}

// One count each is enough for several waiters: ReadableWait and WriteableWait put back the count
// they take, which lets the next waiter through as well.
void AtpConnection::WakeWaiters() {
    if (freeSlots != 0) ReleaseSemaphore(freeSlots, 1, nullptr);
    if (inOrder != 0) ReleaseSemaphore(inOrder, 1, nullptr);
}

void AtpConnection::Fail() {
    // The flag is set before the waiters are woken, because they look at it again once their wait
    // returns. Clearing ATP_LINGER before the report keeps a second failure from reporting the end
    // again.
    Set(ATP_DEAD);
    WakeWaiters();
    if (Has(ATP_LINGER)) {
        Clear(ATP_LINGER);
        Set(ATP_FINISHED | ATP_TIMER_STOPPED);
        engine->EndOfConnection(*this, true, pacing);
    }
}

void AtpConnection::ReleaseRings() {
    std::lock_guard<AtpLock> guard(lock);
    for (AtpSendSlot& s : send) {
        // The pool is tested first because the engine may no longer have one when a connection is
        // torn down.
        if (s.buffer != nullptr && engine->sendPool) engine->sendPool->Give(s.buffer);
        s = AtpSendSlot{};
    }
    for (AtpRecvSlot& r : recv) {
        if (r.buffer != nullptr && engine->receivePool) engine->receivePool->Give(r.buffer);
        r = AtpRecvSlot{};
    }
    // The tags must differ from each other and from 0, the mark of a slot in no list: ListRemove
    // goes by them.
    toSend = AtpSlotList{1};
    inFlight = AtpSlotList{2};
    sendCount = 0;
    heldCount = 0;
}

// Sets up the semaphores, the lists and the first timing estimates. With e = 100, f = 40 and u =
// 10: b = 32, o = 100 and g = 60, so rtt and pacing are 100, shortPacing is 75, rtoBase is 2800,
// and the allowances come from 700 for our side and 315 for the peer.
bool AtpConnection::InitialiseState(uint32_t e, uint32_t f, uint32_t u) {
    std::lock_guard<AtpLock> guard(lock);
    // freeSlots starts full and counts the free places in the send ring; inOrder starts at 0 and
    // counts received segments that can be read without a gap.
    freeSlots = CreateSemaphoreW(nullptr, ATP_RING, ATP_RING, nullptr);
    inOrder = CreateSemaphoreW(nullptr, 0, ATP_RING, nullptr);
    if (freeSlots == 0 || inOrder == 0) {
        Set(ATP_DEAD);
        if (freeSlots != 0) CloseHandle(freeSlots);
        if (inOrder != 0) CloseHandle(inOrder);
        freeSlots = inOrder = 0;
        ws::WSASetLastError(WSASYSNOTREADY);
        return false;
    }
    toSend = AtpSlotList{1};
    inFlight = AtpSlotList{2};
    lastSendTick = ATP_NO_TIME;
    highestAcked = 63;
    peerFinSeq = ATP_NO_PEER_FIN;
    dueTime = armedTime = ackDeadline = ATP_NO_TIME;

    // In 64 bits: a slow handshake must not wrap the products round to short times.
    const uint64_t b = std::max<uint32_t>(32, u);
    const uint64_t o = std::max<uint64_t>({e, f, b});
    const uint64_t g = std::max<uint64_t>((uint64_t{e} + 2 * uint64_t{f}) / 3, b);
    rtt = static_cast<uint32_t>(o);
    pacing = static_cast<uint16_t>(std::min<uint64_t>(o, kMaxPacing));
    shortPacing = static_cast<uint16_t>(std::max<uint64_t>(3u * pacing / 4, b));
    ownAllowance = AtpTimeCode(Clamp(7 * o, kMinAllowance, kMaxAllowance));
    rtoBase = Clamp(28 * o, kMinTimeoutBase, kMaxTimeoutBase);
    peerAllowance = static_cast<uint16_t>(Clamp(7 * (3 * g / 4), kMinAllowance, kMaxAllowance));
    // ATP_SEND_ALLOWANCE makes the first segment carry our allowance, and ATP_IDLE lets the first
    // queued data schedule a pass at once.
    Set(ATP_OPEN | ATP_SEND_ALLOWANCE | ATP_IDLE | ATP_TX_QUIET | ATP_RX_QUIET);
    return true;
}

// Returns 1 when a read need not wait, which includes a connection that has ended: the caller then
// finds the reason itself. 0 means the time ran out.
int AtpConnection::ReadableWait(DWORD ms) {
    auto gone = [this] {
        return !Has(ATP_OPEN) || Has(ATP_DEAD | ATP_DESTROYING | ATP_PEER_FIN_READ);
    };
    if (gone() || inOrder == 0) return 1;
    if (WaitForSingleObject(inOrder, ms) == WAIT_OBJECT_0) {
        // The count is put back because this only tests for data. It goes down for good when
        // ReleaseOldestReceived drops a segment.
        ReleaseSemaphore(inOrder, 1, nullptr);
        return 1;
    }
    return gone() ? 1 : 0;
}

int AtpConnection::WriteableWait(DWORD ms) {
    auto gone = [this] { return !Has(ATP_OPEN) || Has(ATP_DEAD | ATP_FIN_ACKED); };
    if (gone() || freeSlots == 0) return 1;
    if (WaitForSingleObject(freeSlots, ms) == WAIT_OBJECT_0) {
        // As in ReadableWait, the count is only tested. QueueData takes the place for good later,
        // so another sender may get it in between.
        ReleaseSemaphore(freeSlots, 1, nullptr);
        return 1;
    }
    return gone() ? 1 : 0;
}

// Cuts the data into segments and appends them to the send ring, waiting up to `ms` for the first
// free place only. The result can be less than `length` when the ring fills or the engine stops.
// With largestDatagram at 1472 a segment holds 1464 bytes, so 3000 bytes become 1464, 1464 and 72.
int AtpConnection::QueueData(const uint8_t* data, int length, DWORD ms, bool endOfStream) {
    // Bytes behind an end of stream would never be accepted by the peer: refused once the end
    // is requested, queued, sent or acknowledged.
    constexpr uint32_t kEnding = ATP_FIN_REQUESTED | ATP_FIN_QUEUED | ATP_FIN_SENT | ATP_FIN_ACKED;
    if (Has(ATP_DEAD) || !Has(ATP_OPEN) || (!endOfStream && length != 0 && Has(kEnding))) {
        ws::WSASetLastError(WSAESHUTDOWN);
        return SOCKET_ERROR;
    }
    // An empty send is not an end of stream; only ending the sending direction queues one.
    if (!endOfStream && length <= 0) return 0;
    if (WriteableWait(ms) == 0) {
        ws::WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    // Checked again because WriteableWait also returns 1 when the connection ends during the wait.
    if (Has(ATP_DEAD) || !Has(ATP_OPEN)) {
        ws::WSASetLastError(WSAESHUTDOWN);
        return SOCKET_ERROR;
    }
    const int segmentMax = static_cast<int>(largestDatagram) - ATP_HEADER_ROOM;
    int queued = 0;
    bool queuedEnd = false;
    for (;;) {
        if (engine->Stopping()) break;
        // Taken while `lock` is not held: this may wait for a buffer, and ProcessAck needs the
        // lock to give send buffers back.
        AtpBuffer* buffer = engine->sendPool->TakeWaiting(engine->stopping_);
        if (buffer == nullptr) break;
        // An end of stream travels as a segment without payload; AcceptSegment recognises it by
        // its zero length.
        const int size = endOfStream ? 0 : std::min(segmentMax, length - queued);
        if (size > 0) std::memcpy(buffer->data + ATP_HEADER_ROOM, data + queued, size);
        buffer->offset = ATP_HEADER_ROOM;
        buffer->length = static_cast<uint16_t>(size);
        // Takes the place for good, without waiting. If another sender was faster, the buffer goes
        // back and the bytes queued so far are reported.
        if (WaitForSingleObject(freeSlots, 0) != WAIT_OBJECT_0) {
            engine->sendPool->Give(buffer);
            break;
        }
        bool full;
        {
            std::lock_guard<AtpLock> guard(lock);
            if (endOfStream && Has(ATP_FIN_QUEUED | ATP_FIN_SENT)) {
                // The caller and an acknowledgement that freed a slot both queue the end of
                // stream: only the first one counts.
                ReleaseSemaphore(freeSlots, 1, nullptr);
                engine->sendPool->Give(buffer);
                queuedEnd = true;
                break;
            }
            // The places in use form one run from sendFirst, so the next free one follows its end.
            // The count taken from freeSlots guarantees that it is free.
            const uint8_t slot = static_cast<uint8_t>((sendFirst + sendCount) % ATP_RING);
            AtpSendSlot& s = send[slot];
            s.buffer = buffer;
            s.flags = ATP_SLOT_QUEUED;
            s.sendInterval = 0;
            if (endOfStream) {
                s.flags |= ATP_SLOT_FIN;
                // Moving from requested to queued under the lock stops ProcessAck from queueing
                // the end of stream again when more places come free.
                Clear(ATP_FIN_REQUESTED);
                Set(ATP_FIN_QUEUED);
                queuedEnd = true;
            }
            ++sendCount;
            ListAppend(toSend, slot);
            full = sendCount == ATP_RING;
        }
        queued += size;
        if (endOfStream || queued >= length || full) break;
    }
    // Done after `lock` is released, since wheel.lock comes first where both are held, as at the
    // end of TransmitPass. A connection that is not idle is picked up by the pass already under
    // way or scheduled.
    if (Has(ATP_IDLE)) engine->wheel.ScheduleNow(*this);
    // ATP_FIN_REQUESTED, if set, is still set here, so ProcessAck tries again when an
    // acknowledgement frees a place.
    if (endOfStream && !queuedEnd) {
        ws::WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    return queued;
}

int AtpConnection::QueueEndOfStream(DWORD ms) {
    // QueueData returns 0 bytes for a queued end of stream; this turns that into 1 for success.
    return QueueData(nullptr, 0, ms, true) == SOCKET_ERROR ? SOCKET_ERROR : 1;
}

// The caller holds `lock`. oldestKept and recvFirst must move together, because AcceptSegment
// files a segment under its number modulo ATP_RING. The wait at the end does not block: it takes
// one count off inOrder to match the segment removed.
void AtpConnection::ReleaseOldestReceived() {
    AtpRecvSlot& r = recv[recvFirst];
    engine->receivePool->Give(r.buffer);
    r = AtpRecvSlot{};
    oldestKept = Seq(oldestKept + 1);
    recvFirst = static_cast<uint8_t>((recvFirst + 1) % ATP_RING);
    --heldCount;
    WaitForSingleObject(inOrder, 0);
}

// Copies from as many in-order segments as fit and returns the bytes copied, or 0 at the peer's
// end of stream. With segments of 1000 and 500 bytes held and room for 1200, the first is copied
// and released, 200 bytes come from the second, and its remaining 300 stay for the next call.
int AtpConnection::TakeData(uint8_t* out, int length, DWORD ms, int flags) {
    auto refused = [this] {
        return !Has(ATP_OPEN) || Has(ATP_DEAD | ATP_DESTROYING | ATP_PEER_FIN_READ);
    };
    if (refused()) {
        ws::WSASetLastError(WSAESHUTDOWN);
        return SOCKET_ERROR;
    }
    if (ReadableWait(ms) == 0) {
        ws::WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    if (length <= 0) {
        ws::WSASetLastError(WSAEMSGSIZE);
        return SOCKET_ERROR;
    }
    if (refused()) {
        ws::WSASetLastError(WSAESHUTDOWN);
        return SOCKET_ERROR;
    }
    const bool peek = (flags & MSG_PEEK) != 0;
    std::unique_lock<AtpLock> guard(lock);
    uint8_t slot = recvFirst;
    uint8_t seq = oldestKept;
    // The semaphore can be ahead of the ring, for instance after WakeWaiters or when another
    // reader was faster. The stray count is used up here, or the next wait would return at once
    // for nothing. Segments held behind a gap do not count as readable.
    if (!(recv[slot].flags & ATP_SLOT_HELD) || seq == nextExpected) {
        guard.unlock();
        WaitForSingleObject(inOrder, 0);
        ws::WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    int copied = 0;
    while (copied < length && seq != nextExpected && (recv[slot].flags & ATP_SLOT_HELD)) {
        AtpRecvSlot& r = recv[slot];
        if (r.flags & ATP_SLOT_FIN) {
            // The end of stream is its own call: the bytes before it first, then 0 once.
            if (copied == 0 && !peek) {
                Set(ATP_PEER_FIN_READ);
                ReleaseOldestReceived();
            }
            break;
        }
        const int n = std::min<int>(length - copied, r.buffer->length);
        std::memcpy(out + copied, r.buffer->data + r.buffer->offset, n);
        copied += n;
        if (peek) {
            // Nothing moves; a peek looks on past a segment only when it took all of it.
            if (n < r.buffer->length) break;
            slot = static_cast<uint8_t>((slot + 1) % ATP_RING);
            seq = Seq(seq + 1);
            continue;
        }
        // A segment read in part stays in the ring with its start moved on, and inOrder keeps its
        // count, so the next reader does not wait.
        if (n < r.buffer->length) {
            r.buffer->offset = static_cast<uint16_t>(r.buffer->offset + n);
            r.buffer->length = static_cast<uint16_t>(r.buffer->length - n);
            break;
        }
        ReleaseOldestReceived();
        slot = recvFirst;
        seq = oldestKept;
    }
    return copied;
}

// True means that the datagram was handed over or may be treated as lost on the way; false makes
// the callers end the connection through Fail.
bool AtpConnection::SendDatagram(const uint8_t* data, size_t length) {
    const ws::SOCKET s = socket.load();
    if (s == INVALID_SOCKET) {
        ws::WSASetLastError(WSAENOTSOCK);
        return false;
    }
    // Waits at most 20 ms for room in the socket; the send is tried whatever the wait says.
    const ws::timeval wait{0, 20000};
    WaitOneSocket(s, true, &wait);
    ws::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ws::htons(peerPort);
    to.sin_addr.s_addr = peerAddress;
    const int sent = ws::sendto(s, reinterpret_cast<const char*>(data), static_cast<int>(length), 0,
                                reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
    // A full send buffer loses this datagram as the network might; the timers send it again.
    if (sent == SOCKET_ERROR && ws::WSAGetLastError() == WSAEWOULDBLOCK) return true;
    return sent == static_cast<int>(length);
}

// One turn of the timer, in three steps: under the wheel's lock it decides whether the turn is
// due, under the connection's lock it sends at most one segment or a lone acknowledgement, and
// under both it sets the next turn. A segment to be sent again goes before a new one.
void AtpConnection::TransmitPass(uint32_t wheelTime) {
    const uint32_t now = AtpNow();
    {
        std::lock_guard<AtpLock> timer(engine->wheel.lock);
        if (Has(ATP_DEAD)) {
            dueTime = armedTime = ATP_NO_TIME;
            Clear(ATP_SCHEDULED);
            return;
        }
        // A due time that differs from the armed one was moved in the meantime. If it is still
        // ahead of now and at least a tick beyond the wheel's time, the connection is put back
        // without sending.
        if (dueTime != armedTime) {
            if (Has(ATP_TIMER_STOPPED)) {
                dueTime = armedTime = ATP_NO_TIME;
                Clear(ATP_SCHEDULED);
                return;
            }
            if (dueTime != ATP_NO_TIME && AtpSigned(dueTime, now) > 0 &&
                AtpSigned(dueTime, wheelTime) >= int32_t{AtpTimerWheel::kTick}) {
                std::lock_guard<AtpLock> guard(lock);
                engine->wheel.ScheduleAt(*this, wheelTime, AcknowledgementOwed());
                return;
            }
        }
        dueTime = armedTime = ATP_NO_TIME;
    }

    AtpHeader header;
    int slotToSend = -1;
    bool sentData = false;
    {
        std::lock_guard<AtpLock> guard(lock);
        // Retransmission of the oldest segment in flight: marked lost, or timed out.
        if (inFlight.count > 0 && !Has(ATP_FIN_ACKED) && inFlight.head != ATP_NO_SLOT) {
            // Looking at the head is enough for time-outs: each segment sent, new or again, is
            // appended at the tail, so the head is the one whose last sending lies furthest back.
            const uint8_t head = inFlight.head;
            AtpSendSlot& s = send[head];
            bool again = false;
            if (s.flags & ATP_SLOT_LOST) {
                s.flags &= ~ATP_SLOT_LOST;
                again = true;
            } else if (retransmissions > kMaxRetransmissions) {
                // More than 64 time-outs have passed without an acknowledgement that ProcessAck
                // accepted, as that would have set the count back to 0. The peer is given up.
                Clear(ATP_SCHEDULED);
                Fail();
                return;
            } else {
                // The time-out grows with each one that goes unanswered. With rtoBase at 2800 it
                // is 2800 at first, then 4200, 5600 and so on up to 18200 after eleven, and 19600
                // from the twelfth on.
                uint32_t timeout = rtoBase;
                if (retransmissions >= 12) {
                    timeout = 7 * rtoBase;
                } else if (retransmissions >= 1) {
                    timeout = (retransmissions + 2u) * rtoBase / 2;
                }
                // The half tick rounds to the nearest turn of the wheel: a segment that is almost
                // due goes now instead of a whole turn late.
                if (AtpElapsed(now, s.sentTick) + AtpTimerWheel::kHalfTick >= timeout) {
                    ++retransmissions;
                    again = true;
                }
            }
            if (again) {
                ListRemove(inFlight, head);
                AtpBuffer* b = s.buffer;
                // Strips the header of the last sending, since the new one may differ in length
                // and acknowledgement. With a 3-byte header, offset 5 and length 103 become 8 and
                // 100 again.
                if (b->offset < ATP_HEADER_ROOM) {
                    b->length = static_cast<uint16_t>(b->length - (ATP_HEADER_ROOM - b->offset));
                    b->offset = ATP_HEADER_ROOM;
                }
                s.flags |= ATP_SLOT_RETRANSMITTED;
                slotToSend = head;
            }
        }
        // A new segment, when nothing is being sent again.
        if (slotToSend < 0 && toSend.count > 0 && !Has(ATP_FIN_ACKED)) {
            const uint8_t head = toSend.head;
            AtpSendSlot& s = send[head];
            // A number is given at the first sending and kept when the segment is sent again.
            // ProcessAck finds the slot as the number modulo ATP_RING, so segments must leave the
            // queue in the order of their slots.
            s.seq = nextSeq;
            nextSeq = Seq(nextSeq + 1);
            ListRemove(toSend, head);
            s.flags = static_cast<uint8_t>((s.flags & ~ATP_SLOT_QUEUED) | ATP_SLOT_SENT);
            if (s.flags & ATP_SLOT_FIN) Set(ATP_FIN_SENT);
            slotToSend = head;
        }
        // A deadline less than a tick away counts as reached, since the next turn would miss it.
        if (ackDeadline != ATP_NO_TIME &&
            AtpSigned(ackDeadline, wheelTime) < int32_t{AtpTimerWheel::kTick})
            Set(ATP_ACK_DUE);
        // BuildAck settles what is owed while it fills the header, so it runs only when that
        // header is sure to be sent: with the segment if there is one, otherwise alone.
        const bool withAck = Has(ATP_ACK_DUE) && BuildAck(header, now);

        bool failed = false;
        if (slotToSend >= 0) {
            AtpSendSlot& s = send[slotToSend];
            header.hasSeq = true;
            header.seq = s.seq;
            header.hasAck = withAck;
            if (Has(ATP_SEND_ALLOWANCE)) {
                header.option = ownAllowance;
                Clear(ATP_SEND_ALLOWANCE);
            }
            uint8_t bytes[ATP_HEADER_MAX];
            const size_t n = AtpEncodeHeader(header, bytes);
            AtpBuffer* b = s.buffer;
            // The header goes directly in front of the payload, so both leave in one call without
            // moving the payload. Offset and length now include it until a retransmission strips
            // it.
            b->offset = static_cast<uint16_t>(b->offset - n);
            b->length = static_cast<uint16_t>(b->length + n);
            std::memcpy(b->data + b->offset, bytes, n);
            failed = !SendDatagram(b->data + b->offset, b->length);
            // Appended even when sending failed, so that the slot is back in a list before Fail
            // runs.
            ListAppend(inFlight, static_cast<uint8_t>(slotToSend));
            s.sendInterval = Has(ATP_TX_QUIET) ? 0 : AtpElapsed(now, lastSendTick);
            lastSendTick = s.sentTick = now;
            Clear(ATP_TX_QUIET);
            sentData = true;
        } else if (withAck) {
            header.hasSeq = false;
            uint8_t bytes[ATP_HEADER_MAX];
            const size_t n = AtpEncodeHeader(header, bytes);
            failed = !SendDatagram(bytes, n);
        }
        if (failed) Fail();
        Clear(ATP_SCHEDULED);
    }

    std::lock_guard<AtpLock> timer(engine->wheel.lock);
    std::lock_guard<AtpLock> guard(lock);
    // Between the two locked parts another thread may have scheduled the connection, for new data
    // or an acknowledgement; that place in the wheel stands.
    if (timerList != ATP_IN_NO_LIST) return;
    if (!sentData) {
        Set(ATP_IDLE);
        if (inFlight.count == 0) Set(ATP_TX_QUIET);
    }
    if (Has(ATP_LINGER | ATP_FINISHED) && !Has(ATP_DEAD)) {
        if (AtpReached(now, closeDeadline)) {
            const bool finished = Has(ATP_FINISHED);
            Clear(ATP_LINGER);
            if (!finished) {
                Set(ATP_LINGER_EXPIRED | ATP_TIMER_STOPPED);
                engine->EndOfConnection(*this, true, pacing);
            }
            return;
        }
        // Brings the deadline forward to the close deadline, so that a quiet connection still gets
        // a turn in time to end its lingering.
        if (ackDeadline == ATP_NO_TIME || AtpSigned(ackDeadline, closeDeadline) > 0)
            ackDeadline = closeDeadline;
    }
    if (Has(ATP_DEAD | ATP_TIMER_STOPPED)) return;
    // Data queued while this pass ran may have found the connection not yet idle, and so not
    // scheduled it: it goes a pacing interval on, like any data waiting.
    const bool waiting = toSend.count > 0 && !Has(ATP_FIN_ACKED);
    // With nothing in flight or waiting, the timer runs on only for lingering or for
    // acknowledgements still pending. Otherwise the connection leaves the wheel until QueueData or
    // AcceptSegment schedules it.
    if (Has(ATP_TX_QUIET) && !waiting) {
        if (!Has(ATP_LINGER) && pendingAcks == 0) return;
        dueTime = ackDeadline;
    } else {
        // The shorter interval applies while few segments are in flight. From wheel time 1000,
        // with 75 and 100 as the intervals, the next turn is at 1075 or 1100.
        dueTime =
            (wheelTime + (inFlight.count < AtpEngine::kInFlightThreshold ? shortPacing : pacing)) &
            ATP_TICK_MASK;
    }
    engine->wheel.ScheduleAt(*this, wheelTime, AcknowledgementOwed());
}

bool AtpConnection::AcknowledgementOwed() const {
    // ATP_ACK_DUE can be set with nothing pending: a duplicate must be answered too, because the
    // peer may have missed the earlier acknowledgement.
    return pendingAcks > 0 || Has(ATP_ACK_DUE);
}

// Sends an owed acknowledgement by itself at once, without waiting for a turn of the timer.
void AtpConnection::FlushAcknowledgement() {
    std::lock_guard<AtpLock> guard(lock);
    if (!AcknowledgementOwed() || Has(ATP_DEAD)) return;
    AtpHeader header;
    BuildAck(header, AtpNow());
    uint8_t bytes[ATP_HEADER_MAX];
    const size_t n = AtpEncodeHeader(header, bytes);
    if (!SendDatagram(bytes, n)) Fail();
}

// Fills in the acknowledgement and settles the counters; the caller holds `lock` and must send the
// header. With highestAcked 4, nextExpected 6 and segments 5, 7 and 8 pending, `newly` is 1 and
// two remain. Segments 7 and 8 set bits 1 and 2, so the bitmap is 6 and pendingAcks stays 2.
bool AtpConnection::BuildAck(AtpHeader& header, uint32_t now) {
    const uint32_t held = AtpElapsed(now, firstUnackedArrival);
    if (pendingAcks == 0) Set(ATP_RX_QUIET);
    const uint8_t n = nextExpected;
    const uint8_t last = Seq(n - 1);
    const uint8_t newly = Seq(last - highestAcked);
    uint32_t bitmap = 0;
    if (newly < pendingAcks) {
        pendingAcks = static_cast<uint8_t>(pendingAcks - newly);
        uint8_t found = 0;
        for (int k = 1; k < ATP_RING && found < pendingAcks; ++k) {
            const uint8_t seq = Seq(n + k);
            const uint8_t slot = seq % ATP_RING;
            // Back at the oldest kept slot, the whole ring has been looked at.
            if (slot == recvFirst) break;
            if ((recv[slot].flags & ATP_SLOT_HELD) && recv[slot].seq == seq) {
                bitmap |= 1u << k;
                ++found;
            }
        }
        pendingAcks = found;
    } else {
        pendingAcks = 0;
        // In a background close both directions must be acknowledged. This is the case where the
        // peer's end comes last; ProcessAck handles the other, and whichever clears ATP_LINGER
        // reports the end.
        if (last == peerFinSeq) {
            Set(ATP_PEER_FIN_ACKED);
            if (Has(ATP_FIN_ACKED) && Has(ATP_LINGER)) {
                Clear(ATP_LINGER);
                Set(ATP_FINISHED | ATP_TIMER_STOPPED);
                engine->EndOfConnection(*this, false, pacing);
            }
        }
    }
    sinceLastAck = 0;
    header.hasAck = true;
    header.ack = n;
    header.delay = AtpTimeCode(held);
    header.bitmap = bitmap;
    Clear(ATP_ACK_DUE);
    highestAcked = last;
    // `held` was taken from the old value above; from here on the hold time counts from this
    // acknowledgement.
    firstUnackedArrival = now;
    // Segments behind a gap stay pending and are reported again after the peer's allowance, until
    // the gap is filled. Without any there is no deadline.
    ackDeadline = pendingAcks > 0 ? ((now + peerAllowance + AtpTimerWheel::kHalfTick) &
                                     AtpTimerWheel::kTimeMask & ATP_TICK_MASK)
                                  : ATP_NO_TIME;
    return true;
}

// Owns the buffer from here on: either AcceptSegment keeps it in the ring and sets the pointer to
// null, or it goes back to the pool at the end.
void AtpConnection::Arrival(AtpBuffer* buffer, uint32_t arrivalTick) {
    AtpHeader header;
    const size_t headerLength =
        Has(ATP_DEAD) ? 0 : AtpDecodeHeader(buffer->data + buffer->offset, buffer->length, header);
    if (headerLength == 0) {
        engine->receivePool->Give(buffer);
        return;
    }
    if (header.hasAck) ProcessAck(header, arrivalTick);
    // While the connection is being destroyed acknowledgements still count, but new data is no
    // longer taken.
    if (header.hasSeq && !Has(ATP_DESTROYING)) {
        buffer->offset = static_cast<uint16_t>(buffer->offset + headerLength);
        buffer->length = static_cast<uint16_t>(buffer->length - headerLength);
        AcceptSegment(buffer, header.seq, header.option, arrivalTick);
    }
    if (buffer != nullptr) engine->receivePool->Give(buffer);
}

void AtpConnection::AcceptSegment(AtpBuffer*& buffer, uint8_t seq, uint8_t option,
                                  uint32_t arrivalTick) {
    bool ackDue = false;
    bool pending;
    uint32_t deadline;
    uint8_t since;
    {
        std::lock_guard<AtpLock> guard(lock);
        // The peer's allowance sets how long an acknowledgement may be held back; 0 means that the
        // header carried none.
        if (option != 0) peerAllowance = static_cast<uint16_t>(AtpTimeDecode(option));
        // A segment one behind oldestKept wraps to ATP_SEQ_MASK, the greatest distance, so the one
        // test against ATP_RING turns away segments already read as well as those too far ahead.
        const uint8_t ahead = Seq(seq - oldestKept);
        const AtpRecvSlot& at = recv[seq % ATP_RING];
        const bool afterEnd =
            Has(ATP_PEER_FIN_READ) || (Has(ATP_PEER_FIN) && ahead >= Seq(peerFinSeq - oldestKept));
        if (ahead >= ATP_RING || afterEnd || (at.flags & ATP_SLOT_HELD)) {
            // The peer sends again what it believes lost, so it is answered without delay. The
            // count also goes into AdaptTiming.
            ++duplicates;
            ackDue = true;
        } else {
            AtpRecvSlot& r = recv[seq % ATP_RING];
            ++heldCount;
            r.flags = ATP_SLOT_HELD | (buffer->length == 0 ? ATP_SLOT_FIN : 0);
            r.buffer = buffer;
            // The ring owns the buffer now; left set, the pointer would make Arrival give it back
            // to the pool while it is still in use.
            buffer = nullptr;
            r.arrivalTick = arrivalTick;
            r.seq = seq;
            r.arrivalInterval = Has(ATP_RX_QUIET) ? 0 : AtpElapsed(arrivalTick, lastArrival);
            Clear(ATP_RX_QUIET);
            lastArrival = arrivalTick;
            // Only the segment that was awaited can make others readable. If 5 arrives while 6 and
            // 7 are held and 8 is missing, the walk counts 3, nextExpected goes from 5 to 8 and
            // inOrder rises by 3. An end of stream is counted too, so that a reader wakes to see
            // it.
            if (seq == nextExpected) {
                uint8_t s = seq;
                int walked = 0;
                for (;;) {
                    const AtpRecvSlot& w = recv[s % ATP_RING];
                    if (!(w.flags & ATP_SLOT_HELD) || w.seq != s) break;
                    ++walked;
                    if (w.flags & ATP_SLOT_FIN) {
                        Set(ATP_PEER_FIN);
                        peerFinSeq = s;
                        ackDue = true;
                        break;
                    }
                    s = Seq(s + 1);
                    if (s % ATP_RING == recvFirst) break;
                }
                nextExpected = Seq(nextExpected + walked);
                ReleaseSemaphore(inOrder, walked, nullptr);
            }
            // The first pending segment sets the deadline; later ones do not put it off.
            if (pendingAcks == 0) {
                firstUnackedArrival = arrivalTick;
                ackDeadline = (arrivalTick + peerAllowance) & ATP_TICK_MASK;
            }
            ++pendingAcks;
            ++sinceLastAck;
        }
        // Copied under the lock, because the scheduling below runs after it is released.
        pending = pendingAcks > 0;
        deadline = ackDeadline;
        since = sinceLastAck;
    }
    // The eighth segment since the last acknowledgement forces one without waiting for the
    // deadline.
    if (ackDue || since > 7) {
        Set(ATP_ACK_DUE);
        if (Has(ATP_IDLE)) engine->wheel.ScheduleNow(*this);
    }
    if (pending && !Has(ATP_SCHEDULED)) engine->wheel.ScheduleAtAckDeadline(*this, deadline);
}

// Takes in an acknowledgement: frees what is covered, notes what arrived out of order, marks the
// holes as lost and passes the measurements to AdaptTiming.
void AtpConnection::ProcessAck(const AtpHeader& header, uint32_t arrivalTick) {
    AtpAckSummary ack;
    ack.delayCode = header.delay;
    int released = 0;
    {
        std::lock_guard<AtpLock> guard(lock);
        if (inFlight.count == 0) return;
        const uint8_t a = header.ack;
        const uint8_t last = Seq(oldestUnacked - 1);
        const uint8_t end = nextSeq;
        // Distances are taken from the number before the oldest unacknowledged one. With
        // oldestUnacked 10 and nextSeq 15, a = 13 gives 4 and releases 10 to 12, and a = 10 gives
        // 1 and releases nothing. Both a = 16, which was not sent, and the outdated a = 8 exceed
        // the limit of 6 and are dropped.
        const uint8_t toA = Seq(a - last);
        if (toA > Seq(end - last)) return;
        ack.inFlightBefore = inFlight.count;

        auto sample = [&](AtpSendSlot& s) {
            int32_t d = AtpSigned(arrivalTick, s.sentTick);
            if (s.flags & ATP_SLOT_RETRANSMITTED) {
                // Which sending the answer is for is unknown: only a time at least a round trip
                // long is believed; else the peer's own hold time, as the time code it is.
                if (!(d > 0 && static_cast<uint32_t>(d) >= rtt))
                    d = static_cast<int32_t>(AtpTimeDecode(header.delay));
            }
            const uint32_t v = d > 0 ? static_cast<uint32_t>(d) : 0;
            ++ack.samples;
            ack.smallest = std::min(ack.smallest, v);
            ack.largest = std::max(ack.largest, v);
        };

        // Cumulatively acknowledged: everything before a.
        released = toA == 0 ? 0 : toA - 1;
        for (int i = 0; i < released; ++i) {
            const uint8_t slot = Seq(oldestUnacked + i) % ATP_RING;
            AtpSendSlot& s = send[slot];
            // A segment acknowledged selectively has already left the list and given its sample,
            // so it is not measured twice.
            if (!(s.flags & ATP_SLOT_SACKED)) {
                ListRemove(inFlight, slot);
                sample(s);
            }
            if (s.buffer != nullptr) engine->sendPool->Give(s.buffer);
            if (s.flags & ATP_SLOT_FIN) {
                Set(ATP_FIN_ACKED);
                // A background close has no reader any more: the peer's end of stream counts
                // once our acknowledgement has covered it, read or not.
                if (Has(ATP_PEER_FIN_READ | ATP_PEER_FIN_ACKED) && Has(ATP_LINGER)) {
                    Clear(ATP_LINGER);
                    Set(ATP_FINISHED | ATP_TIMER_STOPPED);
                    engine->EndOfConnection(*this, false, pacing);
                }
            }
            s = AtpSendSlot{};
        }
        // Moved on before the selective part, which measures its distances from here.
        if (released > 0) oldestUnacked = a;

        // Selective part: bit k stands for segment a + k. Bit 0 would say that the peer holds
        // the very segment it asks for next: it is not believed, or that segment would leave
        // the in-flight list unacknowledged and never be sent again.
        const uint32_t bitmap = header.bitmap & ~1u;
        const uint8_t span = Seq(end - oldestUnacked);
        int k = 0;
        // Stops after the highest bit set, as zeros beyond it say nothing about loss. With a = 10,
        // bits 1 and 3 set and enough segments sent, 11 and 13 are acknowledged while 10 and 12
        // are marked lost, giving two holes.
        for (; k < 32 && (bitmap >> k) != 0; ++k) {
            const uint8_t seq = Seq(a + k);
            if (Seq(seq - oldestUnacked) >= span) break;
            AtpSendSlot& s = send[seq % ATP_RING];
            if (bitmap & (1u << k)) {
                if (!(s.flags & ATP_SLOT_SACKED)) {
                    s.flags |= ATP_SLOT_SACKED;
                    ListRemove(inFlight, seq % ATP_RING);
                    sample(s);
                }
            } else {
                s.flags |= ATP_SLOT_LOST;
                ++ack.holes;
            }
        }
        // The first segment that the acknowledgement says nothing about: if it is still in flight,
        // its age shows that a round trip takes at least that long.
        const uint8_t after = Seq(a + k);
        if (Seq(after - oldestUnacked) < span) {
            const AtpSendSlot& s = send[after % ATP_RING];
            const int32_t age = AtpSigned(arrivalTick, s.sentTick);
            if (s.list == inFlight.tag && age > 0) ack.age = static_cast<uint32_t>(age);
        }

        if (released > 0) {
            sendFirst = static_cast<uint8_t>((sendFirst + released) % ATP_RING);
            sendCount = static_cast<uint8_t>(sendCount - released);
            ReleaseSemaphore(freeSlots, released, nullptr);
        }
        lastAckArrival = arrivalTick;
    }
    // Outside the locked part because QueueData takes the lock itself. The request had been
    // waiting for a place in the ring.
    if (released > 0 && Has(ATP_FIN_REQUESTED)) QueueEndOfStream(0);
    if (ack.holes > 0 && Has(ATP_IDLE)) engine->wheel.ScheduleNow(*this);
    std::lock_guard<AtpLock> guard(lock);
    if (ack.samples > 0 && !Has(ATP_FIN_SENT)) AdaptTiming(ack);
    // Cleared after AdaptTiming, which reads both counts as signs of trouble.
    retransmissions = 0;
    duplicates = 0;
}

// Chooses a new pacing H from the old one G, then corrects the round-trip estimate, and derives
// the allowance and time-out from H. The caller holds `lock`. The cases are tried in order and the
// first that fits decides.
void AtpConnection::AdaptTiming(const AtpAckSummary& ack) {
    const int64_t G = pacing;
    int64_t o = rtt;
    const int64_t u = engine->AverageStep();
    const int64_t maxCode =
        std::max<int64_t>(AtpTimeCode(static_cast<uint32_t>(7 * u)), ack.delayCode);

    // What is still in flight without being acknowledged or reported as a hole: 12 before, 1 hole
    // and 3 samples leave 8.
    const int64_t N = static_cast<uint8_t>(ack.inFlightBefore - ack.holes - ack.samples);
    const int64_t B = previousInFlight;
    // Carries the trend on by half of the last change. From 8 to 12 gives 14 and from 8 to 6 gives
    // 5; a steep fall, such as 9 to 2, gives 0.
    int64_t F;
    if (B > 0) {
        if (N >= B) {
            F = N + (N - B) / 2;
        } else if (N > (B - N) / 2) {
            F = N - (B - N) / 2;
        } else {
            F = 0;
        }
    } else {
        F = N;
    }
    previousInFlight = static_cast<uint16_t>(N);
    const int64_t J = int64_t{duplicates} + ack.holes + ack.samples;
    const int64_t K = retransmissions;

    int64_t H;
    // Much left in flight lengthens the interval, more so when the acknowledgement reported
    // little. With G = 100, F = 8 and J = 6 or more, H is 150; with J = 4, F becomes 10 and H 175.
    if (F > 4) {
        if (J < 6) F += (8 - J) / 2;
        H = (G * F / 4 + G) / 2;
    } else if (K > 0) {
        // After time-outs the interval grows by a quarter for each, up to three: 100 becomes 125,
        // 150 or 175.
        H = G * (std::min<int64_t>(K, 3) + 4) / 4;
    } else if (maxCode < ownAllowance && (ack.samples == 8 || ack.samples == 9)) {
        H = (maxCode * G / ownAllowance + G) / 2;
    } else if (F < 4 && toSend.count > 0 && J >= 6) {
        // Little in flight, data waiting and plenty reported: the interval shrinks by at most a
        // fifth. With G = 100, F = 2 gives 90 and F = 0 gives 80.
        H = (F * G / 4 + 4 * G) / 5;
    } else {
        H = G;
    }

    // A segment older than the estimate raises it by a third of the difference, a shorter sample
    // halves the distance, and otherwise it follows the change in pacing. From 100, an age of 160
    // gives 120 and a sample of 60 gives 80.
    if (ack.age > o) {
        o = (ack.age + 2 * o) / 3;
    } else if (ack.smallest < o) {
        o = (o + ack.smallest) / 2;
    } else {
        o = o + (H - G);
    }

    // The upper limit is tested first and wins even if the engine's average step lies above it, so
    // H fits the 16-bit field.
    if (std::max(H, u) > kMaxPacing) {
        H = kMaxPacing;
    } else if (H < u) {
        H = u;
    }
    if (o < u) o = u;

    // The values below depend on H alone, so they are left as they are while it stays the same.
    // With H = 150, shortPacing is 112, the allowance 1050 and rtoBase 4200.
    if (H != G) {
        pacing = static_cast<uint16_t>(H);
        shortPacing = static_cast<uint16_t>(std::max<int64_t>(3 * H / 4, 32));
        const uint32_t a = Clamp(static_cast<uint32_t>(7 * H), kMinAllowance, kMaxAllowance);
        rtoBase = std::max<uint32_t>(4 * a, kMinTimeoutBase);
        const uint8_t code = AtpTimeCode(a);
        // Compared as time codes, the form in which the peer receives it; the next segment sent
        // carries the new one.
        if (code != ownAllowance) {
            ownAllowance = code;
            Set(ATP_SEND_ALLOWANCE);
        }
    }
    rtt = static_cast<uint32_t>(o);
}
