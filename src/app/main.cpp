// Entry point of the tarvictool program. Kept apart from the application
// class so that tests can link the windows without a second main().
#include "tarvictoolapp.h"

wxIMPLEMENT_APP(TarvicToolApp);
