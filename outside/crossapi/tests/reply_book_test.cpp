/*
 * Takes a reply book through its cycle: Take gives a channel for a card and port, Expect names the
 * command and endpoint awaited there, Deliver matches a reply against that, Finish collects the
 * result, and Give hands the channel back. The replies are built by hand, so each can differ from
 * the awaited one in a single respect.
 */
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

TEST(ReplyBook, AReplyAnswersOnlyTheRequestOfItsCardPortCommandAndEndpoint) {
    CReplyBook book;
    int port0 = book.Take(kCard, 0);
    // Port -1 stands for the card itself and has its own channel.
    int cardChannel = book.Take(kCard, -1);
    EXPECT_NE(port0, cardChannel);
    EXPECT_EQ(book.Take(kCard, 0), port0) << "one channel per card and port";
    book.Expect(port0, NET_COMMAND_GET_MEDIA_INFO, 3);

    int woken = -1;
    struct {
        COMMAND_REPLY reply;
        uint32_t endpoint;
        const char* why;
    } dropped[] = {
        {Reply(kCard, 1, NET_COMMAND_GET_MEDIA_INFO, 0), 3, "another port"},
        {Reply(kOther, 0, NET_COMMAND_GET_MEDIA_INFO, 0), 3, "another card"},
        {Reply(kCard, 0, NET_COMMAND_GET_CONTROL, 0), 3, "another command"},
        {Reply(kCard, 0, NET_COMMAND_GET_MEDIA_INFO, 0), 2, "another endpoint: a late reply"},
        {Reply(kCard, -1, NET_COMMAND_GET_MEDIA_INFO, 0), 3, "the card's own channel, idle"},
    };
    // None of these may use up the request, because the right reply must still be accepted
    // afterwards.
    for (const auto& d : dropped) EXPECT_FALSE(book.Deliver(d.reply, d.endpoint, &woken)) << d.why;
    EXPECT_EQ(book.Dropped(), 5u);

    ASSERT_TRUE(book.Deliver(Reply(kCard, 0, NET_COMMAND_GET_MEDIA_INFO, 24), 3, &woken));
    EXPECT_EQ(woken, port0);
    EXPECT_FALSE(book.Deliver(Reply(kCard, 0, NET_COMMAND_GET_MEDIA_INFO, 0), 3, &woken)) << "answered once only";
    int32_t result = -1;
    ASSERT_TRUE(book.Finish(port0, &result));
    // Finish returns the library's own error code, not the 24 that the reply carried.
    EXPECT_EQ(result, ZR_ERR_NOT_SUPPORTED);
}

TEST(ReplyBook, AChannelIsGivenUpWithItsLastUserAndAFullBookRefusesAnother) {
    CReplyBook book;
    // Channels are handed out in order, so channel i belongs to port i from here on.
    for (int i = 0; i < CReplyBook::MAX_CHANNELS; ++i) ASSERT_EQ(book.Take(kCard, i), i);
    EXPECT_EQ(book.Take(kOther, 0), -1) << "every channel is in use";
    // Channel 5 now has two users and needs two calls of Give before another card can have it.
    EXPECT_EQ(book.Take(kCard, 5), 5) << "a channel in use has room for another user";
    book.Give(5);
    EXPECT_EQ(book.Take(kOther, 0), -1) << "port 5 still has its first user";
    book.Give(5);
    ASSERT_EQ(book.Take(kOther, 0), 5) << "given up with its last user";
    book.Expect(5, NET_COMMAND_OPEN_CARD, 0);
    int woken = -1;
    // Port 5 of the first card used this channel before, but a reply is matched by card and port,
    // not by channel number.
    EXPECT_FALSE(book.Deliver(Reply(kCard, 5, NET_COMMAND_OPEN_CARD, 0), 0, &woken)) << "the channel's old card";
    EXPECT_TRUE(book.Deliver(Reply(kOther, 0, NET_COMMAND_OPEN_CARD, 0), 0, &woken));
}

}  // namespace
