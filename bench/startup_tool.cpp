// The tool as the start-up benchmark runs it: the real application object,
// which searches before its event loop starts, plus the probe.
#include "startup_probe.h"
#include "tarvictoolapp.h"

typedef StartupProbe<TarvicToolApp> ToolProbe;
wxIMPLEMENT_APP(ToolProbe);
