// vantoro.exe, the desktop app.
#include "desktop/shell/run_app.h"

int main(int argc, char** argv) { return vantoro::desktop::run_app(argc, argv); }
