// The module's run-time settings: one row each, in the order the command
// processor offers a line to them, and the three setters that do the work.
#ifndef QV_ADMIN_SETTINGS_H
#define QV_ADMIN_SETTINGS_H

#include <stdint.h>

#include "qv/qvsv.h"

enum stSvSettingKind : uint8_t { SETTING_INT, SETTING_BOOL, SETTING_TEXT };

// The file that keeps a setting across restarts.
enum stSvSettingSaved : uint8_t { SAVED_NONE, SAVED_CFG, SAVED_LOG_CFG, SAVED_DAT };

struct stSvSetting {
    const char* name;
    stSvSettingKind kind;
    int32_t* number;  // int and yes/no settings
    char* text;       // text settings; null for the game record's msgPrefix
    int32_t lower;
    int32_t upper;    // text settings: the maximum length
    int hidden;       // echoed as "*****"
    int place;        // 1..46 in the named table; 0: compared by name alone
    const char* help; // null exactly when place is 0
    stSvSettingSaved saved;
    void (*effect)(stQvSv* game) = nullptr;  // run once the setter has matched
};

#define QV_SETTING_COUNT 73
#define QV_NAMED_SETTING_COUNT 46
extern const stSvSetting settingTable[QV_SETTING_COUNT];

// The row at `place` (1..46) of the named table, or null.
const stSvSetting* namedSetting(int place);
// Where a text setting is held; null when it lives in an absent game record.
char* settingText(const stSvSetting& s, stQvSv* game);

// Each returns 1 when the line names the setting, and then has stored the
// value after the name, if any, bounded, and echoed what is now held.
int setIntSetting(stQvSv* game, const char* name, char* line, int* value, int lower, int upper);
int setBoolSetting(stQvSv* game, const char* name, char* line, int* value);
int setStringSetting(stQvSv* game, const char* name, char* line, char* text, int maxLength, int hidden);

// An optional sign and the digits up to the first other character; beyond
// 32 bits it gives the nearest limit.
int32_t readSigned(const char* text);

// Offers the line to every setting in order; 1 when one took it.
int applySettingLine(stQvSv* game, char* line);

// The name of the secret setting that the line begins with (any case, after
// an optional opening quote), or null.
const char* secretSettingPrefix(const char* line);

#endif
