#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/seed-*.

The seeds are the real thing, built from the wire layouts and text formats: data texts (short,
full, with a long history), history lines, comma and name=value lists, format patterns, host
messages of every group (some declaring sizes beyond their record) and tariff answers of every
kind. Run it again after changing a layout; the fuzzers' own finds sit beside the seeds.
"""
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def cp(text):
    return text.encode("cp1251")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def f64(v):
    return struct.pack("<d", v)


def fixed(text, width):
    raw = text if isinstance(text, bytes) else cp(text)
    raw = raw[: width - 1]
    return raw + b"\0" * (width - len(raw))


class Rec:
    """A zero-filled little-endian record written field by field."""

    def __init__(self, size):
        self.b = bytearray(size)

    def put(self, at, data):
        self.b[at : at + len(data)] = data
        return self

    def i32(self, at, v):
        return self.put(at, i32(v))

    def f64(self, at, v):
        return self.put(at, f64(v))

    def text(self, at, width, text):
        return self.put(at, fixed(text, width))

    def bytes(self):
        return bytes(self.b)


# ---- texts ---------------------------------------------------------------------------------

BASE_KEYS = (
    "0=0\r\n1=-1\r\n2=20130305140709\r\n3=20130305140700\r\n50=18991230000000\r\n"
    "99.-1=-1\r\n99.-10=12\r\n99.-11=-1\r\n99.-12=18991230000000\r\n14=-1\r\n"
)
NEW_BLANK = BASE_KEYS + (
    "H.Count=2\r\nH.0=H2013030514\r\nH.1=I0709Создан оператором 12\r\n"
    "4=-1\r\n30=0\r\n99.0=0\r\n"
)
FULL = (
    "0=1\r\n1=77\r\n2=20130301120000\r\n3=20130306090000\r\n50=20130306091500\r\n"
    "99.-1=5\r\n99.-10=12\r\n99.-11=14\r\n99.-12=20130306093000\r\n14=180\r\n"
    "H.Count=4\r\nH.0=H2013030514\r\nH.1=I0709Взят оператором 12\r\n"
    "H.2=I0812Присоединен вызов [Канал=3,АОН=84951112233]\r\nH.3=I1030Архивирован\r\n"
    "4=3\r\n5=Москва\r\n6=495\r\n7=Иванова\r\n8=17\r\n10=4822\r\n11=Тверь\r\n"
    "12=123456,\"65 43\"\r\n13=Петров\r\nDestOper=Сидорова\r\nDestNOrder=42\r\n"
    "15=ПРИМ\r\n16=СРОЧ,УВЕД\r\n17.Count=3\r\n17.0=a = b\r\n17.2= c\r\n"
    "19=84822123456\r\n20=20130306091000\r\n21=20130306091300\r\n22=180\r\n"
    "23=12.50000\r\n25=1.23000\r\n30=7\r\n99.0=1\r\n"
)


def history_lines(entries):
    """Compact history lines: an H line per hour, an I line per entry."""
    texts = [
        "Создан оператором 12",
        "Присоединен вызов [Канал=3,АОН=84951112233]",
        "Отсоединен вызов [Канал=3,АОН=84951112233]",
        "Присоединен вызов [Канал=4,АОН=84951234567,Инф.=транзит]",
        "Отложен",
        "Взят оператором 14",
    ]
    lines = []
    hour = None
    for n in range(entries):
        minutes = n * 7
        h = 14 + minutes // 60
        day = 5 + h // 24
        stamp = "201303%02d%02d" % (day, h % 24)
        if stamp != hour:
            lines.append("H" + stamp)
            hour = stamp
        lines.append("I%02d%02d%s" % (minutes % 60, n % 60, texts[n % len(texts)]))
    return lines


def long_history_text(entries):
    lines = history_lines(entries)
    keys = "".join("H.%d=%s\r\n" % (n, line) for n, line in enumerate(lines))
    return BASE_KEYS + "H.Count=%d\r\n" % len(lines) + keys + "4=0\r\n10=495\r\n12=1234567\r\n"


DATA_TEXTS = {
    "short": "4=0\r\n",
    "new-blank": NEW_BLANK,
    "full": FULL,
    "long-history": long_history_text(600),
    # Old keys, bare line feeds, a lower-case history key, an impossible hour.
    "quirks": "ExecTime=20130417101500\n4=1\n17.Count=2\n17.1=x\nH.Count=2\nh.0=H2013023014\n"
    "H.1=I0102y\r",
}


def seed_texts():
    for name, text in DATA_TEXTS.items():
        write("fuzz_transit_data_text", name, cp(text))
        write("fuzz_lists", "data-" + name, cp(text))
    for name, text in {
        "phones": '111,222,"65 43"',
        "empty-item": '""',
        "blanks": " a, b ,c ",
        "trailing": "a,",
        "quotes": '"a ""b"" c",d e',
        "cache": "84951234567=4951234567,84951234567,+74951234567\r\n",
    }.items():
        write("fuzz_lists", name, cp(text))
    write("fuzz_history_lines", "short", cp("\n".join(history_lines(3))))
    write("fuzz_history_lines", "long", cp("\n".join(history_lines(600))))
    write("fuzz_history_lines", "unordered", cp("H2013030515\nI0000b\nH2013030514\nI5959a\nI0000"))
    for name, pattern in {
        "minutes": "%d:%2.2d",
        "indexed": "%1:s %0:s",
        "widths": "%-10s|%10s|%.3d|%x|%u",
        "talk": "  Разговор %4d:%2.2dс.",
        "short-info": "(%s)%10s -> %s",
        "refusal": 'Номер "%s". Не настроены параметры тарификации!',
        "date": "DD.MM.YYYY HH:NN",
        "talk-info": '"Разговор %4d:%2.2dс. "DD"."MM"."YYYY HH":"NN',
        "compact": "YYYYMMDDHHNNSS",
        "long-date": "dddd d mmmm yyyy hh:nn:ss.zzz am/pm c",
    }.items():
        write("fuzz_format", name, cp(pattern))


# ---- host messages -------------------------------------------------------------------------

CODES = [
    1, 2, 3, 4, 5, 6, 0x30001, 0x30002, 0x30003, 0x3000F, 0x30010, 0x30011, 0x30012, 0x30014,
    0x30015, 0x30016, 0x30017, 0x30018, 0x30019, 0x3001A, 0x3001B, 0x3001C, 0x3001D, 0x3001E,
    0x3001F, 0x30020, 0x30021, 0x30022, 0x30023, 0x30024, 0x30025, 0x30026, 0x30027, 0x30028,
    0x30029, 0x3002A, 0x3002B, 0x3002C, 0x3002D, 0x3002E, 0x30033, 0x30034, 0x30035, 0x3003D,
    0x3003E, 0x3003F, 0x30040, 0x30041, 0x30042, 0x50001, 0x50002, 0x50003, 0x50004,
]


def message(code, record=None, handle=None):
    """One step of fuzz_messages: handle None, "blank" (the first blank created) or a value."""
    out = bytes([CODES.index(code)])
    if handle is None:
        out += b"\0"
    elif handle == "blank":
        out += b"\x01\x00"
    else:
        out += b"\x02" + struct.pack(">I", handle)
    if record is None:
        return out + b"\0"
    return out + b"\x01" + struct.pack(">H", len(record)) + record


def messages_input(steps, answers=b""):
    return struct.pack(">H", len(answers)) + b"".join(steps) + answers


def create(text=None):
    raw = cp(text) if text is not None else b""
    r = Rec(37 + len(raw)).i32(9, 0x100).i32(13, 0x200).i32(17, 5).i32(21, 16)
    if raw:
        r.i32(25, len(raw)).i32(29, 37).put(37, raw)
    return message(2, r.bytes())


def flag_record(arg=0, size=13):
    return Rec(size).i32(9, arg).bytes()


def side_record(side, size=13):
    return Rec(size).put(9, side.encode()).bytes()


def property_record(code, capacity, offset, size, value=None):
    r = Rec(size).i32(9, code).i32(13, capacity).i32(17, offset)
    if value is not None:
        r.put(offset, value)
    return r.bytes()


def blank_messages():
    """Each blank message with a plausible record, keyed by a name."""
    short = Rec(204).put(9, bytes([11]) + b"84951234567").bytes()
    ints = Rec(22 + 12).i32(9, 1).put(13, b"\1").i32(14, 3).put(18, i32(4) + i32(5) + i32(6))
    return {
        "data-text": message(0x30001, Rec(13 + 8192).i32(9, 8192).bytes(), "blank"),
        "get-status": message(0x30002, property_record(14, 4, 21, 25), "blank"),
        "get-sides-short": message(0x30002, property_record(7, 2, 21, 23), "blank"),
        "get-side-value": message(0x30002, property_record(17, 6, 21, 27, b"\0\0\0\0B"), "blank"),
        "set-talk": message(0x30003, property_record(4, 0, 21, 25, i32(5)), "blank"),
        "set-session": message(0x30003, property_record(10, 0, 21, 25, i32(0x300)), "blank"),
        "can-dial": message(0x3000F, flag_record(), "blank"),
        "can-dial-side": message(0x30010, side_record("B"), "blank"),
        "has-call": message(0x30011, side_record("A"), "blank"),
        "resolve": message(0x30012, short, "blank"),
        "form-state": message(0x30014, None, "blank"),
        "changed": message(0x30015, None, "blank"),
        "tick": message(0x30016, None, "blank"),
        "host-value": message(0x30017, flag_record(3), "blank"),
        "attach": message(0x30018, flag_record(0x701), "blank"),
        "detach": message(0x30019, flag_record(0x701), "blank"),
        "call-event": message(0x3001A, Rec(17).i32(9, 0x701).i32(13, 2).bytes(), "blank"),
        "call-updated": message(0x3001B, flag_record(0x702), "blank"),
        "call-state": message(0x3001C, flag_record(0x702), "blank"),
        "call-notify": message(0x3001D, flag_record(0x701), "blank"),
        "can-connect": message(0x3001E, flag_record(0x702), "blank"),
        "dial-list": message(0x3001F, side_record("B", 4425), "blank"),
        "before-connect": message(0x30020, flag_record(), "blank"),
        "conn-start": message(0x30021, None, "blank"),
        "talk-limit": message(0x30022, flag_record(), "blank"),
        "conn-end": message(0x30023, None, "blank"),
        "can-tarificate": message(0x30024, flag_record(), "blank"),
        "start-tarification": message(0x30025, None, "blank"),
        "continue": message(0x30026, flag_record(1), "blank"),
        "talk-time": message(0x30027, Rec(14).i32(9, 65).bytes(), "blank"),
        "show-form": message(0x30028, flag_record(0), "blank"),
        "release-form": message(0x30029, None, "blank"),
        "title": message(0x3002A, Rec(114).bytes(), "blank"),
        "side-info": message(0x3002B, Rec(119).put(13, b"A").bytes(), "blank"),
        "host-notify": message(0x3002C, None, "blank"),
        "call-notify2": message(0x3002D, flag_record(0x701), "blank"),
        "aux": message(0x3002E, flag_record(), "blank"),
        "can-archive": message(0x30033, flag_record(), "blank"),
        "can-annul": message(0x30034, flag_record(), "blank"),
        "can-postpone": message(0x30035, flag_record(), "blank"),
        "archive": message(0x3003D, flag_record(), "blank"),
        "annul": message(0x3003E, flag_record(), "blank"),
        "postpone": message(0x3003F, flag_record(), "blank"),
        "int-array": message(0x30040, ints.bytes(), "blank"),
        "aux2": message(0x30041, flag_record(), "blank"),
        "can-accept": message(0x30042, flag_record(0x701), "blank"),
    }


def class_and_form_messages():
    text = cp(FULL)
    macro = Rec(66 + 64).text(13, 33, "DESTPLACE").i32(54, 64).i32(58, 66).i32(62, 1700)
    macro.put(66, b"\x01" + struct.pack("<H", 61))
    preview = Rec(21 + len(text)).i32(13, len(text)).i32(17, 21).put(21, text)
    info = Rec(1046 + len(text)).i32(1038, len(text)).i32(1042, 1046).put(1046, text)
    return {
        "macro-value": [create(FULL), message(3, macro.bytes(), None)],
        "kinds": [message(4, Rec(17).i32(9, 4).bytes())],
        "macro-help": [message(5, Rec(21 + 2001).i32(9, 1700).i32(13, 2000).i32(17, 21).bytes())],
        "class-param": [message(6, Rec(13).bytes())],
        "release": [create(), message(1, None, "blank"), message(0x30015, None, "blank")],
        "preview": [message(0x50001, preview.bytes())],
        "hide": [message(0x50002, None)],
        "origin": [message(0x50003, Rec(17).bytes())],
        "short-info": [message(0x50004, info.bytes())],
    }


def outside_messages():
    """Records whose declared capacities, lengths and offsets reach past their Size."""
    return {
        "data-text": message(0x30001, Rec(14).i32(9, 100000).bytes(), "blank"),
        "property-offset": message(0x30002, property_record(14, 4, 1000, 21), "blank"),
        "property-capacity": message(0x30002, property_record(7, 4096, 21, 24), "blank"),
        "side-value-offset": message(0x30002, property_record(17, 6, 22, 25), "blank"),
        "set-offset": message(0x30003, property_record(4, 0, 23, 25), "blank"),
        "int-array-count": message(0x30040, Rec(22).i32(14, 1000).bytes(), "blank"),
        "create-text": message(2, Rec(37).i32(17, 5).i32(25, 5000).i32(29, 37).bytes()),
        "macro-area": message(3, Rec(66).i32(54, 4096).i32(58, 60).bytes()),
        "kinds-buffer": message(4, Rec(14).i32(9, 4000).bytes()),
        "macro-help": message(5, Rec(30).i32(9, 1700).i32(13, 4096).i32(17, 21).bytes()),
        "preview-text": message(0x50001, Rec(31).i32(13, 5000).i32(17, 21).bytes()),
        "short-info-text": message(0x50004, Rec(1056).i32(1038, 99999).i32(1042, 1046).bytes()),
    }


def seed_messages():
    yes = b"\x01" * 256  # the host answers every request, with nothing filled in
    for name, step in blank_messages().items():
        write("fuzz_messages", "blank-" + name, messages_input([create(FULL), step]))
    write("fuzz_messages", "blank-all", messages_input([create(NEW_BLANK)] + list(blank_messages().values())))
    write("fuzz_messages", "blank-all-yes",
          messages_input([create(FULL)] + list(blank_messages().values()), yes))
    for name, steps in class_and_form_messages().items():
        write("fuzz_messages", "class-form-" + name, messages_input(steps))
    for name, step in outside_messages().items():
        write("fuzz_messages", "outside-" + name, messages_input([create(), step]))
    write("fuzz_messages", "create-long-history", messages_input([create(long_history_text(600))]))


# ---- tariff answers ------------------------------------------------------------------------

def tariff_record(kind, size):
    """A tariff record as the engine returns it: the head, done, with no error."""
    return Rec(size).i32(0, size).i32(4, kind).i32(12, 0x7FFFFFFF).i32(16, 16).i32(20, 16)


def tariff_answer(record):
    """Host answer 7: yes, the tariff record filled in, the spare byte after it."""
    return b"\x07" + record.bytes() + b"\0"


def text_arg(text):
    """A text argument of fuzz_tariff: a length byte, then bytes (each read OR 0x20)."""
    raw = cp(text)
    assert len(raw) < 40
    return bytes([len(raw)]) + raw


def time_arg():
    return b"\x00\x00"  # a plausible day in 2013


def tariff_seed():
    services = [
        (16, "СРОЧ", "@Срочный"),
        (20, "УВЕД", "^Уведомление"),
        (40, "ВЫЗ", "!12Вызов на дом"),
        (999, "ПЕРЕВ", "@^Перевод"),
        (1000, "ПРИМ", "Примечание"),
        (1999, "ПОВТ", "~Повтор"),
    ]
    items = tariff_record(70, 7660).i32(52, len(services)).i32(56, 60)
    for n, (code, key, name) in enumerate(services):
        at = 60 + n * 76
        items.i32(at, 76).put(at + 4, struct.pack("<H", code))
        items.put(at + 8, cp(key)[:12]).put(at + 24, cp(name)[:48])
    directory = tariff_record(300, 193 + 506).text(48, 129, "8495").i32(181, 0).i32(185, 1)
    directory.i32(189, 193).i32(193, 506).text(197, 17, "8495").text(218, 129, "Москва,Московская обл")
    for n, detail in enumerate(["01,02", "09", "03,04", "05"]):
        directory.text(193 + 158 + 85 * n, 81, detail)
    directory.i32(193 + 498, 1).i32(193 + 502, 30)

    steps = [
        time_arg(),
        b"\x01" + i32(16)[::-1] + i32(16)[::-1],  # identifier 16/16: database index 0
        bytes([7]) + b"\x00" + time_arg(),  # open active
        bytes([2]) + b"\0\0\0\x07" + b"\x01",  # the service list
        bytes([0]) + b"\0\0\0\x03" + text_arg("84951112233") + time_arg() + text_arg("транзит")
        + b"\0\0\0\x01" + b"\0\0\0\0" + b"\0\0\0\x02",  # identify the caller
        bytes([3]) + b"\0\0\0\x0c" + text_arg("СРОЧ") + time_arg() + text_arg("84951234567")
        + b"\0\0\0\x04" + b"\0\0\0\0",  # limit
        bytes([5]) + b"\0\0\0\x0c" + text_arg("СРОЧ") + time_arg() + text_arg("84951234567")
        + b"\0\0\0\x04" + b"\0\0\0\xb4" + b"\0\0\0\0",  # order cost of 180 seconds
        bytes([6]) + b"\0\0\0\x0c" + text_arg("ПРИМ") + time_arg() + text_arg("84951234567")
        + b"\xff\xff\xff\xff" + b"\0\0\0\0",  # services cost
        bytes([8]) + b"\0\0\0\0" + time_arg() + text_arg("84951234567") + text_arg("1234567")
        + text_arg("СРОЧ") + b"\0\0\0\x04",  # create the service
        bytes([9]) + b"\0\0\0\x04" + b"\0\0\0\0" + time_arg() + text_arg("84951234567")
        + text_arg("СРОЧ") + b"\x00",  # start
        bytes([10]) + b"\x00" + b"\0\0\0\x0a" + text_arg("СРОЧ") + b"\0\0\0\0",  # report 10 s
        bytes([10]) + b"\x03" + b"\0\0\0\x41" + text_arg("СРОЧ") + b"\0\0\0\0",  # final, 65 s
        bytes([11]) + b"\0\0\0\x41" + b"\0\0\0\x09" + text_arg("СРОЧ") + b"\0\0\0\0",  # close
        bytes([14]) + b"\0\0\0\0" + text_arg("8495") + b"\x01" + b"\x01",  # point by code
        bytes([16]) + b"\0\0\0\x4d" + text_arg("84951234567"),  # number forms
        bytes([17]),  # the error text
    ]
    answers = [
        tariff_answer(tariff_record(20, 137)),
        tariff_answer(items),
        tariff_answer(tariff_record(5, 263).i32(182, 77).text(190, 65, "495")),
        tariff_answer(tariff_record(71, 1174).i32(1162, 2000)),
        tariff_answer(tariff_record(72, 1206).put(1198, struct.pack("<q", 140000))),
        tariff_answer(tariff_record(31, 1190).put(1178, struct.pack("<q", 10000))),
        tariff_answer(tariff_record(30, 1328).i32(1166, 1).i32(1170, 10).i32(1182, 1900)),
        tariff_answer(tariff_record(40, 1194).i32(1186, 1900)),
        tariff_answer(tariff_record(50, 1146).i32(1118, 1890).put(1126, struct.pack("<q", 5000))),
        tariff_answer(tariff_record(50, 1146).i32(1118, 1835).put(1126, struct.pack("<q", 82500))
                      .i32(1134, 1)),
        tariff_answer(tariff_record(60, 1270).put(1105, struct.pack("<q", 82500)).i32(1113, 9)),
        tariff_answer(directory),
        tariff_answer(tariff_record(25, 401).text(125, 69, "8495").text(194, 69, "495")
                      .text(263, 69, "8495").text(332, 69, "+7495")),
        b"\x03" + i32(199),  # the blank's tariff error code
        b"\x03" + Rec(1046).text(17, 1025, "Отказ тарификатора").bytes()[9:],
    ]
    tail = b"".join(answers)
    write("fuzz_tariff", "order", struct.pack(">H", len(tail)) + b"".join(steps) + tail)
    # The same steps with every answer refused, and with the engine's status set to failed.
    write("fuzz_tariff", "order-refused", struct.pack(">H", 0) + b"".join(steps))
    failed = b"".join(a[:29] + i32(1) + a[33:] if a[0] == 7 else a for a in answers)
    write("fuzz_tariff", "order-failed", struct.pack(">H", len(failed)) + b"".join(steps) + failed)


def main():
    seed_texts()
    seed_messages()
    tariff_seed()
    return 0


if __name__ == "__main__":
    sys.exit(main())
