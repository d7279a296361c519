#pragma once

#include <string>

namespace qiml {

// What went wrong, why, and how to fix it. Only `fix` is ever shown (as the
// help line of a rendered error); `what` and `why` travel with the error.
struct ErrorDiagnostics {
    std::string what;
    std::string why;
    std::string fix;

    ErrorDiagnostics(std::string what_text, std::string why_text, std::string fix_text)
        : what(std::move(what_text)), why(std::move(why_text)), fix(std::move(fix_text)) {}
};

}  // namespace qiml
