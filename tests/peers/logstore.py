#!/usr/bin/env python3
"""Reads and writes the dialer's log files ("call.log", "alerts.log") on its own.

The file: "TOLV", format version 1, a 28-byte header (tag, record version, record length,
first, last, appended, capacity; little-endian), then slots of one marker byte (0xCF a record,
0x10 cleared) and record-length bytes each. A call record ("ACTV", 212 bytes) is sequence,
name[64], number[128], transmitted, received, start, end; an alert record ("ALRT", 300 bytes) is
sequence, name[100], number[64], text[128], time.

Commands (texts are code page 1252):
  read FILE                  the header and the records in reading order, one per line:
                             "key value" lines, then "record\\tSLOT\\tSEQ\\t..." with the
                             fields tab-separated
  rebuild FILE OUT           parses every byte of FILE into header and slots and writes OUT
                             from that alone
  create FILE TAG CAPACITY   a new empty log
  append FILE FIELD...       appends a record (call: name number start; alert: text name
                             number time), numbered appended + 1; prints the slot
  end FILE SEQ RX TX END     completes the call record numbered SEQ; prints 1, or 0 when no
                             record of the log has that number
  clear FILE                 empties the log; the count of appended records stays
Exit status 2 for a file that is not a log.
"""
import os
import struct
import sys

MAGIC = b"TOLV"
HEAD = struct.Struct("<4sI")
HEADER = struct.Struct("<4sIiiiii")
RECORD = 0xCF
CLEARED = 0x10
BASE = HEAD.size + HEADER.size

CALL = struct.Struct("<I64s128sIIII")
ALERT = struct.Struct("<I100s64s128sI")
KINDS = {b"ACTV": CALL, b"ALRT": ALERT}


class NotALog(Exception):
    pass


def text(raw):
    return raw.split(b"\0", 1)[0].decode("cp1252", "replace")


def field(value, size):
    data = os.fsencode(value)[: size - 1]  # the argument's bytes, code page 1252 text
    return data + b"\0" * (size - len(data))


class Log:
    def __init__(self, data):
        if len(data) < BASE:
            raise NotALog("too short")
        magic, version = HEAD.unpack_from(data, 0)
        if magic != MAGIC or version != 1:
            raise NotALog("not a log")
        (self.tag, self.record_version, self.record_length, self.first, self.last,
         self.appended, self.capacity) = HEADER.unpack_from(data, HEAD.size)
        if self.record_length <= 0 or self.capacity < 1:
            raise NotALog("bad header")
        self.slots = []  # (marker, record bytes) for every slot the file holds, whole or cut
        at = BASE
        while at < len(data):
            piece = data[at:at + self.slot_size]
            self.slots.append((piece[0], piece[1:]))
            at += self.slot_size

    @property
    def slot_size(self):
        return self.record_length + 1

    def to_bytes(self):
        out = bytearray(HEAD.pack(MAGIC, 1))
        out += HEADER.pack(self.tag, self.record_version, self.record_length, self.first,
                           self.last, self.appended, self.capacity)
        for marker, record in self.slots:
            out.append(marker)
            out += record
        return bytes(out)

    def forward(self, slot):
        return 0 if slot + 1 >= self.capacity else slot + 1

    def reading_order(self):
        """Slots from the oldest to the newest: stops after last, or back at first."""
        slot = self.first
        while slot != -1:
            yield slot
            if slot == self.last:
                break
            slot = self.forward(slot)
            if slot == self.first:
                break

    def record(self, slot):
        if slot >= len(self.slots):
            return None
        marker, raw = self.slots[slot]
        if marker != RECORD or len(raw) != self.record_length:
            return None
        return raw

    def records(self):
        return [(slot, raw) for slot in self.reading_order()
                if (raw := self.record(slot)) is not None]

    def put_slot(self, slot, marker, raw):
        while len(self.slots) <= slot:
            self.slots.append((CLEARED, b"\0" * self.record_length))
        self.slots[slot] = (marker, raw)


def describe(tag, raw):
    if tag == b"ACTV":
        seq, name, number, tx, rx, start, end = CALL.unpack(raw)
        return seq, [text(name), text(number), tx, rx, start, end]
    if tag == b"ALRT":
        seq, name, number, alert, when = ALERT.unpack(raw)
        return seq, [text(name), text(number), text(alert), when]
    return struct.unpack_from("<I", raw)[0], [raw[4:].hex()]


def load(path):
    with open(path, "rb") as f:
        return Log(f.read())


def save(path, log):
    with open(path, "r+b") as f:
        f.seek(0)
        f.write(log.to_bytes())
        f.flush()


def cmd_read(path):
    log = load(path)
    print("tag", log.tag.decode("cp1252"))
    print("record_version", log.record_version)
    print("record_length", log.record_length)
    print("first", log.first)
    print("last", log.last)
    print("appended", log.appended)
    print("capacity", log.capacity)
    for slot, raw in log.records():
        seq, fields = describe(log.tag, raw)
        print("\t".join(["record", str(slot), str(seq)] + [str(f) for f in fields]))


def cmd_rebuild(path, out):
    with open(out, "wb") as f:
        f.write(load(path).to_bytes())


def cmd_create(path, tag, capacity):
    kind = KINDS[tag.encode()]
    data = HEAD.pack(MAGIC, 1) + HEADER.pack(tag.encode(), 1, kind.size, -1, -1, 0,
                                             int(capacity))
    with open(path, "wb") as f:
        f.write(data)


def cmd_append(path, *fields):
    log = load(path)
    seq = (log.appended + 1) & 0xFFFFFFFF
    if log.tag == b"ACTV":
        name, number, start = fields
        raw = CALL.pack(seq, field(name, 64), field(number, 128), 0, 0, int(start), int(start))
    else:
        alert, name, number, when = fields
        raw = ALERT.pack(seq, field(name, 100), field(number, 64), field(alert, 128),
                         int(when))
    slot = 0 if log.last == -1 else log.forward(log.last)
    # The order the dialer keeps: the slot cleared, the header, then the record marker.
    log.put_slot(slot, CLEARED, raw)
    save(path, log)
    log.appended = struct.unpack("<i", struct.pack("<I", seq))[0]
    log.last = slot
    if log.first == -1:
        log.first = slot
    elif log.first == slot:
        log.first = log.forward(slot)
    save(path, log)
    log.put_slot(slot, RECORD, raw)
    save(path, log)
    print(slot)


def cmd_end(path, seq, rx, tx, end):
    log = load(path)
    for slot, raw in log.records():
        number, name, dialed, _, _, start, _ = CALL.unpack(raw)
        if number == int(seq):
            log.put_slot(slot, RECORD,
                         CALL.pack(number, name, dialed, int(tx), int(rx), start, int(end)))
            save(path, log)
            print(1)
            return
    print(0)


def cmd_clear(path):
    log = load(path)
    log.first = log.last = -1
    save(path, log)


def main(argv):
    commands = {"read": cmd_read, "rebuild": cmd_rebuild, "create": cmd_create,
                "append": cmd_append, "end": cmd_end, "clear": cmd_clear}
    if len(argv) < 3 or argv[1] not in commands:
        sys.stderr.write(__doc__)
        return 64
    try:
        commands[argv[1]](*argv[2:])
    except NotALog as e:
        sys.stderr.write("%s: %s\n" % (argv[2], e))
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
