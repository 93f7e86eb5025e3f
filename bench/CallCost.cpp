// A function that does nothing, in a translation unit of its own, and a
// pointer to it whose value the compiler cannot know: called directly and
// through the pointer, it shows what a call costs on its own, beside the
// frame's figures. And the host's own work between two evaluations of the
// host-like pattern.
float PassThrough(float t) { return t; }

float (*volatile pass_through_pointer)(float) = PassThrough;

// 96 steps of a loop, each with a test that goes the same way at every call
// (a fixed pattern, two of three taken): 192 branches that a predictor
// learns, and that fill its history, as a host's code between two
// expressions does. The pattern is data the compiler cannot see through,
// and the empty statement keeps each test a jump.
bool host_steps[96] = {
    1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1,
    0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1,
    1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0,
};

[[gnu::noipa]] void HostWork() {
  for (bool step : host_steps)
    if (step) __asm__ volatile("");
}
