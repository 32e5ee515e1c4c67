#!/usr/bin/python3
"""Writes the sample tables and index files of examples/.

Run with the system Python (standard library only), after a build:

    /usr/bin/python3 tools/make_examples.py [output-directory [tabulon-check]]

The index files are written as headers over empty trees, then filled with their
tables' keys by `tabulon-check --reindex --apply` (build/tabulon-check unless
another is named), whose backups of the empty ones are removed; a last run of the
check must find every index in step. The output is byte-for-byte the same on every
run: fixed dates, no randomness, nothing taken from the clock or the environment.
The checks read the files back and stop with an error when a layout is wrong.
"""

import datetime
import os
import struct
import subprocess
import sys

# ---------------------------------------------------------------------------
# Tables
# ---------------------------------------------------------------------------

EOF_MARKER = b"\x1a"
TERMINATOR = b"\x0d"


def descriptor(name, ftype, length, decimals):
    """One 32-byte field descriptor as dBASE III stores it."""
    assert 1 <= len(name) <= 10, name
    if ftype == "C":
        # A character field longer than 255 keeps the high byte of its length in
        # the decimals byte (300 = 44 + 1 x 256).
        assert 1 <= length <= 65535
        length_byte, decimals_byte = length & 0xFF, length >> 8
    else:
        assert 1 <= length <= 255
        length_byte, decimals_byte = length, decimals
    # bytes 0-10 name NUL-padded, 11 type, 12-15 reserved (zero on disk),
    # 16 length, 17 decimals, 18-31 reserved
    return struct.pack(
        "<11sc4xBB14x", name.encode("ascii"), ftype.encode("ascii"), length_byte, decimals_byte
    )


def format_value(field, value):
    """The stored bytes of one field value: text as typed, numbers right-aligned."""
    name, ftype, length, decimals = field
    if value is None:
        data = b" " * length
    elif ftype == "C":
        data = value.encode("cp437").ljust(length, b" ")
    elif ftype == "N":
        if isinstance(value, str):
            text = value
        elif decimals:
            # value is a whole number of hundredths (or of 10^-decimals)
            sign = "-" if value < 0 else ""
            whole, frac = divmod(abs(value), 10**decimals)
            text = f"{sign}{whole}.{frac:0{decimals}d}"
        else:
            text = str(value)
        data = text.encode("ascii").rjust(length, b" ")
    elif ftype == "D":
        data = value.strftime("%Y%m%d").encode("ascii")
    elif ftype == "L":
        data = value.encode("ascii")
    elif ftype == "M":
        # the number of the memo's first block in the .DBT file, right-aligned
        data = str(value).encode("ascii").rjust(length, b" ")
    else:
        raise ValueError(ftype)
    assert len(data) == length, (name, value, data)
    return data


def record_bytes(fields, values, deleted=False):
    assert len(values) == len(fields)
    flag = b"*" if deleted else b" "
    return flag + b"".join(format_value(f, v) for f, v in zip(fields, values))


def table_bytes(
    fields,
    records,
    date,
    record_count=None,
    record_length=None,
    end_marker=True,
    version=0x03,
):
    """A dBASE III table: 32-byte header, descriptors, 0x0D, records, 0x1A.

    records holds the raw record bytes (flag first). record_count and
    record_length override the values the header would normally carry; version
    is 0x03, or 0x83 for a table with a .DBT memo file.
    """
    n = len(fields)
    header_length = 32 + 32 * n + 1
    if record_length is None:
        record_length = 1 + sum(f[2] for f in fields)
    if record_count is None:
        record_count = len(records)
    for r in records:
        assert len(r) == record_length, (len(r), record_length)
    year, month, day = date
    # bytes 0 version, 1-3 last update (year - 1900, month, day), 4-7 record count,
    # 8-9 header length, 10-11 record length, 12-31 reserved
    header = struct.pack(
        "<BBBBIHH20x", version, year, month, day, record_count, header_length, record_length
    )
    out = header + b"".join(descriptor(*f) for f in fields) + TERMINATOR
    assert len(out) == header_length
    out += b"".join(records)
    if end_marker:
        out += EOF_MARKER
    return out


def d(text):
    return datetime.date(int(text[0:4]), int(text[4:6]), int(text[6:8]))


# -- CUSTOMER.DBF ------------------------------------------------------------

CUSTOMER_FIELDS = [
    ("CUSTNO", "N", 6, 0),
    ("NAME", "C", 30, 0),
    ("CITY", "C", 20, 0),
    ("BALANCE", "N", 10, 2),
    ("SINCE", "D", 8, 0),
    ("ACTIVE", "L", 1, 0),
    ("NOTES", "M", 10, 0),
]

# CUSTNO, NAME, CITY, BALANCE in cents, SINCE, ACTIVE, NOTES block (None: no memo)
CUSTOMERS = [
    (1001, "Harbour Lane Hardware", "Portsmouth", 124050, "19870312", "T", 1),
    (1002, "Meadowbrook Dairy Co.", "Leicester", 0, "19870629", "T", None),
    (1003, "Alder & Finch Stationers", "York", 38715, "19880104", "T", None),
    (1004, "Castlegate Motors Ltd", "Carlisle", 510000, "19880517", "T", 3),
    (1005, "Brightwater Laundry", "Bath", -2500, "19881121", "T", 4),
    (1006, "M\u00fcller Feinkost GmbH", "Hamburg", 97340, "19890208", "T", None),
    (1007, "Old Mill Bakery", "Norwich", 15620, "19890930", "T", None),
    (1008, "Pennine Office Supplies", "Halifax", 0, "19900115", "F", 6),
    (1009, "Quayside Fish Market", "Grimsby", 41180, "19900703", "F", None),
    (1010, "Riverside Garden Centre", "Shrewsbury", 226475, "19901019", "T", None),
    (1011, "Saint-Aub\u00e9 Vins et Caves", "Lyon", 184900, "19910226", "T", 7),
    (1012, "Thornbury Electrical", "Bristol", 6399, "19910811", "T", None),
    (1013, "Upland Farm Machinery", "Hereford", 892015, "19920404", "T", 9),
    (1014, "Victoria Street Pharmacy", "Chester", 3275, "19921207", "T", None),
    (1015, "Westbrook Printing Works", "Reading", 57830, "19930322", "T", None),
    (1016, "Yew Tree Catering", "Canterbury", 0, "19931030", "T", None),
]
DELETED_CUSTOMER = 1009

# The NOTES memos by their first block in CUSTOMER.DBT. Each takes the blocks up to
# the next one's first: the three long ones two blocks each.
CUSTOMER_MEMOS = {
    1: (
        "Account opened by Mr. Harbour in person, March 1987.\r\n"
        "Delivery to the yard gate only; the shop front has no loading bay.\r\n"
        "Invoices monthly, 30 days net. Credit limit raised to 2,500.00 in\r\n"
        "June 1991 after two years without a late payment.\r\n"
        "\r\n"
        "Contacts:\r\n"
        "\tOrders\tMrs. J. Harbour\r\n"
        "\tAccounts\tMr. P. Dunn (mornings only)\r\n"
        "\r\n"
        "Standing order for the spring season: garden hoses, lawn mower blades and "
        "air filters, to be delivered in the first week of March every year unless "
        "cancelled in writing before the end of January. Prices as in the current "
        "list, less the trade discount agreed in 1989."
    ),
    3: "Prefers delivery on Tuesdays. Ask for Mr. Kendall at the workshop.",
    4: (
        "Disputed invoice 7104 (December 1993): two cartons of fluorescent tubes "
        "arrived broken. Credit note issued 14 January 1994; the balance shown "
        "is after the credit.\r\n"
        "\r\n"
        "Since then every delivery of tubes goes with the carrier's fragile label "
        "and is checked at the door. The driver must wait for the check and take "
        "back any broken carton the same day; the customer signs the delivery "
        "note only after the check. Keep this arrangement until the customer "
        "says otherwise, whoever takes the order. Balance overdue since 11/93: "
        "a reminder went out 2 February 1994."
    ),
    6: "Account closed at the customer's request, January 1994. Do not reopen.",
    7: (
        "Importateur de vins, Lyon. Correspondence in French or English.\r\n"
        "Orders by fax only, confirmed by post. Payment by bank transfer in "
        "sterling; the bank charges are theirs.\r\n"
        "\r\n"
        "Caf\u00e9 and restaurant supplies for their two shops: paper goods, "
        "cleaning materials, light bulbs. Samples of the new copier paper were "
        "sent in March 1994 at their request; follow up in April. They asked "
        "for prices in francs as well, for their own accounts: give them from the "
        "rate of the day of the invoice and say so on the invoice, so that no "
        "one takes them for an offer. The contract runs to the end of 1995."
    ),
    9: "Farm machinery spares. Large orders twice a year; pays on delivery.",
}
MEMO_BLOCK = 512
MEMO_END = b"\x1a\x1a"


def customer_memo_file():
    """CUSTOMER.DBT as dBASE III writes it: a 512-byte header whose bytes 0-3 give
    the next free block, then each memo from its first block on, ended by 0x1A 0x1A
    and padded with NULs to the end of its last block."""
    blocks = sorted(CUSTOMER_MEMOS)
    out = b""
    for i, block in enumerate(blocks):
        data = CUSTOMER_MEMOS[block].encode("cp437") + MEMO_END
        used = (len(data) + MEMO_BLOCK - 1) // MEMO_BLOCK
        following = blocks[i + 1] if i + 1 < len(blocks) else block + used
        assert block + used == following, (block, used, following)
        out += data.ljust(used * MEMO_BLOCK, b"\0")
    next_free = 1 + len(out) // MEMO_BLOCK
    return struct.pack("<I", next_free).ljust(MEMO_BLOCK, b"\0") + out


def customer_table():
    records = []
    for custno, name, city, cents, since, active, memo in CUSTOMERS:
        values = [custno, name, city, cents, d(since), active, memo]
        records.append(record_bytes(CUSTOMER_FIELDS, values, deleted=custno == DELETED_CUSTOMER))
    return table_bytes(CUSTOMER_FIELDS, records, (94, 3, 5), version=0x83)


# -- ORDERS.DBF --------------------------------------------------------------

ORDERS_FIELDS = [
    ("ORDNO", "N", 6, 0),
    ("CUSTNO", "N", 6, 0),
    ("ORDDATE", "D", 8, 0),
    ("AMOUNT", "N", 10, 2),
    ("PAID", "L", 1, 0),
]
ORDER_COUNT = 36


def orders_table():
    customers = [c[0] for c in CUSTOMERS if c[0] != DELETED_CUSTOMER]
    records = []
    day = datetime.date(1993, 11, 2)
    for i in range(ORDER_COUNT):
        ordno = 5001 + i
        custno = customers[(i * 7) % len(customers)]
        day += datetime.timedelta(days=1 + (i * 5) % 4)
        cents = 1850 + (i * 48271) % 215000
        paid = "T" if i < 26 or i % 3 == 0 else "F"
        records.append(record_bytes(ORDERS_FIELDS, [ordno, custno, day, cents, paid]))
    return table_bytes(ORDERS_FIELDS, records, (94, 3, 4))


# -- PRODUCTS.DBF ------------------------------------------------------------

PRODUCTS_FIELDS = [
    ("PRODNO", "C", 8, 0),
    ("DESCR", "C", 300, 0),
    ("PRICE", "N", 9, 2),
]

PRODUCTS = [
    ("HW-1040", "Claw hammer, 16 oz, hickory handle.", 1295),
    (
        "HW-1185",
        "Combination spanner set, 8 pieces, 8 to 19 mm, chrome vanadium steel, "
        "in a roll-up canvas wallet. Replaces HW-1180; the old wallet is no longer "
        "supplied separately.",
        2450,
    ),
    ("EL-2210", "Extension lead, 4 sockets, 5 m cable, switched and fused.", 1899),
    (
        "EL-2305",
        "Fluorescent tube 1500 mm, 58 W, cool white. Sold in cartons of 25 only; "
        "single tubes on request at the counter price. Check the fitting before "
        "ordering: the older 65 W fittings need the starter kit EL-2306 as well.",
        7625,
    ),
    ("GD-3001", "Garden hose 30 m with brass fittings.", 3150),
    (
        "GD-3120",
        "Lawn mower, petrol, 46 cm cut, rear roller, grass box 55 l. Supplied "
        "without oil. Service schedule: blade and air filter every 25 hours, "
        "spark plug every season. Spare blades GD-3121, air filters GD-3122. "
        "Two-year warranty when registered within 30 days of sale.",
        28900,
    ),
    ("OF-4410", "Copier paper A4, 80 g, box of 5 reams.", 1749),
    ("OF-4502", "Lever arch file, foolscap, blue. Pack of 10.", 1120),
]


def products_table():
    records = [
        record_bytes(PRODUCTS_FIELDS, [prodno, descr, cents]) for prodno, descr, cents in PRODUCTS
    ]
    return table_bytes(PRODUCTS_FIELDS, records, (93, 11, 18))


# -- DAMAGED.DBF -------------------------------------------------------------

# The records were written while ITEM was 21 characters wide; afterwards its
# descriptor was cut to 20 without the records being rewritten. The header still
# says 32 bytes per record, the descriptors add up to 1 + 30, so QTY now starts one
# byte early and the last byte of every record belongs to no field.
DAMAGED_FIELDS = [
    ("CODE", "C", 4, 0),
    ("ITEM", "C", 20, 0),
    ("QTY", "N", 6, 0),
]
DAMAGED_RECORD_LENGTH = 32
DAMAGED_WRITTEN_AS = [
    ("CODE", "C", 4, 0),
    ("ITEM", "C", 21, 0),
    ("QTY", "N", 6, 0),
]
DAMAGED_ROWS = [
    ("A100", "Washers M8 zinc", 1200),
    ("A101", "Washers M10 zinc", 850),
    ("A205", "Hex bolts M8 x 40", 400),
    ("B310", "Wood screws 4 x 30 mm", 2500),
    ("B311", "Wood screws 5 x 50 mm", 1800),
    ("C020", "Cable ties 200 mm", 600),
    ("C045", "Insulating tape black", 144),
    ("D900", "Padlock 40 mm brass", 36),
]


def damaged_table():
    records = [record_bytes(DAMAGED_WRITTEN_AS, list(row)) for row in DAMAGED_ROWS]
    return table_bytes(
        DAMAGED_FIELDS, records, (92, 6, 30), record_length=DAMAGED_RECORD_LENGTH
    )


# -- SHORTED.DBF -------------------------------------------------------------

# A copy that stopped early: the header counts 12 invoices, the file holds the
# first 10 and no end-of-file marker.
SHORTED_FIELDS = [
    ("INVNO", "N", 6, 0),
    ("CUSTNO", "N", 6, 0),
    ("INVDATE", "D", 8, 0),
    ("TOTAL", "N", 9, 2),
]
SHORTED_HEADER_COUNT = 12
SHORTED_HELD = 10


def shorted_table():
    records = []
    day = datetime.date(1994, 1, 31)
    for i in range(SHORTED_HELD):
        custno = CUSTOMERS[(i * 3) % len(CUSTOMERS)][0]
        cents = 4200 + (i * 30011) % 120000
        invdate = day + datetime.timedelta(days=i)
        records.append(record_bytes(SHORTED_FIELDS, [7101 + i, custno, invdate, cents]))
    return table_bytes(
        SHORTED_FIELDS,
        records,
        (94, 2, 14),
        record_count=SHORTED_HEADER_COUNT,
        end_marker=False,
    )


# ---------------------------------------------------------------------------
# Index files (headers and empty root pages only: no keys are stored)
# ---------------------------------------------------------------------------


def ntx_index(expression, key_length, unique):
    """A Clipper-style index: a 1024-byte header page and one empty root page."""
    page = 1024
    item_size = key_length + 8  # child page offset (4) + record number (4) + key
    max_items = (page - 2) // (item_size + 2) - 1
    half_page = max_items // 2
    # 0-1 signature, 2-3 update counter, 4-7 root page offset, 8-11 first free page
    # offset (0: none), 12-13 item size, 14-15 key length, 16-17 decimals, 18-19 max
    # items, 20-21 half page, 22-277 key expression, 278 unique flag
    header = struct.pack(
        "<HHiiHHHHH256sB",
        6,
        1,
        page,
        0,
        item_size,
        key_length,
        0,
        max_items,
        half_page,
        expression.encode("ascii"),
        1 if unique else 0,
    ).ljust(page, b"\0")
    # An empty page: item count 0, then the offsets of max_items + 1 item slots
    # within the page, then the slots themselves.
    slots_start = 2 + 2 * (max_items + 1)
    root = struct.pack("<H", 0) + b"".join(
        struct.pack("<H", slots_start + i * item_size) for i in range(max_items + 1)
    )
    assert slots_start + (max_items + 1) * item_size <= page
    root = root.ljust(page, b"\0")
    return header + root


def ndx_index(expression, key_length, numeric, unique):
    """A dBASE III index: a 512-byte header and one empty root page (page 1)."""
    page = 512
    item_size = key_length + 8  # left page number (4) + record number (4) + key
    item_size = (item_size + 3) // 4 * 4
    max_keys = (page - 4) // item_size
    # 0-3 root page number, 4-7 pages in the file, 8-11 reserved, 12-13 key length,
    # 14-15 max keys per page, 16-17 key type (1 numeric), 18-21 key item size,
    # 22 reserved, 23 unique flag, 24-511 key expression
    header = struct.pack(
        "<IIIHHHIBB488s",
        1,
        2,
        0,
        key_length,
        max_keys,
        1 if numeric else 0,
        item_size,
        0,
        1 if unique else 0,
        expression.encode("ascii"),
    )
    assert len(header) == page
    root = struct.pack("<I", 0).ljust(page, b"\0")  # key count 0
    return header + root


NODE = 512
OPT_UNIQUE, OPT_COMPACT, OPT_COMPOUND, OPT_TAG_DIRECTORY = 0x01, 0x20, 0x40, 0x80


def compact_header(root, end_of_file, key_length, options, expression):
    """A compact index header: 512 bytes of header and 512 of expression pool."""
    pool = expression.encode("ascii") + b"\0"
    # 0-3 root node, 4-7 free node list (-1: none), 8-11 end of file, 12-13 key
    # length, 14 options, 15 signature, 502-503 order (0 ascending), 506-507 FOR
    # expression length, 510-511 key expression length
    head = struct.pack("<iiiHBB", root, -1, end_of_file, key_length, options, 1)
    head = head.ljust(502, b"\0")
    head += struct.pack("<HHHHH", 0, 0, 0, 0, len(pool))
    assert len(head) == NODE
    return head + pool.ljust(NODE, b"\0")


def entry_bits(key_length):
    """Bit widths of a compact leaf entry: record number, duplicate and trailing
    counts packed little-endian into whole bytes, at least 16 bits of record number."""
    count_bits = key_length.bit_length()
    entry_bytes = (16 + 2 * count_bits + 7) // 8
    record_bits = entry_bytes * 8 - 2 * count_bits
    return record_bits, count_bits, entry_bytes


def compact_leaf(key_length, keys):
    """A root leaf node holding keys (bytes, record number), in ascending order.

    0-1 attributes (1 root + 2 leaf), 2-3 key count, 4-7 left node, 8-11 right node,
    12-13 free bytes, 14-17 record number mask, 18 duplicate count mask, 19 trailing
    count mask, 20-22 bits for record number, duplicate and trailing count, 23 bytes
    per entry; the entries follow from byte 24, and the key texts, without their
    duplicated leading and blank trailing bytes, fill the node from its end backwards.
    """
    record_bits, count_bits, entry_bytes = entry_bits(key_length)
    entries = b""
    texts = b""
    previous = b""
    for key, record in keys:
        assert len(key) == key_length
        dup = 0
        while dup < len(previous) and dup < len(key.rstrip(b" ")) and previous[dup] == key[dup]:
            dup += 1
        stripped = key.rstrip(b" ")
        trail = key_length - len(stripped)
        stored = stripped[dup:]
        value = record | dup << record_bits | trail << (record_bits + count_bits)
        assert record < 1 << record_bits
        entries += value.to_bytes(entry_bytes, "little")
        texts = stored + texts
        previous = key
    free = NODE - 24 - len(entries) - len(texts)
    assert free >= 0
    node = struct.pack(
        "<HHiiHIBBBBBB",
        3,
        len(keys),
        -1,
        -1,
        free,
        (1 << record_bits) - 1,
        (1 << count_bits) - 1,
        (1 << count_bits) - 1,
        record_bits,
        count_bits,
        count_bits,
        entry_bytes,
    )
    node += entries
    node = node.ljust(NODE - len(texts), b"\0") + texts
    assert len(node) == NODE
    return node


def idx_index(expression, key_length, unique):
    """A compact single index: header at 0, its empty root leaf at 1024."""
    options = OPT_COMPACT | (OPT_UNIQUE if unique else 0)
    size = 2 * NODE + NODE
    return compact_header(2 * NODE, size, key_length, options, expression) + compact_leaf(
        key_length, []
    )


TAG_NAME_LENGTH = 10


def cdx_index(tags):
    """A compound index with a tag directory.

    0      directory header (key length 10, the tag names are its keys)
    1024   directory root leaf: one entry per tag, record number = tag header offset
    1536   first tag: header + expression pool (1024), then its empty root leaf (512)
    3072   second tag, laid out the same way, and so on.
    The directory lists the tags in ascending order of their names.
    """
    tags = sorted(tags)
    tag_span = 2 * NODE + NODE
    first_tag = 3 * NODE
    size = first_tag + tag_span * len(tags)
    body = b""
    directory = []
    for i, (name, expression, key_length, options) in enumerate(tags):
        at = first_tag + i * tag_span
        directory.append((name.encode("ascii").ljust(TAG_NAME_LENGTH, b" "), at))
        body += compact_header(at + 2 * NODE, size, key_length, options, expression)
        body += compact_leaf(key_length, [])
    head = compact_header(
        2 * NODE, size, TAG_NAME_LENGTH, OPT_TAG_DIRECTORY | OPT_COMPOUND | OPT_COMPACT, ""
    )
    out = head + compact_leaf(TAG_NAME_LENGTH, directory) + body
    assert len(out) == size
    return out


ORDERS_TAGS = [
    ("ORDNO", "ORDNO", 8, OPT_COMPOUND | OPT_COMPACT | OPT_UNIQUE),
    ("ORDDATE", "DTOS(ORDDATE)", 8, OPT_COMPOUND | OPT_COMPACT),
]


# ---------------------------------------------------------------------------
# Output and self-check
# ---------------------------------------------------------------------------


def build():
    return {
        "CUSTOMER.DBF": customer_table(),
        "CUSTOMER.DBT": customer_memo_file(),
        "ORDERS.DBF": orders_table(),
        "PRODUCTS.DBF": products_table(),
        "DAMAGED.DBF": damaged_table(),
        "SHORTED.DBF": shorted_table(),
        "CUSTOMER.NTX": ntx_index("CUSTNO", 6, unique=True),
        "ORDERS.NDX": ndx_index("CUSTNO", 8, numeric=True, unique=False),
        "PRODUCTS.IDX": idx_index("PRODNO", 8, unique=False),
        "ORDERS.CDX": cdx_index(ORDERS_TAGS),
    }


def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def i32(b, at):
    return struct.unpack_from("<i", b, at)[0]


def check_table(name, b, count, header_length, record_length, field_sum, size, version=0x03):
    assert b[0] == version, name
    assert i32(b, 4) == count, (name, i32(b, 4))
    assert u16(b, 8) == header_length, (name, u16(b, 8))
    assert u16(b, 10) == record_length, (name, u16(b, 10))
    assert b[header_length - 1] == 0x0D, name
    n = (header_length - 33) // 32
    total = 0
    for i in range(n):
        desc = b[32 + 32 * i : 64 + 32 * i]
        length = desc[16] + (256 * desc[17] if desc[11:12] == b"C" else 0)
        total += length
    assert total == field_sum, (name, total)
    assert len(b) == size, (name, len(b), size)


def check(files):
    c = files["CUSTOMER.DBF"]
    check_table("CUSTOMER.DBF", c, 16, 257, 86, 85, 257 + 16 * 86 + 1, version=0x83)
    assert c[1:4] == bytes([94, 3, 5])
    deleted = [k for k in range(16) if c[257 + 86 * k] == ord("*")]
    assert deleted == [8], deleted
    assert c[-1] == 0x1A
    # the balance of the first customer, right-aligned with two decimals
    assert c[257 + 1 + 6 + 30 + 20 : 257 + 1 + 6 + 30 + 20 + 10] == b"   1240.50"

    # each NOTES value read as a memo reader would: its block, up to 0x1A 0x1A
    dbt = files["CUSTOMER.DBT"]
    assert len(dbt) % MEMO_BLOCK == 0 and struct.unpack_from("<I", dbt, 0)[0] == 10
    assert len(dbt) == 10 * MEMO_BLOCK
    notes = 1 + 6 + 30 + 20 + 10 + 8 + 1
    found = {}
    for k in range(16):
        ref = c[257 + 86 * k + notes : 257 + 86 * k + notes + 10]
        if ref.strip() == b"":
            continue
        block = int(ref)
        text = dbt[block * MEMO_BLOCK :].split(MEMO_END, 1)[0]
        found[block] = text.decode("cp437")
    assert found == CUSTOMER_MEMOS, sorted(found)
    assert len([k for k in range(16) if c[257 + 86 * k + notes : 257 + 86 * k + notes + 10].strip() == b""]) == 10

    o = files["ORDERS.DBF"]
    check_table("ORDERS.DBF", o, ORDER_COUNT, 193, 32, 31, 193 + ORDER_COUNT * 32 + 1)
    assert o[193 : 193 + 7] == b"   5001"  # flag, then ORDNO right-aligned

    p = files["PRODUCTS.DBF"]
    check_table("PRODUCTS.DBF", p, 8, 129, 318, 317, 129 + 8 * 318 + 1)
    descr = p[32 + 32 : 64 + 32]
    assert descr[11:12] == b"C" and descr[16] == 44 and descr[17] == 1

    dmg = files["DAMAGED.DBF"]
    check_table("DAMAGED.DBF", dmg, 8, 129, 32, 30, 129 + 8 * 32 + 1)

    s = files["SHORTED.DBF"]
    check_table("SHORTED.DBF", s, 12, 161, 30, 29, 161 + 10 * 30)
    assert s[-1] != 0x1A

    ntx = files["CUSTOMER.NTX"]
    assert len(ntx) == 2048
    assert u16(ntx, 0) == 6 and i32(ntx, 4) == 1024 and u16(ntx, 12) == 14
    assert u16(ntx, 14) == 6 and u16(ntx, 18) == 62 and u16(ntx, 20) == 31
    assert ntx[22:29] == b"CUSTNO\0" and ntx[278] == 1
    assert u16(ntx, 1024) == 0 and u16(ntx, 1026) == 128

    ndx = files["ORDERS.NDX"]
    assert len(ndx) == 1024
    assert i32(ndx, 0) == 1 and i32(ndx, 4) == 2 and u16(ndx, 12) == 8
    assert u16(ndx, 14) == 31 and u16(ndx, 16) == 1 and i32(ndx, 18) == 16
    assert ndx[23] == 0 and ndx[24:31] == b"CUSTNO\0"

    idx = files["PRODUCTS.IDX"]
    assert len(idx) == 1536
    assert i32(idx, 0) == 1024 and i32(idx, 4) == -1 and i32(idx, 8) == 1536
    assert u16(idx, 12) == 8 and idx[14] == 0x20 and u16(idx, 502) == 0
    assert u16(idx, 510) == 7 and idx[512:519] == b"PRODNO\0"
    assert u16(idx, 1024) == 3 and u16(idx, 1026) == 0
    assert i32(idx, 1028) == -1 and i32(idx, 1032) == -1 and u16(idx, 1036) == 488

    cdx = files["ORDERS.CDX"]
    assert len(cdx) == 4608
    assert i32(cdx, 0) == 1024 and i32(cdx, 4) == -1 and u16(cdx, 12) == 10
    assert cdx[14] == 0xE0
    node = cdx[1024:1536]
    assert u16(node, 0) == 3 and u16(node, 2) == 2
    record_bits, count_bits, entry_bytes = node[20], node[21], node[23]
    assert (record_bits, count_bits, node[22], entry_bytes) == (16, 4, 4, 3)
    assert u16(node, 12) == 488 - 2 * 3 - len(b"ORDDATE") - len(b"NO")
    assert node[24:30] == bytes([0x00, 0x06, 0x30, 0x00, 0x0C, 0x53])
    # decode the directory as a reader of the format would
    end = NODE
    previous = b""
    found = []
    for k in range(u16(node, 2)):
        value = int.from_bytes(node[24 + k * entry_bytes : 24 + (k + 1) * entry_bytes], "little")
        record = value & i32(node, 14)
        dup = (value >> record_bits) & node[18]
        trail = (value >> (record_bits + count_bits)) & node[19]
        stored = 10 - dup - trail
        end -= stored
        key = previous[:dup] + node[end : end + stored] + b" " * trail
        previous = key
        expression = cdx[record + 512 :].split(b"\0", 1)[0]
        assert u16(cdx, record + 510) == len(expression) + 1
        assert i32(cdx, record) == record + 1024
        assert u16(cdx, record + 1024) == 3 and u16(cdx, record + 1026) == 0
        found.append((key, record, expression, cdx[record + 14]))
    assert found == [
        (b"ORDDATE   ", 1536, b"DTOS(ORDDATE)", 0x60),
        (b"ORDNO     ", 3072, b"ORDNO", 0x61),
    ], found
    assert node[30 : end] == b"\0" * (end - 30)


INDEXED_TABLES = ["CUSTOMER.DBF", "ORDERS.DBF", "PRODUCTS.DBF"]


def fill_indexes(out_dir, program):
    """Writes every index's keys from its table with the program's rebuild, removes
    the backups of the empty indexes and has the program find them all in step."""
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is not there: build it first (make), or name another")
    for table in INDEXED_TABLES:
        subprocess.run([program, "--reindex", "--apply", os.path.join(out_dir, table)],
                       check=True, stdout=subprocess.DEVNULL)
    for name in os.listdir(out_dir):
        if name.endswith(".BAK"):
            os.remove(os.path.join(out_dir, name))
    report = subprocess.run([program, out_dir], stdout=subprocess.PIPE, text=True).stdout
    stale = [line for line in report.splitlines() if " index-" in line]
    assert not stale, stale


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples")
    program = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "build", "tabulon-check")
    files = build()
    check(files)
    os.makedirs(out_dir, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    fill_indexes(out_dir, program)
    for name in sorted(files):
        print(f"{os.path.getsize(os.path.join(out_dir, name)):6d}  {name}")


if __name__ == "__main__":
    main()
