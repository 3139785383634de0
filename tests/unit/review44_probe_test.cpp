// Probes of the review of what one player can do to another.
#include <string.h>

#include "admin/name_locks.h"
#include "base/keyed_table.h"
#include "name_fixture.h"
#include "protocol/message_letters.h"
#include "protocol/packet_kinds.h"

namespace {

class Review44Names : public NameTest {};

// A player whose name is confirmed to him by the registration service goes
// back to it while a squatter uses it. The module can only confirm a claim
// for the name in play, so at the rename there is no confirmed record yet;
// the owner must still not be raised as the duplicate.
TEST_F(Review44Names, ARegisteredOwnerRenamingBackToHisNameIsNotItsDuplicate) {
    sv.qv_sv_dupNameGrace = 60;
    join(2, "Bee");
    pass();
    sv.slots[2].state = SLOT_OK;
    // His claim confirmed while he plays as "Bee".
    char claim[] = "R Bee tok 1";
    clientMessageR(game, 2, (int)strlen(claim), claim);
    char confirm[] = "QV_R\"2 0\" 12 Clan tok";
    nameRegReply(game, -1, (int)strlen(confirm), confirm);
    ASSERT_EQ(sv.slots[2].nameReg[0].number, 12);
    // He renames away; his client answers the module's new question with
    // the claims that hold for the name in play, none.
    rename(2, "Other");
    pass();
    char none[] = "R";
    clientMessageR(game, 2, (int)strlen(none), none);
    join(0, "Bee");
    pass();
    testctl::advanceMs(1000);
    rename(2, "Bee");
    pass();
    // The client would claim again now, and be confirmed again.
    clientMessageR(game, 2, (int)strlen(claim), claim);
    char confirm2[] = "QV_R\"2 0\" 12 Clan tok";
    nameRegReply(game, -1, (int)strlen(confirm2), confirm2);
    passesFor(75000);
    for (const auto& v : violations()) EXPECT_EQ(v.find("slot #3"), std::string::npos) << v;
    EXPECT_EQ(drops(2), 0);
}

}  // namespace

