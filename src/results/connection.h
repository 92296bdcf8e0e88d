// What a renderer may use of the request's pooled connection: the scoring database,
// the private in-memory workspace with its copy of one meet, the tie-break objects and
// the lookups on the connection's tables. (The templates come with the request's
// RenderContext.)
#pragma once

#include <string>
#include <string_view>

#include "data/database.h"
#include "data/encoded_rows.h"

namespace galvora::results {

class TEventTieBreak;
class TTeamTieBreak;
class LevelLookup;

class RenderConnection {
 public:
  virtual ~RenderConnection() = default;

  // The scoring database (read only).
  virtual data::Database& scoring() = 0;
  // The connection's private in-memory SQLite workspace.
  virtual data::Database& workspace() = 0;
  // Name of the workspace table holding the gymnast rows of the meet the last RefreshMeet copied
  // (it starts with "GLGymnasts" + copy number).
  virtual const std::string& gymnast_table() const = 0;
  // Name of the workspace's gym table.
  virtual const std::string& gym_table() const = 0;
  // Copies the meet's current Gymnasts rows and all Gyms rows into the workspace tables,
  // replacing what the previous request left there (the connection may keep other meets' copies
  // beside it, in other tables).
  virtual void RefreshMeet(int meet_id) = 0;
  // The rows the last RefreshMeet left in the gymnast table, in the table's order, as the
  // connection keeps them (read without a query). Valid until the next RefreshMeet.
  virtual const data::EncodedRows& GymnastRows() const = 0;

  virtual TEventTieBreak& EventTieBreak() = 0;
  virtual TTeamTieBreak& TeamTieBreak() = 0;
  // DBonus rows and the Levels cursor on the scoring database.
  virtual LevelLookup& Levels() = 0;
};

}  // namespace galvora::results
