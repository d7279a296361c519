#pragma once

#include "error/qiml_error.h"
#include "pipeline/execution_descriptor/execution_context.h"
#include "pipeline/type_reference.h"

// The checks of an evaluation's registries as a whole, run after its
// validation tasks, always all four and in this order. Each reads the
// context only and returns every problem it finds (all errors without
// diagnostics), in the iteration order of the maps it walks, which is not
// defined. Each runs in time linear in the registries and the value map.
namespace qiml::registry_checks {

// Every @type alias, and every list type registered for a schema field,
// leads to a known type: an alias cycle is reported as its
// CircularDependency, any other failure as InvalidType "Type '<name>'
// references unknown definition '<spec>'" carrying the failure's short
// message. The built-in entries and the schemas' own entries are skipped.
ErrorList validate_registered_types(const ExecutionContext& context);

// Every field type of every schema is a known type; each that is not (a
// cycle included) is SchemaValidationError "Unknown type '<type>' declared
// for field '<field>'".
ErrorList validate_schema_declared_types(const ExecutionContext& context);

// The required fields of the schemas in use are keys of the document. A
// schema is in use when one of its field names is a key, unless some schema
// field names it directly as its type; a required field typed by a schema
// (directly or through aliases) is never demanded. Each missing field is
// SchemaValidationError "Missing required field '<field>'".
ErrorList validate_schema_required_fields(const ExecutionContext& context);

// Every key named like a field of a schema holds a value valid for that
// field's type (one of the declaring schemas is taken when several declare
// it); each rejection is SchemaValidationError "Type mismatch for field
// '<key>': <short message of the rejection>".
ErrorList validate_schema_field_types(const ExecutionContext& context);

}  // namespace qiml::registry_checks
