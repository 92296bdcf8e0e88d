// A transaction that rolls back unless committed.
#pragma once

#include "data/database.h"

namespace galvora::demo {

class Transaction {
 public:
  explicit Transaction(data::Database& db) : db_(db) { db_.Exec("BEGIN"); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (committed_) return;
    try {
      db_.Exec("ROLLBACK");
    } catch (const data::DbError&) {
      // The connection is gone or the transaction already ended: nothing to undo here.
    }
  }
  void commit() {
    db_.Exec("COMMIT");
    committed_ = true;
  }

 private:
  data::Database& db_;
  bool committed_ = false;
};

}  // namespace galvora::demo
