// Another X client that holds a key combination: grabs it on the root
// window (with and without CapsLock and NumLock, as a shortcut program
// would), prints "held" once the server has answered, and keeps the grab
// until it is ended. Usage: key_holder KEYSYM_NAME (Ctrl+Alt is implied)
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace {

bool refused = false;

int NoteError(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: key_holder KEYSYM_NAME\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "key_holder: cannot open display\n");
    return 1;
  }
  const KeySym keysym = XStringToKeysym(argv[1]);
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (keycode == 0) {
    std::fprintf(stderr, "key_holder: no key %s\n", argv[1]);
    return 1;
  }
  XSetErrorHandler(NoteError);
  for (unsigned locks : {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
    XGrabKey(display, keycode, ControlMask | Mod1Mask | locks, DefaultRootWindow(display), True, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(display, False);
  if (refused) {
    std::fprintf(stderr, "key_holder: the grab was refused\n");
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) pause();
}
