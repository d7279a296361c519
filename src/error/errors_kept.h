#pragma once

namespace qiml {

// Which of the errors it meets a call keeps: every one, or only the first,
// for a caller that reports no other. Keeping the first alone spares a text
// of many bad statements a report for each (a failed task's report nests a
// whole rendering), so that it costs about what a valid text does.
enum class ErrorsKept { All, First };

}  // namespace qiml
