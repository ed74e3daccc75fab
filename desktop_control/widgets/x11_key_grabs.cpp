// The root-window key grabs and the key presses they bring.
#include "desktop_control/widgets/x11_key_grabs.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QGuiApplication>

namespace tardix {
namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f;
constexpr uint8_t kBadAccess = 10;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The keyboard's keysyms, keycode by keycode.
struct KeyboardMapping {
  uint8_t min_keycode = 0;
  int per_keycode = 0;
  int keycode_count = 0;
  Reply<xcb_get_keyboard_mapping_reply_t> reply;

  explicit KeyboardMapping(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    min_keycode = setup->min_keycode;
    keycode_count = setup->max_keycode - setup->min_keycode + 1;
    reply.reset(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, min_keycode, static_cast<uint8_t>(keycode_count)),
        nullptr));
    if (reply) per_keycode = reply->keysyms_per_keycode;
  }

  // The keycodes whose unshifted symbol is `keysym`; failing that, those
  // whose shifted one is.
  std::vector<uint8_t> KeycodesOf(uint32_t keysym) const {
    std::vector<uint8_t> found;
    if (!reply || per_keycode == 0) return found;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    for (int column = 0; column < 2 && column < per_keycode && found.empty(); ++column) {
      for (int i = 0; i < keycode_count; ++i) {
        if (syms[i * per_keycode + column] == keysym) found.push_back(static_cast<uint8_t>(min_keycode + i));
      }
    }
    return found;
  }
};

// The modifier bit NumLock sets (Mod2 on most keyboards); 0 when no
// modifier carries it.
uint16_t NumLockMask(xcb_connection_t* connection, const KeyboardMapping& mapping) {
  const std::vector<uint8_t> numlock = mapping.KeycodesOf(kNumLockKeysym);
  Reply<xcb_get_modifier_mapping_reply_t> reply(
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
  if (!reply || numlock.empty()) return 0;
  const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
  const int per_modifier = reply->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < per_modifier; ++i) {
      const xcb_keycode_t keycode = keycodes[modifier * per_modifier + i];
      for (uint8_t n : numlock) {
        if (keycode != 0 && keycode == n) return static_cast<uint16_t>(1 << modifier);
      }
    }
  }
  return 0;
}

std::string Named(const ShortcutBinding& binding) {
  return KeyCombinationText(*binding.keys) + " (" + std::string(ActionName(binding.action)) + ")";
}

}  // namespace

X11KeyGrabs::X11KeyGrabs(Pressed pressed) : pressed_(std::move(pressed)) {}

X11KeyGrabs::~X11KeyGrabs() {
  if (installed_ && qGuiApp != nullptr) qGuiApp->removeNativeEventFilter(this);
  UngrabAll();
}

bool X11KeyGrabs::Available() { return Connection() != nullptr; }

std::vector<std::string> X11KeyGrabs::Grab(const std::vector<ShortcutBinding>& bindings) {
  bindings_ = bindings;
  std::vector<std::string> problems = GrabBindings();
  bool any_keys = false;
  for (const ShortcutBinding& binding : bindings_) any_keys = any_keys || binding.keys.has_value();
  // Listening from now on also catches a change of the keyboard mapping,
  // after which the combinations are grabbed again.
  if (any_keys && !installed_ && Connection() != nullptr) {
    qGuiApp->installNativeEventFilter(this);
    installed_ = true;
  }
  return problems;
}

void X11KeyGrabs::OnKeyboardChanged(Regrabbed regrabbed) { regrabbed_ = std::move(regrabbed); }

std::vector<std::string> X11KeyGrabs::GrabBindings() {
  std::vector<std::string> problems;
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return problems;
  const xcb_window_t root = RootWindow(connection);
  const KeyboardMapping mapping(connection);
  const uint16_t numlock = NumLockMask(connection, mapping);
  ignored_modifiers_ = static_cast<uint16_t>(XCB_MOD_MASK_LOCK | numlock);
  std::vector<uint16_t> lock_variants = {0, XCB_MOD_MASK_LOCK};
  if (numlock != 0) lock_variants.insert(lock_variants.end(), {numlock, ignored_modifiers_});

  // The new grabs are placed before the old ones are let go (a grab of a
  // combination this client already holds just replaces it), so a key
  // pressed during a change of the mapping is never lost.
  std::vector<Grabbed> grabbed;
  for (const ShortcutBinding& binding : bindings_) {
    if (!binding.keys) continue;
    const std::vector<uint8_t> keycodes = mapping.KeycodesOf(binding.keys->keysym);
    if (keycodes.empty()) {
      problems.push_back(Named(binding) + " has no key on this keyboard");
      continue;
    }
    std::vector<Grabbed> taken;
    bool refused = false;
    bool held = false;
    for (uint8_t keycode : keycodes) {
      for (uint16_t locks : lock_variants) {
        const auto modifiers = static_cast<uint16_t>(binding.keys->modifiers | locks);
        // Asynchronous modes: neither keyboard nor pointer freezes while the
        // key is down.
        Reply<xcb_generic_error_t> error(xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC)));
        if (error) {
          refused = true;
          held = held || error->error_code == kBadAccess;
          continue;
        }
        taken.push_back({binding.action, keycode, modifiers});
      }
    }
    if (refused) {
      // Half a shortcut (working only with NumLock off, say) would puzzle:
      // it is had whole or not at all.
      for (const Grabbed& grab : taken) xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers);
      problems.push_back(Named(binding) + (held ? " is held by another program" : " was refused by the X server"));
      continue;
    }
    grabbed.insert(grabbed.end(), taken.begin(), taken.end());
  }
  for (const Grabbed& old : grabbed_) {
    const bool kept = std::any_of(grabbed.begin(), grabbed.end(), [&old](const Grabbed& grab) {
      return grab.keycode == old.keycode && grab.modifiers == old.modifiers;
    });
    if (!kept) xcb_ungrab_key(connection, old.keycode, root, old.modifiers);
  }
  grabbed_ = std::move(grabbed);
  xcb_flush(connection);
  return problems;
}

void X11KeyGrabs::UngrabAll() {
  xcb_connection_t* connection = Connection();
  if (connection != nullptr) {
    const xcb_window_t root = RootWindow(connection);
    for (const Grabbed& grab : grabbed_) xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers);
    xcb_flush(connection);
  }
  grabbed_.clear();
}

bool X11KeyGrabs::nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) {
  if (event_type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const uint8_t type = event->response_type & 0x7f;
  if (type == XCB_MAPPING_NOTIFY) {
    // Keys moved to other keycodes, or NumLock to another modifier: the
    // grabs follow. Qt reads the new mapping from the same event, so it is
    // passed on.
    const auto* mapping = static_cast<const xcb_mapping_notify_event_t*>(message);
    if (mapping->request != XCB_MAPPING_POINTER) {
      std::vector<std::string> problems = GrabBindings();
      if (regrabbed_) regrabbed_(problems);
    }
    return false;
  }
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  const auto* key = static_cast<const xcb_key_press_event_t*>(message);
  // Only the keyboard's modifiers count, without the locks.
  const auto modifiers = static_cast<uint16_t>(key->state & 0xff & ~ignored_modifiers_);
  for (const Grabbed& grab : grabbed_) {
    if (grab.keycode != key->detail || (grab.modifiers & ~ignored_modifiers_) != modifiers) continue;
    // The grab sends the press to the root window, which is no window of
    // Qt's: taken here, it goes nowhere else.
    if (type == XCB_KEY_PRESS) pressed_(grab.action);
    return true;
  }
  return false;
}

}  // namespace tardix
