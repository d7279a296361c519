#pragma once

// For keeping small the frames of functions that the stack holds once per
// level of nesting (recursive calls, nested evaluations): work done beside
// the recursion goes to a function of its own, kept out of line, so that
// its locals stay out of the repeated frame.

// Such a function.
#define QIML_OUT_OF_LINE [[gnu::noinline]]
// Such a function that only builds an error: also moved out of the hot code.
#define QIML_COLD [[gnu::cold, gnu::noinline]]
