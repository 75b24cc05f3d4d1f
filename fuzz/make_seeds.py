#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are small inputs of our own: well-formed documents, broken ones,
byte-order marks, declarations, code pages and hostile encrypted forms. Run
it again after changing it; the files it writes are committed. The encrypted
seeds are made with the openssl command (AES-128-ECB, no padding) and the
library's tail pad.
"""
import pathlib
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"

# The tail pad of crypto/block_cipher.h.
TAIL_PAD = bytes([0x5A, 0x3C, 0x96, 0xE1, 0x0F, 0x78, 0xA5, 0xD2,
                  0x4B, 0x1E, 0xC3, 0x69, 0xF0, 0x87, 0x2D, 0xB4])
KEY = bytes(range(16))
OTHER_KEY = bytes(range(16, 32))


def write(target, name, data):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    (folder / name).write_bytes(data)


def unit(code):
    """One arbitrary UTF-16 unit in the fuzz targets' byte decoding."""
    return bytes([0xFF, code & 0xFF, code >> 8])


def encrypted_form(text, key=KEY):
    data = text.encode("utf-8")
    whole = len(data) - len(data) % 16
    head = b""
    if whole:
        head = subprocess.run(
            ["openssl", "enc", "-aes-128-ecb", "-nopad", "-K", key.hex()],
            input=data[:whole], capture_output=True, check=True).stdout
    tail = bytes(b ^ TAIL_PAD[i] for i, b in enumerate(data[whole:]))
    return (head + tail).hex().upper().encode("ascii")


DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'

XML_SEEDS = {
    "serialised.xml": DECLARATION + '<a x="1">\r\n<b y="2"/>\r\n<c>\r\n<d/>\r\n</c>\r\n</a>\r\n',
    "attribute_forms.xml": "<a b c=\"1\" d = '2' e k=\"1\" k=\"2\" b \"q\" u=1/>text</a>",
    "unended.xml": "<a><b><c></a>",
    "lone_end_tag.xml": "</x><a/>",
    "two_roots.xml": "<a/><b/>",
    "other_nodes.xml": "<?xml version=\"1.0\"?><!-- c > d --><r><![CDATA[ <x> ]]>"
                       "<?pi data?><e t='x>y'/>text &amp; more</r>",
    "doctype.xml": "<!DOCTYPE r [<!ENTITY e 'v'><!ATTLIST r a CDATA #IMPLIED>]><r/>",
    "bad_tags.xml": "<r><1a><!x><!-y><![z><!D></r>",
    "unterminated.xml": '<a><b attr="x',
    "references.xml": '<r a="&amp;&lt;&gt;&quot;&apos;&#x1F600;&#55357;&#65abc;'
                      '&nosuch;&abcdefghij;&AMP;&Eacute;&eacute;&am"/>',
    "empty_tags.xml": "<r><a x=1/><b/ ><c x='1'/><d\t/></r>",
    "odd_names.xml": '<a:b c[1]="1" c="2" {x}="3" = "4"><a:b/>< a/></a:b>',
    "deep.xml": "<a>" * 300 + "</a>" * 300,
    "zero_unit.xml": "<a>\x00<b/></a>",
}

# Shapes the strict loader reads itself, and the edges where it hands a tag
# to the node scanner; the UTF-8 ones are raw bytes, valid or not.
STRICT_SEEDS = {
    "usual_shapes.xml": "<?xml version='1.0'?>\n<r a=\"1\" b = '2'\t c=\"x>y\" >"
                        "<e k=\"1\" k=\"2\" j='&amp;&#65;'/><f\n/><g></g ><h></h/></r>\n<!-- end -->",
    "request_names.xml": '<r x="1" x[2]="2" y]="3" y="4"><a[1]></a><b=1></b><c></c d></r>',
    "odd_tag_names.xml": '<r><a"b c="1"/><d\\e/><f;g></f;g></r>',
    "comments_and_sections.xml": "<?><r><!----><!--->--><![CDATA[]]><![C]]]></r><?a?>",
    "processing_instruction_at_start.xml": "<?>?><r/>",
    "unquoted_after_usual.xml": '<r a="1" b=2 c d="4"/>',
    "mismatch_prefix.xml": "<ab></a>",
    "close_outer.xml": "<a><b></a></b>",
    "text_after_root.xml": "<r/>tail<!-- c --><?p?>",
}

UTF8_SEEDS = {
    "utf8_names.xml": '<\u00e9l\u00e8ve n\u4e2d="\U0001F600 \u00e9"><x\u0416/></\u00e9l\u00e8ve>'
                      .encode("utf-8"),
    "utf8_invalid_in_text.xml": b"<r>\xff\xc3<\xe2\x82/></r>",
    "utf8_invalid_in_value.xml": b'<r a="\xc3(\xed\xa0\x80\xf4\x90\x80\x80"/>',
    "utf8_invalid_in_name.xml": b"<r\xc0\xaf/>",
    "utf8_end_tag_bad_alike.xml": b"<a\xff><b\xc3/></a\xfe>",
}


# Shift_JIS bytes: pairs whose second byte is "\", "[" or "]", pairs that
# decode alike, a "]" of a pair before "]>", lead bytes before markup.
SHIFT_JIS_SEEDS = {
    "sjis_names.xml": b'<\x83\x5c\x83\x74\x83\x67 \x83\x66\x81\x5b\x83\x5e="\x95\x5c\x81\x45" a\x81]="\xb1\x80">'
                      b"<\x87\x90/></\x83\x5c\x83\x74\x83\x67>",
    "sjis_sections.xml": b"<r><![CDATA[\x81]]><b/>]]><!--\x82\xa0--><?p \x82\xa0?>\x82\xa0</r>",
    "sjis_lead_before_markup.xml": b'<r a="\x82"><b>\x82</b></r\x82><a\x87\x90></a\x81\xe0>',
}


def xml_seeds():
    for target in ("fuzz_load_xml", "fuzz_parse_index", "fuzz_strict_load"):
        for name, text in XML_SEEDS.items():
            write(target, name, text)
        write(target, "wide_units.xml",
              b"<" + unit(0xE9) + b"l " + unit(0x4E2D) + b'="' + unit(0xD83D) + unit(0xDE00)
              + unit(0xDC00) + b'"/>')
    for name, text in STRICT_SEEDS.items():
        write("fuzz_strict_load", name, text)
    for name, data in UTF8_SEEDS.items():
        write("fuzz_strict_load", name, data)
    for name, data in SHIFT_JIS_SEEDS.items():
        write("fuzz_strict_load", name, data)


def encrypted_seeds():
    t = "fuzz_encrypted_hex"
    key16 = b"\x00" + KEY  # first byte below 0xC0: key length 16
    small = DECLARATION + '<r a="1">\r\n<c/>\r\n</r>\r\n'
    form = encrypted_form(small)
    write(t, "valid_form", key16 + form)
    write(t, "lower_case_form", key16 + form.lower())
    write(t, "form_and_line_feed", key16 + form + b"\n")
    write(t, "odd_length", key16 + form[:-1])
    write(t, "wrong_key", b"\x00" + OTHER_KEY + form)
    write(t, "non_hex", key16 + b"ZZ-1A? 0x+F")
    write(t, "empty_text", key16)
    write(t, "pad_only", key16 + encrypted_form("<r/>"))
    write(t, "non_ascii_form", key16 + encrypted_form(DECLARATION + '<r a="\u00e9\u4e2d\U0001F600"/>'))
    write(t, "key_length_0", b"\xC0\x00\x00" + form)
    write(t, "key_length_15", b"\xC0\x0F\x00" + KEY[:15] + form)
    write(t, "key_length_65535", b"\xC0\xFF\xFF" + KEY + form)


def file_seeds():
    t = "fuzz_read_file"
    body = '<a x="\u00e9">\u4e2d</a>'
    write(t, "utf8_mark", b"\xEF\xBB\xBF" + (DECLARATION + body).encode("utf-8"))
    write(t, "utf16le_mark", b"\xFF\xFE" + body.encode("utf-16-le"))
    write(t, "utf16be_mark", b"\xFE\xFF" + body.encode("utf-16-be") + b"\x00")
    write(t, "latin1_declared",
          '<?xml version="1.0" encoding="ISO-8859-1"?><a v="\xe9\xff"/>'.encode("latin-1"))
    write(t, "cyrillic_declared",
          '<?XML VERSION="1.0" ENCODING="windows-1251"?><a v="\u0416"/>'.encode("cp1251"))
    write(t, "shift_jis_declared",
          '<?xml version="1.0" encoding="shift_jis"?><a v="\u65e5\u672c"/>'.encode("shift_jis"))
    write(t, "ebcdic_declared",
          '<?xml version="1.0" encoding="IBM037"?><a/>'.encode("latin-1"))
    write(t, "utf7_declared", b'<?xml version="1.0" encoding="utf-7"?><a b="+AAA-+AGE-"/>')
    write(t, "utf16_declared_no_mark",
          '<?xml version="1.0" encoding="UTF-16"?><a/>'.encode("utf-16-le"))
    write(t, "utf32_declared", '<?xml version="1.0" encoding="UTF-32"?><a/>'.encode("latin-1"))
    write(t, "html_meta",
          b'<html><head><meta http-equiv="Content-Type" content="text/html; charset=koi8-r">'
          b"</head><body>\xf7</body></html>")
    write(t, "first_byte_lt", b"<root>\xc3\xa9</root>")
    write(t, "ascii_no_lt", b"hello <a/>")
    write(t, "latin1_no_name", b"\xe9 <a/>")
    write(t, "zero_bytes", b"a\x00b<a>\x00\x00<b/></a>")
    write(t, "mark_only", b"\xEF\xBB\xBF")
    write(t, "single_ff", b"\xFF")
    write(t, "utf16le_odd_length", b"\xFF\xFE<\x00a\x00/\x00>\x00\x00\x00x")


def convert_seeds():
    t = "fuzz_unescape_convert"
    write(t, "unescape_escaped", b"\x00" + b"a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt; tail &am")
    write(t, "unescape_references",
          b"\x00&eacute;&Eacute;&EACUTE;&dArr;&darr;&#x1F600;&#65abc;&#0;&#x;&nosuch;"
          b"&abcdefghij;&#-1;&#x7FFFFFFF;&#99999999999;&lt")
    write(t, "unescape_wide", b"\x00&" + unit(0xE9) + b";&#" + unit(0x661) + b";" + unit(0) + b"&amp;")
    # Converter: the two bytes pick a source and a target name by index.
    write(t, "convert_a", b"\x01\x04\x05" + "h\u00e9llo".encode("utf-8"))
    write(t, "convert_b", b"\x01\x02\x03" + "\u4e2d\U0001F600".encode("utf-16-le") + b"\x00\xd8")
    write(t, "convert_c", b"\x01\x01\x07" + b"\xff\xfe\x00\x00\x41\x00\x00\x00\x00\xd8\x00\x00")
    write(t, "convert_d", b"\x01\x40\x90" + b"\x80\xc3\x41\xe2\x82")
    # MultiByteToWideChar: 0xF0 and a little-endian code page, then the
    # terminated flag, then the bytes.
    write(t, "mb_utf8", b"\x02\xF0\xE9\xFD\x00" + b"h\xc3\xa9\xf0\x9f\x98\x80\xff\xc0\x80\xed\xa0\x80")
    write(t, "mb_shift_jis_terminated", b"\x02\xF0\xA4\x03\x01" + "\u65e5\u672c".encode("shift_jis") + b"\x82")
    write(t, "mb_utf7", b"\x02\xF0\xE8\xFD\x00" + b"+AGEA-+2D3eAA-+")
    write(t, "mb_iso2022jp", b"\x02\xF0\xAC\xC3\x00" + "\u65e5".encode("iso2022_jp") + b"\x1b$")
    # WideCharToMultiByte: the same, then units.
    write(t, "wide_1252", b"\x03\xF0\xE4\x04\x00ab" + unit(0x20AC) + unit(0x4E2D) + unit(0xD83D))
    write(t, "wide_utf8_terminated", b"\x03\xF0\xE9\xFD\x01" + unit(0xD83D) + unit(0xDE00) + unit(0xDC00) + b"x")
    write(t, "wide_932", b"\x03\xF0\xA4\x03\x00" + unit(0x65E5) + unit(0xFF76) + b"a")


def load_file_seeds():
    t = "fuzz_load_file"
    body = '<r a="\u00e9t\u00e9 \u65e5\u672c \U0001F600"><c x="1" b="2"/><![CDATA[x]]><d/></r>\n'
    write(t, "utf8.xml", (DECLARATION + "\n" + body).encode("utf-8"))
    utf16 = '<?xml version="1.0" encoding="UTF-16"?>\n' + body
    write(t, "utf16le_mark.xml", b"\xff\xfe" + utf16.encode("utf-16-le"))
    write(t, "utf16be_mark.xml", b"\xfe\xff" + utf16.encode("utf-16-be"))
    # Pairs whose second bytes are "]" and "\\", right before markup.
    for name, codec, chars in (("shift_jis", "shift_jis", "\u30be\u30bd"), ("gbk", "gbk", "\u4e5a\u4e57"),
                               ("big5", "big5", "\u4e5f\u4e48")):
        head = '<?xml version="1.0" encoding="%s"?>\n' % name
        plain = '<r v="%s]]>" w="%s\\"><%s k="%s"/></r>\n' % (chars, chars[1], chars, chars)
        write(t, name + ".xml", (head + plain).encode(codec))
        markup = ('<!DOCTYPE r [<!ENTITY e "%s">]><r><![CDATA[%s]>]]><c/><!-- %s--></r>\n'
                  % (chars, chars[0], chars[0]))
        write(t, name + "_markup.xml", (head + markup).encode(codec))
    write(t, "windows-1251.xml", '<?xml version="1.0" encoding="windows-1251"?>\n'
          '<\u0434\u043e\u043c \u0438\u043c\u044f="\u0437\u043d\u0430\u0447"/>\n'.encode("cp1251"))
    whole = (DECLARATION + "\n" + body).encode("utf-8")
    write(t, "utf8_cut.xml", whole[:len(whole) // 2])
    write(t, "utf8_zero_and_mark.xml", whole[:50] + b"\x00" + whole[50:60] + b"\xef\xbb\xbf" + whole[60:])
    # Runs of pairs, then a lead byte before a value's closing quote.
    for name, codec, chars in (("gbk", "gbk", "\u4e2d\u6587"), ("big5", "big5", "\u4e2d\u6587"),
                               ("ks_c_5601-1987", "cp949", "\ud55c\uae00")):
        head = ('<?xml version="1.0" encoding="%s"?>\n' % name).encode(codec)
        word = chars.encode(codec)
        write(t, codec + "_lead_before_quote.xml", head + b'<r><c a="' + word * 9 + b' ' + word
              + b'"/><d a="' + word * 4 + b'\x81"/></r>')
    write(t, "shift_jis_lone_lead.xml", '<?xml version="1.0" encoding="Shift_JIS"?>\n<r a="\u65e5">'
          .encode("shift_jis") + b"\x83<c/></r>")


def block_edge_seeds():
    """Elements whose pieces end around the byte pass's steps: attribute
    counts around the sort's sizes (4, 8, 9, 16, 17), names sharing their
    first seven or eight bytes and repeated, names and values of every
    length around 16 and 32 bytes, and runs of two- and three-byte UTF-8
    with single spaces and hyphens and a bad sequence after them."""
    t = "fuzz_strict_load"
    counts = []
    for n in (1, 3, 4, 5, 8, 9, 16, 17, 20):
        names = ["a%02d" % k for k in range(n)][::-1]
        counts.append("<c%s/>" % "".join(' %s="%d"' % (name, k) for k, name in enumerate(names)))
    counts.append('<c abcdefg1="1" abcdefg="2" abcdefgh2="3" abcdefgh1="4" abcdefg1="5"/>')
    counts.append("<c%s/>" % "".join(' n%d="%d" n%d="x"' % (k % 9, k, k % 9) for k in range(18)))
    write(t, "attribute_counts.xml", "<r>%s</r>" % "".join(counts))
    lengths = "".join('<c %s="%s" b="%s"/>' % ("n" * k, "v" * k, "w" * (40 - k)) for k in range(1, 41))
    write(t, "piece_lengths.xml", "<r>%s</r>" % lengths)
    write(t, "piece_at_text_end.xml", '<r><c a="%s"/><d b="%s' % ("v" * 31, "w" * 17))
    words = "\u0441\u043b\u043e\u0432\u043e"
    runs = ['<c a="%s"/>' % " ".join([words] * k) for k in (1, 2, 5)]
    runs.append('<c a="%s-%s %s"/>' % (words, words, words))
    runs += ['<c a="%s" b="x%s"/>' % ("\u65e5" * k, "\u672c" * k) for k in (7, 8, 9, 16, 17)]
    data = ("<r>%s</r>" % "".join(runs)).encode("utf-8")
    write(t, "utf8_runs.xml", data)
    # One bad sequence a file, as the first makes the whole text one for
    # the tolerant path.
    for name, bad in (("overlong", b"\xe0\x80\xaf"), ("surrogate", b"\xed\xa0\x80"), ("cut", b"\xe6\x97")):
        write(t, "utf8_%s_after_runs.xml" % name,
              b'<r><c a="' + ("\u65e5" * 8).encode("utf-8") + bad + b'"/></r>')
    write(t, "utf8_lead_after_words.xml", b'<r><c a="' + (words + " ").encode("utf-8") * 3 + b'\xd0"/></r>')


# The code pages the strict pass reads as bytes, with the codec that writes
# their seeds (the nearest one where the system's table has no codec of its
# own here); fuzz_code_page_load takes the page from the input's first two
# bytes, low byte first, and mends the document when the third is odd.
DOUBLE_BYTE_PAGES = {932: "cp932", 936: "gbk", 949: "cp949", 950: "cp950", 1361: "johab",
                     10001: "shift_jis", 10002: "big5", 10003: "euc_kr", 10008: "gb2312",
                     20932: "euc_jp", 20949: "euc_kr"}
SINGLE_BYTE_PAGES = {708: "iso8859_6", 10000: "mac_roman", 10004: "mac_arabic", 10006: "mac_greek",
                     10007: "mac_cyrillic", 10029: "mac_latin2", 10079: "mac_iceland",
                     10081: "mac_turkish", 20127: "ascii", 20866: "koi8_r", 21866: "koi8_u",
                     28603: "iso8859_13", 28605: "iso8859_15", 38598: "iso8859_8"}
SINGLE_BYTE_PAGES.update({page: "cp%d" % page for page in (
    437, 720, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 864, 865, 866, 869, 874,
    1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258)})
SINGLE_BYTE_PAGES.update({28590 + n: "iso8859_%d" % n for n in range(1, 10)})
# Pages with a seed of every shape; the others have their letters and
# every byte alone.
WHOLE_SEED_PAGES = (874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258)


def decodes(codec, data):
    try:
        return data.decode(codec)
    except UnicodeDecodeError:
        return None


def letters(codec):
    """Bytes 0x80 to 0xFF that decode alone to one letter above ASCII."""
    return [b for b in range(0x80, 0x100)
            if (c := decodes(codec, bytes([b]))) is not None and len(c) == 1 and c.isalpha()]


def pair_table(codec):
    """The lead bytes, and the pairs (lead, trail >= 0x40) that decode to
    one character above ASCII, in the order of their bytes."""
    pairs = []
    for lead in range(0x81, 0x100):
        if decodes(codec, bytes([lead])) is not None:
            continue
        for trail in range(0x40, 0x100):
            c = decodes(codec, bytes([lead, trail]))
            # U+3000 is Johab's 0x8441 here, but no character of the
            # system's table.
            if c is not None and len(c) == 1 and ord(c) >= 0x80 and c != "\u3000":
                pairs.append(bytes([lead, trail]))
    leads = sorted({p[0] for p in pairs})
    return leads, pairs


def code_page_seeds():
    t = "fuzz_code_page_load"
    for page, codec in DOUBLE_BYTE_PAGES.items():
        prefix = page.to_bytes(2, "little") + b"\x00"
        mended = page.to_bytes(2, "little") + b"\x01"
        leads, pairs = pair_table(codec)
        by_trail = {}
        for pair in pairs:
            by_trail.setdefault(pair[1], pair)
        # Pairs whose second byte is ASCII punctuation or a letter: "\\",
        # "[", "]", "@", "|", "`" and the like.
        # EUC pages have none: their pairs stand in.
        ascii_trails = [by_trail[b] for b in b"\\[]@|`^_{}~AZaz" if b in by_trail] or pairs[5:17]
        word = b"".join(pairs[k * 97 % len(pairs)] for k in range(1, 4))
        run = [pairs[k * 31 % len(pairs)] for k in range(17)]
        whole = b"".join(run)
        tricky = b"".join(ascii_trails)
        name = word + b"_" + b"".join(ascii_trails[:2])
        write(t, "cp%d_names.xml" % page, prefix + b'<?xml version="1.0"?>\n<' + name + b" " + word
              + b'="' + whole + b'" a' + tricky + b'="' + tricky + b'" b=\'' + b"".join(run[:9]) + b"'>\n  <"
              + word + b"/>" + whole + b" " + run[0] + b"x" + run[1] + b"\n  <c " + b"".join(ascii_trails[2:4])
              + b'="1">' + tricky + b"</c>\n</" + name + b">\n")
        # A lead byte before each markup byte, at a value's end after a run,
        # and as the file's last byte.
        lead = bytes([leads[0]])
        other = bytes([leads[-1]])
        write(t, "cp%d_lead_before_markup.xml" % page, prefix + b'<r a="' + whole + lead + b'" b=\'' + lead
              + b"' c=\"x" + other + b'"><' + word + lead + b"/><d>" + lead + b"<e/>" + other
              + b"</d><![CDATA[" + word + lead + b"]]><f" + lead + b"=\"1\"/></r" + lead + b">" + lead)
        write(t, "cp%d_lead_at_end.xml" % page, prefix + b'<r a="' + whole + b'"><c b="' + word + lead)
        # Pairs that map to nothing (the default character, or what an
        # undefined pair decodes to), the default "?" itself, and pairs whose
        # second byte is below 0x40.
        unmapped = [bytes([l, t]) for l in leads[:40:3] for t in range(0x40, 0x100)
                    if decodes(codec, bytes([l, t])) is None][:6]
        low = bytes([leads[1], 0x31]) + bytes([leads[2], 0x3F]) + bytes([leads[3], 0x22])
        write(t, "cp%d_unmapped.xml" % page, prefix + b'<r a="' + word + b"".join(unmapped) + word + b'" b="?'
              + run[0] + run[1] + b'?"><c d="' + low + b'"/>' + b"".join(unmapped[:2]) + b"<" + unmapped[0]
              + b"/>" + low + b"</r>")
        # U+30FB: what the Japanese pages decode an undefined pair to, and
        # the character of one pair of their own (an ordinary one elsewhere).
        try:
            dot = "\u30fb".encode(codec)
        except UnicodeEncodeError:
            dot = b""
        if dot:
            write(t, "cp%d_default_character.xml" % page, prefix + b'<r a="' + dot + b'" b="' + word + dot + word
                  + b'"><c' + dot + b' d="' + dot + b'"/>' + dot + b"</r>")
        # Bytes alone (half-width katakana in Shift_JIS) between pairs and
        # ASCII, and a lone ASCII byte between two pairs.
        singles = bytes(letters(codec)[:40])
        if singles:
            write(t, "cp%d_singles.xml" % page, prefix + b'<r a="' + singles + b'" b="' + run[0] + singles[:3]
                  + run[1] + b"a" + run[2] + b' ' + run[3] + b'"><' + singles[:4] + b' ' + singles[4:6]
                  + b'="' + singles[:1] + b'"/>' + singles + b"</r>")
        write(t, "cp%d_references.xml" % page, prefix + b'<r a="' + word + b"&amp;" + word + b'&#x4E2D;&#20013;'
              + b'&lt;" b="&nosuch;' + run[0] + b'&am"><' + word + b' c="&quot;' + tricky + b'&apos;"/>'
              + word + b"&gt;&#65;" + b"".join(run[:3]) + b"&#x;</r>")
        write(t, "cp%d_sections.xml" % page, prefix + b"<r><!--" + whole + b"--><![CDATA[" + by_trail.get(0x5D, word) + b"]]><?p " + word + b"?>" + tricky
              + b"<![CDATA[" + word + b"]>]]></r><!--" + word + b"-->")
        # Mended: any byte above ASCII becomes part of a character, so runs
        # of every length end at every kind of markup.
        noise = bytes(0x80 + (k * 37 + k * k) % 0x80 for k in range(64))
        write(t, "cp%d_mended.xml" % page, mended + b'<r a="' + noise[:17] + b'" b="' + noise[17:18] + b"\" c='"
              + noise[18:21] + b"'><n" + noise[21:26] + b" m" + noise[26:29] + b'="' + noise[29:45] + b'"/>'
              + noise[45:] + b"<![CDATA[" + noise[:9] + b"]]>" + noise[9:10] + b"</r>")
    for page, codec in SINGLE_BYTE_PAGES.items():
        prefix = page.to_bytes(2, "little") + b"\x00"
        mended = page.to_bytes(2, "little") + b"\x01"
        own = bytes(letters(codec))
        if own:
            word = own[:5]
            write(t, "cp%d_names.xml" % page, prefix + b'<?xml version="1.0"?>\n<' + word + b" " + own[5:9]
                  + b'="' + own + b'" a' + own[-2:] + b"='" + own[::-1] + b"'>\n  <" + own[-4:] + b"/>"
                  + own + b"\n</" + word + b">\n")
        every = bytes(range(0x80, 0x100))
        if page in WHOLE_SEED_PAGES:
            write(t, "cp%d_every_byte_mended.xml" % page, mended + b'<r a="' + every + b'"><' + every[::5]
                  + b"/>" + every + b"</r>")
        write(t, "cp%d_every_byte.xml" % page, prefix + b'<r a="' + b" ".join(bytes([b]) for b in every)
              + b'" b="' + every + b'"><c' + every[::7] + b"/>" + every + b"</r>")
        if page in WHOLE_SEED_PAGES:
            word = own[:4]
            write(t, "cp%d_references.xml" % page, prefix + b'<r a="' + word + b"&amp;" + word
                  + b'&#x4E2D;&#233;" b="&nosuch;' + word + b'&am"><' + word + b' c="&quot;' + own
                  + b'&apos;"/>' + word + b"&gt;&#65;</r>")
            write(t, "cp%d_sections.xml" % page, prefix + b"<r><!--" + own + b"--><![CDATA[" + word + b"]]><?p " + word + b"?>"
                  + own + b"</r>")
    # Diacritics before a letter as one pair, and before markup.
    write(t, "cp20269_diacritics.xml", (20269).to_bytes(2, "little") + b'\x00<r\xc1a \xc2e="\xc3o\xc8u\xcbc" b="\xc1">'
          + b"\xc2<c/>\xcfz\xc1\xc1a</r\xc2>")


if __name__ == "__main__":
    xml_seeds()
    encrypted_seeds()
    file_seeds()
    convert_seeds()
    load_file_seeds()
    block_edge_seeds()
    code_page_seeds()
