// A library in the servers' folder that is not a COM server.
#include "qel/qel_call.h"

extern "C" QEL_EXPORT int QelTestNotAServer() { return 1; }
