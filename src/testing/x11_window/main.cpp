// vantoro-x11-window <title>: maps one top-level window on the X11 display named by DISPLAY, with its process
// id and title set as a window manager expects, asks for the focus, prints the window's id and then only
// answers the display until it is ended from outside. Tests copy it under a program's name (notepad.exe).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* title = argc > 1 ? argv[1] : "Fenster";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Window window =
      XCreateSimpleWindow(display, root, 40, 40, 480, 320, 1, BlackPixel(display, screen), 0xF0E6D2);
  XStoreName(display, window, title);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, window, StructureNotifyMask | ExposureMask);
  XMapWindow(display, window);

  // Once mapped, ask the window manager for the focus as an application does when the user starts it.
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  XEvent activate{};
  activate.xclient.type = ClientMessage;
  activate.xclient.window = window;
  activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  activate.xclient.format = 32;
  activate.xclient.data.l[0] = 1;  // from an application
  activate.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
  XFlush(display);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  for (XEvent event;;) XNextEvent(display, &event);
}
