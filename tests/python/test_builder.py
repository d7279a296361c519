import gc
import importlib
import os
import subprocess
import sys

import pytest

from qim_helpers import in_thread

OTHER_MODULE = {"qim_rs": "qim_py", "qim_py": "qim_rs"}

BUILDER_METHODS = [
    ("with_capacity", "(capacity)"),
    ("add_line", "($self, key, value)"),
    ("comment", "($self, text)"),
    ("schema", "($self, name, fields)"),
    ("schema_multiline", "($self, name, fields)"),
    ("derive", "($self, path, schemas)"),
    ("import", "($self, path)"),
    ("type_alias", "($self, alias, type_name)"),
    ("as_string", "($self)"),
    ("build", "($self)"),
]

FIELD_METHODS = [
    ("required", "(name, type_name)"),
    ("optional", "(name, type_name)"),
]

# Each mutator called with valid arguments, for the thread and access tests.
MUTATOR_CALLS = [
    ("add_line", ("k", "v")),
    ("comment", ("c",)),
    ("schema", ("S", [])),
    ("schema_multiline", ("S", [])),
    ("derive", ("p", [])),
    ("import", ("p",)),
    ("type_alias", ("A", "i32")),
]

READER_CALLS = [
    ("as_string", lambda b: b.as_string()),
    ("build", lambda b: b.build()),
    ("str", str),
    ("repr", repr),
]


def other(mod):
    return importlib.import_module(OTHER_MODULE[mod.__name__])


def two_fields(mod):
    return [mod.SchemaField.required("x", "i32"), mod.SchemaField.optional("y", "string")]


def call(builder, name, *args, **kwargs):
    return getattr(builder, name)(*args, **kwargs)


# ------------------------------------------------------------------ texts

TEXT_CASES = [
    ("nothing", lambda m, b: None, ""),
    ("comment", lambda m, b: b.comment("note"), "# note"),
    ("add_line", lambda m, b: b.add_line("a", "1"), "a = 1"),
    ("add_line_empty", lambda m, b: b.add_line("", ""), " = "),
    ("import", lambda m, b: call(b, "import", "x.qiml"), "@import x.qiml"),
    ("type_alias", lambda m, b: b.type_alias("Speed", "f64"), "@type Speed = f64"),
    ("derive_no_names", lambda m, b: b.derive("p", []), "@derive p"),
    ("derive_names", lambda m, b: b.derive("p", ["A", "B"]), "@derive p::A::B"),
    ("derive_tuple", lambda m, b: b.derive("p", ("A",)), "@derive p::A"),
    ("schema_empty", lambda m, b: b.schema("S", []), "@schema S {  }"),
    ("schema_fields", lambda m, b: b.schema("S", two_fields(m)), "@schema S { x: i32, y*: string }"),
    ("schema_tuple", lambda m, b: b.schema("S", tuple(two_fields(m))), "@schema S { x: i32, y*: string }"),
    ("schema_multiline_empty", lambda m, b: b.schema_multiline("S", []), "@schema S {\n}"),
    (
        "schema_multiline_fields",
        lambda m, b: b.schema_multiline("S", two_fields(m)),
        "@schema S {\n    x: i32\n    y*: string\n}",
    ),
    (
        "line_then_schema",
        lambda m, b: (b.add_line("a", "1"), b.schema("S", two_fields(m))),
        "a = 1\n@schema S { x: i32, y*: string }",
    ),
    ("value_with_line_break", lambda m, b: b.add_line("k", "a\nb"), "k = a\nb"),
    ("no_quoting", lambda m, b: b.add_line('"k"', "'v' # c"), "\"k\" = 'v' # c"),
    ("non_ascii", lambda m, b: b.comment("\u00e9\u4e2d\U0001f600"), "# \u00e9\u4e2d\U0001f600"),
    ("nul_character", lambda m, b: b.add_line("a\0b", "\0"), "a\0b = \0"),
    (
        "keywords",
        lambda m, b: (b.add_line(value="1", key="a"), b.derive(schemas=["B"], path="p")),
        "a = 1\n@derive p::B",
    ),
]


@pytest.mark.parametrize("build, expected", [c[1:] for c in TEXT_CASES], ids=[c[0] for c in TEXT_CASES])
def test_builder_text(mod, build, expected):
    builder = mod.QIMBuilder()
    build(mod, builder)
    assert builder.as_string() == expected
    assert builder.build() == expected
    assert str(builder) == expected
    assert repr(builder) == "QIMBuilder(len={})".format(len(expected.encode("utf-8")))


def test_new_builder_is_empty(mod):
    builder = mod.QIMBuilder()
    assert builder.as_string() == ""
    assert repr(builder) == "QIMBuilder(len=0)"


def test_build_leaves_builder_usable(mod):
    builder = mod.QIMBuilder()
    builder.add_line("a", "1")
    assert builder.build() == builder.build() == "a = 1"
    builder.comment("more")
    assert builder.build() == "a = 1\n# more"


def test_repr_counts_utf8_bytes(mod):
    builder = mod.QIMBuilder()
    builder.add_line("k", "\u00e9\u00e9")  # two characters, four bytes
    assert repr(builder) == "QIMBuilder(len=8)"


def test_schema_field_reused_and_unchanged(mod):
    field = mod.SchemaField.optional("f", "bool")
    builder = mod.QIMBuilder()
    builder.schema("A", [field, field])
    builder.schema("B", [field])
    assert builder.as_string() == "@schema A { f*: bool, f*: bool }\n@schema B { f*: bool }"
    assert repr(field) == "SchemaField(f*: bool)"


def test_custom_sequences_are_read_in_order(mod):
    fields = two_fields(mod)

    class ByIndex:  # the old sequence protocol: __getitem__ until IndexError
        def __init__(self, items):
            self.items = items

        def __len__(self):
            return len(self.items)

        def __getitem__(self, index):
            return self.items[index]

    builder = mod.QIMBuilder()
    builder.schema("S", ByIndex(fields))
    builder.derive("p", ByIndex(["A", "B"]))
    assert builder.as_string() == "@schema S { x: i32, y*: string }\n@derive p::A::B"


# ------------------------------------------------------------ SchemaField

@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda f: f.required("n", "i32"), "SchemaField(n: i32)"),
        (lambda f: f.optional("n", "i32"), "SchemaField(n*: i32)"),
        (lambda f: f.required("", ""), "SchemaField(: )"),
        (lambda f: f.required(name="a", type_name="list<f64>"), "SchemaField(a: list<f64>)"),
        (lambda f: f.required("a", "b").optional("c", "d"), "SchemaField(c*: d)"),  # through an instance
    ],
)
def test_schema_field_repr(mod, make, expected):
    field = make(mod.SchemaField)
    assert type(field) is mod.SchemaField
    assert repr(field) == expected
    assert str(field) == expected


@pytest.mark.parametrize("args", [(), ("n", "i32")])
def test_schema_field_has_no_constructor(mod, args):
    with pytest.raises(TypeError):
        mod.SchemaField(*args)


def test_schema_field_crosses_threads(mod):
    outcome = in_thread(lambda: mod.SchemaField.required("t", "i32"))
    field = outcome["value"]
    assert repr(field) == "SchemaField(t: i32)"
    builder = mod.QIMBuilder()
    builder.schema("S", [field])
    assert builder.as_string() == "@schema S { t: i32 }"


# ---------------------------------------------------------- class surface

def public_names(cls):
    return [name for name in vars(cls) if not name.startswith("__")]


@pytest.mark.parametrize(
    "class_name, methods", [("QIMBuilder", BUILDER_METHODS), ("SchemaField", FIELD_METHODS)]
)
def test_method_table_order_and_signatures(mod, class_name, methods):
    cls = getattr(mod, class_name)
    assert public_names(cls) == [name for name, _ in methods]
    for name, signature in methods:
        method = getattr(cls, name)
        assert method.__text_signature__ == signature, name
        assert method.__doc__ is None, name  # the docstring is the signature alone


def test_static_methods_are_static(mod):
    for cls, name in [(mod.QIMBuilder, "with_capacity"), (mod.SchemaField, "required"), (mod.SchemaField, "optional")]:
        assert isinstance(vars(cls)[name], staticmethod)


def test_class_docstrings(mod):
    assert mod.QIMBuilder.__text_signature__ == "()"
    assert not mod.QIMBuilder.__doc__  # the signature alone, no text
    assert mod.SchemaField.__doc__ is None
    assert mod.QIMBuilder.__module__ == mod.SchemaField.__module__ == "builtins"
    assert repr(mod.QIMBuilder) == "<class 'builtins.QIMBuilder'>"
    assert repr(mod.SchemaField) == "<class 'builtins.SchemaField'>"


def test_classes_are_created_without_warnings(mod):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run(
        [sys.executable, "-W", "always", "-c", "import " + mod.__name__],
        env=env, capture_output=True, text=True, check=True,
    )
    assert "QIMBuilder" not in result.stderr
    assert "SchemaField" not in result.stderr


def test_classes_differ_between_modules(mod):
    assert mod.QIMBuilder is not other(mod).QIMBuilder
    assert mod.SchemaField is not other(mod).SchemaField
    assert type(mod.QIMBuilder.with_capacity(1)) is mod.QIMBuilder
    assert type(mod.SchemaField.required("a", "b")) is mod.SchemaField


@pytest.mark.parametrize("class_name", ["QIMBuilder", "SchemaField"])
def test_classes_are_closed(mod, class_name):
    cls = getattr(mod, class_name)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    instance = mod.QIMBuilder() if class_name == "QIMBuilder" else mod.SchemaField.required("a", "b")
    with pytest.raises(AttributeError):
        instance.extra = 1


# ------------------------------------------------------------ with_capacity

@pytest.mark.parametrize("capacity", [0, 1, 4096, 2**32, 2**64 - 1, True, False])
def test_with_capacity_gives_empty_builder(mod, capacity):
    builder = mod.QIMBuilder.with_capacity(capacity)
    assert type(builder) is mod.QIMBuilder
    assert builder.as_string() == ""
    assert repr(builder) == "QIMBuilder(len=0)"
    builder.comment("note")
    assert builder.as_string() == "# note"


def test_with_capacity_accepts_index_protocol(mod):
    class Size:
        def __index__(self):
            return 10

    assert mod.QIMBuilder.with_capacity(Size()).as_string() == ""
    assert mod.QIMBuilder.with_capacity(capacity=3).as_string() == ""


@pytest.mark.parametrize(
    "capacity, error",
    [(-1, OverflowError), (2**64, OverflowError), (-(2**70), OverflowError), (1.0, TypeError), ("3", TypeError),
     (None, TypeError)],
)
def test_with_capacity_rejects(mod, capacity, error):
    with pytest.raises(error):
        mod.QIMBuilder.with_capacity(capacity)


def test_with_capacity_through_instance_makes_a_new_builder(mod):
    builder = mod.QIMBuilder()
    builder.add_line("a", "1")
    fresh = builder.with_capacity(16)
    assert fresh is not builder
    assert fresh.as_string() == ""
    assert builder.as_string() == "a = 1"


# -------------------------------------------------------- argument errors

ARGUMENT_ERRORS = [
    ("missing", "add_line", ("k",), {}, TypeError),
    ("missing_all", "type_alias", (), {}, TypeError),
    ("surplus", "comment", ("a", "b"), {}, TypeError),
    ("surplus_on_reader", "as_string", ("a",), {}, TypeError),
    ("unexpected_keyword", "comment", (), {"txt": "a"}, TypeError),
    ("keyword_on_reader", "build", (), {"x": 1}, TypeError),
    ("given_twice", "add_line", ("k", "v"), {"key": "k"}, TypeError),
    ("int_text", "add_line", ("k", 1), {}, TypeError),
    ("bytes_text", "import", (b"p",), {}, TypeError),
    ("none_text", "comment", (None,), {}, TypeError),
    ("lone_surrogate", "add_line", ("k", "\ud800"), {}, UnicodeEncodeError),
    ("lone_surrogate_first", "type_alias", ("\udfff", 1), {}, UnicodeEncodeError),
    ("fields_str", "schema", ("S", "xy"), {}, TypeError),
    ("fields_set", "schema", ("S", set()), {}, TypeError),
    ("fields_dict", "schema_multiline", ("S", {}), {}, TypeError),
    ("fields_generator", "schema", ("S", (x for x in [])), {}, TypeError),
    ("fields_none", "schema", ("S", None), {}, TypeError),
    ("fields_item_int", "schema", ("S", [1]), {}, TypeError),
    ("fields_item_str", "schema_multiline", ("S", ["x: i32"]), {}, TypeError),
    ("name_wrong_with_fields_fine", "schema", (1, []), {}, TypeError),
    ("schemas_str", "derive", ("p", "AB"), {}, TypeError),
    ("schemas_set", "derive", ("p", {"A"}), {}, TypeError),
    ("schemas_generator", "derive", ("p", (x for x in ["A"])), {}, TypeError),
    ("schemas_item_int", "derive", ("p", ["A", 1]), {}, TypeError),
    ("schemas_bytes", "derive", ("p", b"A"), {}, TypeError),
    ("schemas_item_surrogate", "derive", ("p", ["A", "\ud800"]), {}, UnicodeEncodeError),
]


@pytest.mark.parametrize(
    "method, args, kwargs, error", [c[1:] for c in ARGUMENT_ERRORS], ids=[c[0] for c in ARGUMENT_ERRORS]
)
def test_argument_errors_append_nothing(mod, method, args, kwargs, error):
    builder = mod.QIMBuilder()
    builder.comment("before")
    with pytest.raises(error):
        call(builder, method, *args, **kwargs)
    assert builder.as_string() == "# before"


def test_bad_field_after_good_ones_appends_nothing(mod):
    builder = mod.QIMBuilder()
    good = mod.SchemaField.required("a", "i32")
    for bad in [None, other(mod).SchemaField.required("a", "i32")]:
        with pytest.raises(TypeError):
            builder.schema("S", [good, good, bad])
        with pytest.raises(TypeError):
            builder.schema_multiline("S", (good, bad))
    assert builder.as_string() == ""


def test_schema_field_of_other_module_rejected(mod):
    foreign = other(mod).SchemaField.optional("f", "i32")
    builder = mod.QIMBuilder()
    with pytest.raises(TypeError, match="another module"):
        builder.schema("S", [foreign])
    assert repr(foreign) == "SchemaField(f*: i32)"


def test_builder_constructor_takes_no_arguments(mod):
    with pytest.raises(TypeError):
        mod.QIMBuilder("x")
    with pytest.raises(TypeError):
        mod.QIMBuilder(capacity=1)


# ---------------------------------------------------------- thread binding

def assert_thread_failure(outcome):
    error = outcome.get("error")
    assert error is not None, outcome
    assert isinstance(error, BaseException) and not isinstance(error, Exception)


@pytest.mark.parametrize("method, args", MUTATOR_CALLS)
def test_mutator_on_foreign_thread_fails(mod, method, args):
    builder = mod.QIMBuilder()
    builder.add_line("a", "1")
    assert_thread_failure(in_thread(lambda: call(builder, method, *args)))
    assert builder.as_string() == "a = 1"
    call(builder, method, *args)
    assert builder.as_string() != "a = 1"


@pytest.mark.parametrize("name, read", READER_CALLS)
def test_reader_on_foreign_thread_fails(mod, name, read):
    builder = mod.QIMBuilder()
    builder.add_line("a", "1")
    assert_thread_failure(in_thread(lambda: read(builder)))
    assert read(builder) in ("a = 1", "QIMBuilder(len=5)")


def test_builder_made_on_a_thread_is_bound_to_it(mod, monkeypatch):
    def make():
        builder = mod.QIMBuilder.with_capacity(8)
        builder.comment("t")
        return builder

    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    holder = [in_thread(make)["value"]]
    with pytest.raises(BaseException) as info:
        holder[0].as_string()
    assert not isinstance(info.value, Exception)
    holder.clear()  # released here, off its creating thread
    gc.collect()
    assert [type(report.exc_value) for report in reports] == [RuntimeError]


def test_release_on_foreign_thread_reports_unraisable(mod, monkeypatch):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    holder = [mod.QIMBuilder()]
    holder[0].add_line("a", "1")
    outcome = in_thread(lambda: holder.pop() and None)
    gc.collect()
    assert "error" not in outcome
    assert len(reports) == 1
    assert type(reports[0].exc_value) is RuntimeError
    assert "QIMBuilder" in str(reports[0].exc_value)


def test_release_on_own_thread_reports_nothing(mod, monkeypatch):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    builder = mod.QIMBuilder()
    builder.add_line("a", "1")
    del builder
    gc.collect()
    assert reports == []


# -------------------------------------------------------- re-entrant calls

@pytest.mark.parametrize("method, args", MUTATOR_CALLS + [("as_string", ()), ("build", ())])
@pytest.mark.parametrize("target", ["schema", "schema_multiline", "derive"])
def test_reentrant_call_from_sequence_fails_and_appends_nothing(mod, method, args, target):
    builder = mod.QIMBuilder()
    builder.comment("start")
    item = mod.SchemaField.required("x", "i32") if target != "derive" else "A"

    class Reentrant:
        def __len__(self):
            return 1

        def __getitem__(self, index):
            if index > 0:
                raise IndexError(index)
            call(builder, method, *args)
            return item

    with pytest.raises(RuntimeError):
        call(builder, target, "S", Reentrant())
    assert builder.as_string() == "# start"


def test_reentrant_call_from_iter_fails(mod):
    builder = mod.QIMBuilder()

    class Sequence:
        def __len__(self):
            return 0

        def __getitem__(self, index):
            raise IndexError(index)

        def __iter__(self):
            repr(builder)
            return iter([])

    with pytest.raises(RuntimeError):
        builder.schema("S", Sequence())
    assert builder.as_string() == ""


def test_handled_reentrant_error_lets_outer_call_finish(mod):
    builder = mod.QIMBuilder()
    errors = []

    class Sequence:
        def __len__(self):
            return 1

        def __getitem__(self, index):
            if index > 0:
                raise IndexError(index)
            try:
                builder.add_line("inner", "1")
            except RuntimeError as error:
                errors.append(error)
            return "A"

    builder.derive("p", Sequence())
    assert len(errors) == 1 and type(errors[0]) is RuntimeError
    assert builder.as_string() == "@derive p::A"
    builder.add_line("after", "1")
    assert builder.as_string() == "@derive p::A\nafter = 1"
