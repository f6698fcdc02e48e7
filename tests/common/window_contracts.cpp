// The three window contracts (see window_contracts.h), run for every window a program joins.
#include "tests/common/window_contracts.h"

#include "host/session/sysinfo.h"
#include "tests/common/fake_seam.h"

namespace zo::test {
namespace {

// Change counts and delta texts of a window's datasets, in ChangeLogs() order; being copies, they
// stay fixed while the save runs.
struct Logs {
    std::vector<int> Counts;
    std::vector<std::string> Deltas;
};

Logs LogsOf(TWindowUnderContract& w) {
    Logs l;
    for (TZoClientDataSet* ds : w.ChangeLogs()) {
        l.Counts.push_back(ds->ChangeCount());
        l.Deltas.push_back(ds->GetXMLDelta());
    }
    return l;
}

TEST_P(WindowContract, SaveWithNoChangeCallsNoBean) {
    TFakeSeamScope seam;
    auto w = GetParam().Make();
    w->Read();
    // Read may itself call the bean, so the count is taken after it and only calls made by
    // SaveData can raise it.
    const int calls = w->BeanCalls();
    std::string error = "untouched";
    EXPECT_TRUE(w->SaveData(error));
    EXPECT_EQ(w->BeanCalls(), calls);
    EXPECT_EQ(error, "untouched");
}

TEST_P(WindowContract, FailedReadRaisesWithTheCaptionAndKeepsTheRows) {
    TFakeSeamScope seam;
    auto w = GetParam().Make();
    w->Read();
    // With no rows, the final comparison would pass even if the failed read emptied the dataset.
    ASSERT_GT(w->Rows().RecordCount(), 0);
    const std::string before = w->Rows().GetXMLData();
    w->Refuse();
    try {
        w->Read();
        // FAIL returns from the test at once, so the row comparison below runs only after a
        // TUserException.
        FAIL() << "no exception";
    } catch (const TUserException& e) {
        EXPECT_EQ(e.Caption(), w->Caption());
        EXPECT_FALSE(std::string(e.what()).empty());
        if (!w->RefusalText().empty()) {
            EXPECT_EQ(std::string(e.what()), w->RefusalText());
        }
    }
    EXPECT_EQ(w->Rows().GetXMLData(), before);
}

TEST_P(WindowContract, RefusedSaveReturnsTheBeansTextAndKeepsTheChangeLog) {
    TFakeSeamScope seam;
    auto w = GetParam().Make();
    w->Read();
    w->Change();
    const Logs before = LogsOf(*w);
    int pending = 0;
    // Only the sum must be positive: counts of 0 and 2 give 2 and pass, though one log is empty.
    for (int c : before.Counts) pending += c;
    ASSERT_GT(pending, 0);
    w->Refuse();
    std::string error;
    EXPECT_FALSE(w->SaveData(error));
    EXPECT_FALSE(error.empty());
    if (!w->RefusalText().empty()) {
        EXPECT_EQ(error, w->RefusalText());
    }
    const Logs after = LogsOf(*w);
    EXPECT_EQ(after.Counts, before.Counts);
    // Comparing inside EXPECT_TRUE keeps the whole delta texts out of the failure message.
    EXPECT_TRUE(after.Deltas == before.Deltas) << "a change log moved";
}

}  // namespace
}  // namespace zo::test
