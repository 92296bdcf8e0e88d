/*
 * Keeps the window's choices in QSettings under fixed keys. Writes store the value unchecked; the
 * range checks on the team numbers come on reading, in ReadInt, so a file edited by hand cannot
 * bring a number outside its range into TeamSettings.
 */
#include "console/console_settings.h"

namespace galvora::console {

ConsoleSettings::ConsoleSettings() : settings_(QStringLiteral("Kellivant"), QStringLiteral("Galvora")) {}

QString ConsoleSettings::ServerName() const {
  return settings_.value(QStringLiteral("GalvoraServerName")).toString();
}

void ConsoleSettings::SetServerName(const QString& name) {
  settings_.setValue(QStringLiteral("GalvoraServerName"), name);
}

TeamSettings ConsoleSettings::ReadTeam() const {
  TeamSettings team;
  team.scores_count = ReadInt(QStringLiteral("Custom/TeamScoresCount"), 0, 0, 999);
  team.scores_aa = ReadInt(QStringLiteral("Custom/TeamScoresAA"), 0, 0, 99);
  team.designate = ReadInt(QStringLiteral("Custom/TeamDesignate"), 0, 0, 2);
  team.team_id = ReadInt(QStringLiteral("Custom/TeamID"), 3, 0, 3);
  return team;
}

void ConsoleSettings::WriteScoresCount(int value) { settings_.setValue(QStringLiteral("Custom/TeamScoresCount"), value); }
void ConsoleSettings::WriteScoresAA(int value) { settings_.setValue(QStringLiteral("Custom/TeamScoresAA"), value); }
void ConsoleSettings::WriteDesignate(int index) { settings_.setValue(QStringLiteral("Custom/TeamDesignate"), index); }
void ConsoleSettings::WriteTeamID(int index) { settings_.setValue(QStringLiteral("Custom/TeamID"), index); }

// Goes through text because an INI file hands numbers back as strings. A missing key, text that is
// no number and a number out of range all give the fallback: a stored 5 for Custom/TeamDesignate,
// range 0 to 2, reads as 0.
int ConsoleSettings::ReadInt(const QString& key, int fallback, int low, int high) const {
  const QVariant stored = settings_.value(key);
  if (!stored.isValid()) return fallback;
  bool ok = false;
  const int value = stored.toString().trimmed().toInt(&ok);
  return ok && value >= low && value <= high ? value : fallback;
}

}  // namespace galvora::console
