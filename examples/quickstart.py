"""A tour of QIML from Python: run with the build folder on PYTHONPATH.

    PYTHONPATH=build /usr/bin/python3 examples/quickstart.py
"""
import os
import tempfile

import qim_py
import qim_rs
from qim_rs import QIM, QIMBuilder, SchemaField

for module in (qim_rs, qim_py):
    print(f"{module.__name__} {module.__version__}: {', '.join(module.__all__)}")


def section(title):
    print(f"\n== {title}")


# A document with a schema: the fields of Server are checked wherever keys
# of those names appear, and every value comes back as text.
section("parse")
config = QIM.parse(
    "@schema Server { host: string, port: i32, timeout*: time::duration }\n"
    'host = "example.org"\n'
    "port = 8080\n"
    "tags = [web, primary]\n"
)
print(repr(config))
print("port    ->", repr(config.get("port")))
print("tags    ->", repr(config["tags"]))
print("schemas ->", config.schema_names())
print("has i32 ->", "i32" in config.type_names())

# A value that does not fit its field's type is refused with a
# compiler-style report naming the document ("raw_string" for parse).
section("a rendered error")
try:
    QIM.parse("@schema Server { host: string, port: i32 }\nhost = h\nport = eighty\n")
except RuntimeError as error:
    print(error, end="")

# Formatting works on text alone: directives that pull in other files move
# to the top, spacing is made uniform, comments are not kept.
section("format")
messy = "name=demo\n@import  base.qiml\nlimits = {cpu=2,memory=4}\n"
print(QIM().format(messy), end="")
print("lines 1-1:", repr(QIM().format_range(messy, 1, 1)))
diagnostics, formatted = QIM.lsp_assist("name = demo\n= oops\n")
print(f"editor assistance: {len(diagnostics)} diagnostic(s), formatted text {formatted!r}")
print(diagnostics[0], end="")

# Text built programmatically parses back into the same keys and schemas.
section("build")
builder = QIMBuilder()
builder.schema("Server", [SchemaField.required("host", "string"), SchemaField.optional("port", "i32")])
builder.add_line("host", "localhost")
builder.add_line("port", "9000")
built = QIM.parse(builder.build())
print(builder.build())
print("->", built.to_dict() == {"host": "localhost", "port": "9000"}, built.schema_names())

# A file is loaded through a compiled cache beside it: the first load writes
# "<name>.qim.bin", later loads map it while the file is the one it was made
# from, with the same content.
section("load")
with tempfile.TemporaryDirectory() as folder:
    source = os.path.join(folder, "service.qiml")
    with open(source, "w", encoding="utf-8") as out:
        out.write("service.name = billing\nservice.port = 8443\nbackup.port = 8443\nowner = team-a\n")
    cache = os.path.join(folder, "service.qim.bin")
    first = QIM.load(source)
    written = os.stat(cache).st_mtime_ns
    second = QIM.load(source)
    print("cache created:", os.path.basename(cache), "- reused:", os.stat(cache).st_mtime_ns == written)
    print(repr(second), second.get("service.name"))

    # Searches: by key (or else by value), by key fragment, and by value.
    section("search")
    print("find('owner')          ->", second.find("owner"))
    print("find('8443')           ->", sorted(second.find("8443").items()))
    print("deep_search('port')    ->", sorted(second.deep_search("port").items()))
    print("reverse_search('8443') ->", second.reverse_search("8443"))
    first.close()
    second.close()
    print(repr(second), second.get("owner"))
