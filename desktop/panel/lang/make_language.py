#!/usr/bin/env python3
"""Makes one language of the panel's libraries from the English scripts.

  make_language.py LANGUAGE TEXTS.rc OUT.rc OUT_TEXTS.h

OUT.rc is TEXTS.rc with its string tables in LANGUAGE: "EN" keeps them; "XX", the test
language, makes every text "[id]" followed by the text's printf placeholders, each after a
blank ("[2012] %s"), so that tests can tell every text by its identifier. OUT_TEXTS.h defines
TEXT_<id> as each text in LANGUAGE, for the templates of the form library (a page's caption is
its tab title, CAPTION TEXT_4653).

Each text of a string table stands on one line as NUMBER "text" (a comma between them is
allowed); "" is a quote inside a text.
"""
import re
import sys

ENTRY = re.compile(r'^(\s*)(\d+)(\s*,?\s*)"((?:[^"]|"")*)"\s*(//.*)?$')
PLACEHOLDER = re.compile(r"%%|%[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|I64|L)?"
                         r"[diouxXeEfgGcsSpn]")


def test_text(ident, text):
    kept = [p for p in PLACEHOLDER.findall(text) if p != "%%"]
    return "[" + ident + "]" + "".join(" " + p for p in kept)


def main(language, source, out_script, out_header):
    if language not in ("EN", "XX"):
        sys.exit("make_language.py: LANGUAGE is EN or XX, not " + language)
    script = []
    texts = {}
    in_table = False
    with open(source, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            word = line.strip().split("//")[0].strip()
            if word.startswith("STRINGTABLE"):
                in_table = True
            elif in_table and word == "END":
                in_table = False
            elif in_table and word not in ("", "BEGIN", "{", "}"):
                m = ENTRY.match(line)
                if not m:
                    sys.exit("%s:%d: error: a text is NUMBER \"text\" on one line" %
                             (source, number))
                indent, ident, between, text = m.group(1), m.group(2), m.group(3), m.group(4)
                if ident in texts:
                    sys.exit("%s:%d: error: text %s is there twice" % (source, number, ident))
                if language == "XX":
                    text = test_text(ident, text)
                texts[ident] = text
                line = indent + ident + between + '"' + text + '"'
            script.append(line)
    with open(out_script, "w", encoding="utf-8") as f:
        f.write("// Written by make_language.py from %s; edit that, not this.\n" % source)
        f.write("\n".join(script) + "\n")
    with open(out_header, "w", encoding="utf-8") as f:
        f.write("// Written by make_language.py from %s; edit that, not this.\n" % source)
        f.write("#pragma once\n")
        for ident in sorted(texts, key=int):
            f.write('#define TEXT_%s "%s"\n' % (ident, texts[ident]))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
