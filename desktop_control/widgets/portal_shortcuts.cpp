// Binding the shortcuts through the desktop portal and answering its
// signals.
#include "desktop_control/widgets/portal_shortcuts.h"

#include <algorithm>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QStyleHints>

#include "desktop_control/portal_requests.h"
#include "desktop_control/shortcut_state_lines.h"

namespace {

// One element of the portal's a(sa{sv}) shortcut lists: an id and its
// properties (description, preferred_trigger; trigger_description back).
struct PortalShortcutEntry {
  QString id;
  QVariantMap properties;
};

// The order of the fields is the wire format: the structure has to come out as (sa{sv}), the
// string first. Qt also derives the type's D-Bus signature from this operator.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry) {
  argument.beginStructure();
  argument << entry.id << entry.properties;
  argument.endStructure();
  return argument;
}

// Reads the fields in the order they are written above; the two operators have to change together.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry) {
  argument.beginStructure();
  argument >> entry.id >> entry.properties;
  argument.endStructure();
  return argument;
}

}  // namespace

// Stands outside namespace tardix because the macro specialises one of Qt's own templates in the
// global namespace.
Q_DECLARE_METATYPE(PortalShortcutEntry)

namespace tardix {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Requests and sessions are objects with paths of their own, so these two interfaces are used with
// request_path_ and session_ instead of kPath.
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// How long a call may take to be answered (the call itself, not the
// Response, which waits for the user in the desktop's dialog). It covers
// starting the portal by D-Bus activation.
constexpr int kCallTimeoutMs = 20000;

// The keys' repeat interval from Qt's rate (repeats a second), 25 a second
// (the X server's default) when Qt gives none.
int RepeatIntervalMs() {
  // 25 a second gives 40 ms. The test also keeps a rate of 0 from dividing by zero.
  const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
  return 1000 / (rate > 0 ? rate : 25);
}

std::vector<PortalBoundShortcut> ReadShortcuts(const QVariant& value) {
  std::vector<PortalBoundShortcut> shortcuts;
  // A missing property or one of another type gives an empty list. An entry without a
  // trigger_description is kept, with an empty text.
  if (!value.canConvert<QDBusArgument>()) return shortcuts;
  const auto entries = qdbus_cast<QList<PortalShortcutEntry>>(value.value<QDBusArgument>());
  for (const PortalShortcutEntry& entry : entries) {
    shortcuts.push_back({entry.id.toStdString(),
                         entry.properties.value(QStringLiteral("trigger_description")).toString().toStdString()});
  }
  return shortcuts;
}

// An object path the portal gives as 'o' or, in some versions, as 's'.
QString ReadPath(const QVariant& value) {
  // The type is checked first because an object path is a type of its own in Qt, not a string
  // variant. A missing value ends up as an empty path.
  if (value.userType() == qMetaTypeId<QDBusObjectPath>()) {
    return value.value<QDBusObjectPath>().path();
  }
  return value.toString();
}

}  // namespace

// The bindings are copied into bindings_ and only then moved into lines_. Members are initialised
// in the order of their declaration, so bindings_ has to be declared before lines_.
PortalShortcuts::PortalShortcuts(std::vector<ShortcutBinding> bindings, Pressed pressed, Updated updated,
                                 QObject* parent)
    : QObject(parent),
      bindings_(bindings),
      pressed_(std::move(pressed)),
      updated_(std::move(updated)),
      lines_(std::move(bindings)),
      repeat_(kRepeatDelayMs, RepeatIntervalMs()) {
  // Both the entry and its list have to be registered before BindShortcuts sends the list or
  // ReadShortcuts reads one.
  qDBusRegisterMetaType<PortalShortcutEntry>();
  qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
  // Single shot, because ScheduleRepeat works out the next wait anew after each press, release and
  // repeat.
  repeat_timer_.setSingleShot(true);
  repeat_timer_.setTimerType(Qt::PreciseTimer);
  connect(&repeat_timer_, &QTimer::timeout, this, &PortalShortcuts::Repeat);
  // The times given to repeat_ and the waits of the timer come from this one clock, so it has to
  // run before the first signal arrives.
  clock_.start();
}

PortalShortcuts::~PortalShortcuts() {
  // The session is set once the portal has created it, and Fail leaves it set, so a session whose
  // binding was refused is closed here too.
  if (session_.isEmpty()) return;
  // Sent without waiting for an answer: the program may be ending. (The
  // portal also closes it when the program leaves the bus.)
  QDBusConnection::sessionBus().send(
      QDBusMessage::createMethodCall(kService, session_, kSessionInterface, QStringLiteral("Close")));
}

// Begins a chain that runs on through the event loop: Probed, CreateSession, SessionCreated,
// BindShortcuts, ShortcutsBound. The returned text covers only what is known at once; later
// problems go through Fail to the updated_ callback.
std::string PortalShortcuts::Start() {
  if (PortalShortcutRequests(bindings_).empty()) {
    // Every shortcut is off: nothing to ask for.
    lines_.Bound({});
    return {};
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // Set by hand instead of through Fail, which would call updated_: here the caller gets the
    // problem as the return value and would hear of it twice.
    failed_ = true;
    lines_.Failed();
    return "no session bus to find a desktop portal on";
  }
  // Reading the version property shows whether the portal has this interface at all, before a
  // session is asked for.
  QDBusMessage probe = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  probe << kInterface << QStringLiteral("version");
  // The watcher is a child of this object, so a call still unanswered at destruction goes with it.
  auto* call = new QDBusPendingCallWatcher(bus.asyncCall(probe, kCallTimeoutMs), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, &PortalShortcuts::Probed);
  return {};
}

void PortalShortcuts::Probed(QDBusPendingCallWatcher* call) {
  // Deleted later because the watcher is still emitting the signal that led here.
  call->deleteLater();
  const QDBusPendingReply<QDBusVariant> reply = *call;
  if (reply.isError()) {
    Fail(ErrorProblem(PortalStep::Probe, reply.error().name().toStdString(), reply.error().message().toStdString()));
    return;
  }
  // A version that is not a number reads as 0.
  const std::string problem = VersionProblem(reply.value().variant().toUInt());
  if (!problem.empty()) {
    Fail(problem);
    return;
  }
  CreateSession();
}

// Counts up before use, so the tokens are tardix1, tardix2 and so on. No two requests of this
// object share a token, and so none share a request path.
QString PortalShortcuts::NextToken() { return QStringLiteral("tardix%1").arg(++tokens_); }

// The same handle token has to stand in the options and go to Ask, which derives the path to
// listen on from it.
void PortalShortcuts::CreateSession() {
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), NextToken());
  options.insert(QStringLiteral("session_handle_token"), NextToken());
  Ask(PortalStep::CreateSession, QStringLiteral("CreateSession"), {options},
      options.value(QStringLiteral("handle_token")).toString());
}

// A request is answered twice: the method's reply, handled in the lambda, gives only the request's
// path or an error, while the outcome comes as a Response signal in OnResponse.
void PortalShortcuts::Ask(PortalStep step, const QString& method, const QList<QVariant>& arguments,
                          const QString& token) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // OnResponse reads this to know which request a Response belongs to, so only one request can be
  // under way at a time.
  step_ = step;
  // Listening before asking, on the path the portal will give the request,
  // so that a Response sent at once is not missed.
  ListenToRequest(QString::fromStdString(PortalRequestPath(bus.baseService().toStdString(), token.toStdString())));
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  message.setArguments(arguments);
  auto* call = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this, step](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *finished;
    // A reply may be handled after its Response has moved things on. The late reply to
    // CreateSession must not turn the listening away from the BindShortcuts request.
    if (failed_ || step_ != step) return;
    if (reply.isError()) {
      Fail(ErrorProblem(step, reply.error().name().toStdString(), reply.error().message().toStdString()));
      return;
    }
    // A portal older than handle tokens gives another path: listen there.
    if (reply.value().path() != request_path_) ListenToRequest(reply.value().path());
  });
}

void PortalShortcuts::ListenToRequest(const QString& path) {
  // The old subscription is dropped while request_path_ still names it; after the assignment it
  // could no longer be found.
  StopListeningToRequest();
  request_path_ = path;
  QDBusConnection::sessionBus().connect(kService, request_path_, kRequestInterface, QStringLiteral("Response"), this,
                                        SLOT(OnResponse(QDBusMessage)));
}

void PortalShortcuts::StopListeningToRequest() {
  // Makes a second call harmless, as when OnResponse has stopped listening and then calls Fail.
  if (request_path_.isEmpty()) return;
  QDBusConnection::sessionBus().disconnect(kService, request_path_, kRequestInterface, QStringLiteral("Response"), this,
                                           SLOT(OnResponse(QDBusMessage)));
  request_path_.clear();
}

void PortalShortcuts::OnResponse(const QDBusMessage& message) {
  // A Response needs its code and its results. One from an earlier request is told by its path.
  if (failed_ || message.path() != request_path_ || message.arguments().size() < 2) return;
  // Has to come before the results are handled: SessionCreated goes on to Ask, which listens for
  // the next request, and stopping afterwards would drop that one.
  StopListeningToRequest();
  const uint response = message.arguments().at(0).toUInt();
  const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));
  const std::string problem = ResponseProblem(step_, response);
  if (!problem.empty()) {
    Fail(problem);
  } else if (step_ == PortalStep::CreateSession) {
    SessionCreated(results);
  } else if (step_ == PortalStep::BindShortcuts) {
    ShortcutsBound(results);
  }
}

void PortalShortcuts::SessionCreated(const QVariantMap& results) {
  // Read through ReadPath because the handle may come as a string or as an object path.
  PortalSessionResults session{ReadPath(results.value(QStringLiteral("session_handle"))).toStdString()};
  const std::string problem = SessionResultsProblem(session);
  if (!problem.empty()) {
    Fail(problem);
    return;
  }
  session_ = QString::fromStdString(session.session_handle);
  // Connected before the binding is asked for, so that no early signal is missed. The first three
  // come from the portal's shared object, and their handlers compare the session argument; Closed
  // comes from the session's own path.
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(OnActivated(QDBusMessage)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("Deactivated"), this, SLOT(OnDeactivated(QDBusMessage)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
              SLOT(OnShortcutsChanged(QDBusMessage)));
  bus.connect(kService, session_, kSessionInterface, QStringLiteral("Closed"), this,
              SLOT(OnSessionClosed(QDBusMessage)));
  BindShortcuts();
}

void PortalShortcuts::BindShortcuts() {
  QList<PortalShortcutEntry> shortcuts;
  // Only the shortcuts that PortalShortcutRequests gives are sent. Their ids come back in the
  // signals, where ActionOfPortalShortcutId turns them into actions.
  for (const PortalShortcutRequest& request : PortalShortcutRequests(bindings_)) {
    QVariantMap properties;
    properties.insert(QStringLiteral("description"), QString::fromStdString(request.description));
    properties.insert(QStringLiteral("preferred_trigger"), QString::fromStdString(request.preferred_trigger));
    shortcuts.append({QString::fromStdString(request.id), properties});
  }
  const QString token = NextToken();
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  // No parent window: a Wayland window's handle needs the xdg-foreign
  // protocol, which the desktop's dialog does without.
  Ask(PortalStep::BindShortcuts, QStringLiteral("BindShortcuts"),
      {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString(), options}, token);
}

// The portal's answer decides what is shown, since the preferred trigger is only a wish. Results
// without a list count as an empty one.
void PortalShortcuts::ShortcutsBound(const QVariantMap& results) {
  lines_.Bound(ReadShortcuts(results.value(QStringLiteral("shortcuts"))));
  Report();
}

void PortalShortcuts::OnActivated(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  // The signal carries the session first and the shortcut's id second.
  if (failed_ || arguments.size() < 2 || ReadPath(arguments.at(0)) != session_) return;
  const std::optional<ShortcutAction> action = ActionOfPortalShortcutId(arguments.at(1).toString().toStdString());
  if (!action) return;
  // The press is timed and the timer set before the callback runs, so time spent in the callback
  // is not counted into the moment of the press.
  repeat_.Press(*action, clock_.elapsed());
  ScheduleRepeat();
  pressed_(*action);
}

void PortalShortcuts::OnDeactivated(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2 || ReadPath(arguments.at(0)) != session_) return;
  const std::optional<ShortcutAction> action = ActionOfPortalShortcutId(arguments.at(1).toString().toStdString());
  if (!action) return;
  // The timer is set again from what repeat_ still has due, and stops if that is nothing.
  repeat_.Release(*action);
  ScheduleRepeat();
}

void PortalShortcuts::ScheduleRepeat() {
  const std::optional<int64_t> due = repeat_.NextDue();
  if (!due) {
    repeat_timer_.stop();
    return;
  }
  // Something due at 1000 with the clock at 970 waits 30 ms; with the clock at 1010 the wait is 0,
  // not negative, and the timer fires on the next turn of the event loop.
  repeat_timer_.start(static_cast<int>(std::max<int64_t>(*due - clock_.elapsed(), 0)));
}

void PortalShortcuts::Repeat() {
  // Nothing may be due yet when the timer fires; then it is only set again and no press is made.
  const std::optional<ShortcutAction> action = repeat_.Due(clock_.elapsed());
  ScheduleRepeat();
  if (action) pressed_(*action);
}

void PortalShortcuts::OnShortcutsChanged(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (failed_ || arguments.size() < 2 || ReadPath(arguments.at(0)) != session_) return;
  // Replaces what the lines show when the triggers change after the binding. The presses need no
  // update, as they are matched by id and not by key.
  lines_.Changed(ReadShortcuts(arguments.at(1)));
  Report();
}

void PortalShortcuts::OnSessionClosed(const QDBusMessage& message) {
  // Unlike the other session signals, this one names its session by the path it is sent from.
  if (failed_ || message.path() != session_) return;
  Fail(SessionClosedProblem());
}

// Final for this object: failed_ is not cleared again, so later responses, activations and changes
// are ignored.
void PortalShortcuts::Fail(const std::string& problem) {
  failed_ = true;
  StopListeningToRequest();
  // A key held at this moment may never get its Deactivated signal. The fresh state forgets it,
  // and stopping the timer ends its repeats.
  repeat_ = HeldKeyRepeat(kRepeatDelayMs, RepeatIntervalMs());
  repeat_timer_.stop();
  lines_.Failed();
  Report(ShortcutProblemsLine({problem}));
}

void PortalShortcuts::Report(const std::string& problem_line) { updated_(lines_.Lines(), problem_line); }

}  // namespace tardix
