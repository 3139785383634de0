// Name locks: names that only given GUIDs may use, kept in the keyed table
// NameLocks under the colour-stripped name.
#ifndef QV_ADMIN_NAME_LOCKS_H
#define QV_ADMIN_NAME_LOCKS_H

struct stSvCmdArgs;

// A record of NameLocks; the name's 32 bytes are the key (case counts).
// Several records may carry one name.
struct stSvNameLock {
    char name[33];  // zero-filled, at most 31 characters
    char guid[33];  // zero-filled; a whole GUID or a part of one
};

// Live records of NameLocks; 0 while the table is not registered.
int nameLockCount();

// QV_SV_NAMELOCK [guid] [name]
void cmdNameLock(const stSvCmdArgs& args);
// QV_SV_NAMELOCKLIST [filter]
void cmdNameLockList(const stSvCmdArgs& args);
// QV_SV_NAMELOCKEMPTY
void cmdNameLockEmpty(const stSvCmdArgs& args);

#endif
