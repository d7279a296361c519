"""Seeded generator of hostile QIML texts: each case is (name, text).

The same seed gives the same cases, so a failure names a case that
reproduces with `cases(seed)`.
"""
import itertools
import random
import string

# A small document that touches every statement kind and value shape.
TEMPLATE = '@type P = i32\n@schema S { a: P, b*: list<string> }\nk = "v" # c\no = { x = [1, 2.5], y = $k }\n'

SURROGATES = range(0xD800, 0xE000)


def _without_surrogates(text):
    return "".join(c for c in text if ord(c) not in SURROGATES)


def random_bytes_text(rng, size):
    data = bytes(rng.getrandbits(8) for _ in range(size))
    return _without_surrogates(data.decode("utf-8", "surrogateescape"))


def random_code_points(rng, size):
    # Mostly QIML's own characters, with any code point mixed in.
    alphabet = "ab =@{}[],\"'#$*:<>\n\r\t.-_0123456789"
    out = []
    for _ in range(size):
        if rng.random() < 0.8:
            out.append(rng.choice(alphabet))
        else:
            point = rng.randrange(0x110000)
            out.append(chr(point if point not in SURROGATES else 0xFFFD))
    return "".join(out)


def nesting_cases():
    for depth in (300, 3000, 20000):
        yield f"open brackets {depth}", "a = " + "[" * depth
        yield f"open braces {depth}", "a = " + "{" * depth
        yield f"balanced brackets {depth}", "a = " + "[" * depth + "]" * depth
        yield f"balanced braces {depth}", "a = " + "{" * depth + "}" * depth
        yield f"mixed open {depth}", "a = " + "[{" * depth
        yield f"bare brackets {depth}", "[" * depth + "\n" + "]" * depth
        yield f"directive brackets {depth}", "@schema S { a: " + "[" * depth
    for depth in (300, 3000):
        # Objects with keys at every level: each level is a real inline object.
        yield f"keyed objects {depth}", "a = " + "{ b = " * depth + "1" + " }" * depth
        yield f"lists of objects {depth}", "a = " + "[{ b = " * depth + "1" + " }]" * depth
        yield f"nested lines {depth}", "a = {\n" * depth + "}\n" * depth


def long_cases():
    mega = 2_000_000
    yield "long key", "k" * mega + " = 1\n"
    yield "long value", "a = " + "v" * mega + "\n"
    yield "long quoted value", 'a = "' + "v" * mega + '"\n'
    yield "long comment", "# " + "c" * mega + "\na = 1\n"
    yield "long unicode value", "a = " + "\u00e9\u4e2d\U0001F600" * (mega // 9) + "\n"
    yield "long dotted key", ".".join(["k"] * (mega // 2)) + " = 1\n"
    yield "long list", "a = [" + ", ".join(["1"] * (mega // 3)) + "]\n"
    yield "long object", "a = { " + ", ".join(f"k{i} = {i}" for i in range(mega // 12)) + " }\n"
    yield "long schema", "@schema S { " + ", ".join(f"f{i}: i32" for i in range(mega // 12)) + " }\n"
    yield "many lines", "a = 1\n" * (mega // 6)
    yield "long type chain", "".join(f"@type t{i} = t{i + 1}\n" for i in range(20_000))
    yield "long reference chain", "".join(f"k{i} = $k{i + 1}\n" for i in range(50_000))


def error_cases():
    count = 5000
    yield "missing assigns", "a b\n" * count
    yield "stray assigns", "= =\n" * count
    yield "empty directives", "@\n" * count
    yield "unknown directives", "@nope x\n" * count
    yield "nameless schemas", "@schema { a: i32 }\n" * count
    yield "bad schema fields", "@schema S { a }\n" * count
    yield "unknown types", "".join(f"@type t{i} = nope{i}\n" for i in range(count))
    yield "bad typed values", "@schema S { a: i32 }\n" + "a = x\n" * count
    yield "missing imports", "".join(f"@import missing{i}.qiml\n" for i in range(count))
    yield "missing derives", "".join(f"@derive missing{i}.qiml::S\n" for i in range(count))
    yield "empty objects", "".join(f"o{i} = {{}}\n" for i in range(count))
    yield "mixed lists", "".join(f"l{i} = [1, true, x]\n" for i in range(count))
    yield "reference loops", "".join(f"k{i} = $k{(i + 1) % count}\n" for i in range(count))
    yield "unterminated strings", 'a = "x\n' * count


def one_line_error_cases():
    # Thousands of errors on one long line: each report quotes that line, so
    # reports must quote a bounded window of it.
    count = 40_000
    yield "one-line unknown directives", " ".join(f"@nope{i}" for i in range(count))
    yield "one-line stray braces", "x } " * count
    yield "one-line distinct missing assigns", " ".join(f"E a{i} }}" for i in range(count))
    yield "one-line keyed nesting", "a = " + "{ b = " * 20_000 + "1" + " }" * 20_000
    # Each caret's text lies far out in the line: distinct texts that share
    # long prefixes, and one text repeated.
    far = "k = " + "x" * 200_000 + ", "
    yield "one-line far unknown directives", far + " ".join(f"@{'p' * 40}{i}" for i in range(count // 2))
    yield "one-line far nameless schemas", far + "@schema { a: i32 } " * (count // 2)
    # Texts that share every evenly spaced four-byte piece with many others
    # in the line: unknown directives of near names, each found at its own
    # place, and statements whose error texts do not occur in the line, which
    # ends in a comment of near misses of them.
    size = 1_000_000
    yield "one-line near-name directives", " ".join(
        "@" + name for name in _near_names(size // 50, _unsampled_name_offsets(1, 0)))
    before = "Expected '=', got '\""
    offsets = _unsampled_name_offsets(len(before), 2)
    statements = " ".join(f'k "{name}" }}' for name in _near_names(size // 2 // 55, offsets))
    decoys = " ".join(before + _marked_name({offsets[i % len(offsets)]}, "c") + "\"'"
                      for i in range(size // 2 // 72))
    yield "one-line statements and near-miss comment", statements + " # " + decoys
    # Every alias of a long cycle is reported, each with the cycle's path.
    yield "long alias cycle", "".join(f"@type a{i} = a{(i + 1) % 20_000}\n" for i in range(20_000))
    yield "long alias cycle with typed keys", (
        "".join(f"@type a{i} = a{(i + 1) % 5_000}\n" for i in range(5_000))
        + "@schema S { " + ", ".join(f"f{i}: a{i}" for i in range(5_000)) + " }\n"
        + "".join(f"f{i} = 1\n" for i in range(5_000)))


NAME = 48


def _unsampled_name_offsets(before, after):
    """Offsets in a name of NAME bytes between `before` and `after` other bytes
    that eight evenly spaced four-byte pieces of the whole text leave out."""
    last = before + NAME + after - 4
    covered = {s * last // 7 + i for s in range(8) for i in range(4)}
    return [i for i in range(NAME) if before + i not in covered]


def _marked_name(offsets, mark):
    return "".join(mark if i in offsets else "a" for i in range(NAME))


def _near_names(count, offsets):
    """`count` distinct names of 'a's with 'b's at a few of `offsets`."""
    names = []
    for size in range(1, len(offsets) + 1):
        for marked in itertools.combinations(offsets, size):
            names.append(_marked_name(marked, "b"))
            if len(names) == count:
                return names
    return names


def unterminated_cases():
    for text in ('a = "abc', "a = 'abc", "a = {", "a = { b = 1", "a = [1, 2", "a = [1, {",
                 "@schema S { a: i32", "@type T = list<", "a = {\n\n", "@derive", "@", "a =",
                 '"', "'", "{", "[", "}", "]", "a = }", "a = ]", "@schema S }"):
        yield f"unterminated {text!r}", text


def line_end_cases():
    yield "cr only", TEMPLATE.replace("\n", "\r")
    yield "crlf", TEMPLATE.replace("\n", "\r\n")
    yield "lf cr", TEMPLATE.replace("\n", "\n\r")
    yield "cr only many", ("a = 1\r" * 50_000)
    yield "no final line end", TEMPLATE.rstrip("\n")
    yield "vertical tabs and form feeds", TEMPLATE.replace(" ", "\v").replace("\n", "\f")
    yield "unicode line ends", TEMPLATE.replace("\n", "\u2028").replace(" ", "\u00a0")


def punctuation_cases():
    for position in range(len(TEMPLATE) + 1):
        for mark in string.punctuation:
            yield f"insert {mark!r} at {position}", TEMPLATE[:position] + mark + TEMPLATE[position:]
            if position < len(TEMPLATE):
                yield f"replace {position} by {mark!r}", TEMPLATE[:position] + mark + TEMPLATE[position + 1:]


def nul_cases(rng):
    yield "nul alone", "\x00"
    yield "nul key", "\x00 = 1"
    yield "nul value", "a = \x00"
    yield "nul in string", 'a = "\x00"'
    yield "nul many", "a = 1\x00\n" * 10_000
    for index in range(50):
        text = list(TEMPLATE)
        for _ in range(rng.randrange(1, 5)):
            text.insert(rng.randrange(len(text) + 1), "\x00")
        yield f"nul in template {index}", "".join(text)


def random_cases(rng):
    for index in range(300):
        yield f"random bytes {index}", random_bytes_text(rng, rng.randrange(1, 400))
    for index in range(300):
        yield f"random characters {index}", random_code_points(rng, rng.randrange(1, 400))
    for index in range(10):
        yield f"random bytes large {index}", random_bytes_text(rng, 200_000)


def cases(seed):
    rng = random.Random(seed)
    yield from nesting_cases()
    yield from long_cases()
    yield from error_cases()
    yield from one_line_error_cases()
    yield from unterminated_cases()
    yield from line_end_cases()
    yield from punctuation_cases()
    yield from nul_cases(rng)
    yield from random_cases(rng)
