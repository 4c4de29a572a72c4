#!/usr/bin/env python3
"""Writes the inputs of the differential script corpus.

The corpus pins the interpreter's answers: every script case of
tests/data/scripts, the ScriptDeData fuzz seeds, the benchmark scripts and a
few thousand generated scripts (a share of them damaged on purpose), each
with a small data text. This tool writes one line per input,
"script<TAB>data", to tests/interpreter/data/differential.corpus; the
expected answers are then added by the interpreter test binary:

    tests/interpreter/make_differential_corpus.py
    KOVRA_RECORD_DIFFERENTIAL=1 build/default/tests/kovra_interpreter_tests \\
        --gtest_filter='DifferentialCorpus.*'

Texts are stored as UTF-16 code units; "\\\\", "\\t", "\\n", "\\r" and
"\\uXXXX" (any unit outside printable ASCII) escape them.
"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(HERE, "data", "differential.corpus")
SEED = 12
GENERATED = 2500
MAX_SCRIPT = 420


def units(text):
    """UTF-16 code units of a str (one unit a character below U+10000)."""
    raw = text.encode("utf-16-le", "surrogatepass")
    return [raw[i] | (raw[i + 1] << 8) for i in range(0, len(raw), 2)]


def escape(code_units):
    out = []
    for u in code_units:
        if u == 0x5C:
            out.append("\\\\")
        elif u == 9:
            out.append("\\t")
        elif u == 10:
            out.append("\\n")
        elif u == 13:
            out.append("\\r")
        elif 0x20 <= u < 0x7F:
            out.append(chr(u))
        else:
            out.append("\\u%04x" % u)
    return "".join(out)


def unescape_case(s):
    table = {"r": "\r", "n": "\n", "t": "\t", "0": "\0"}
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append(table.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def case_inputs():
    """(script, data) of every case in tests/data/scripts, framed as the case runner frames them."""
    folder = os.path.join(ROOT, "tests", "data", "scripts")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cases"):
            continue
        current = None
        section = None
        lines = []

        def finish():
            while lines and lines[-1] == "":
                lines.pop()
            if current is not None and section is not None:
                current[section] = list(lines)
            lines.clear()

        def complete():
            if current is None:
                return None
            if "text" in current:
                script = "\r\n".join(current["text"])
            else:
                script = ("var\r\n" + "\r\n".join(current.get("vars", [])) +
                          "\r\nendvar\r\n[script]\r\n" +
                          "\r\n".join(current.get("script", [])) + "\r\n[/script]")
            return script, unescape_case("\n".join(current.get("data", [])))

        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for line in f.read().split("\n"):
                line = line.rstrip("\r")
                if line.startswith("=== "):
                    finish()
                    done = complete()
                    if done:
                        yield done
                    current, section = {}, None
                elif line.startswith("--- "):
                    finish()
                    section = line[4:]
                elif section is not None:
                    lines.append(line)
        finish()
        done = complete()
        if done:
            yield done


def seed_inputs():
    """The fuzz seeds (split at the first NUL pair, bytes taken as units) and the bench scripts."""
    folder = os.path.join(ROOT, "fuzz", "corpus")
    for name in sorted(os.listdir(folder)):
        raw = open(os.path.join(folder, name), "rb").read()
        cut = raw.find(b"\0\0")
        script, data = (raw, b"") if cut < 0 else (raw[:cut], raw[cut + 2:])
        yield script.decode("latin-1"), data.decode("latin-1")
    page = ('<html><head><title> A  page </title></head><body><p>x <a href="/one">One</a>'
            ' <a class="k" href="http://two.example/">Two &amp; more</a> <a name="n">no</a>'
            '<div>t<b>b</b></div></body></html>')
    for path in [os.path.join(ROOT, "bench", "scripts", "link_walk.txt"),
                 os.path.join(ROOT, "..", "shared", "perf", "linkwalk.ks"),
                 os.path.join(ROOT, "..", "shared", "perf", "striptags.ks")]:
        if os.path.exists(path):
            yield open(path, encoding="utf-8", errors="replace").read(), page


INTS = ["a", "b", "n", "p"]
STRS = ["s", "t", "u"]
WORDS = ["<a ", ">", "href=\"", "\"", "</a>", "x", "ab", "<*>", "*", "<", "", " ", "b"]
DATAS = ["", "abc", "<a href=\"x\">y</a> <a href=\"z\">w</a>", "  Hi, World \r\n",
         "<p>one</p><p>two<b>three</b></p>", "10 9 -3 2147483647", "x*y<z>ab ab",
         "\u4e2d\u6587<a>\u5b57</a>"]


class Gen:
    def __init__(self, rng):
        self.r = rng

    def lit(self):
        w = self.r.choice(WORDS + ["'", "it''s", "0", "12"])
        return "'" + w.replace("'", "''") + "'"

    def ival(self, depth=0):
        r = self.r.random()
        if r < 0.3:
            return str(self.r.choice([0, 1, 2, 3, 7, 10, -1, 2147483647, 65536, 100000]))
        if r < 0.6:
            return self.r.choice(INTS)
        if depth > 1:
            return self.r.choice(INTS)
        return self.icall(depth + 1)

    def sval(self, depth=0):
        r = self.r.random()
        if r < 0.3:
            return self.lit()
        if r < 0.6:
            return self.r.choice(STRS + ["result"])
        if r < 0.65:
            return self.r.choice(["tab", "return"])
        if depth > 1:
            return self.r.choice(STRS)
        return self.scall(depth + 1)

    def icall(self, depth):
        s, i = self.sval, self.ival
        c = self.r.choice([
            lambda: "posa(%s, %s, %s)" % (s(depth), i(depth), self.lit()),
            lambda: "pose(%s, %s, %s)" % (s(depth), i(depth), self.lit()),
            lambda: "poschar(%s, %s, %s)" % (s(depth), i(depth), self.lit()),
            lambda: "poschara(%s, %s, %s)" % (s(depth), i(depth), self.lit()),
            lambda: "posignchar(%s, %s)" % (s(depth), self.lit()),
            lambda: "posrignchar(%s, %s)" % (s(depth), self.lit()),
            lambda: "poslongchar(%s, %s, %s, %s)" % (s(depth), i(depth), self.lit(), self.lit()),
            lambda: "fnstrtoint(%s)" % s(depth),
            lambda: "getinteger('%s')" % self.iexpr(depth + 1).replace("'", "''"),
        ])
        return c()

    def scall(self, depth):
        s, i = self.sval, self.ival
        c = self.r.choice([
            lambda: "copyqi(%s, %s, %s)" % (s(depth), i(depth), i(depth)),
            lambda: "copyc(%s, %s, %s)" % (s(depth), i(depth), i(depth)),
            lambda: "copyqs(%s, %s, %s)" % (s(depth), self.lit(), self.lit()),
            lambda: "copyqsin(%s, %s, %s, %s)" % (s(depth), i(depth), self.lit(), self.lit()),
            lambda: "trimhtm(%s)" % s(depth),
            lambda: "trimspace(%s)" % s(depth),
            lambda: "trimlrspace(%s)" % s(depth),
            lambda: "fnupcase(%s)" % s(depth),
            lambda: "fnlowercase(%s)" % s(depth),
            lambda: "fninttostr(%s)" % i(depth),
            lambda: "trimsub(%s, %s, %s)" % (s(depth), self.lit(), self.lit()),
            lambda: "exchangelongchar(%s, %s, %s, %s, %s)" % (s(depth), self.lit(), self.lit(), i(depth), i(depth)),
            lambda: "getstring('%s')" % self.sexpr(depth + 1).replace("'", "''"),
        ])
        return c()

    def iexpr(self, depth=0):
        parts = [self.ival(depth)]
        for _ in range(self.r.choice([0, 0, 1, 1, 2, 3])):
            parts.append(self.r.choice(["+", "-", "*", "/", "+", "-"]))
            parts.append(self.ival(depth))
        sep = self.r.choice(["", " ", " "])
        return sep.join(parts)

    def sexpr(self, depth=0):
        parts = [self.sval(depth)]
        for _ in range(self.r.choice([0, 1, 1, 2])):
            parts.append(self.sval(depth))
        return " + ".join(parts)

    def cond(self, depth=0):
        r = self.r.random()
        ops = ["<", ">", "=", "<>", ">=", "<="]
        if r < 0.45:
            c = "%s %s %s" % (self.ival(), self.r.choice(ops), self.ival())
        elif r < 0.58:
            c = "%s %s %s" % (self.sval(), self.r.choice(ops), self.sval())
        elif r < 0.75:
            c = self.r.choice(["true", "false", "ismatch(%s, %s)" % (self.sval(), self.lit()),
                               "isposat(%s, %s, %s)" % (self.sval(), self.ival(), self.lit()),
                               "getbool('%s = %s')" % (self.ival(), self.ival())])
        elif r < 0.9 and depth < 2:
            c = "(%s) %s (%s)" % (self.cond(depth + 1), self.r.choice(["and", "or"]),
                                  self.cond(depth + 1))
        elif depth < 2:
            c = "(%s)" % self.cond(depth + 1)
        else:
            c = "%s > 0" % self.r.choice(INTS)
        return c

    def stmt(self, depth):
        r = self.r.random()
        if depth > 2 or r < 0.25:
            return "%s := %s;" % (self.r.choice(INTS), self.iexpr())
        if r < 0.45:
            target = self.r.choice(STRS + ["result"])
            if self.r.random() < 0.3:
                return "%s := %s + %s;" % (target, target, self.sexpr())
            return "%s := %s;" % (target, self.sexpr())
        if r < 0.52:
            return "%s(%s);" % (self.r.choice(["inc", "dec"]), self.r.choice(INTS))
        if r < 0.65:
            body = self.block(depth + 1)
            if self.r.random() < 0.4:
                body = body[:-1] if body.endswith(";") and self.r.random() < 0.8 else body
                return "if %s then\r\n%s\r\nelse\r\n%s" % (self.cond(), body, self.block(depth + 1))
            return "if %s then\r\n%s" % (self.cond(), body)
        if r < 0.75:
            v = self.r.choice(INTS)
            return "%s := 0;\r\nwhile %s < %d do\r\nbegin\r\n%s\r\ninc(%s);\r\n%s\r\nend;" % (
                v, v, self.r.randint(0, 6), self.stmts(depth + 1), v,
                self.r.choice(["", "if %s then break;" % self.cond(), "if %s then continue;" % self.cond()]))
        if r < 0.83:
            v = self.r.choice(INTS)
            lo, hi = self.r.choice([0, 1, 2, 3, 3, -1]), self.r.randint(0, 6)
            word = self.r.choice(["to", "to", "downto"])
            return "for %s := %d %s %d do\r\n%s" % (v, lo, word, hi, self.block(depth + 1))
        if r < 0.9:
            v = self.r.choice(INTS)
            return "repeat\r\n%s\r\ninc(%s);\r\nuntil %s > %d;" % (self.stmts(depth + 1), v, v,
                                                                  self.r.randint(0, 5))
        if r < 0.93:
            return self.r.choice(["break;", "continue;"])
        if r < 0.96:
            return "posmatchlongchar(%s, %s, %s, %s, %s);" % (self.r.choice(STRS), self.r.choice(INTS),
                                                               self.lit(), self.lit(), self.r.choice(INTS))
        return "%s := %s;" % (self.r.choice(INTS), self.icall(1))

    def block(self, depth):
        if self.r.random() < 0.5:
            return "begin\r\n%s\r\nend;" % self.stmts(depth)
        return self.stmt(depth)

    def stmts(self, depth):
        return "\r\n".join(self.stmt(depth) for _ in range(self.r.randint(1, 3)))

    def script(self):
        decl = "var " + "".join("%s:integer;" % v for v in INTS) + \
            "".join("%s:string;" % v for v in STRS) + " endvar\r\n"
        body = "\r\n".join(self.stmt(0) for _ in range(self.r.randint(1, 6)))
        if self.r.random() < 0.5:
            body += "\r\nresult := %s;" % self.sexpr()
        return decl + "[script]\r\n" + body + "\r\n[/script]"

    def damage(self, text):
        pieces = [";", "end;", "begin", "(", ")", "'", ":=", " then ", "do", "\r\n", "+", "0"]
        for _ in range(self.r.randint(1, 3)):
            at = self.r.randrange(len(text) + 1)
            op = self.r.random()
            if op < 0.4 and text:
                end = min(len(text), at + self.r.randint(1, 6))
                text = text[:at] + text[end:]
            elif op < 0.8:
                text = text[:at] + self.r.choice(pieces) + text[at:]
            else:
                text = text[:at] + text[at:at + 8] + text[at:]
        return text


def main():
    rng = random.Random(SEED)
    gen = Gen(rng)
    rows = [(s, d) for s, d in case_inputs()]
    rows += [(s, d) for s, d in seed_inputs()]
    for k in range(GENERATED):
        script = gen.script()
        while len(script) > MAX_SCRIPT:
            script = gen.script()
        if k % 4 == 3:
            script = gen.damage(script)
        rows.append((script, rng.choice(DATAS)))
    with open(OUT, "w", encoding="ascii", newline="\n") as f:
        for script, data in rows:
            f.write(escape(units(script)) + "\t" + escape(units(data)) + "\n")
    print("%d inputs written to %s" % (len(rows), os.path.relpath(OUT, ROOT)), file=sys.stderr)


if __name__ == "__main__":
    main()
