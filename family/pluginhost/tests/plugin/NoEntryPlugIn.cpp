// A shared object that is no rules plug-in: it lacks GetClassNames.
extern "C" void* InitDLL() { return nullptr; }
