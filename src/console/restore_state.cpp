/*
 * Carries a window's state over a restart by way of a JSON file and the environment of a new
 * process. SaveRestoreState and ReadRestoreState share the JSON keys, so a key changed in one must
 * change in the other. The password goes another way: it is split off before the file is written,
 * and RestartEnvironment passes it in PGPASSWORD for StartCopy. RestartEnvironment therefore needs
 * the state as it was before saving, since one read back from the file has no password left to
 * pass.
 */
#include "console/restore_state.h"

#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

#include <cstdlib>
#include <stdexcept>

#include "data/database.h"

namespace galvora::console {

std::filesystem::path StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // Only an absolute path counts, as the XDG base directory specification asks; a relative or
  // empty value falls through to HOME.
  if (state && *state == '/') return std::filesystem::path(state) / "galvora-live";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state" / "galvora-live";
}

std::filesystem::path SaveRestoreState(const RestoreState& state, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Done for an existing folder too, because create_directories leaves the mode of a folder it
  // finds unchanged.
  if (!ec) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);  // the user's alone
  if (ec) throw std::runtime_error("Cannot make the folder " + folder.string() + ": " + ec.message());
  QJsonObject object;
  object[QStringLiteral("db")] = QString::fromStdString(data::SplitPassword(state.db).uri);  // never a password
  QJsonArray queue;
  for (const std::string& entry : state.queue) queue.append(QString::fromStdString(entry));
  object[QStringLiteral("queue")] = queue;
  // meet1 and port are written only when set. A missing key reads back as nullopt, which keeps
  // "not set" apart from 0.
  if (state.meet1) object[QStringLiteral("meet1")] = *state.meet1;
  object[QStringLiteral("refresh")] = state.refresh;
  if (state.port) object[QStringLiteral("port")] = *state.port;
  object[QStringLiteral("listening")] = state.listening;
  object[QStringLiteral("bind")] = QString::fromStdString(state.bind);
  object[QStringLiteral("public_url")] = QString::fromStdString(state.public_url);
  // The process id keeps windows running side by side from sharing a file; a second save by the
  // same process replaces its first.
  const std::filesystem::path file = folder / ("restore-" + std::to_string(::getpid()) + ".json");
  QSaveFile out(QString::fromStdString(file.string()));
  // QSaveFile writes to a temporary file and renames it in commit(), so a failure leaves no
  // half-written state under the final name. The permissions are narrowed before any content goes
  // in.
  if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      out.write(QJsonDocument(object).toJson()) < 0 || !out.commit())
    throw std::runtime_error("Cannot write " + file.string() + ": " + out.errorString().toStdString());
  return file;
}

RestoreState ReadRestoreState(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot read " + file.string() + ": " + in.errorString().toStdString());
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
  // Catches text that does not parse as well, since fromJson then returns a null document.
  if (!document.isObject()) throw std::runtime_error(file.string() + " is not a saved window state");
  const QJsonObject object = document.object();
  // Missing keys are no error: they read as empty text, an empty queue or false, and refresh falls
  // back to 5, the default in the struct.
  RestoreState state;
  state.db = object.value(QStringLiteral("db")).toString().toStdString();
  for (const QJsonValue& entry : object.value(QStringLiteral("queue")).toArray())
    state.queue.push_back(entry.toString().toStdString());
  if (object.contains(QStringLiteral("meet1"))) state.meet1 = object.value(QStringLiteral("meet1")).toInt();
  state.refresh = object.value(QStringLiteral("refresh")).toInt(5);
  if (object.contains(QStringLiteral("port"))) state.port = object.value(QStringLiteral("port")).toInt();
  state.listening = object.value(QStringLiteral("listening")).toBool();
  state.bind = object.value(QStringLiteral("bind")).toString().toStdString();
  state.public_url = object.value(QStringLiteral("public_url")).toString().toStdString();
  return state;
}

QProcessEnvironment RestartEnvironment(const RestoreState& state) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const std::string password = data::SplitPassword(state.db).password;
  // When db holds no password, a PGPASSWORD already in this environment passes to the copy
  // unchanged.
  if (!password.empty()) environment.insert(QStringLiteral("PGPASSWORD"), QString::fromStdString(password));
  return environment;
}

bool StartCopy(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessEnvironment(environment);
  // Detached, so the copy lives on after this QProcess is destroyed and this program ends.
  return process.startDetached();
}

}  // namespace galvora::console
