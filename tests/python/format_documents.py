"""Seeded generator of valid QIML documents for the formatting round trip.

`document(seed)` gives one document text; the same seed gives the same text,
so a failure names a seed that replays with `document(seed)`. The documents
may name the files of FILES (by `@import` and `@derive`), which the caller
writes into the working directory.

Run this file directly to print the document of one seed:
python3 format_documents.py SEED
"""
import random
import sys

# Small files for `@import` and `@derive`, named relative to the working directory.
FILES = {
    "values.qiml": 'imported = 1\nshared = "from import"\nlisted = [1, 2]\n',
    "base.qiml": "@type Port = i32\n@schema Base { id: i32, label*: string }\n",
    "more.qiml": "@derive base.qiml::Base\n@schema Extra { ratio: f64, tags*: list<string> }\n",
}

# Schemas the derived files declare, with their required fields and valid values.
# Local schemas and types are named S<n> and T<n>, never like these: format
# hoists "@derive" above them, and of two registrations of one name the later wins.
DERIVED = {
    "base.qiml::Base": {"id": "7"},
    "more.qiml::Extra": {"ratio": "0.5"},
}

# Field types with a few values valid for each.
FIELD_VALUES = {
    "i32": ["0", "42", "-7"],
    "f64": ["1.5", "-0.25", "3"],
    "string": ['"a, b"', "'x,y'", "plain", '"{ k = 1, }"'],
    "bool": ["true", "false"],
    "color": ["#ff0000", "#00ff00"],
    "list<i32>": ["[1, 2, 3]", "[4]"],
    "list<string>": ['["a,b", "c"]', "['x, y']"],
}

QUOTED = [
    '"x,y"', '"x, y"', '"x,,y"', '"x , y"', '"a,\tb"', "'a,b,c'", '"trailing,"',
    '",leading"', '"{ a = 1, }"', '"[1,2]"', '"# not a comment"', '"= sign"',
    '"esc \\" quote, here"', "'mixed \"quotes\", too'", '"  padded  "',
]
WORDS = ["alpha", "beta", "gamma", "delta", "x", "y", "name", "port", "host"]


def _key(rng, used_fields):
    while True:
        shape = rng.random()
        if shape < 0.6:
            key = rng.choice(WORDS) + str(rng.randrange(20))
        elif shape < 0.8:
            key = ".".join(rng.choice(WORDS) for _ in range(rng.randrange(2, 4)))
        elif shape < 0.95:
            key = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(2, 4)))
        else:
            key = rng.choice(WORDS) + " " + rng.choice(QUOTED)
        # Keys named like a schema field would be checked against its type.
        if not any(part in used_fields for part in key.replace(".", " ").split()):
            return key


def _literal(rng):
    shape = rng.randrange(8)
    if shape == 0:
        return str(rng.randrange(-1000, 1000))
    if shape == 1:
        return f"{rng.uniform(-100, 100):.3f}"
    if shape == 2:
        return rng.choice(["true", "false"])
    if shape == 3:
        return rng.choice(QUOTED)
    if shape == 4:
        return " ".join(rng.choice(WORDS) for _ in range(rng.randrange(1, 4)))
    if shape == 5:
        return rng.choice(["10 kg", "2024-01-01T10:00", "#ff0000", "1e5", "x-5", "a = b", "x @ y",
                           "\u00e9t\u00e9 \u00fc", '"two\nlines, here"', "1.2.3"])
    if shape == 6:
        return rng.choice(QUOTED) + " " + rng.choice(QUOTED)
    return rng.choice(WORDS)


def _list(rng, depth):
    # One kind of item per list: mixed lists are refused by the list check.
    kind = rng.randrange(4 if depth < 3 else 2)
    count = rng.randrange(0, 4) if kind != 3 else rng.randrange(1, 3)
    if kind == 0:
        items = [str(rng.randrange(100)) for _ in range(count)]
    elif kind == 1:
        items = [rng.choice(QUOTED) for _ in range(count)]
    elif kind == 2:
        items = [_list(rng, depth + 1) for _ in range(count)]
    else:
        items = [_object(rng, depth + 1) for _ in range(count)]
    separator = rng.choice([", ", ",", " , "])
    return "[" + separator.join(items) + "]"


def _object(rng, depth):
    pairs = []
    for _ in range(rng.randrange(1, 4)):
        key = rng.choice(WORDS) + rng.choice(["", "1", ".sub"])
        pairs.append(f"{key} = {_value(rng, depth + 1)}")
    separator = rng.choice([", ", ",", " , "])
    return rng.choice(["{ ", "{"]) + separator.join(pairs) + rng.choice([" }", "}"])


def _braced_literal(rng, depth):
    # Shapes that are no inline object, so the parser keeps them as text.
    inner = []
    for _ in range(rng.randrange(1, 4)):
        inner.append(rng.choice([
            f"{rng.choice(WORDS)} = {rng.choice(QUOTED)}",
            f"{rng.choice(WORDS)} = {rng.randrange(100)}",
            rng.choice(QUOTED),
            f"{rng.choice(WORDS)} = [{rng.choice(QUOTED)}, {rng.choice(QUOTED)}]",
            f"{rng.choice(WORDS)} = {_object(rng, depth + 1)}" if depth < 3 else "z = 0",
        ]))
    shape = rng.randrange(5)
    if shape == 0:
        return "{ " + ", ".join(inner) + ", }"
    if shape == 1:
        return "{ , " + ", ".join(inner) + " }"
    if shape == 2:
        return "{ " + ",\n  ".join(inner) + "\n}"
    if shape == 3:
        return "{\n" + "\n".join(inner) + " # inside\n}"
    return "{ " + " ".join(inner) + ",, }"


def _value(rng, depth=0):
    roll = rng.random()
    if depth >= 4 or roll < 0.45:
        return _literal(rng)
    if roll < 0.65:
        return _list(rng, depth)
    if roll < 0.85:
        return _object(rng, depth)
    return _braced_literal(rng, depth)


def _schema(rng, index, used_fields):
    name = f"S{index}"
    fields = []
    for number in range(rng.choice([1, 2, 3, 8, 14])):
        field = f"f{index}_{number}"
        used_fields.add(field)
        fields.append((field, rng.random() < 0.3, rng.choice(sorted(FIELD_VALUES))))
    texts = [f"{field}{'*' if optional else ''}{rng.choice([': ', ':'])}{kind}"
             for field, optional, kind in fields]
    if rng.random() < 0.3:
        text = f"@schema {name} {{\n" + "".join(f"    {t}{rng.choice(['', ','])}\n" for t in texts) + "}"
    else:
        text = f"@schema {name} {{ " + rng.choice([", ", ",", " , "]).join(texts) + " }"
    # Fields that are given a value: all of the required ones, or none.
    assigned = []
    if rng.random() < 0.5:
        for field, optional, kind in fields:
            if not optional or rng.random() < 0.5:
                assigned.append(f"{field} = {rng.choice(FIELD_VALUES[kind])}")
    return text, assigned


def document(seed):
    rng = random.Random(seed)
    used_fields = set()
    statements = []
    for index in range(rng.randrange(0, 3)):
        schema, assigned = _schema(rng, index, used_fields)
        statements.append(schema)
        statements.extend(assigned)
    for index in range(rng.randrange(0, 3)):
        statements.append(rng.choice([
            f"@type T{index} = {rng.choice(['i32', 'f64', 'list<i32>', 'string', 'list<list<f64>>'])}",
            f"@type T{index}={rng.choice(['i32', 'list<string>'])}",
            f"@ type T{index} =  {rng.choice(['bool', 'color'])}",
        ]))
    if rng.random() < 0.3:
        statements.append(rng.choice(["@import values.qiml", "@import values.qiml @import values.qiml"]))
    if rng.random() < 0.3:
        derived = rng.choice(sorted(DERIVED))
        statements.append(f"@derive {derived if rng.random() < 0.8 else derived.split('::')[0]}")
        used_fields.update(DERIVED[derived])
        statements.extend(f"{field} = {value}" for field, value in DERIVED[derived].items())
    for _ in range(rng.randrange(1, 8)):
        statements.append(f"{_key(rng, used_fields)} = {_value(rng)}")
    rng.shuffle(statements)

    lines = []
    for statement in statements:
        roll = rng.random()
        if roll < 0.1:
            lines.append("# a comment, with commas")
        elif roll < 0.2:
            lines.append("")
        if roll > 0.85 and "\n" not in statement:
            statement += " # trailing, note"
        lines.append(statement)
    # Two plain statements may share a line, separated by a comma.
    def plain(line):
        return "=" in line and not line.startswith("@") and "#" not in line and "\n" not in line

    if len(lines) >= 2 and rng.random() < 0.2 and all(plain(line) for line in lines[-2:]):
        last = lines.pop()
        lines[-1] += ", " + last
    return rng.choice(["\n", "\r\n"]).join(lines) + rng.choice(["", "\n"])


if __name__ == "__main__":
    print(document(int(sys.argv[1])))
