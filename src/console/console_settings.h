// The operator window's remembered choices in QSettings("Kellivant", "Galvora"): on Linux the
// file ~/.config/Kellivant/Galvora.conf ($XDG_CONFIG_HOME). A stored value that is not a number
// or lies outside its range reads as the default.
#pragma once

#include <QSettings>
#include <QString>

namespace galvora::console {

struct TeamSettings {
  int scores_count = 0;  // "Custom/TeamScoresCount", 0..999 (EditCount)
  int scores_aa = 0;     // "Custom/TeamScoresAA", 0..99 (EditAA)
  int designate = 0;     // "Custom/TeamDesignate", 0..2 (rgrpDesignate: by Gym, by ID, by AA)
  int team_id = 3;       // "Custom/TeamID", 0..3 (rgrpTeam: Team1, Team2, Team3, None)
};

class ConsoleSettings {
 public:
  ConsoleSettings();

  QString ServerName() const;  // "GalvoraServerName"
  void SetServerName(const QString& name);

  TeamSettings ReadTeam() const;
  void WriteScoresCount(int value);
  void WriteScoresAA(int value);
  void WriteDesignate(int index);
  void WriteTeamID(int index);

 private:
  int ReadInt(const QString& key, int fallback, int low, int high) const;

  mutable QSettings settings_;
};

}  // namespace galvora::console
