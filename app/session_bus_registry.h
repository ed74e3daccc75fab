// The session bus as the registry of one Tardix per session: the first
// Tardix owns the well-known name org.tardix.tardix and serves
// org.freedesktop.Application at /org/tardix/tardix (Activate raises the
// window, the action "quit" closes it); a later one calls Activate there. The bus gives the name up when its owner ends, a
// SIGKILL included, and decides between two starts at the same moment.
#pragma once

#include <functional>
#include <string>

#include <QObject>
#include <QVariantMap>

#include "app/one_window.h"

class QWidget;

namespace tardix {

inline constexpr char kSessionBusName[] = "org.tardix.tardix";
inline constexpr char kSessionObjectPath[] = "/org/tardix/tardix";

class SessionBusRegistry : public QObject, public SessionRegistry {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  // `answer_within_ms`: how long a later start waits for the holder's answer.
  explicit SessionBusRegistry(int answer_within_ms = 5000, QObject* parent = nullptr);

  Claim ClaimName() override;
  Raise AskHolderToRaise() override;
  std::string UnavailableReason() const override { return reason_; }

  // What an Activate call does in the holder: raise the window. Calls that
  // arrive before it is set are answered and do nothing more (the window
  // is about to be shown anyway).
  void OnActivate(std::function<void()> raise) { raise_ = std::move(raise); }
  // What the action "quit" does in the holder: close the window, as its
  // close box would (the desktop's "Quit" for a running program).
  void OnQuit(std::function<void()> quit) { quit_ = std::move(quit); }

 public slots:
  // org.freedesktop.Application: the desktop's "bring the program forward".
  Q_SCRIPTABLE void Activate(const QVariantMap& platform_data);
  Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platform_data);
  Q_SCRIPTABLE void ActivateAction(const QString& action_name, const QVariantList& parameter,
                                   const QVariantMap& platform_data);

 private:
  int answer_within_ms_;
  std::string reason_;
  std::function<void()> raise_;
  std::function<void()> quit_;
};

// Brings `window` forward: out of the minimized state, shown, raised and
// activated; an open modal dialog comes to the top with it.
void BringForward(QWidget* window);

}  // namespace tardix
