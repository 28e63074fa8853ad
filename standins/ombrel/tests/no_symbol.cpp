// A library that loads but has no plug-in call.
extern "C" __attribute__((visibility("default"))) int OmbrelSomethingElse() { return 0; }
