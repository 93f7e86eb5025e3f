// Finding an expression as a user names it: by curve name (OutBounce), by
// title (OutBounce(), or by position (23), in any letter case.
#pragma once

#include <string>
#include <string_view>

#include "ExpressionTable.h"

// The expression word names, or null.
const Expression* FindCurve(std::string_view word);

// The one-line complaint about a word that names no expression, with the
// nearest names as suggestions.
std::string DescribeUnknownCurve(std::string_view word);

// The expression word names, or throws ToolError.
const Expression& FindCurveOrFail(std::string_view word);

// "InBack, OutBack and InOutBack": the curves of one shape, for messages.
std::string CurvesOfShape(Shape shape);
