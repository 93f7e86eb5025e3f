// A function that does nothing, in a translation unit of its own, and a
// pointer to it whose value the compiler cannot know: called directly and
// through the pointer, it shows what a call costs on its own, beside the
// frame's figures.
float PassThrough(float t) { return t; }

float (*volatile pass_through_pointer)(float) = PassThrough;
