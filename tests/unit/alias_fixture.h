// Unit tests of the journals: a fresh state object with the keyed tables
// registered as the start-up does, and a temporary home directory.
#ifndef QV_TEST_ALIAS_FIXTURE_H
#define QV_TEST_ALIAS_FIXTURE_H

#include <stdio.h>

#include <string>
#include <vector>

#include "base/keyed_table.h"
#include "base/text.h"
#include "data/aliases.h"
#include "data/stats.h"
#include "module_files.h"
#include "supervision_fixture.h"

class AliasTest : public SupervisionTest {
protected:
    void SetUp() override {
        SupervisionTest::SetUp();
        dir = makeTempDir("qvalias");
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        sv.game = game;
        sv.ktHashNext = 1001;
        sv.ktAlias = multiIndexRegister("Alias", sizeof(stSvAlias));
        ASSERT_GE(sv.ktAlias, 0);
    }
    void TearDown() override {
        removeTree(dir);
        SupervisionTest::TearDown();
    }
    std::string journal() const { return dir + "/qvalias.dat"; }

    std::vector<stSvAlias> records() const {
        std::vector<stSvAlias> out;
        for (int i = 0; auto* r = static_cast<const stSvAlias*>(multiIndexAt(sv.ktAlias, i)); ++i) out.push_back(*r);
        return out;
    }
    // A record as the tests compare it: "guid|name|count|first|last".
    static std::string shown(const stSvAlias& r) {
        char buf[128];
        snprintf(buf, sizeof buf, "%s|%s|%u|%u|%u", r.guid, r.alias, r.useCount, r.firstUsed, r.lastUsed);
        return buf;
    }
    std::vector<std::string> shownRecords() const {
        std::vector<std::string> out;
        for (const auto& r : records()) out.push_back(shown(r));
        return out;
    }
    // Loads the journal from text and gives what the load printed.
    std::vector<std::string> loadFrom(const std::string& text) {
        writeFile(journal(), text);
        engine.console.clear();
        loadAliases(game);
        return engine.console;
    }
    void playerWithGuid(int slot, const std::string& guid) {
        resetSlot(sv.slots[slot]);
        sv.slots[slot].state = SLOT_OK;
        trf(sv.slots[slot].guid, sizeof sv.slots[slot].guid, "%s", guid.c_str());
    }

    std::string dir;
};

#endif
