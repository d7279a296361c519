#include "python/py_qim.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/arguments.h"
#include "python/error_bridge.h"
#include "python/internal_failure.h"
#include "python/method_table.h"
#include "python/module_classes.h"
#include "python/owned_ref.h"
#include "qim/qim.h"

namespace qiml::python {

QIM* PyQim::inner_ref() {
    if (inner == nullptr) PyErr_SetString(PyExc_RuntimeError, "QIM instance is closed");
    return inner;
}

namespace {

constexpr const char* kClassName = "QIM";

PyQim* as_qim(PyObject* self) { return reinterpret_cast<PyQim*>(self); }

// A new open instance of `type` owning `document`, bound to this thread.
PyObject* new_qim(PyTypeObject* type, QIM document) {
    auto inner = std::make_unique<QIM>(std::move(document));
    auto* self = reinterpret_cast<PyQim*>(type->tp_alloc(type, 0));
    if (self == nullptr) return nullptr;
    self->access.bind_to_current_thread();
    self->inner = inner.release();
    return reinterpret_cast<PyObject*>(self);
}

// A static method receives its own class (see create_class): new documents
// are made as instances of that module's QIM.
PyTypeObject* own_class(PyObject* self, const char* function) {
    if (self != nullptr && PyType_Check(self)) {
        auto* type = reinterpret_cast<PyTypeObject*>(self);
        for (Flavor flavor : {Flavor::QimRs, Flavor::QimPy}) {
            if (type == module_classes(flavor).qim) return type;
        }
    }
    PyErr_Clear();
    raise_internal_failure(function);
    return nullptr;
}

// ------------------------------------------------------------ conversions

// A new list of the texts as str, in the order given.
PyObject* new_list(std::span<const std::string_view> texts) {
    OwnedRef list(PyList_New(static_cast<Py_ssize_t>(texts.size())));
    if (list.get() == nullptr) return nullptr;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        PyObject* item = to_str(texts[i]);
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

bool dict_set(PyObject* dict, std::string_view key, std::string_view value) {
    OwnedRef key_str(to_str(key));
    if (key_str.get() == nullptr) return false;
    OwnedRef value_str(to_str(value));
    if (value_str.get() == nullptr) return false;
    return PyDict_SetItem(dict, key_str.get(), value_str.get()) == 0;
}

template <class Map>
PyObject* new_dict(const Map& map) {
    OwnedRef dict(PyDict_New());
    if (dict.get() == nullptr) return nullptr;
    for (const auto& [key, value] : map) {
        if (!dict_set(dict.get(), key, value)) return nullptr;
    }
    return dict.release();
}

// Pairs go through a hash map first, so a later pair of a key replaces an
// earlier one and the dictionary's order is, like the map's, undefined.
PyObject* new_dict_of_pairs(std::span<const QimPair> pairs) {
    std::unordered_map<std::string_view, std::string_view, SeededTextHash, TextEqual> map;
    map.reserve(pairs.size());
    for (const auto& [key, value] : pairs) map.insert_or_assign(key, value);
    return new_dict(map);
}

template <class Registry>
PyObject* new_name_list(const Registry* registry) {
    if (registry == nullptr) return PyList_New(0);
    std::vector<std::string_view> names;
    names.reserve(registry->size());
    for (const auto& entry : *registry) names.push_back(entry.first.view());
    return new_list(names);
}

// --------------------------------------------------------------- call frames

// One instance call: binds its arguments, checks the owner thread and holds
// shared access while `body` converts the arguments and reads the document.
// `body` gets the instance and the bound arguments; it tests for a closed
// instance itself, after converting, so that argument errors come first.
template <std::size_t N, class Body>
PyObject* read_call(const char* function, const std::array<const char*, N>& names, PyObject* self,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Body body) {
    PyObject* bound[N > 0 ? N : 1];
    if (!bind_arguments(function, names, args, nargs, kwnames, bound)) return nullptr;
    PyQim* qim = as_qim(self);
    if (!check_owner_thread(qim->access, kClassName)) return nullptr;
    SharedAccess access(qim->access);
    if (!access.ok()) return nullptr;
    return body(*qim, bound);
}

// A method of one text argument whose result is `closed` on a closed instance.
template <class Read>
PyObject* read_with_text(const char* function, const char* parameter, PyObject* self, PyObject* const* args,
                         Py_ssize_t nargs, PyObject* kwnames, PyObject* (*closed)(), Read read) {
    const std::array<const char*, 1> names = {parameter};
    return read_call(function, names, self, args, nargs, kwnames, [&](PyQim& qim, PyObject** bound) -> PyObject* {
        std::string_view text;
        if (!text_argument(bound[0], parameter, text)) return nullptr;
        if (qim.inner == nullptr) return closed();
        return read(*qim.inner, text);
    });
}

// A method without arguments whose result is `closed` on a closed instance.
template <class Read>
PyObject* read_without_arguments(const char* function, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames, PyObject* (*closed)(), Read read) {
    const std::array<const char*, 0> names = {};
    return read_call(function, names, self, args, nargs, kwnames, [&](PyQim& qim, PyObject**) -> PyObject* {
        if (qim.inner == nullptr) return closed();
        return read(*qim.inner);
    });
}

PyObject* closed_none() { Py_RETURN_NONE; }
PyObject* closed_list() { return PyList_New(0); }
PyObject* closed_dict() { return PyDict_New(); }

// Slots have no arguments to bind: owner thread, then shared access.
template <class R, class Body>
R slot_call(PyObject* self, Body body) {
    PyQim* qim = as_qim(self);
    if (!check_owner_thread(qim->access, kClassName)) return failure_value<R>();
    SharedAccess access(qim->access);
    if (!access.ok()) return failure_value<R>();
    return body(*qim);
}

// A document made by a static method, or the first of its errors raised.
PyObject* document_or_error(PyTypeObject* type, Result<QIM, ErrorList> result) {
    // A signal handler raised while the call waited on a stream or a cook (see
    // wait_interrupt.h): that exception is the outcome, whatever the call gave.
    if (PyErr_Occurred() != nullptr) return nullptr;
    if (!result.ok()) return to_py(first_error(std::move(result).error()));
    return new_qim(type, std::move(*result));
}

// ---------------------------------------------------------- static methods

// Only the first error is raised, so only that one is kept.
template <Result<QIM, ErrorList> (*Make)(std::string_view, ErrorsKept)>
PyObject* make_document(const char* function, const char* parameter, PyObject* self, PyObject* const* args,
                        Py_ssize_t nargs, PyObject* kwnames) {
    const std::array<const char*, 1> names = {parameter};
    PyObject* bound[1];
    if (!bind_arguments(function, names, args, nargs, kwnames, bound)) return nullptr;
    PyTypeObject* type = own_class(self, "QIM static method called without its class");
    if (type == nullptr) return nullptr;
    std::string_view text;
    if (!text_argument(bound[0], parameter, text)) return nullptr;
    return document_or_error(type, Make(text, ErrorsKept::First));
}

PyObject* qim_parse(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return make_document<&QIM::parse>("parse", "content", self, args, nargs, kwnames);
}

PyObject* qim_load(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return make_document<&QIM::load>("load", "path", self, args, nargs, kwnames);
}

// An error's text form as str; rendered now, under the context the call left.
PyObject* rendered(const QimlError& error) {
    const std::string text = error.render_compiler_style();
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* qim_lsp_assist(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr std::array<const char*, 1> kNames = {"content"};
    PyObject* bound[1];
    if (!bind_arguments("lsp_assist", kNames, args, nargs, kwnames, bound)) return nullptr;
    std::string_view content;
    if (!text_argument(bound[0], kNames[0], content)) return nullptr;
    const QimLspAssist assist = QIM::lsp_assist(content, FormattingOptions{});

    OwnedRef diagnostics(PyList_New(static_cast<Py_ssize_t>(assist.diagnostics.size())));
    if (diagnostics.get() == nullptr) return nullptr;
    for (std::size_t i = 0; i < assist.diagnostics.size(); ++i) {
        PyObject* text = rendered(assist.diagnostics[i]);
        if (text == nullptr) return nullptr;
        PyList_SET_ITEM(diagnostics.get(), static_cast<Py_ssize_t>(i), text);
    }
    OwnedRef formatted(assist.formatted ? to_str(*assist.formatted) : Py_NewRef(Py_None));
    if (formatted.get() == nullptr) return nullptr;
    return PyTuple_Pack(2, diagnostics.get(), formatted.get());
}

// Formatting does not read the document but still wants an open one.
PyObject* formatted_or_error(Result<std::string> result) {
    if (!result.ok()) return to_py(std::move(result).error());
    return to_str(*result);
}

PyObject* qim_format(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr std::array<const char*, 1> kNames = {"content"};
    return read_call("format", kNames, self, args, nargs, kwnames, [](PyQim& qim, PyObject** bound) -> PyObject* {
        std::string_view content;
        if (!text_argument(bound[0], kNames[0], content)) return nullptr;
        const QIM* document = qim.inner_ref();
        if (document == nullptr) return nullptr;
        return formatted_or_error(document->format(content, FormattingOptions{}));
    });
}

PyObject* qim_format_range(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr std::array<const char*, 3> kNames = {"content", "start_line", "end_line"};
    return read_call("format_range", kNames, self, args, nargs, kwnames,
                     [](PyQim& qim, PyObject** bound) -> PyObject* {
                         // Line numbers may run Python code (__index__), which
                         // the shared access keeps from closing this instance.
                         std::string_view content;
                         FormatRange range;
                         if (!text_argument(bound[0], kNames[0], content) ||
                             !uint64_argument(bound[1], kNames[1], range.start_line) ||
                             !uint64_argument(bound[2], kNames[2], range.end_line)) {
                             return nullptr;
                         }
                         const QIM* document = qim.inner_ref();
                         if (document == nullptr) return nullptr;
                         return formatted_or_error(document->format_range(content, range, FormattingOptions{}));
                     });
}

// --------------------------------------------------------- instance methods

// A lookup's first read lands at a random place of a large table, often a
// cache miss; prepared before the call's checks and conversions, it
// overlaps them. Only an ASCII str is looked at (reading it runs no Python
// code), and preparing changes nothing: every check still runs, in its order.
struct EarlyLookup {
    const QIM* document = nullptr;
    QIM::Lookup lookup{};

    EarlyLookup(PyObject* self, PyObject* key_object) {
        const QIM* open = as_qim(self)->inner;
        if (open == nullptr || !PyUnicode_Check(key_object) || !PyUnicode_IS_COMPACT_ASCII(key_object)) return;
        document = open;
        lookup = open->prepare(std::string_view(static_cast<const char*>(PyUnicode_DATA(key_object)),
                                                static_cast<std::size_t>(PyUnicode_GET_LENGTH(key_object))));
    }
    // The value of `key` in `in`, through the prepared lookup when it is this one.
    std::optional<std::string_view> get(const QIM& in, std::string_view key) const {
        if (&in == document && key.data() == lookup.key.data() && key.size() == lookup.key.size()) [[likely]] {
            return in.get(lookup);
        }
        return in.get(key);
    }
};

// The hot lookup: no key lists, no temporaries, one str for the result. The
// usual call, one ASCII str given by position to an open instance, runs in a
// straight line: the key is hashed and its table read started first, then
// the checks of the general path run in their order (binding one positional
// argument and converting an ASCII str can fail in no way and run no code).
PyObject* qim_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyQim* qim = as_qim(self);
    if (nargs == 1 && kwnames == nullptr && qim->inner != nullptr && PyUnicode_Check(args[0]) &&
        PyUnicode_IS_COMPACT_ASCII(args[0])) {
        const QIM& document = *qim->inner;
        const QIM::Lookup lookup = document.prepare(
            std::string_view(static_cast<const char*>(PyUnicode_DATA(args[0])),
                             static_cast<std::size_t>(PyUnicode_GET_LENGTH(args[0]))));
        if (!check_owner_thread(qim->access, kClassName)) return nullptr;
        SharedAccess access(qim->access);
        if (!access.ok()) return nullptr;
        const auto value = document.get(lookup);
        if (!value) Py_RETURN_NONE;
        return to_str(*value);
    }
    const EarlyLookup early(self, nargs == 1 && kwnames == nullptr ? args[0] : Py_None);
    return read_with_text("get", "key", self, args, nargs, kwnames, closed_none,
                          [&early](const QIM& document, std::string_view key) -> PyObject* {
                              const auto value = early.get(document, key);
                              if (!value) Py_RETURN_NONE;
                              return to_str(*value);
                          });
}

PyObject* qim_keys(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return read_without_arguments("keys", self, args, nargs, kwnames, closed_list,
                                  [](const QIM& document) { return new_list(document.keys()); });
}

PyObject* qim_to_dict(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return read_without_arguments("to_dict", self, args, nargs, kwnames, closed_dict,
                                  [](const QIM& document) { return new_dict(document.to_map()); });
}

PyObject* qim_find(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return read_with_text("find", "query", self, args, nargs, kwnames, closed_dict,
                          [](const QIM& document, std::string_view query) {
                              return new_dict_of_pairs(document.find(query));
                          });
}

PyObject* qim_deep_search(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return read_with_text("deep_search", "pattern", self, args, nargs, kwnames, closed_dict,
                          [](const QIM& document, std::string_view pattern) {
                              return new_dict_of_pairs(document.deep_search(pattern));
                          });
}

PyObject* qim_reverse_search(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return read_with_text("reverse_search", "target_value", self, args, nargs, kwnames, closed_list,
                          [](const QIM& document, std::string_view target) {
                              return new_list(document.reverse_search(target));
                          });
}

PyObject* qim_schema_names(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return read_without_arguments("schema_names", self, args, nargs, kwnames, closed_list,
                                  [](const QIM& document) { return new_name_list(document.schemas()); });
}

PyObject* qim_type_names(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return read_without_arguments("type_names", self, args, nargs, kwnames, closed_list,
                                  [](const QIM& document) { return new_name_list(document.types()); });
}

PyObject* qim_close(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!bind_arguments("close", std::span<const char* const>(), args, nargs, kwnames, nullptr)) return nullptr;
    PyQim* qim = as_qim(self);
    if (!check_owner_thread(qim->access, kClassName)) return nullptr;
    // Exclusive: a call still reading the document (one whose argument
    // conversion ran this close) keeps it alive.
    ExclusiveAccess access(qim->access);
    if (!access.ok()) return nullptr;
    delete std::exchange(qim->inner, nullptr);
    Py_RETURN_NONE;
}

PyObject* qim_is_closed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const std::array<const char*, 0> names = {};
    return read_call("is_closed", names, self, args, nargs, kwnames,
                     [](PyQim& qim, PyObject**) { return PyBool_FromLong(qim.inner == nullptr); });
}

// ------------------------------------------------------------------- slots

PyObject* qim_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
        PyErr_SetString(PyExc_TypeError, "QIM() takes no arguments");
        return nullptr;
    }
    return new_qim(type, QIM());
}

PyObject* qim_repr(PyObject* self) {
    return slot_call<PyObject*>(self, [](PyQim& qim) {
        if (qim.inner == nullptr) return PyUnicode_FromString("QIM(closed)");
        return PyUnicode_FromFormat("QIM(%zu keys)", qim.inner->key_count());
    });
}

Py_ssize_t qim_length(PyObject* self) {
    return slot_call<Py_ssize_t>(self, [](PyQim& qim) -> Py_ssize_t {
        return qim.inner == nullptr ? 0 : static_cast<Py_ssize_t>(qim.inner->key_count());
    });
}

int qim_contains(PyObject* self, PyObject* key_object) {
    const EarlyLookup early(self, key_object);
    return slot_call<int>(self, [&](PyQim& qim) {
        std::string_view key;
        if (!text_argument(key_object, "key", key)) return -1;
        return qim.inner != nullptr && early.get(*qim.inner, key).has_value() ? 1 : 0;
    });
}

PyObject* qim_subscript(PyObject* self, PyObject* key_object) {
    const EarlyLookup early(self, key_object);
    return slot_call<PyObject*>(self, [&](PyQim& qim) -> PyObject* {
        std::string_view key;
        if (!text_argument(key_object, "key", key)) return nullptr;
        QIM* document = qim.inner_ref();
        if (document == nullptr) return nullptr;
        const auto value = early.get(*document, key);
        if (!value) return PyErr_Format(PyExc_RuntimeError, "Key not found: '%U'", key_object);
        return to_str(*value);
    });
}

// Having a subscript and no mapping flag, the class answers the sequence-item
// protocol too, through the same subscription: iteration fails on its first
// item, since an integer is no key.
PyObject* qim_item(PyObject* self, Py_ssize_t index) {
    OwnedRef index_object(PyLong_FromSsize_t(index));
    if (index_object.get() == nullptr) return nullptr;
    return qim_subscript(self, index_object.get());
}

void qim_dealloc(PyObject* object) {
    PyQim* self = as_qim(object);
    release_contents(self->inner, self->access, kClassName);
    PyTypeObject* type = Py_TYPE(object);
    type->tp_free(object);
    Py_DECREF(type);
}

PyMethodDef qim_methods[] = {
    {"parse", as_method(QIML_ENTRY(qim_parse)), kFastcall | METH_STATIC, "parse(content)\n--\n\n"},
    {"load", as_method(QIML_ENTRY(qim_load)), kFastcall | METH_STATIC, "load(path)\n--\n\n"},
    {"lsp_assist", as_method(QIML_ENTRY(qim_lsp_assist)), kFastcall | METH_STATIC, "lsp_assist(content)\n--\n\n"},
    {"format", as_method(QIML_ENTRY(qim_format)), kFastcall, "format($self, content)\n--\n\n"},
    {"format_range", as_method(QIML_ENTRY(qim_format_range)), kFastcall,
     "format_range($self, content, start_line, end_line)\n--\n\n"},
    {"get", as_method(QIML_ENTRY(qim_get)), kFastcall, "get($self, key)\n--\n\n"},
    {"keys", as_method(QIML_ENTRY(qim_keys)), kFastcall, "keys($self)\n--\n\n"},
    {"to_dict", as_method(QIML_ENTRY(qim_to_dict)), kFastcall, "to_dict($self)\n--\n\n"},
    {"find", as_method(QIML_ENTRY(qim_find)), kFastcall, "find($self, query)\n--\n\n"},
    {"deep_search", as_method(QIML_ENTRY(qim_deep_search)), kFastcall, "deep_search($self, pattern)\n--\n\n"},
    {"reverse_search", as_method(QIML_ENTRY(qim_reverse_search)), kFastcall,
     "reverse_search($self, target_value)\n--\n\n"},
    {"schema_names", as_method(QIML_ENTRY(qim_schema_names)), kFastcall, "schema_names($self)\n--\n\n"},
    {"type_names", as_method(QIML_ENTRY(qim_type_names)), kFastcall, "type_names($self)\n--\n\n"},
    {"close", as_method(QIML_ENTRY(qim_close)), kFastcall, "close($self)\n--\n\n"},
    {"is_closed", as_method(QIML_ENTRY(qim_is_closed)), kFastcall, "is_closed($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot qim_slots[] = {
    {Py_tp_doc, const_cast<char*>("QIM()\n--\n\n")},
    {Py_tp_methods, qim_methods},
    {Py_tp_new, reinterpret_cast<void*>(QIML_ENTRY(qim_new))},
    {Py_tp_repr, reinterpret_cast<void*>(QIML_ENTRY(qim_repr))},
    {Py_mp_length, reinterpret_cast<void*>(QIML_ENTRY(qim_length))},
    {Py_sq_length, reinterpret_cast<void*>(QIML_ENTRY(qim_length))},
    {Py_sq_contains, reinterpret_cast<void*>(QIML_ENTRY(qim_contains))},
    {Py_mp_subscript, reinterpret_cast<void*>(QIML_ENTRY(qim_subscript))},
    {Py_sq_item, reinterpret_cast<void*>(QIML_ENTRY(qim_item))},
    {Py_tp_dealloc, reinterpret_cast<void*>(QIML_ENTRY(qim_dealloc))},
    {0, nullptr},
};

PyType_Spec qim_spec = {
    "builtins.QIM",
    sizeof(PyQim),
    0,
    Py_TPFLAGS_DEFAULT,
    qim_slots,
};

}  // namespace

PyTypeObject* create_qim_type() { return create_class(&qim_spec); }

}  // namespace qiml::python
