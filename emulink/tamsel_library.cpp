// libTamsel.so: the exports and the global link object come from the core
// library, linked whole into this one.
