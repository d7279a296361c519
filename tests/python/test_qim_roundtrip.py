"""Text written by QIMBuilder parses back with QIM.parse."""


def test_builder_text_parses_into_its_keys_schemas_and_types(mod, tmp_path):
    base = tmp_path / "base.qiml"
    base.write_text("@schema Base { id: i32 }\n")
    builder = mod.QIMBuilder()
    builder.comment("generated")
    builder.type_alias("Port", "i32")
    builder.schema("Server", [mod.SchemaField.required("host", "string"), mod.SchemaField.optional("port", "Port")])
    builder.schema_multiline("Limits", [mod.SchemaField.required("cpu", "f64")])
    builder.derive(str(base), ["Base"])
    builder.add_line("host", "example.org")
    builder.add_line("port", "8080")
    builder.add_line("cpu", "1.5")
    builder.add_line("id", "7")
    document = mod.QIM.parse(builder.build())
    assert document.to_dict() == {"host": "example.org", "port": "8080", "cpu": "1.5", "id": "7"}
    assert set(document.schema_names()) == {"Server", "Limits", "Base"}
    assert {"Port", "Server", "Limits", "Base", "i32", "f64", "string", "bool", "color"} <= set(document.type_names())


def test_builder_text_with_a_bad_value_is_refused(mod):
    builder = mod.QIMBuilder()
    builder.schema("Server", [mod.SchemaField.required("port", "i32")])
    builder.add_line("port", "eighty")
    try:
        mod.QIM.parse(builder.build())
    except RuntimeError as error:
        assert type(error) is RuntimeError
        assert " --> raw_string:" in str(error)
    else:
        raise AssertionError("the bad value was accepted")
