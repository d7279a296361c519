#include "python/py_qim_builder.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/qim_builder.h"
#include "python/arguments.h"
#include "python/internal_failure.h"
#include "python/method_table.h"
#include "python/module_classes.h"
#include "python/py_schema_field.h"

namespace qiml::python {
namespace {

constexpr const char* kClassName = "QIMBuilder";

PyQimBuilder* as_builder(PyObject* self) { return reinterpret_cast<PyQimBuilder*>(self); }

// The module whose QIMBuilder class `type` is; the items of `fields` must be
// SchemaField objects of that same module.
bool builder_flavor(PyTypeObject* type, Flavor& out) {
    for (Flavor flavor : {Flavor::QimRs, Flavor::QimPy}) {
        if (type == module_classes(flavor).builder) {
            out = flavor;
            return true;
        }
    }
    raise_internal_failure("QIMBuilder method called on an object of another class");
    return false;
}

Flavor other_flavor(Flavor flavor) { return flavor == Flavor::QimRs ? Flavor::QimPy : Flavor::QimRs; }

// The list or tuple length, to reserve; other sequences are not asked, since
// asking could run their Python code an extra time.
std::size_t known_length(PyObject* object) {
    if (PyList_CheckExact(object)) return static_cast<std::size_t>(PyList_GET_SIZE(object));
    if (PyTuple_CheckExact(object)) return static_cast<std::size_t>(PyTuple_GET_SIZE(object));
    return 0;
}

// Hands each item of the sequence argument `object` to `take(item, index)`,
// in order, until `take` refuses one. A bare str is refused rather than split
// into characters.
//
// Iterating runs the caller's Python code, and so may releasing an item or
// the iterator (a __del__). The references are therefore released in line,
// never by a destructor: at shutdown the interpreter may end this thread
// inside that code by a forced unwind, which runs without the interpreter
// lock and so must release nothing, and which no destructor (noexcept) lets
// pass.
template <class Take>
bool for_each_item(PyObject* object, const char* parameter, const char* item_kind, Take take) {
    if (PyUnicode_Check(object) || !PySequence_Check(object)) {
        PyErr_Format(PyExc_TypeError, "argument '%s' must be a sequence of %s, not %.200s", parameter, item_kind,
                     Py_TYPE(object)->tp_name);
        return false;
    }
    PyObject* iterator = PyObject_GetIter(object);
    if (iterator == nullptr) return false;
    PyObject* item = nullptr;
    bool taken = true;
    try {
        for (Py_ssize_t index = 0; taken && (item = PyIter_Next(iterator)) != nullptr; ++index) {
            taken = take(item, index);
            Py_CLEAR(item);
        }
    } catch (...) {
        rethrow_if_forced_unwind();
        Py_XDECREF(item);
        Py_DECREF(iterator);
        throw;
    }
    const bool done = taken && !PyErr_Occurred();
    Py_DECREF(iterator);
    return done;
}

// Copies every SchemaField of `object`, in order; each must belong to the
// builder's own module.
bool fields_argument(PyObject* object, Flavor flavor, std::vector<SchemaField>& out) {
    PyTypeObject* own_class = module_classes(flavor).schema_field;
    PyTypeObject* foreign_class = module_classes(other_flavor(flavor)).schema_field;
    out.reserve(known_length(object));
    return for_each_item(object, "fields", "SchemaField", [&](PyObject* item, Py_ssize_t index) {
        if (const SchemaField* field = schema_field_of(item, own_class)) {
            out.push_back(*field);
            return true;
        }
        if (foreign_class != nullptr && Py_TYPE(item) == foreign_class) {
            PyErr_Format(PyExc_TypeError, "argument 'fields' item %zd is a SchemaField of another module", index);
        } else {
            PyErr_Format(PyExc_TypeError, "argument 'fields' item %zd must be SchemaField, not %.200s", index,
                         Py_TYPE(item)->tp_name);
        }
        return false;
    });
}

// Copies the UTF-8 texts of the str items of `object`, in order. Copied, not
// viewed: the items are released as the iteration goes.
bool names_argument(PyObject* object, std::vector<std::string>& out) {
    out.reserve(known_length(object));
    return for_each_item(object, "schemas", "str", [&](PyObject* item, Py_ssize_t index) {
        if (!PyUnicode_Check(item)) {
            PyErr_Format(PyExc_TypeError, "argument 'schemas' item %zd must be str, not %.200s", index,
                         Py_TYPE(item)->tp_name);
            return false;
        }
        Py_ssize_t size;
        const char* data = PyUnicode_AsUTF8AndSize(item, &size);
        if (data == nullptr) return false;
        out.emplace_back(data, static_cast<std::size_t>(size));
        return true;
    });
}

// One call of a mutator: binds its arguments, checks the owner thread and
// holds exclusive access while `body` converts the arguments and appends.
// Anything the body's conversions run (a custom sequence) that reaches back
// into this builder meets the exclusive access and fails.
template <std::size_t N, class Body>
PyObject* mutate(const char* function, const std::array<const char*, N>& names, PyObject* self,
                 PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Body body) {
    PyObject* bound[N > 0 ? N : 1];
    if (!bind_arguments(function, names, args, nargs, kwnames, bound)) return nullptr;
    PyQimBuilder* builder = as_builder(self);
    if (!check_owner_thread(builder->access, kClassName)) return nullptr;
    ExclusiveAccess access(builder->access);
    if (!access.ok()) return nullptr;
    if (!body(*builder, bound)) return nullptr;
    Py_RETURN_NONE;
}

// Reading calls: owner thread and shared access around `body`.
template <class Body>
PyObject* read(PyObject* self, Body body) {
    PyQimBuilder* builder = as_builder(self);
    if (!check_owner_thread(builder->access, kClassName)) return nullptr;
    SharedAccess access(builder->access);
    if (!access.ok()) return nullptr;
    return body(*builder->inner);
}

PyObject* read_text(PyObject* self, const char* function, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames) {
    if (!bind_arguments(function, std::span<const char* const>(), args, nargs, kwnames, nullptr)) return nullptr;
    return read(self, [](const QIMBuilder& builder) { return to_str(builder.view()); });
}

bool texts(PyObject* const* bound, const std::array<const char*, 1>& names, std::string_view& a) {
    return text_argument(bound[0], names[0], a);
}

bool texts(PyObject* const* bound, const std::array<const char*, 2>& names, std::string_view& a,
           std::string_view& b) {
    return text_argument(bound[0], names[0], a) && text_argument(bound[1], names[1], b);
}

PyObject* new_builder(PyTypeObject* type, QIMBuilder builder) {
    auto inner = std::make_unique<QIMBuilder>(std::move(builder));
    auto* self = reinterpret_cast<PyQimBuilder*>(type->tp_alloc(type, 0));
    if (self == nullptr) return nullptr;
    self->access.bind_to_current_thread();
    self->inner = inner.release();
    return reinterpret_cast<PyObject*>(self);
}

// ---------------------------------------------------------------- methods

PyObject* builder_with_capacity(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr std::array<const char*, 1> kNames = {"capacity"};
    PyObject* bound[1];
    if (!bind_arguments("with_capacity", kNames, args, nargs, kwnames, bound)) return nullptr;
    // A static method receives its class: the new builder belongs to the
    // same module and is bound to the calling thread.
    Flavor flavor;
    if (self == nullptr || !PyType_Check(self) || !builder_flavor(reinterpret_cast<PyTypeObject*>(self), flavor)) {
        if (!PyErr_Occurred()) raise_internal_failure("QIMBuilder.with_capacity called without its class");
        return nullptr;
    }
    std::uint64_t capacity;
    if (!uint64_argument(bound[0], kNames[0], capacity)) return nullptr;
    return new_builder(module_classes(flavor).builder, QIMBuilder::with_capacity(capacity));
}

PyObject* builder_add_line(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr std::array<const char*, 2> kNames = {"key", "value"};
    return mutate("add_line", kNames, self, args, nargs, kwnames, [](PyQimBuilder& builder, PyObject** bound) {
        std::string_view key, value;
        if (!texts(bound, kNames, key, value)) return false;
        builder.inner->add_line(key, value);
        return true;
    });
}

PyObject* builder_comment(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr std::array<const char*, 1> kNames = {"text"};
    return mutate("comment", kNames, self, args, nargs, kwnames, [](PyQimBuilder& builder, PyObject** bound) {
        std::string_view text;
        if (!texts(bound, kNames, text)) return false;
        builder.inner->comment(text);
        return true;
    });
}

template <QIMBuilder& (QIMBuilder::*Write)(std::string_view, std::span<const SchemaField>)>
PyObject* write_schema(const char* function, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
    static constexpr std::array<const char*, 2> kNames = {"name", "fields"};
    return mutate(function, kNames, self, args, nargs, kwnames, [](PyQimBuilder& builder, PyObject** bound) {
        std::string_view name;
        if (!text_argument(bound[0], kNames[0], name)) return false;
        Flavor flavor;
        if (!builder_flavor(Py_TYPE(reinterpret_cast<PyObject*>(&builder)), flavor)) return false;
        std::vector<SchemaField> fields;
        if (!fields_argument(bound[1], flavor, fields)) return false;
        (builder.inner->*Write)(name, fields);
        return true;
    });
}

PyObject* builder_schema(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return write_schema<&QIMBuilder::schema>("schema", self, args, nargs, kwnames);
}

PyObject* builder_schema_multiline(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return write_schema<&QIMBuilder::schema_multiline>("schema_multiline", self, args, nargs, kwnames);
}

PyObject* builder_derive(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr std::array<const char*, 2> kNames = {"path", "schemas"};
    return mutate("derive", kNames, self, args, nargs, kwnames, [](PyQimBuilder& builder, PyObject** bound) {
        std::string_view path;
        if (!text_argument(bound[0], kNames[0], path)) return false;
        std::vector<std::string> names;
        if (!names_argument(bound[1], names)) return false;
        const std::vector<std::string_view> schemas(names.begin(), names.end());
        builder.inner->derive(path, schemas);
        return true;
    });
}

PyObject* builder_import(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr std::array<const char*, 1> kNames = {"path"};
    return mutate("import", kNames, self, args, nargs, kwnames, [](PyQimBuilder& builder, PyObject** bound) {
        std::string_view path;
        if (!texts(bound, kNames, path)) return false;
        builder.inner->import_(path);
        return true;
    });
}

PyObject* builder_type_alias(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr std::array<const char*, 2> kNames = {"alias", "type_name"};
    return mutate("type_alias", kNames, self, args, nargs, kwnames, [](PyQimBuilder& builder, PyObject** bound) {
        std::string_view alias, type_name;
        if (!texts(bound, kNames, alias, type_name)) return false;
        builder.inner->type_alias(alias, type_name);
        return true;
    });
}

PyObject* builder_as_string(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return read_text(self, "as_string", args, nargs, kwnames);
}

// build() hands out a copy like as_string(); the builder stays usable.
PyObject* builder_build(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return read_text(self, "build", args, nargs, kwnames);
}

// ------------------------------------------------------------------ slots

PyObject* builder_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
        PyErr_SetString(PyExc_TypeError, "QIMBuilder() takes no arguments");
        return nullptr;
    }
    return new_builder(type, QIMBuilder());
}

PyObject* builder_str(PyObject* self) {
    return read(self, [](const QIMBuilder& builder) { return to_str(builder.view()); });
}

PyObject* builder_repr(PyObject* self) {
    return read(self, [](const QIMBuilder& builder) {
        return PyUnicode_FromFormat("QIMBuilder(len=%zu)", builder.size());
    });
}

void builder_dealloc(PyObject* object) {
    auto* self = as_builder(object);
    release_contents(self->inner, self->access, kClassName);
    PyTypeObject* type = Py_TYPE(object);
    type->tp_free(object);
    Py_DECREF(type);
}

PyMethodDef builder_methods[] = {
    {"with_capacity", as_method(QIML_ENTRY(builder_with_capacity)), kFastcall | METH_STATIC,
     "with_capacity(capacity)\n--\n\n"},
    {"add_line", as_method(QIML_ENTRY(builder_add_line)), kFastcall, "add_line($self, key, value)\n--\n\n"},
    {"comment", as_method(QIML_ENTRY(builder_comment)), kFastcall, "comment($self, text)\n--\n\n"},
    {"schema", as_method(QIML_ENTRY(builder_schema)), kFastcall, "schema($self, name, fields)\n--\n\n"},
    {"schema_multiline", as_method(QIML_ENTRY(builder_schema_multiline)), kFastcall,
     "schema_multiline($self, name, fields)\n--\n\n"},
    {"derive", as_method(QIML_ENTRY(builder_derive)), kFastcall, "derive($self, path, schemas)\n--\n\n"},
    {"import", as_method(QIML_ENTRY(builder_import)), kFastcall, "import($self, path)\n--\n\n"},
    {"type_alias", as_method(QIML_ENTRY(builder_type_alias)), kFastcall,
     "type_alias($self, alias, type_name)\n--\n\n"},
    {"as_string", as_method(QIML_ENTRY(builder_as_string)), kFastcall, "as_string($self)\n--\n\n"},
    {"build", as_method(QIML_ENTRY(builder_build)), kFastcall, "build($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot builder_slots[] = {
    {Py_tp_doc, const_cast<char*>("QIMBuilder()\n--\n\n")},
    {Py_tp_methods, builder_methods},
    {Py_tp_new, reinterpret_cast<void*>(QIML_ENTRY(builder_new))},
    {Py_tp_str, reinterpret_cast<void*>(QIML_ENTRY(builder_str))},
    {Py_tp_repr, reinterpret_cast<void*>(QIML_ENTRY(builder_repr))},
    {Py_tp_dealloc, reinterpret_cast<void*>(QIML_ENTRY(builder_dealloc))},
    {0, nullptr},
};

PyType_Spec builder_spec = {
    // Named with its module: a bare name makes the interpreter warn that the
    // class has no __module__ (an import error under -W error).
    "builtins.QIMBuilder",
    sizeof(PyQimBuilder),
    0,
    Py_TPFLAGS_DEFAULT,
    builder_slots,
};

}  // namespace

PyTypeObject* create_qim_builder_type() {
    return create_class(&builder_spec);
}

}  // namespace qiml::python
