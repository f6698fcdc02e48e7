// Schema migrations. Table and column names follow the field names the windows use; every
// table has an integer id assigned by the server and a ROW_VERSION that each update increments
// (the conflict check of a save). Decimal columns with a fraction store their mantissa as an
// integer at a fixed scale, so values never pass through binary floating point.
#include "server/schema.h"

#include "server/history.h"

#include <string>
#include <vector>

namespace zo::server {

namespace {

const char* const kMigration1 = R"SQL(
CREATE TABLE SYS_CODE_CLASS(
  CODE_CLASS TEXT PRIMARY KEY,
  DESCRIPTION TEXT NOT NULL);
CREATE TABLE SYS_CODE(
  CODE_CLASS TEXT NOT NULL REFERENCES SYS_CODE_CLASS(CODE_CLASS),
  CODE TEXT NOT NULL,
  DESCRIPTION TEXT NOT NULL,
  SORT_NO INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(CODE_CLASS, CODE));
CREATE TABLE SYS_PARAM(
  PARAM_NAME TEXT PRIMARY KEY,
  PARAM_VALUE TEXT NOT NULL);

CREATE TABLE PROD_COLOR(
  COLOR_ID INTEGER PRIMARY KEY,
  COLOR_NUM TEXT NOT NULL UNIQUE,
  COLOR_NAME TEXT NOT NULL,
  RGB_VAL INTEGER NOT NULL DEFAULT 0,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1);
CREATE TABLE PROD_SORT(
  PROD_SORT_ID INTEGER PRIMARY KEY,
  PROD_SORT_NUM TEXT NOT NULL UNIQUE,
  DESCRIPTION TEXT NOT NULL,
  PROD_PROP TEXT,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1);
CREATE TABLE PROD_MTT(
  MTT_TYPE_ID INTEGER PRIMARY KEY,
  MTT_TYPE_NUM TEXT NOT NULL UNIQUE,
  MTT_TYPE_NAME TEXT NOT NULL,
  STATUS TEXT,
  REMARKS TEXT,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1);
CREATE TABLE PROD_MTT_DTL(
  MTT_ID INTEGER PRIMARY KEY,
  MTT_TYPE_ID INTEGER NOT NULL REFERENCES PROD_MTT(MTT_TYPE_ID),
  MTT_NUM TEXT NOT NULL,
  MTT_NAME TEXT NOT NULL,
  STATUS TEXT,
  REMARKS TEXT,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1,
  UNIQUE(MTT_TYPE_ID, MTT_NUM));
CREATE TABLE PROD_SPEC_TYPE(
  SPEC_TYPE_ID INTEGER PRIMARY KEY,
  SPEC_TYPE_NUM TEXT NOT NULL UNIQUE,
  SPEC_TYPE_NAME TEXT NOT NULL,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1);
CREATE TABLE PROD_SPEC(
  SPEC_ID INTEGER PRIMARY KEY,
  SPEC_TYPE_ID INTEGER NOT NULL REFERENCES PROD_SPEC_TYPE(SPEC_TYPE_ID),
  SPEC_NUM TEXT NOT NULL,
  SPEC_NAME TEXT NOT NULL,
  DESCRIPTION TEXT,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1,
  UNIQUE(SPEC_TYPE_ID, SPEC_NUM));
CREATE TABLE SPEC_SCP(
  SPEC_SCP_ID INTEGER PRIMARY KEY,
  SPEC_SCP_NAME TEXT NOT NULL,
  SPEC_TYPE_ID INTEGER NOT NULL REFERENCES PROD_SPEC_TYPE(SPEC_TYPE_ID),
  DFLT_SPEC_ID INTEGER REFERENCES PROD_SPEC(SPEC_ID),
  ROW_VERSION INTEGER NOT NULL DEFAULT 1);
CREATE TABLE SPEC_SCP_DTL(
  SPEC_SCP_DTL_ID INTEGER PRIMARY KEY,
  SPEC_SCP_ID INTEGER NOT NULL REFERENCES SPEC_SCP(SPEC_SCP_ID),
  SPEC_ID INTEGER NOT NULL REFERENCES PROD_SPEC(SPEC_ID),
  ROW_VERSION INTEGER NOT NULL DEFAULT 1,
  UNIQUE(SPEC_SCP_ID, SPEC_ID));
CREATE INDEX SPEC_SCP_DTL_SPEC ON SPEC_SCP_DTL(SPEC_ID);
CREATE TABLE SAT(
  SAT_ID INTEGER PRIMARY KEY,
  SAT_NUM TEXT NOT NULL,
  SAT_NAME TEXT NOT NULL,
  SAT_TYPE TEXT,
  TTL_QTY INTEGER NOT NULL DEFAULT 0,
  REMARKS TEXT,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1);
CREATE TABLE SAT_DTL(
  SAT_DTL_ID INTEGER PRIMARY KEY,
  SAT_ID INTEGER NOT NULL REFERENCES SAT(SAT_ID),
  SPEC_ID INTEGER NOT NULL REFERENCES PROD_SPEC(SPEC_ID),
  SPEC_TYPE_ID INTEGER REFERENCES PROD_SPEC_TYPE(SPEC_TYPE_ID),
  QTY INTEGER NOT NULL DEFAULT 0,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1,
  UNIQUE(SAT_ID, SPEC_ID));
CREATE INDEX SAT_DTL_SPEC ON SAT_DTL(SPEC_ID);
CREATE TABLE UOM_CT(
  UOM_CT_ID INTEGER PRIMARY KEY,
  FROM_UOM TEXT NOT NULL,
  TO_UOM TEXT NOT NULL,
  CV_RATE INTEGER NOT NULL,           -- millionths
  ROW_VERSION INTEGER NOT NULL DEFAULT 1,
  UNIQUE(FROM_UOM, TO_UOM));

CREATE TABLE SYS_UNIT_TYPE(
  UNIT_TYPE TEXT PRIMARY KEY,
  DESCRIPTION TEXT NOT NULL);
CREATE TABLE SYS_UNIT(
  UNIT_ID INTEGER PRIMARY KEY,
  UNIT_NUM TEXT NOT NULL UNIQUE,
  UNIT_NAME TEXT NOT NULL,
  UNIT_TYPE TEXT NOT NULL REFERENCES SYS_UNIT_TYPE(UNIT_TYPE),
  PARENT_UNIT_ID INTEGER REFERENCES SYS_UNIT(UNIT_ID),
  SAT_ID INTEGER REFERENCES SAT(SAT_ID));
CREATE TABLE SYS_PRSNL(
  PRSNL_ID INTEGER PRIMARY KEY,
  PRSNL_NUM TEXT NOT NULL UNIQUE,
  FULL_NAME TEXT NOT NULL,
  PRSNL_TYPE TEXT NOT NULL,
  UNIT_ID INTEGER REFERENCES SYS_UNIT(UNIT_ID));
CREATE TABLE UB_CTRL(
  UB_CTRL_ID INTEGER PRIMARY KEY,
  UNIT_ID INTEGER NOT NULL REFERENCES SYS_UNIT(UNIT_ID),
  BRAND TEXT NOT NULL,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1,
  UNIQUE(UNIT_ID, BRAND));
CREATE TABLE PB_CTRL(
  PB_CTRL_ID INTEGER PRIMARY KEY,
  PRSNL_ID INTEGER NOT NULL REFERENCES SYS_PRSNL(PRSNL_ID),
  BRAND TEXT NOT NULL,
  ROW_VERSION INTEGER NOT NULL DEFAULT 1,
  UNIQUE(PRSNL_ID, BRAND));

CREATE TABLE SYS_USER(
  USER_ID INTEGER PRIMARY KEY,
  LOGIN TEXT NOT NULL UNIQUE,
  PASSWORD_HASH TEXT NOT NULL,        -- argon2id, libsodium's string form
  UNIT_ID INTEGER REFERENCES SYS_UNIT(UNIT_ID),
  PRSNL_ID INTEGER REFERENCES SYS_PRSNL(PRSNL_ID),
  ENABLED INTEGER NOT NULL DEFAULT 1);
CREATE TABLE SYS_USER_PRIV(
  USER_ID INTEGER NOT NULL REFERENCES SYS_USER(USER_ID),
  PRIV_NAME TEXT NOT NULL,
  PRIMARY KEY(USER_ID, PRIV_NAME));
-- Sessions are found by a hash of their id: the file never holds a usable session id.
CREATE TABLE SYS_SESSION(
  SESSION_HASH TEXT PRIMARY KEY,
  USER_ID INTEGER NOT NULL REFERENCES SYS_USER(USER_ID),
  CREATED_AT INTEGER NOT NULL,
  EXPIRES_AT INTEGER NOT NULL,
  ENDED INTEGER NOT NULL DEFAULT 0);
CREATE TABLE SYS_USER_SETTING(
  USER_ID INTEGER NOT NULL REFERENCES SYS_USER(USER_ID),
  SECTION TEXT NOT NULL,
  KEY_NAME TEXT NOT NULL,
  VALUE TEXT NOT NULL,
  PRIMARY KEY(USER_ID, SECTION, KEY_NAME));
)SQL";

// Nothing a second server would need stays in a process: sessions carry the address that opened
// them and when they were last used, failed logins are counted here, and a save sent with a
// request id keeps its answer so that a repeat of it is answered, not saved again.
const char* const kMigration2 = R"SQL(
ALTER TABLE SYS_SESSION ADD COLUMN CLIENT_ADDR TEXT NOT NULL DEFAULT '';
ALTER TABLE SYS_SESSION ADD COLUMN LAST_SEEN INTEGER NOT NULL DEFAULT 0;
UPDATE SYS_SESSION SET LAST_SEEN = CREATED_AT;
CREATE INDEX SYS_SESSION_USER ON SYS_SESSION(USER_ID);
-- Failed logins per account (KIND 'L', the login name as typed) and per address (KIND 'A').
CREATE TABLE SYS_LOGIN_FAILURE(
  KIND TEXT NOT NULL,
  SUBJECT TEXT NOT NULL,
  FAILURES INTEGER NOT NULL,
  LAST_FAILED INTEGER NOT NULL,
  BLOCKED_UNTIL INTEGER NOT NULL,
  PRIMARY KEY(KIND, SUBJECT));
CREATE INDEX SYS_LOGIN_FAILURE_AGE ON SYS_LOGIN_FAILURE(LAST_FAILED);
CREATE TABLE SYS_SAVE_OUTCOME(
  USER_ID INTEGER NOT NULL REFERENCES SYS_USER(USER_ID),
  REQUEST_ID TEXT NOT NULL,
  BEAN TEXT NOT NULL,
  REQUEST_HASH TEXT NOT NULL,
  CREATED_AT INTEGER NOT NULL,
  RESULT1 TEXT NOT NULL,
  RESULT2 TEXT NOT NULL,
  PRIMARY KEY(USER_ID, REQUEST_ID));
CREATE INDEX SYS_SAVE_OUTCOME_AGE ON SYS_SAVE_OUTCOME(CREATED_AT);
-- Bytes of a setting (section, key and value), for the cap on what one user may store.
ALTER TABLE SYS_USER_SETTING ADD COLUMN BYTES INTEGER NOT NULL DEFAULT 0;
UPDATE SYS_USER_SETTING SET BYTES = LENGTH(SECTION) + LENGTH(KEY_NAME) + LENGTH(VALUE);
)SQL";

// Who changed what and when: per save and table one entry holding every record the save
// inserted, changed or deleted (lines under their master), hash-chained. ENTITY_ID is the one
// master the entry's records belong to (NULL when several), so a record's history is found
// through the index. SYS_HISTORY_HEAD holds the end of the chain, so that removing the last
// entries shows, and makes concurrent saves meet on one row. SYS_HISTORY_PURGE records each
// purge: entries below KEPT_FROM were removed, and the chain goes on from ANCHOR_HASH. Triggers
// (CreateHistoryGuards) refuse every other change of either.
const char* const kMigration3 = R"SQL(
CREATE TABLE SYS_HISTORY(
  HISTORY_ID INTEGER PRIMARY KEY,
  CHANGED_AT INTEGER NOT NULL,
  USER_ID INTEGER NOT NULL,
  LOGIN TEXT NOT NULL,
  CLIENT_ADDR TEXT NOT NULL,
  ENTITY TEXT NOT NULL,               -- the master's table
  ENTITY_ID INTEGER,                  -- the master's id; NULL: records of several masters
  TABLE_NAME TEXT NOT NULL,           -- the records' table: the master's or its lines'
  RECORDS INTEGER NOT NULL,
  DELETES INTEGER NOT NULL,
  CHANGES TEXT NOT NULL,
  PREV_HASH TEXT NOT NULL,
  HASH TEXT NOT NULL);
CREATE INDEX SYS_HISTORY_RECORD ON SYS_HISTORY(ENTITY, ENTITY_ID);
CREATE TABLE SYS_HISTORY_HEAD(
  ID INTEGER PRIMARY KEY,
  LAST_ID INTEGER NOT NULL,
  LAST_HASH TEXT NOT NULL);
CREATE TABLE SYS_HISTORY_PURGE(
  PURGE_ID INTEGER PRIMARY KEY,
  PURGED_AT INTEGER NOT NULL,
  BEFORE_TIME INTEGER NOT NULL,
  KEPT_FROM INTEGER NOT NULL,
  REMOVED INTEGER NOT NULL,
  ANCHOR_HASH TEXT NOT NULL);
)SQL";

struct Migration {
    const char* Ddl;
    void (*Then)(Database&) = nullptr;  // what the store's own dialect must say
};

const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> m = {
        {kMigration1}, {kMigration2}, {kMigration3, CreateHistoryGuards}};
    return m;
}

}  // namespace

int SchemaVersion(Database& db) { return db.SchemaVersion(); }

int LatestSchemaVersion() { return int(Migrations().size()); }

void MigrateSchema(Database& db) {
    const auto& m = Migrations();
    // A newer program may have changed tables this one would misread or overwrite.
    if (int v = SchemaVersion(db); v > int(m.size())) throw SchemaTooNew(v, int(m.size()));
    if (SchemaVersion(db) == int(m.size())) return;  // the usual case: no lock taken
    // Two processes starting on a new database at once: the second waits for the first's
    // migrations here, then finds them done.
    db.BeginSchemaChange();
    struct EndChange {
        Database& db;
        ~EndChange() {
            try {
                db.EndSchemaChange();
            } catch (...) {}
        }
    } end{db};
    for (bool done = false; !done;) {
        InWriteTxn(db, [&] {
            // Read the version inside the write lock: another process may have migrated meanwhile.
            int v = SchemaVersion(db);
            if (v > int(m.size())) throw SchemaTooNew(v, int(m.size()));
            done = v == int(m.size());
            if (done) return;
            db.ExecSchema(m[size_t(v)].Ddl);
            if (m[size_t(v)].Then) m[size_t(v)].Then(db);
            db.SetSchemaVersion(v + 1);
        });
    }
}

}  // namespace zo::server
