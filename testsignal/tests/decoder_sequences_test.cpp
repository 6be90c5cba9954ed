// The decoder-sequence table and the supported list judged from adapter descriptions.
#include "testsignal/decoder_sequences.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DecoderSequencesTest, SupportedListForEachAdapterCase) {
    // The lists are compared in order as well as in content, so {4, 2} puts sequence 4 ahead of 2.
    // The two vendors may come from different adapters: one of each gives all five ids, and
    // sequence 2, the plain CPU one, is in the list even with no adapter at all.
    const struct {
        std::vector<std::wstring> adapters;
        std::vector<int> expected;
    } cases[] = {
        {{L"Intel(R) UHD Graphics 770", L"NVIDIA GeForce RTX 3060"}, {0, 1, 2, 3, 4}},
        {{L"NVIDIA GeForce RTX 3060"}, {1, 2}},
        {{L"Intel(R) Iris(R) Xe Graphics"}, {4, 2}},
        {{L"Microsoft Basic Render Driver"}, {2}},
        {{}, {2}},
        // The test is made on the lower-cased description.
        {{L"GEFORCE BY NVIDIA", L"iNtEl Arc"}, {0, 1, 2, 3, 4}},
        // "intel" is tested first: one description holding both words counts as Intel only.
        {{L"nvidia and intel bridge"}, {4, 2}},
        {{L"Intel", L"Intel"}, {4, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(SupportedSequencesFor(c.adapters), c.expected) << c.adapters.size();
}

TEST(DecoderSequencesTest, NamesAndKindsOfEveryId) {
    // The row index is the sequence id, and the kinds stand in the order of the steps in the name.
    const struct {
        const wchar_t* name;
        std::vector<int> kinds;
    } rows[] = {
        {L"Nvidia->Intel QSV->CPU", {16, 1, 256}}, {L"Nvidia->CPU", {16, 256}}, {L"CPU", {256}},
        {L"Intel QSV->Nvidia->CPU", {1, 16, 256}}, {L"Intel QSV->CPU", {1, 256}},
    };
    for (int id = 0; id < 5; ++id) {
        ASSERT_NE(VideoSequenceName(id), nullptr);
        EXPECT_STREQ(VideoSequenceName(id), rows[id].name);
        const int* kinds = nullptr;
        // The call returns the length and points kinds at the table's array, which is not freed
        // here.
        const int n = VideoSequenceKinds(id, &kinds);
        EXPECT_EQ(std::vector<int>(kinds, kinds + n), rows[id].kinds) << id;
    }
    const int* kinds = nullptr;
    // Ids just outside 0 to 4 are refused, and so is 256, which is a decoder kind and not a
    // sequence id.
    for (int id : {-1, 5, 256}) {
        EXPECT_EQ(VideoSequenceName(id), nullptr) << id;
        EXPECT_EQ(VideoSequenceKinds(id, &kinds), 0) << id;
    }
}

}  // namespace
