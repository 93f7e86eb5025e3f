// The InOut power curves as they were before their powers became exact: the
// same steps, each power raised by the C library's pow. Only for measuring
// what the exact powers save.
#pragma once

namespace PowForm {

float InOutQuad(float t);
float InOutCubic(float t);
float InOutQuart(float t);
float InOutQuint(float t);

}  // namespace PowForm
