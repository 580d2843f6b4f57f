#pragma once
// The navigation keys for the whole program: an event filter on the application object catches
// Page Up, Page Down and the four arrow keys, without Alt, wherever the focus is in the main
// dialog or in another top-level window that is not a dialog of its own (the window "image"), and
// hands each press to a handler instead of the widget it was aimed at. Keys in the About box, in
// a message box or in a popup menu pass through untouched.
//
// A key press reaches the focus widget twice: first as a ShortcutOverride, which decides whether
// a shortcut takes the key, then as the KeyPress itself. The filter accepts the ShortcutOverride,
// so no shortcut (such as the image window's Ctrl+arrow panning) takes the key, and acts on the
// KeyPress alone, so that one press is one step.
#include <QObject>
#include <functional>

#include "viewer/navigation.h"

class QKeyEvent;
class QWidget;

// The navigation key of a Qt key code; false for any other key.
bool NavKeyFromQtKey(int qtKey, NavKey& key);

// Whether a key event aimed at receiver belongs to the navigation of dialog.
bool IsNavigationTarget(const QWidget* dialog, const QWidget* receiver);

// The function keys F1 to F6 without modifiers are offered, in the same windows, to a second
// handler, which returns whether it took the key.
class NavigationKeyFilter : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(NavKey key, bool modifier)>;
  using CommandKeyHandler = std::function<bool(int qtKey)>;

  // Installs itself on the application object; removed again when destroyed.
  NavigationKeyFilter(QWidget* dialog, Handler handler, CommandKeyHandler commandKeys = {});
  ~NavigationKeyFilter() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* dialog_;
  Handler handler_;
  CommandKeyHandler commandKeys_;
};
