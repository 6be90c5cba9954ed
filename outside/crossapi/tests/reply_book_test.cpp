#include <gtest/gtest.h>

#include "outside/crossapi/reply_book.h"

namespace {

const GUID kCard = {0xC7055A71, 0x0001, 0x4C2E, {0x9A, 0x11, 0, 0, 0, 0, 0x06, 0x01}};
const GUID kOther = {0xC7055A71, 0x0002, 0x4C2E, {0x9A, 0x11, 0, 0, 0, 0, 0x06, 0x02}};

COMMAND_REPLY Reply(const GUID& card, int32_t port, uint32_t req_cmd, uint32_t result) {
    COMMAND_REPLY r = {};
    r.header.cmd = NET_COMMAND_REPLY;
    r.header.card_guid = card;
    r.header.port = port;
    r.req_cmd = req_cmd;
    r.result = result;
    return r;
}

TEST(ReplyBook, AReplyAnswersOnlyTheRequestOfItsCardPortAndCommand) {
    CReplyBook book;
    int port0 = book.Channel(kCard, 0);
    int cardChannel = book.Channel(kCard, -1);
    EXPECT_NE(port0, cardChannel);
    EXPECT_EQ(book.Channel(kCard, 0), port0) << "one channel per card and port";
    book.Expect(port0, NET_COMMAND_GET_MEDIA_INFO);

    int woken = -1;
    struct {
        COMMAND_REPLY reply;
        const char* why;
    } dropped[] = {
        {Reply(kCard, 1, NET_COMMAND_GET_MEDIA_INFO, 0), "another port"},
        {Reply(kOther, 0, NET_COMMAND_GET_MEDIA_INFO, 0), "another card"},
        {Reply(kCard, 0, NET_COMMAND_GET_CONTROL, 0), "another command"},
        {Reply(kCard, -1, NET_COMMAND_GET_MEDIA_INFO, 0), "the card's own channel, idle"},
    };
    for (const auto& d : dropped) EXPECT_FALSE(book.Deliver(d.reply, &woken)) << d.why;
    EXPECT_EQ(book.Dropped(), 4u);

    ASSERT_TRUE(book.Deliver(Reply(kCard, 0, NET_COMMAND_GET_MEDIA_INFO, 24), &woken));
    EXPECT_EQ(woken, port0);
    EXPECT_FALSE(book.Deliver(Reply(kCard, 0, NET_COMMAND_GET_MEDIA_INFO, 0), &woken)) << "answered once only";
    int32_t result = -1;
    ASSERT_TRUE(book.Finish(port0, &result));
    EXPECT_EQ(result, ZR_ERR_NOT_SUPPORTED);
}

TEST(ReplyBook, ALateReplyIsAbsorbedAndNeverAnswersTheNextRequest) {
    CReplyBook book;
    int ch = book.Channel(kCard, 2);
    int32_t result = -1;
    book.Expect(ch, NET_COMMAND_SET_DATA);
    EXPECT_FALSE(book.Finish(ch, &result)) << "no reply: time out";
    EXPECT_TRUE(book.Owes(ch));

    int woken = -1;
    EXPECT_TRUE(book.Deliver(Reply(kCard, 2, NET_COMMAND_SET_DATA, 26), &woken)) << "the owed reply wakes the channel";
    EXPECT_FALSE(book.Owes(ch));
    book.Expect(ch, NET_COMMAND_SET_DATA);
    EXPECT_FALSE(book.Finish(ch, &result)) << "the late reply did not answer the new request";

    // A reply that never comes is given up before the channel's next request.
    book.Forget(ch);
    EXPECT_FALSE(book.Owes(ch));
    book.Expect(ch, NET_COMMAND_SET_DATA);
    ASSERT_TRUE(book.Deliver(Reply(kCard, 2, NET_COMMAND_SET_DATA, 0), &woken));
    ASSERT_TRUE(book.Finish(ch, &result));
    EXPECT_EQ(result, ZR_OK);
}

TEST(ReplyBook, AFullBookRefusesAnotherChannel) {
    CReplyBook book;
    for (int i = 0; i < CReplyBook::MAX_CHANNELS; ++i) ASSERT_GE(book.Channel(kCard, i), 0);
    EXPECT_EQ(book.Channel(kOther, 0), -1);
    EXPECT_EQ(book.Channel(kCard, 5), 5) << "known channels are still found";
}

}  // namespace
